#include "sysio/program_arguments.h"

namespace sysio {

// Each host's arguments, in its own file.
std::vector<std::string> hostArguments(int argc, char** argv);

ProgramArguments::ProgramArguments(int argc, char** argv) : texts_(hostArguments(argc, argv)) {
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

}  // namespace sysio

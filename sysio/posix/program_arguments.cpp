#include <string>
#include <vector>

#include "sysio/console.h"
#include "sysio/program_arguments.h"

namespace sysio {

std::vector<std::string> hostArguments(int argc, char** argv) { return {argv, argv + argc}; }

bool argumentsAreUtf8() { return localeIsUtf8(); }

bool pathArgumentsAreUtf8() { return false; }

}  // namespace sysio

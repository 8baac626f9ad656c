#include "cli/text_output.h"

#include <cstdio>
#include <string>

namespace cli {

void printFields(std::initializer_list<std::string_view> fields) {
  std::string line;
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) line += '\t';
    line += field;
    first = false;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace cli

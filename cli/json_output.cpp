#include "cli/json_output.h"

#include <cstdio>
#include <string>

#include "cli/code_page.h"

namespace cli {

Json jsonText(std::string_view text) { return utf8FromCodePage437(text); }

void printJson(const Json& document) {
  const std::string text = document.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace cli

/*
 * Turns names from code page 437 to UTF-16 and back, character by character, through one shared
 * table: indexed one way, searched the other.
 */
#include "sysio/windows/wide_path.h"

#include <algorithm>

#include "sysio/code_page_437.h"

namespace sysio {

std::wstring widePath(const std::string& hostPath) {
  std::wstring wide;
  wide.reserve(hostPath.size());
  for (const char c : hostPath) {
    // A signed char would make 0x80 negative and pass it as ASCII; unsigned, it takes entry 0.
    const auto byte = static_cast<unsigned char>(c);
    wide += static_cast<wchar_t>(byte < 0x80 ? byte : codePage437UpperHalf[byte - 0x80]);
  }
  return wide;
}

bool codePage437Name(const wchar_t* wide, std::string& name) {
  name.clear();
  for (; *wide != L'\0'; ++wide) {
    const auto c = static_cast<char16_t>(*wide);
    if (c < 0x80) {
      name += static_cast<char>(c);
      continue;
    }
    const char16_t* const end = std::end(codePage437UpperHalf);
    const char16_t* const found = std::find(std::begin(codePage437UpperHalf), end, c);
    if (found == end) return false;
    name += static_cast<char>(0x80 + (found - std::begin(codePage437UpperHalf)));
  }
  return true;
}

}  // namespace sysio

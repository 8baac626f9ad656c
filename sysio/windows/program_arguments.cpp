// The arguments as Windows gives them: the process's own command line in
// UTF-16, split by the shell's rules, which are the C runtime's.

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "sysio/program_arguments.h"

namespace sysio {
namespace {

std::string utf8Of(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  text.pop_back();  // the terminating NUL
  return text;
}

}  // namespace

std::vector<std::string> hostArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // Without its own command line the process keeps what the runtime made.
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(utf8Of(wide[i]));
  LocalFree(wide);
  return texts;
}

bool argumentsAreUtf8() { return true; }

bool pathArgumentsAreUtf8() { return true; }

}  // namespace sysio

#include "sysio/testing/windows/process_start.h"

namespace sysio::test {
namespace {

// The argument as the child's C runtime splits its command line: quoted
// when it holds a space, a tab or a quote (or is empty), with the
// backslashes before a quote, and before the closing one, doubled.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    out.push_back(c);
    backslashes = 0;
  }
  out.append(2 * backslashes, L'\\');
  out.push_back(L'"');
  return out;
}

}  // namespace

// Arguments are not paths this process opens but the text the child is to
// see: the programs take their command line as UTF-16 and make it UTF-8
// (program_arguments.h), so the arguments, UTF-8 here, are made wide from
// UTF-8 and come out as they went in. Bytes that are no UTF-8 cannot pass.
std::wstring commandLineOf(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& arg : argv) {
    std::wstring wide(arg.size(), L'\0');
    const int n = arg.empty()
                      ? 0
                      : MultiByteToWideChar(CP_UTF8, 0, arg.data(), static_cast<int>(arg.size()),
                                            wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(n));
    if (!line.empty()) line.push_back(L' ');
    line += quoted(wide);
  }
  return line;
}

}  // namespace sysio::test

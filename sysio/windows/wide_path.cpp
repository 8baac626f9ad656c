#include "sysio/windows/wide_path.h"

#include <windows.h>

#include <algorithm>

#include "sysio/code_page_437.h"

namespace sysio {
namespace {

template <class Char>
bool isSeparator(Char c) {
  return c == '\\' || c == '/';
}

// "\\?\", "\\.\" or "\\??\" at the start, either separator: the host's own.
template <class Text>
bool inHostNamespace(const Text& path) {
  if (path.size() < 4 || !isSeparator(path[0]) || !isSeparator(path[3])) return false;
  const bool device = isSeparator(path[1]) && (path[2] == '.' || path[2] == '?');
  return device || (path[1] == '?' && path[2] == '?');
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// After "\\?\": a drive's path ("C:\") or a share's ("UNC\").
bool namesFileAfterLongPrefix(const std::string& rest) {
  if (rest.size() >= 3 && isLetter(rest[0]) && rest[1] == ':' && isSeparator(rest[2])) return true;
  const auto folded = [&](std::size_t i) { return static_cast<char>(rest[i] & ~0x20); };
  return rest.size() >= 4 && folded(0) == 'U' && folded(1) == 'N' && folded(2) == 'C' &&
         isSeparator(rest[3]);
}

// The long form of a path too long for the plain one, resolved as the host
// resolves a plain path (the current directory, "." and "..", '/'), since
// the long form is taken as it is written. A path the host cannot resolve,
// or one it resolves to a device ("\\.\NUL"), is handed over as it is.
std::wstring longFormOf(std::wstring path) {
  if (path.size() < longestPlainPath || inHostNamespace(path)) return path;
  // Resolving only computes a name: it reads the current directory and
  // touches no file, and a failure leaves the plain form to the host.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD n = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (n == 0 || n >= needed) return path;
  full.resize(n);
  if (inHostNamespace(full)) return full;
  if (full.size() >= 2 && isSeparator(full[0]) && isSeparator(full[1]))
    return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

std::wstring widePath(const std::string& hostPath) {
  std::wstring wide;
  wide.reserve(hostPath.size());
  for (const char c : hostPath) {
    const auto byte = static_cast<unsigned char>(c);
    wide += static_cast<wchar_t>(byte < 0x80 ? byte : codePage437UpperHalf[byte - 0x80]);
  }
  return longFormOf(std::move(wide));
}

bool namesDeviceNamespace(const std::string& path) {
  if (!inHostNamespace(path)) return false;
  const bool longForm = isSeparator(path[1]) && path[2] == '?';
  return !(longForm && namesFileAfterLongPrefix(path.substr(4)));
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

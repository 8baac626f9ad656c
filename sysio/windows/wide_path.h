#pragma once
// The one conversion between our paths and the host's UTF-16. The files and
// the DOS programs beside us spell names in code page 437, so bytes below 128
// pass as they are and bytes 128..255 become their code page 437 characters;
// nothing else in the tree converts a path. Threads: pure functions.

#include <string>

namespace sysio {

std::wstring widePath(const std::string& hostPath);

// The reverse, for a name the host lists (a directory's entry): false when a
// character of it has no code page 437 byte, so that no name is given in a
// spelling that would open another file.
bool codePage437Name(const wchar_t* wide, std::string& name);

}  // namespace sysio

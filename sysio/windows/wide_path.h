#pragma once
// The one conversion between our paths and the host's UTF-16. The files and
// the DOS programs beside us spell names in code page 437, so bytes below 128
// pass as they are and bytes 128..255 become their code page 437 characters;
// nothing else in the tree converts a path. A path too long for the host's
// plain form is handed over in its long form ("\\?\C:\...", resolved first),
// which every call of ours takes. Threads: any; a long relative path is
// resolved against the process's current directory.

#include <cstddef>
#include <string>

namespace sysio {

// The longest path the host takes in its plain form for every call of ours:
// a directory's, which must leave room for an 8.3 name (MAX_PATH - 12).
inline constexpr std::size_t longestPlainPath = 248;

std::wstring widePath(const std::string& hostPath);

// Whether a path is spelled in one of the host's own namespaces for devices
// and volumes: "\\.\" (a volume, a disk, a pipe), "\??\" (the kernel's object
// names), and "\\?\" other than a drive's or a share's file ("\\?\C:\...",
// "\\?\UNC\server\share\..."), such as a volume's GUID name. No node keeps a
// file there; both opens and replacements refuse them before the host sees
// them, while the long form of a file's path is a file's path like any other.
bool namesDeviceNamespace(const std::string& path);

// The reverse, for a name the host lists (a directory's entry): false when a
// character of it has no code page 437 byte, so that no name is given in a
// spelling that would open another file.
bool codePage437Name(const wchar_t* wide, std::string& name);

}  // namespace sysio

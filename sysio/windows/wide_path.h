#pragma once
// The one conversion of a path to the host's UTF-16. The files and the DOS
// programs beside us spell names in code page 437, so bytes below 128 pass as
// they are and bytes 128..255 become their code page 437 characters; nothing
// else in the tree converts. Threads: a pure function.

#include <string>

namespace sysio {

std::wstring widePath(const std::string& hostPath);

}  // namespace sysio

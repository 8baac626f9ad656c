#pragma once
// The name a replacement's temporary takes beside its target: ".NAME.XXXXXX",
// the target's own name between two dots and then six letters or digits. A
// later run finds a killed run's leftovers by this rule alone, so the hosts
// make and recognise the same names. Threads: any; nothing is kept.

#include <cstddef>
#include <string>
#include <string_view>

namespace sysio {

// The letters or digits that make one temporary's name its own.
inline constexpr std::size_t temporarySuffixLength = 6;

// ".NAME." for the target's base name NAME: the suffix follows.
std::string temporaryStem(std::string_view baseName);

// Whether entry, a name in the target's directory, is a temporary of the
// target whose base name is baseName.
bool isTemporaryName(std::string_view entry, std::string_view baseName);

}  // namespace sysio

#pragma once
// The name a replacement's temporary takes beside its target: ".NAME.XXXXXX",
// the target's own name between two dots and then six letters or digits. A
// later run finds a killed run's leftovers by this rule alone, so the hosts
// make and recognise the same names. A target's name is cut in the stem to
// what leaves the temporary's within the hosts' limit, so that a name of up
// to that limit can still be replaced. Targets that share the cut part then
// share a stem: each may remove the other's stale temporaries, never a live
// one. Threads: any; nothing is kept.

#include <cstddef>
#include <string>
#include <string_view>

namespace sysio {

// The letters or digits that make one temporary's name its own.
inline constexpr std::size_t temporarySuffixLength = 6;

// The longest name of one directory entry the hosts take: 255 bytes on
// Linux's file systems, 255 UTF-16 units on Windows', where each byte of a
// name of ours is one unit (wide_path.h).
inline constexpr std::size_t longestEntryName = 255;

// ".NAME." for the target's base name NAME, cut as above: the suffix follows.
std::string temporaryStem(std::string_view baseName);

// Whether entry, a name in the target's directory, is a temporary of the
// target whose base name is baseName.
bool isTemporaryName(std::string_view entry, std::string_view baseName);

}  // namespace sysio

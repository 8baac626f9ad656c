#pragma once
// bbsdata's exit statuses, as grep and diff have them, so that an event
// script can tell "no such user" from "wrong directory" and act on each.

namespace cli {

inline constexpr int exitSuccess = 0;
// The data says no: a name or record that is absent, a ring without room, a
// name already indexed, an index check that found problems. Asking again
// with other values, or later, may succeed.
inline constexpr int exitRefused = 1;
// The command line (or the drive map it is run with) is wrong.
inline constexpr int exitUsage = 2;
// The files could not be used: missing, unreadable or unwritable, an I/O
// error, a lock or share mode that outlived the wait. Nothing was decided
// about the data.
inline constexpr int exitUnusable = 3;

}  // namespace cli

#pragma once
// DOS drive letters mapped onto host directories, as a DOS emulator maps its
// drives ("C=/srv/dos/c;D=/srv/dos/d"), so that "C:\BBS" in the configuration
// finds /srv/dos/c/bbs. A letter the map does not name keeps the plain rule:
// the letter is dropped and the path stays as it is on this host.
// Threads: the map is process-wide; set it once at start-up, before any path
// is looked up, since every lookup reads it without a lock.

#include <array>
#include <string>
#include <string_view>

namespace sysio {

struct DriveMap {
  // By letter (A first), with no trailing '/' except for "/"; empty: not mapped.
  std::array<std::string, 26> directories;
};

struct DriveMapParse {
  DriveMap map;
  std::string error;  // empty when the text was well formed
  bool ok() const { return error.empty(); }
};

// Entries separated by ';' (empty ones ignored), each one letter A-Z or a-z,
// '=', and an absolute host directory (which may not hold ';'). A letter given
// twice is malformed; error then says why, naming the entry or the letter.
DriveMapParse parseDriveMap(std::string_view text);

// The two maps laid one over the other: a letter that over maps takes
// over's directory, and every other letter keeps base's.
DriveMap overlaidDriveMap(DriveMap base, const DriveMap& over);

// The environment variable that carries the map for both programs.
inline constexpr const char* driveMapVariable = "TARVELIN_DRIVES";

// The map in the environment; an empty map when the variable is unset or empty.
DriveMapParse driveMapFromEnvironment();

// The map every path lookup uses from now on (process-wide, empty at start).
// Set it once at start-up, before any thread opens files; tests reset it with
// setDriveMap({}).
void setDriveMap(const DriveMap& map);

// The host directory of a drive letter (either case), or nullptr.
const std::string* mappedDrive(char letter);

}  // namespace sysio

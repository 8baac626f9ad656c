#pragma once
// The five-line TARVELIN.CFG: lines 1 and 2 unused, 3 the system directory,
// 4 the bulletin's path, 5 the name mode.

#include <cstddef>

namespace bulletin {

inline constexpr std::size_t lineWidth = 79;  // 78 characters and the NUL
inline constexpr int lineCount = 5;

struct BulletinConfig {
  char lines[lineCount][lineWidth] = {};
  char outputPath[lineWidth] = {};
  // Line 5 in place: "ALIAS" or "NOALIAS".
  const char* nameMode() const { return lines[4]; }
};

extern BulletinConfig& bulletinConfig;  // in bulletinState (bulletin_state.h)

enum class NameMode { Alias, NoAlias, Unknown };
// Compared exactly, letter case included.
NameMode parseNameMode(const char* setting);

enum class ConfigStatus { Loaded, NotOpened, BadNameMode };

// Why a configuration is refused, as both programs say it.
inline constexpr const char* notOpenedReason = "TARVELIN.CFG does not exist! We can't find it";
inline constexpr const char* badNameModeReason =
    "Line 5 of TARVELIN.CFG (the name mode) must be ALIAS or NOALIAS";

// Reads the file (DOS text, one attempt, no retry) into config. Each line
// read stops after 78 characters or its line end; a missing line leaves an
// empty setting; every setting is trimmed with trimTrailing.
ConfigStatus loadConfiguration(const char* path, BulletinConfig& config);

// Takes the drive map from the environment, fills bulletinConfig from
// TARVELIN.CFG in the current directory and copies line 3 into systemDir. A
// malformed drive map, a file that cannot be opened, or a name mode that is
// neither word, is reported on the console: false.
bool readSettings();

// readSettings, then starts the data files; a failure of readSettings ends
// the process with status 1 before any data file is opened.
void readConfiguration();

// Removes trailing bytes below 33 and from 128 up (signed bytes below 33).
char* trimTrailing(char* text);

}  // namespace bulletin

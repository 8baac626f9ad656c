#include "bulletin/configuration.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "datafiles/catalogue.h"
#include "datafiles/text_field.h"
#include "sysio/console.h"
#include "sysio/drive_map.h"
#include "sysio/stream.h"

namespace bulletin {

NameMode parseNameMode(const char* setting) {
  if (std::strcmp(setting, "ALIAS") == 0) return NameMode::Alias;
  if (std::strcmp(setting, "NOALIAS") == 0) return NameMode::NoAlias;
  return NameMode::Unknown;
}

char* trimTrailing(char* text) {
  long i = static_cast<long>(std::strlen(text)) - 1;
  while (i >= 0 && static_cast<signed char>(text[i]) < 33) --i;
  text[i + 1] = '\0';
  return text;
}

ConfigStatus loadConfiguration(const char* path, BulletinConfig& config) {
  sysio::Stream* in = sysio::openStream(path, "rt", sysio::Share::DenyNone).stream;
  if (in == nullptr) return ConfigStatus::NotOpened;
  // The five line reads take at most this much of the text between them, so
  // it is read in one transfer rather than a byte at a time, and the lines
  // are cut from it as stdio's line reads would cut them.
  char text[lineCount * (lineWidth - 1)];
  const std::size_t got = sysio::read(in, text, sizeof text);
  sysio::closeStream(in);
  std::size_t at = 0;
  for (auto& line : config.lines) {
    // A read that meets the end before any byte leaves the line as it was.
    if (at < got) {
      std::size_t n = 0;
      while (n < lineWidth - 1 && at < got)
        if ((line[n++] = text[at++]) == '\n') break;
      line[n] = '\0';
    }
    trimTrailing(line);
  }
  datafiles::copyBounded(config.outputPath, sizeof config.outputPath, config.lines[3]);
  if (parseNameMode(config.nameMode()) == NameMode::Unknown) return ConfigStatus::BadNameMode;
  return ConfigStatus::Loaded;
}

bool readSettings() {
  const sysio::DriveMapParse drives = sysio::driveMapFromEnvironment();
  if (!drives.ok()) {
    const std::string message = std::string("ERROR: ") + sysio::driveMapVariable +
                                " is malformed: " + drives.error + "\r\n";
    sysio::consoleError(message.c_str());
    return false;
  }
  sysio::setDriveMap(drives.map);
  switch (loadConfiguration("TARVELIN.CFG", bulletinConfig)) {
    case ConfigStatus::NotOpened:
      sysio::consoleError((std::string("ERROR: ") + notOpenedReason + ".\r\n").c_str());
      return false;
    case ConfigStatus::BadNameMode:
      sysio::consoleError((std::string("ERROR: ") + badNameModeReason + "!\r\n").c_str());
      return false;
    case ConfigStatus::Loaded:
      break;
  }
  datafiles::copyBounded(datafiles::systemDir, sizeof datafiles::systemDir,
                         bulletinConfig.lines[2]);
  return true;
}

void readConfiguration() {
  if (!readSettings()) std::exit(1);
  datafiles::startDataFiles();
}

}  // namespace bulletin

/*
 * Turns a text of drive letters and directories into a table indexed by letter, and answers
 * lookups from a process-wide copy of it. Parsing, from a string or the environment, only returns
 * a value; nothing takes effect until setDriveMap stores it in sysioState, where mappedDrive reads
 * it. An empty string means "not mapped" throughout, which works because an accepted directory
 * holds at least "/".
 */
#include "sysio/drive_map.h"

#include <cstdlib>

#include "sysio/sysio_state.h"

namespace sysio {
namespace {

int driveIndex(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// An error text for one entry, or empty when the entry went into map.
std::string addEntry(DriveMap& map, std::string_view entry) {
  // The size is tested first, so a one-character entry such as "C" is refused without reading past
  // its end.
  const int index = entry.size() >= 2 && entry[1] == '=' ? driveIndex(entry[0]) : -1;
  if (index < 0) return quoted(entry) + " is not LETTER=DIRECTORY";
  const std::string drive = std::string("drive ") + static_cast<char>('A' + index);
  std::string_view directory = entry.substr(2);
  if (directory.empty() || directory.front() != '/')
    return drive + ": " + quoted(directory) + " is not an absolute directory";
  // Catches "C=/a;c=/b" too, since both letters give index 2.
  if (!map.directories[index].empty()) return drive + " is given twice";
  // One form for every spelling of a directory, so that lookups only ever add
  // "/name" to it.
  while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
  map.directories[index] = std::string(directory);
  return {};
}

}  // namespace

DriveMapParse parseDriveMap(std::string_view text) {
  DriveMapParse out;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (entry.empty()) continue;
    out.error = addEntry(out.map, entry);
    if (!out.ok()) {
      // Drops the entries already accepted, so a malformed text maps nothing.
      out.map = {};
      break;
    }
  }
  return out;
}

DriveMap overlaidDriveMap(DriveMap base, const DriveMap& over) {
  for (std::size_t i = 0; i < base.directories.size(); ++i)
    if (!over.directories[i].empty()) base.directories[i] = over.directories[i];
  return base;
}

DriveMapParse driveMapFromEnvironment() {
  const char* text = std::getenv(driveMapVariable);
  return parseDriveMap(text == nullptr ? "" : text);
}

void setDriveMap(const DriveMap& map) { sysioState.driveMap = map; }

// The result points into the shared map, so a later setDriveMap changes or empties the string
// behind it.
const std::string* mappedDrive(char letter) {
  const int index = driveIndex(letter);
  if (index < 0 || sysioState.driveMap.directories[index].empty()) return nullptr;
  return &sysioState.driveMap.directories[index];
}

}  // namespace sysio

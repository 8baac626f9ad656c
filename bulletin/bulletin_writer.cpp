#include "bulletin/bulletin_writer.h"

#include <cstdio>
#include <cstdlib>

#include "bbsdata/catalogue.h"
#include "bbsdata/text_field.h"
#include "sysio/console.h"
#include "sysio/replacement.h"

namespace bulletin {
namespace {

void appendFormatted(std::string& out, const char* format, auto... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n) + 1);
  std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, args...);
  out.resize(at + static_cast<std::size_t>(n));
}

[[noreturn]] void reportAndExit(const char* format, const char* path) {
  char upper[lineWidth];
  bbsdata::copyBounded(upper, sizeof upper, path);
  bbsdata::upperCaseAscii(upper);
  char message[lineWidth + 64];
  std::snprintf(message, sizeof message, format, upper);
  sysio::consoleError(message);
  std::exit(1);
}

}  // namespace

std::string bulletinText(const std::vector<NodeLine>& lines) {
  // A line end in a city would split its line and forge one of the caller's
  // screen, an escape sequence would reach every caller's terminal: such bytes
  // print as spaces, in place, so the columns keep their widths. "@" codes
  // stay, being the display language; what names may hold is the host's rule.
  const auto printed = [](std::string field) {
    for (char& c : field)
      if (bbsdata::isControlByte(c)) c = ' ';
    return field;
  };
  std::string out;
  out += "@MOREON@@CLS@\r\n";
  appendFormatted(out, "@X02%28sLook at who is currently online\r\n", " ");
  appendFormatted(out, "@X01%28s-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n\r\n", " ");
  appendFormatted(out, "@X02%-35s%-30s%-10s%-3s\r\n", "Name", "City", "State", "Node");
  out += "@X01-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n";
  for (const NodeLine& line : lines)
    appendFormatted(out, "@X0A%-35s%-30s%-10s%-3ld\r\n", printed(line.name).c_str(),
                    printed(line.city).c_str(), printed(line.state).c_str(),
                    static_cast<long>(line.node));
  out += "@PAUSE@";
  return out;
}

WriteStatus writeBulletinTo(const char* path, NameMode mode) {
  using namespace bbsdata;
  openWhosonFile(whosonFile);
  const std::int32_t nodes = recordCount(whosonFile);
  const std::int32_t users = recordCount(usersFile);

  // The walk may wait for locked records for minutes; the temporary exists
  // only for the moment it takes to write the finished text, so that a run
  // ended meanwhile (a signal, a crash, a power cut) leaves nothing behind.
  const std::string text = bulletinText(walkOnline(whosonFile, nodes, usersFile, users, mode));

  const sysio::WholeReplacement replaced = sysio::replaceWhole(path, "wt", text);
  if (!replaced.opened) return WriteStatus::NotOpened;
  return replaced.error == 0 ? WriteStatus::Written : WriteStatus::NotWritten;
}

void writeBulletin() {
  const char* path = bulletinConfig.outputPath;
  switch (writeBulletinTo(path, parseNameMode(bulletinConfig.nameMode()))) {
    case WriteStatus::Written:
      return;
    case WriteStatus::NotOpened:
      reportAndExit("ERROR: Opening %s!\r\n", path);
    case WriteStatus::NotWritten:
      reportAndExit("ERROR: Writing %s!\r\n", path);
  }
}

}  // namespace bulletin

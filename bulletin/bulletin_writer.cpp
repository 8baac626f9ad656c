#include "bulletin/bulletin_writer.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "datafiles/catalogue.h"
#include "datafiles/text_field.h"
#include "sysio/console.h"
#include "sysio/file_identity.h"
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

void report(const char* format, const char* path) {
  char upper[lineWidth];
  datafiles::copyBounded(upper, sizeof upper, path);
  datafiles::upperCaseAscii(upper);
  char message[lineWidth + 64];
  std::snprintf(message, sizeof message, format, upper);
  sysio::consoleError(message);
}

// printf's "%-*s": the text whole, then spaces up to width. A line end in a
// city would split its line and forge one of the caller's screen, an escape
// sequence would reach every caller's terminal: such bytes print as spaces, in
// place, so the columns keep their widths. "@" codes stay, being the display
// language; what names may hold is the host's rule.
void appendField(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t at = out.size();
  out += text;
  for (std::size_t i = at; i < out.size(); ++i)
    if (datafiles::isControlByte(out[i])) out[i] = ' ';
  if (text.size() < width) out.append(width - text.size(), ' ');
}

// A bulletin path that leads to the user file or the node file the run
// reads (a second link, a symlink, another spelling) would replace it with
// the bulletin under every node.
bool readsFrom(const char* path) {
  using namespace datafiles;
  for (RecordFile* file : {&usersFile, &whosonFile})
    if (file->open != 0 && sysio::namesOpenFile(file->stream, path)) return true;
  return false;
}

}  // namespace

std::string bulletinText(const std::vector<NodeLine>& lines) {
  constexpr std::size_t headingBytes = 323, nodeLineBytes = 83;  // before line-end translation
  std::string out;
  out.reserve(headingBytes + lines.size() * nodeLineBytes + 7);
  out += "@MOREON@@CLS@\r\n";
  appendFormatted(out, "@X02%28sLook at who is currently online\r\n", " ");
  appendFormatted(out, "@X01%28s-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n\r\n", " ");
  appendFormatted(out, "@X02%-35s%-30s%-10s%-3s\r\n", "Name", "City", "State", "Node");
  out += "@X01-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n";
  // Each node line as "@X0A%-35s%-30s%-10s%-3ld\r\n" prints it, without
  // printf's two passes over the format per line (one to measure, one to
  // print), which with a thousand nodes were a tenth of a short run.
  for (const NodeLine& line : lines) {
    out += "@X0A";
    appendField(out, line.name, 35);
    appendField(out, line.city, 30);
    appendField(out, line.state, 10);
    char digits[24];
    const auto number = std::to_chars(digits, digits + sizeof digits, line.node);
    appendField(out, std::string_view(digits, static_cast<std::size_t>(number.ptr - digits)), 3);
    out += "\r\n";
  }
  out += "@PAUSE@";
  return out;
}

std::string walkBulletin(NameMode mode) {
  using namespace datafiles;
  openWhosonFile(whosonFile);
  const std::int32_t nodes = recordCount(whosonFile);
  const std::int32_t users = recordCount(usersFile);
  return bulletinText(walkOnline(whosonFile, nodes, usersFile, users, mode));
}

WriteStatus putBulletin(const char* path, const std::string& text) {
  // A text that did not change is not written again: a watch walks after
  // every message between nodes, and a scheduled run every minute, and
  // neither need cost the disk a write and a sync.
  if (readsFrom(path)) return WriteStatus::NotOpened;
  const sysio::WholeReplacement replaced = sysio::replaceWholeIfChanged(path, "wt", text).replaced;
  if (!replaced.opened) return WriteStatus::NotOpened;
  return !replaced.error ? WriteStatus::Written : WriteStatus::NotWritten;
}

WriteStatus writeBulletinTo(const char* path, NameMode mode) {
  // The walk may wait for locked records for minutes; the temporary exists
  // only for the moment it takes to write the finished text, so that a run
  // ended meanwhile (a signal, a crash, a power cut) leaves nothing behind.
  return putBulletin(path, walkBulletin(mode));
}

bool putConfiguredBulletin(const std::string& text) {
  const char* path = bulletinConfig.outputPath;
  switch (putBulletin(path, text)) {
    case WriteStatus::Written:
      return true;
    case WriteStatus::NotOpened:
      report("ERROR: Opening %s!\r\n", path);
      return false;
    case WriteStatus::NotWritten:
      report("ERROR: Writing %s!\r\n", path);
      return false;
  }
  return false;
}

void writeBulletin() {
  if (!putConfiguredBulletin(walkBulletin(parseNameMode(bulletinConfig.nameMode())))) std::exit(1);
}

}  // namespace bulletin

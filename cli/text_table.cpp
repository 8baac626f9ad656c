#include "cli/text_table.h"

#include <algorithm>
#include <cstdio>

#include "cli/text_output.h"
#include "sysio/console.h"
#include "sysio/standard_output.h"

namespace cli {
namespace {

// Rows held before the first are shown: enough to size the columns for what
// a person reads, a bound on memory for a listing of a whole large system.
// Later rows widen a column only from the next batch on.
constexpr std::size_t heldRows = 1000;

// Columns on a screen: one per character. The texts are escaped, and every
// code page 437 character is one column wide, so that is every byte that
// does not continue a UTF-8 sequence.
std::size_t screenWidth(std::string_view shown) {
  return static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

TextTable::TextTable(std::initializer_list<Column> columns)
    : aligned_(sysio::standardOutputIsTerminal()), columns_(columns) {
  for (const Column& column : columns_) widths_.push_back(screenWidth(column.header));
}

TextTable::~TextTable() {
  if (aligned_) flush();
}

void TextTable::row(std::initializer_list<std::string_view> fields) {
  if (!aligned_) {
    printFields(fields);
    return;
  }
  std::vector<std::string> shown;
  for (const std::string_view field : fields) shown.push_back(shownInLocale(escapedText(field)));
  held_.push_back(std::move(shown));
  if (held_.size() == heldRows) flush();
}

// A listing without rows shows nothing, as a piped one does.
void TextTable::flush() {
  if (held_.empty()) return;
  for (const std::vector<std::string>& fields : held_)
    for (std::size_t k = 0; k < fields.size() && k < widths_.size(); ++k)
      widths_[k] = std::max(widths_[k], screenWidth(fields[k]));
  if (!headerWritten_) {
    std::vector<std::string> header;
    for (const Column& column : columns_) header.emplace_back(column.header);
    writeAligned(header);
    headerWritten_ = true;
  }
  for (const std::vector<std::string>& fields : held_) writeAligned(fields);
  held_.clear();
}

// Two spaces between columns, and none after the last.
void TextTable::writeAligned(const std::vector<std::string>& fields) const {
  std::string line;
  for (std::size_t k = 0; k < fields.size() && k < widths_.size(); ++k) {
    const std::size_t pad = widths_[k] - std::min(widths_[k], screenWidth(fields[k]));
    if (k > 0) line += "  ";
    if (columns_[k].number) line.append(pad, ' ');
    line += fields[k];
    if (!columns_[k].number && k + 1 < fields.size()) line.append(pad, ' ');
  }
  line += '\n';
  sysio::putStandardOutput(line);
}

}  // namespace cli

#pragma once
// A listing in text. On a terminal a person reads it: the columns are aligned
// under a header line. Elsewhere a script reads it: each row is written at
// once by printFields, tab-separated and without a header, as ever.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Column {
  const char* header;
  bool number = false;  // aligned to the right
};

class TextTable {
 public:
  explicit TextTable(std::initializer_list<Column> columns);
  ~TextTable();
  TextTable(const TextTable&) = delete;
  TextTable& operator=(const TextTable&) = delete;

  // One field per column, as stored; escaped as printFields escapes them.
  void row(std::initializer_list<std::string_view> fields);

 private:
  void flush();
  void writeAligned(const std::vector<std::string>& fields) const;

  bool aligned_;
  std::vector<Column> columns_;
  std::vector<std::size_t> widths_;
  std::vector<std::vector<std::string>> held_;  // shown form, for a terminal
  bool headerWritten_ = false;
};

}  // namespace cli

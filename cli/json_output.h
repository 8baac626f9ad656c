#pragma once
// --json: one JSON document per command on standard output, for scripts and
// web pages. Texts from the data files are given in UTF-8.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

using Json = nlohmann::json;

// A text from a data file (code page 437) in UTF-8, as a JSON string holds
// it. A plain string rather than a Json value: the listings write millions
// of them, and the value's own allocation doubled their cost.
std::string jsonText(std::string_view text);

// The document on one line, followed by a line end. Every control byte of a
// text is escaped (DEL as \u007f), so none reaches a terminal raw.
std::string jsonDocument(const Json& document);
// The same on standard output.
void printJson(const Json& document);

// A listing's array of objects, written to standard output as the records
// are read, so that its memory stays the same however many there are. The
// bytes are those printJson gives for the whole array, provided each
// object's members come in ascending order of their keys, the order in which
// the document keeps them.
class JsonListWriter {
 public:
  JsonListWriter();
  JsonListWriter(const JsonListWriter&) = delete;
  JsonListWriter& operator=(const JsonListWriter&) = delete;

  void beginObject();
  void member(std::string_view key, std::int64_t value);
  // text in UTF-8, as jsonText gives it.
  void member(std::string_view key, const std::string& text);
  void endObject();
  // Closes the array and writes what is left; call it once, at the end.
  void finish();

 private:
  void key(std::string_view key);
  std::string pending_;
  std::string_view lastKey_;
  bool firstObject_ = true, firstMember_ = true;
};

}  // namespace cli

#include "cli/json_output.h"

#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/code_page.h"
#include "datafiles/word_bytes.h"
#include "sysio/standard_output.h"

namespace cli {
namespace {

// Standard output is handed whole blocks, not one write per record.
constexpr std::size_t blockBytes = 64 * 1024;
constexpr std::size_t keyRoom = 32;

void writeOut(const std::string& text) { sysio::putStandardOutput(text); }

// The library escapes every byte below 32 but leaves DEL raw, which JSON
// allows; as \u007f it cannot reach a terminal either. A raw DEL can stand
// only inside a string, where the escape means the same character.
std::string delEscaped(const std::string& dumped) {
  std::string text;
  text.reserve(dumped.size());
  for (const char c : dumped) {
    if (c == '\x7f')
      text += "\\u007f";
    else
      text += c;
  }
  return text;
}

// A string that is written between quotes as it stands: no byte the library
// or delEscaped escapes, and nothing beyond ASCII, whose checking is left to
// the library.
bool plainText(const std::string& text) {
  const auto marks = [](std::uint64_t word) {
    return datafiles::bytesBelow(word, 0x20) | datafiles::bytesEqualTo(word, 0x7f) |
           datafiles::bytesFrom128(word) | datafiles::bytesEqualTo(word, '"') |
           datafiles::bytesEqualTo(word, '\\');
  };
  for (std::size_t at = datafiles::unmarkedWords(text, marks); at < text.size(); ++at) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b < 0x20 || b >= 0x7f || b == '"' || b == '\\') return false;
  }
  return true;
}

}  // namespace

std::string jsonText(std::string_view text) {
  // Most texts are ASCII, which the code page leaves as it is.
  return hasUpperHalf(text) ? utf8FromCodePage437(text) : std::string(text);
}

std::string jsonDocument(const Json& document) { return delEscaped(document.dump()) + "\n"; }

void printJson(const Json& document) { writeOut(jsonDocument(document)); }

JsonListWriter::JsonListWriter() { pending_.reserve(blockBytes + 4096); }

void JsonListWriter::beginObject() {
  pending_ += firstObject_ ? "[{" : ",{";
  firstObject_ = false;
  firstMember_ = true;
  lastKey_ = {};
}

void JsonListWriter::key(std::string_view key) {
  assert(firstMember_ || lastKey_ < key);  // the document's order, or the bytes would differ
  // One append per member: a listing writes millions of them.
  char piece[keyRoom + 4];
  std::size_t n = 0;
  if (!firstMember_) piece[n++] = ',';
  piece[n++] = '"';
  assert(key.size() <= keyRoom);
  key.copy(piece + n, key.size());  // keys are ours: plain ASCII
  n += key.size();
  piece[n++] = '"';
  piece[n++] = ':';
  pending_.append(piece, n);
  firstMember_ = false;
  lastKey_ = key;
}

void JsonListWriter::member(std::string_view key, std::int64_t value) {
  this->key(key);
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  pending_.append(digits, end);
}

void JsonListWriter::member(std::string_view key, const std::string& text) {
  this->key(key);
  if (plainText(text))
    pending_.append(1, '"').append(text).append(1, '"');
  else
    pending_ += delEscaped(Json(text).dump());  // the library's own escaping
}

void JsonListWriter::endObject() {
  pending_ += '}';
  if (pending_.size() >= blockBytes) {
    writeOut(pending_);
    pending_.clear();
  }
}

void JsonListWriter::finish() {
  pending_ += firstObject_ ? "[]\n" : "]\n";
  writeOut(pending_);
  pending_.clear();
}

}  // namespace cli

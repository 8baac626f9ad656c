#include "cli/json_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace cli {
namespace {

std::string captured(void (*print)(const std::string&), const std::string& text) {
  testing::internal::CaptureStdout();
  print(text);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

void listed(const std::string& text) {
  JsonListWriter list;
  list.beginObject();
  list.member("t", jsonText(text));
  list.endObject();
  list.finish();
}

void documented(const std::string& text) { printJson(Json::array({Json{{"t", jsonText(text)}}})); }

// Texts are passed over eight bytes at a time: every byte that must be escaped
// or converted from the code page, and the plain bytes next to those in value,
// at every place in and around a word, must come out as the whole document
// would give them.
TEST(JsonOutputTest, StreamedTextsAreWhatTheDocumentGivesWhereverTheirBytesLie) {
  const char bytes[] = {'\x01', '\x1f', '"', '\\', '\x7f', '\x80', '\xc9', '\xff', ' ', '~'};
  for (std::size_t length = 1; length <= 20; ++length)
    for (std::size_t at = 0; at < length; ++at)
      for (const char c : bytes) {
        std::string text(length, 'a');
        text[at] = c;
        EXPECT_EQ(captured(listed, text), captured(documented, text))
            << "length " << length << ", byte " << int(static_cast<unsigned char>(c)) << " at "
            << at;
      }
}

}  // namespace
}  // namespace cli

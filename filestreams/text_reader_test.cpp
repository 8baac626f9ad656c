#include "filestreams/text_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "filestreams/stream_state.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"

namespace filestreams {
namespace {

constexpr std::size_t chunk = readerChunkSize;

class TextReaderTest : public testsupport::DataFilesTest {
 protected:
  void TearDown() override {
    resetStreamState();
    DataFilesTest::TearDown();
  }

  TextReader* readerOf(const std::string& bytes, const std::string& name = "TEXT.TXT") {
    testsupport::writeText(hostPath(name), bytes);
    return openTextReader(hostPath(name).c_str());
  }
};

// Characters until the end of the file, which must then stay.
std::vector<int> charsUntilEnd(TextReader* reader) {
  std::vector<int> out;
  for (int c; (c = readerGetChar(reader)) >= 0;) out.push_back(c);
  EXPECT_EQ(readerGetChar(reader), -1);
  EXPECT_EQ(readerGetChar(reader), -1);
  return out;
}

std::vector<int> charsOf(const std::string& text) {
  return std::vector<int>(text.begin(), text.end());
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string run(std::size_t n, char c) { return std::string(n, c); }

struct TranslationCase {
  const char* name;
  std::string bytes;
  std::vector<int> expected;
};

TEST_F(TextReaderTest, CarriageReturnAndCtrlZRules) {
  const TranslationCase cases[] = {
      {"CR LF", "a\r\nb", charsOf("a\nb")},
      {"two CRs before LF", "a\r\r\nb", charsOf("a\nb")},
      {"CR before a letter", "\rx", charsOf("\rx")},
      {"CR last", "x\r", charsOf("x\r")},
      {"two CRs before a letter", "\r\rx", charsOf("\r\rx")},
      {"LF alone", "\n", charsOf("\n")},
      {"lone CR between lines", "\n\r\n\r", charsOf("\n\n\r")},
      {"empty file", "", {}},
      {"run longer than a chunk, then LF", run(40000, '\r') + "\n", charsOf("\n")},
      {"run longer than a chunk, then a letter", run(40000, '\r') + "x",
       charsOf(run(40000, '\r') + "x")},
      {"run across the chunk boundary, then a letter", run(chunk - 2, 'a') + "\r\r\rx",
       charsOf(run(chunk - 2, 'a') + "\r\r\rx")},
      {"run across the chunk boundary, then LF", run(chunk - 2, 'a') + "\r\r\r\ny",
       charsOf(run(chunk - 2, 'a') + "\ny")},
      {"30721 bytes: CR ends the first chunk, LF the file", run(chunk - 1, 'a') + "\r\n",
       charsOf(run(chunk - 1, 'a') + "\n")},
      {"Ctrl-Z in the middle",
       "ab\x1a"
       "cd",
       charsOf("ab")},
      {"Ctrl-Z first",
       "\x1a"
       "ab",
       {}},
      {"CR before Ctrl-Z is delivered", "\r\x1a\n", charsOf("\r")},
      {"Ctrl-Z opens the second chunk",
       run(chunk, 'a') + "\x1a"
                         "b",
       charsOf(run(chunk, 'a'))},
      {"run across the boundary ended by Ctrl-Z", run(chunk - 1, 'a') + "\r\r\x1a\n",
       charsOf(run(chunk - 1, 'a') + "\r\r")},
      {"bytes above 127 and NUL", std::string("\xff\0\xe9", 3), {0xff, 0, 0xe9}},
  };
  for (const TranslationCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextReader* reader = readerOf(c.bytes);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(charsUntilEnd(reader), c.expected);
    closeTextReader(reader);
  }
}

// One locked read per chunk: 30720 bytes take one, a byte more takes two,
// an empty file none.
TEST_F(TextReaderTest, LoadsChunksOfAtMost30720Bytes) {
  const std::pair<std::size_t, long> cases[] = {{chunk, 1}, {chunk + 1, 2}, {0, 0}};
  for (const auto& [size, reads] : cases) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    TextReader* reader = readerOf(run(size, 'a'));
    testsupport::FaultInjector faults;
    faults.install();
    EXPECT_EQ(charsUntilEnd(reader).size(), size);
    EXPECT_EQ(faults.calls(sysio::Call::Read), reads);
    closeTextReader(reader);
  }
}

TEST_F(TextReaderTest, LengthIsFixedAtOpen) {
  TextReader* reader = readerOf("abc");
  testsupport::writeText(hostPath("TEXT.TXT"), "abcdef");
  EXPECT_EQ(charsUntilEnd(reader), charsOf("abc"));
}

// A refill whose locked read comes back short has moved the stream (here the
// file shrank while another node rewrote it): the next refill must still
// start where the buffer's contents end.
TEST_F(TextReaderTest, RefillAfterAFailedReadStartsAtLoaded) {
  std::string text;
  for (std::size_t i = 0; i < 70000; ++i) text += static_cast<char>('a' + i % 26);
  TextReader* reader = readerOf(text);
  std::vector<int> got;
  for (std::size_t i = 0; i < chunk; ++i) got.push_back(readerGetChar(reader));
  std::filesystem::resize_file(hostPath("TEXT.TXT"), 40000);
  EXPECT_EQ(readerGetChar(reader), -1);
  testsupport::writeText(hostPath("TEXT.TXT"), text);
  // The file did not end: the next call loads the second chunk again.
  EXPECT_EQ(got + charsUntilEnd(reader), charsOf(text));
}

TEST_F(TextReaderTest, FailedRefillInsideACarriageReturnRunDeliversOneReturn) {
  TextReader* reader = readerOf(run(chunk - 2, 'a') + "\r\r\nb");
  testsupport::FaultInjector faults;
  faults.install();
  faults.arm({sysio::Call::Read, 2, EIO});
  for (std::size_t i = 0; i < chunk - 2; ++i) ASSERT_EQ(readerGetChar(reader), 'a');
  // The run's end is unknown: the first CR is delivered, the rest still
  // followed by its LF.
  EXPECT_EQ(readerGetChar(reader), '\r');
  EXPECT_EQ(charsUntilEnd(reader), charsOf("\nb"));
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::int16_t count;
  std::vector<std::string> lines;
};

TEST_F(TextReaderTest, GetLineStopsAtCountOrLineFeed) {
  const LineCase cases[] = {
      {"count 4 splits a long line", "abcdef\n", 4, {"abc", "def", "\n"}},
      {"last line without LF", "one\r\ntwo", 80, {"one\n", "two"}},
      {"count 2 gives one character a line", "ab\r\n", 2, {"a", "b", "\n"}},
      {"lone CR stays in the line", "a\rb\n", 80, {"a\rb\n"}},
      {"Ctrl-Z ends the last line",
       "ab\ncd\x1a"
       "ef\n",
       80,
       {"ab\n", "cd"}},
      {"line across the chunk boundary",
       run(chunk - 3, 'a') + "bcdef\ng",
       32767,
       {run(chunk - 3, 'a') + "bcdef\n", "g"}},
      {"CR LF across the chunk boundary",
       run(chunk - 1, 'a') + "\r\nz",
       32767,
       {run(chunk - 1, 'a') + "\n", "z"}},
      {"empty file", "", 80, {}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextReader* reader = readerOf(c.bytes);
    std::vector<char> line(static_cast<std::size_t>(c.count) + 1, '#');
    for (const std::string& expected : c.lines) {
      ASSERT_EQ(readerGetLine(line.data(), c.count, reader), line.data());
      EXPECT_EQ(std::string(line.data()), expected);
    }
    line.assign(line.size(), '#');
    EXPECT_EQ(readerGetLine(line.data(), c.count, reader), nullptr);
    EXPECT_EQ(std::string(line.begin(), line.end()), std::string(line.size(), '#'));
    closeTextReader(reader);
  }
}

TEST_F(TextReaderTest, GetLineWithCountOneReadsNothing) {
  TextReader* reader = readerOf("ab");
  char line[2] = "#";
  EXPECT_EQ(readerGetLine(line, 1, reader), line);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(readerGetLine(line, 0, reader), nullptr);
  EXPECT_EQ(readerGetChar(reader), 'a');
}

// Lines and characters must tell the same story whatever the count, over
// text dense with CRs, LFs and chunk boundaries.
TEST_F(TextReaderTest, LinesAgreeWithCharacters) {
  std::mt19937 random(7);
  const char alphabet[] = {'a', 'b', '\r', '\r', '\n', 'c'};
  std::string text;
  for (int i = 0; i < 100000; ++i) text += alphabet[random() % sizeof alphabet];
  text +=
      "\x1a"
      "tail";
  const std::vector<int> expected = charsUntilEnd(readerOf(text, "REF.TXT"));
  for (const std::int16_t count : {2, 3, 17, 80, 32767}) {
    SCOPED_TRACE("count " + std::to_string(count));
    TextReader* reader = readerOf(text);
    std::vector<char> line(static_cast<std::size_t>(count));
    std::vector<int> got;
    while (readerGetLine(line.data(), count, reader) != nullptr) {
      const std::size_t size = std::strlen(line.data());
      ASSERT_LE(size, static_cast<std::size_t>(count) - 1);
      ASSERT_GT(size, 0u);
      const char* lf = std::strchr(line.data(), '\n');
      if (lf != nullptr) {
        ASSERT_EQ(lf, line.data() + size - 1);
      }
      got.insert(got.end(), line.data(), line.data() + size);
    }
    EXPECT_EQ(got, expected);
    closeTextReader(reader);
  }
}

TEST_F(TextReaderTest, TableHoldsTwentyReadersLowestFreeSlotFirst) {
  testsupport::writeText(hostPath("TEXT.TXT"), "x");
  const std::string path = hostPath("TEXT.TXT");
  std::vector<TextReader*> readers;
  for (int i = 0; i < readerSlots; ++i) {
    readers.push_back(openTextReader(path.c_str()));
    ASSERT_NE(readers.back(), nullptr);
    EXPECT_EQ(readerTable[static_cast<std::size_t>(i)].reader, readers.back());
  }
  const std::size_t streams = sysio::openStreamCount();
  {
    testsupport::FaultInjector faults;
    faults.install();
    EXPECT_EQ(openTextReader(path.c_str()), nullptr);
    EXPECT_EQ(faults.calls(sysio::Call::Open), 0);
  }
  EXPECT_EQ(sysio::openStreamCount(), streams);

  closeTextReader(readers[4]);
  closeTextReader(readers[9]);
  EXPECT_EQ(readerTable[4].inUse, 0);
  EXPECT_EQ(sysio::openStreamCount(), streams - 2);
  TextReader* again = openTextReader(path.c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(readerTable[4].inUse, 1);
  EXPECT_EQ(readerTable[4].reader, again);
  EXPECT_EQ(readerGetChar(again), 'x');

  closeAllTextReaders();
  for (const ReaderSlot& slot : readerTable) EXPECT_EQ(slot.inUse, 0);
  EXPECT_EQ(sysio::openStreamCount(), streams - 2 - 18);
}

TEST_F(TextReaderTest, MissingFileIsRefusedAtOnceAndTakesNoSlot) {
  testsupport::FaultInjector faults;
  faults.install();
  EXPECT_EQ(openTextReader(hostPath("MISSING.TXT").c_str()), nullptr);
  EXPECT_EQ(faults.calls(sysio::Call::Open), 1);
  for (const ReaderSlot& slot : readerTable) EXPECT_EQ(slot.inUse, 0);
  EXPECT_EQ(sysio::openStreamCount(), 0u);
}

TEST_F(TextReaderTest, ReadersAreAlignedToAPage) {
  TextReader* reader = readerOf("a");
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(reader->buffer) % 4096, 0u);
}

}  // namespace
}  // namespace filestreams

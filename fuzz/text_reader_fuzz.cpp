// The buffered text reader over arbitrary bytes, read in arbitrary steps,
// against a plain model of its rules: a byte 26 ends the text; a run of
// carriage returns directly before a line feed is dropped, any other is
// delivered; a line read stores up to count - 1 characters or through a line
// feed. Input: two bytes of padding length and one padding byte (so that runs
// and lines straddle the reader's 30720-byte refills), one byte giving the
// number of read steps, the steps (one byte each: 0 reads a character,
// otherwise a line of count = step - 100), then the file's own bytes.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filestreams/text_reader.h"
#include "fuzz/fuzz_system.h"

namespace {

std::string modelText(const std::string& file) {
  std::string text;
  std::size_t i = 0;
  while (i < file.size() && file[i] != 26) {
    if (file[i] != '\r') {
      text += file[i++];
      continue;
    }
    std::size_t run = i;
    while (run < file.size() && file[run] == '\r') ++run;
    const bool beforeLineFeed = run < file.size() && file[run] == '\n';
    if (!beforeLineFeed) text.append(run - i, '\r');
    i = run;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputCursor in(data, size);
  const std::size_t padding = in.u16() % 40000;
  const char padByte = static_cast<char>(in.byte());
  const std::size_t stepCount = in.byte();
  std::vector<int> steps;
  for (std::size_t i = 0; i < stepCount; ++i) steps.push_back(in.byte());
  std::string file(padding, padByte);
  file += in.rest();

  const std::string path = fuzz::scratchPath("TEXT.TXT");
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(file.data(), static_cast<std::streamsize>(file.size()));
  filestreams::TextReader* reader = filestreams::openTextReader(path.c_str());
  fuzz::check(reader != nullptr, "the reader opens an existing file");

  const std::string text = modelText(file);
  std::size_t at = 0;
  // After the steps, read the rest by characters so the whole text is compared.
  steps.push_back(-1);
  for (const int step : steps) {
    if (step == 0 || step == -1) {
      const bool toEnd = step == -1;
      do {
        const int c = filestreams::readerGetChar(reader);
        if (at == text.size()) {
          fuzz::check(c == -1, "the end of the text reads as -1");
          break;
        }
        fuzz::check(c == static_cast<unsigned char>(text[at]), "characters equal the model's");
        ++at;
      } while (toEnd);
      continue;
    }
    const int count = step - 100;
    char buffer[256];
    std::fill(std::begin(buffer), std::end(buffer), '\x7f');
    char* line = filestreams::readerGetLine(buffer, static_cast<std::int16_t>(count), reader);
    if (count < 1) {
      fuzz::check(line == nullptr, "a count below 1 gives no line");
      continue;
    }
    if (count == 1) {
      fuzz::check(line == buffer && buffer[0] == '\0', "count 1 stores the empty line");
      continue;
    }
    if (at == text.size()) {
      fuzz::check(line == nullptr && buffer[0] == '\x7f',
                  "no line after the end, buffer untouched");
      continue;
    }
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(count - 1) && at + n < text.size()) {
      if (text[at + n++] == '\n') break;
    }
    fuzz::check(line == buffer, "a line is read while text remains");
    fuzz::check(std::string(buffer, n) == text.substr(at, n) && buffer[n] == '\0',
                "a line holds the model's characters and its NUL");
    at += n;
  }
  filestreams::closeTextReader(reader);
  return 0;
}

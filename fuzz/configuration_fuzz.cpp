// The configuration reader over arbitrary TARVELIN.CFG bytes, against a plain
// model of its rules: DOS text (CR dropped, a byte 26 ends the file), five
// reads of at most 78 characters each that stop after a line end, each
// setting cut at a NUL and trimmed of trailing bytes below 33 or from 128 up.

#include <cstring>
#include <fstream>
#include <string>

#include "bulletin/configuration.h"
#include "fuzz/fuzz_system.h"

namespace {

constexpr std::size_t readLimit = bulletin::lineWidth - 1;

std::string dosText(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    if (c == 26) break;
    if (c != '\r') text += c;
  }
  return text;
}

std::string modelTrim(std::string s) {
  while (!s.empty() && static_cast<signed char>(s.back()) < 33) s.pop_back();
  return s;
}

struct ModelConfig {
  std::string lines[bulletin::lineCount];
};

ModelConfig modelRead(std::string_view bytes) {
  const std::string text = dosText(bytes);
  ModelConfig model;
  std::size_t at = 0;
  for (std::string& line : model.lines) {
    if (at >= text.size()) continue;  // nothing read: the setting stays empty
    std::size_t end = at;
    while (end < text.size() && end - at < readLimit) {
      if (text[end++] == '\n') break;
    }
    std::string raw = text.substr(at, end - at);
    at = end;
    raw = raw.substr(0, raw.find('\0'));
    line = modelTrim(raw);
  }
  return model;
}

void checkTrim(std::string_view bytes) {
  std::string text(bytes.substr(0, bytes.find('\0')));
  const std::string expected = modelTrim(text);
  char* result = bulletin::trimTrailing(text.data());
  fuzz::check(result == text.data(), "trimTrailing returns its argument");
  fuzz::check(std::strlen(result) == expected.size() &&
                  std::memcmp(result, expected.data(), expected.size()) == 0,
              "trimTrailing removes exactly the trailing bytes below 33 and from 128 up");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkTrim(bytes);

  const std::string path = fuzz::scratchPath("TARVELIN.CFG");
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(size));
  bulletin::BulletinConfig config;
  const bulletin::ConfigStatus status = bulletin::loadConfiguration(path.c_str(), config);
  fuzz::check(status != bulletin::ConfigStatus::NotOpened, "the configuration file opens");

  const ModelConfig model = modelRead(bytes);
  for (int i = 0; i < bulletin::lineCount; ++i)
    fuzz::check(model.lines[i] == config.lines[i], "every setting equals the model's");
  fuzz::check(model.lines[3] == config.outputPath, "the output path is line 4");
  const bool knownMode = model.lines[4] == "ALIAS" || model.lines[4] == "NOALIAS";
  fuzz::check(knownMode == (status == bulletin::ConfigStatus::Loaded),
              "only ALIAS and NOALIAS (exactly) are name modes");
  fuzz::check(
      knownMode == (bulletin::parseNameMode(config.nameMode()) != bulletin::NameMode::Unknown),
      "the parsed name mode agrees with the status");
  return 0;
}

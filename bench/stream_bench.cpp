// A 64 MiB DOS text file read line by line: the buffered text reader against
// fgets on a plain stdio stream and against std::getline (neither of which
// locks or drops carriage returns); and a 64 MiB copy: copyFile (locked
// blocks into a replacement that is flushed to disk and renamed) against a
// plain loop of 61440-byte reads and writes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "bench/ratio_reporter.h"
#include "datafiles/byte_locks.h"
#include "filestreams/copy_file.h"
#include "filestreams/text_reader.h"
#include "sysio/page_buffer.h"
#include "sysio/stream.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr std::size_t fileSize = 64u << 20;
constexpr int lineCapacity = 256;

// Lines of 10 to 120 letters and spaces, each ending in CR LF.
struct Files {
  testsupport::TempDir dir;
  std::string text = dir.at("TEXT.TXT");
  std::string copy = dir.at("COPY.TXT");

  Files() {
    std::mt19937 random(11);
    testsupport::Bytes bytes;
    bytes.reserve(fileSize + 128);
    while (bytes.size() < fileSize) {
      const std::size_t length = 10 + random() % 111;
      for (std::size_t i = 0; i < length; ++i) {
        const unsigned r = random() % 32;
        bytes.push_back(r < 26 ? static_cast<std::uint8_t>('a' + r) : ' ');
      }
      bytes.push_back('\r');
      bytes.push_back('\n');
    }
    bytes.resize(fileSize);
    testsupport::writeBytes(text, bytes);
    datafiles::probeShare();  // locks on, as on every Linux host
  }
};

Files& files() {
  static Files f;
  return f;
}

void readerGetLine(benchmark::State& state) {
  char line[lineCapacity];
  for (auto _ : state) {
    filestreams::TextReader* reader = filestreams::openTextReader(files().text.c_str());
    std::size_t lines = 0;
    while (filestreams::readerGetLine(line, lineCapacity, reader) != nullptr) ++lines;
    filestreams::closeTextReader(reader);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

void stdioFgets(benchmark::State& state) {
  char line[lineCapacity];
  for (auto _ : state) {
    std::FILE* file = std::fopen(files().text.c_str(), "rb");
    std::size_t lines = 0;
    while (std::fgets(line, lineCapacity, file) != nullptr) ++lines;
    std::fclose(file);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

void stdGetline(benchmark::State& state) {
  std::string line;
  for (auto _ : state) {
    std::ifstream file(files().text, std::ios::binary);
    std::size_t lines = 0;
    while (std::getline(file, line)) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

void copyFile(benchmark::State& state) {
  for (auto _ : state)
    if (!filestreams::copyFile(files().text.c_str(), files().copy.c_str()))
      state.SkipWithError("copy failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

void plainCopy(benchmark::State& state) {
  const sysio::PageBuffer buffer = sysio::allocatePageBuffer(filestreams::copyBlockSize);
  for (auto _ : state) {
    sysio::Stream* from =
        sysio::openStream(files().text.c_str(), "rb", sysio::Share::DenyNone).stream;
    sysio::Stream* to =
        sysio::openStream(files().copy.c_str(), "wb", sysio::Share::DenyNone).stream;
    for (std::size_t got; (got = sysio::read(from, buffer.get(), filestreams::copyBlockSize)) > 0;)
      sysio::write(to, buffer.get(), got);
    sysio::closeStream(to);
    sysio::closeStream(from);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

BENCHMARK(readerGetLine)->Unit(benchmark::kMillisecond);
BENCHMARK(stdioFgets)->Unit(benchmark::kMillisecond);
BENCHMARK(stdGetline)->Unit(benchmark::kMillisecond);
BENCHMARK(copyFile)->Unit(benchmark::kMillisecond);
BENCHMARK(plainCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  files();  // written before the first timing starts
  return bench::runWithRatios(
      argc, argv,
      {{"readerGetLine/fgets (target <= 1.5)", "readerGetLine", "stdioFgets"},
       {"readerGetLine/std::getline", "readerGetLine", "stdGetline"},
       {"copyFile/plain read-write loop", "copyFile", "plainCopy"}});
}

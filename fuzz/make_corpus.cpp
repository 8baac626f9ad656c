// make_corpus DIR: writes the seed inputs of every fuzz target into
// DIR/<target>/, built from field values like every other data file of the
// project. libFuzzer starts from these and mutates them.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/seeds.h"
#include "testsupport/file_bytes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus DIR\n");
    return 2;
  }
  try {
    const std::filesystem::path root = argv[1];
    for (const fuzz::SeedSet& set : fuzz::allSeeds()) {
      const std::filesystem::path dir = root / set.target;
      std::filesystem::create_directories(dir);
      int n = 0;
      for (const testsupport::Bytes& seed : set.seeds)
        testsupport::writeBytes((dir / ("seed-" + std::to_string(++n))).string(), seed);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}

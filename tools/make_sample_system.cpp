// make_sample_system DIR: writes a small host-BBS system into DIR (SYSDAT1.DAT, its MWORK
// files and a TARVELIN.CFG naming DIR, with the bulletin at DIR/ONLINE.TXT).

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "testsupport/sample_system.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_system DIR\n");
    return 2;
  }
  try {
    const std::string dir = std::filesystem::absolute(argv[1]).string();
    std::filesystem::create_directories(dir);
    testsupport::writeSampleSystem(testsupport::completeDemoSystem(dir + "/ONLINE.TXT"), dir, dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample_system: %s\n", e.what());
    return 1;
  }
  return 0;
}

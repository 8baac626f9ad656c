// make_large_system --users N --nodes M [--matching SHARE] [--seed S] DIR:
// writes a generated host-BBS system of that size into DIR (its MWORK files
// and a TARVELIN.CFG naming DIR, with the bulletin at DIR/ONLINE.TXT), for
// measuring the programs on systems far larger than the demo's.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "testsupport/sample_system.h"

int main(int argc, char** argv) {
  CLI::App app{"Writes a large generated host-BBS system into DIR"};
  std::uint32_t users = 0, nodes = 0, seed = 7;
  double matching = 0.8;
  std::string dir;
  app.add_option("--users", users, "Records of MWORK\\USERS.DAT")->required();
  app.add_option("--nodes", nodes, "Records of MWORK\\WHOSON.DAT")->required();
  app.add_option("--matching", matching,
                 "Share of the nodes whose user name a user carries, the last of them the last "
                 "user's, so that the bulletin reads every user (default 0.8)")
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--seed", seed, "Seed of the users' generated cities (default 7)");
  app.add_option("DIR", dir, "The system directory, created when missing")->required();
  CLI11_PARSE(app, argc, argv);
  try {
    dir = std::filesystem::absolute(dir).string();
    std::filesystem::create_directories(dir);
    testsupport::SampleSystem system = testsupport::spreadSystem(users, nodes, matching, seed);
    system.bulletinPath = dir + "/ONLINE.TXT";
    testsupport::writeSampleSystem(system, dir, dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_large_system: %s\n", e.what());
    return 1;
  }
  return 0;
}

#include "bulletin/configuration.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace bulletin {
namespace {

TEST(TrimTrailing, RemovesControlBytesSpacesAndHighBytesAtTheEndOnly) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"NOALIAS \t\r\n", "NOALIAS"},
      {"  ALIAS", "  ALIAS"},
      {"Caf\xE9", "Caf"},        // a final accented letter goes too
      {"Caf\xE9x", "Caf\xE9x"},  // bytes before the last kept one stay
      {" \t\x01\xFF", ""},
      {"", ""},
      {"a\x1f", "a"},
      {"a!", "a!"},  // 33 is kept
  };
  for (const Case& c : cases) {
    std::string buf = c.in;
    trimTrailing(buf.data());
    EXPECT_EQ(std::string(buf.c_str()), c.out) << c.in;
  }
}

TEST(NameMode, ComparedExactly) {
  EXPECT_EQ(parseNameMode("ALIAS"), NameMode::Alias);
  EXPECT_EQ(parseNameMode("NOALIAS"), NameMode::NoAlias);
  // A leading space, another letter case and a longer word that begins with NOALIAS all fail: the
  // whole text has to match.
  for (const char* bad : {"alias", "Alias", " NOALIAS", "", "NOALIASES"})
    EXPECT_EQ(parseNameMode(bad), NameMode::Unknown) << bad;
}

class ConfigurationTest : public ::testing::Test {
 protected:
  ConfigStatus load(const std::string& bytes) {
    testsupport::writeText(dir.at("TARVELIN.CFG"), bytes);
    // Needed because loadConfiguration leaves a line it finds no bytes for as it was: without
    // this, the short file in LineRules would keep the settings of the case before it.
    config = BulletinConfig{};
    return loadConfiguration(dir.at("TARVELIN.CFG").c_str(), config);
  }
  testsupport::TempDir dir;
  BulletinConfig config;
};

TEST_F(ConfigurationTest, LineRules) {
  const std::string l78(78, 'x');
  struct Case {
    const char* what;
    std::string file;
    ConfigStatus status;
    std::string systemDir, outputPath, nameMode;
  };
  const Case cases[] = {
      {"plain", "a\r\nb\r\nC:\\BBS\r\nC:\\ONLINE.TXT\r\nALIAS\r\n", ConfigStatus::Loaded, "C:\\BBS",
       "C:\\ONLINE.TXT", "ALIAS"},
      {"unix line ends and a tab after the mode", "a\nb\n/bbs\n/out\nNOALIAS\t \n",
       ConfigStatus::Loaded, "/bbs", "/out", "NOALIAS"},
      {"last line without a line end", "a\nb\nd\no\nNOALIAS", ConfigStatus::Loaded, "d", "o",
       "NOALIAS"},
      {"a 100-character line 2 moves every later setting down",
       "a\n" + std::string(78, '2') + std::string(22, 'z') + "\nthird\nALIAS\nfifth\n",
       ConfigStatus::Loaded, std::string(22, 'z'), "third", "ALIAS"},
      {"a line of exactly 78 characters gives an empty next setting",
       "a\n" + l78 + "\nthird\nALIAS\n", ConfigStatus::Loaded, "", "third", "ALIAS"},
      {"Ctrl-Z ends the file", "a\nb\nd\no\x1aNOALIAS\n", ConfigStatus::BadNameMode, "d", "o", ""},
      {"short file: missing settings are empty", "a\nb\nd\n", ConfigStatus::BadNameMode, "d", "",
       ""},
      {"mode in small letters", "a\nb\nd\no\nalias\n", ConfigStatus::BadNameMode, "d", "o",
       "alias"},
      {"spaces before the mode", "a\nb\nd\no\n  NOALIAS\n", ConfigStatus::BadNameMode, "d", "o",
       "  NOALIAS"},
      {"leading spaces stay part of a setting", "a\nb\n  d  \no\nALIAS\n", ConfigStatus::Loaded,
       "  d", "o", "ALIAS"},
      {"five reads of 78 take the whole of a file without line ends, and no more",
       std::string(156, '1') + std::string(78, 'd') + std::string(78, 'o') + "NOALIAS" +
           std::string(71, '~') + "sixth",
       ConfigStatus::BadNameMode, std::string(78, 'd'), std::string(78, 'o'),
       "NOALIAS" + std::string(71, '~')},
      {"carriage returns are dropped before the lines are cut",
       "a\r\r\r\nb\r\n\r\rd\r\no\r\nALIAS\r\r\n", ConfigStatus::Loaded, "d", "o", "ALIAS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load(c.file), c.status) << c.what;
    EXPECT_EQ(std::string(config.lines[2]), c.systemDir) << c.what;
    EXPECT_EQ(std::string(config.outputPath), c.outputPath) << c.what;
    EXPECT_EQ(std::string(config.nameMode()), c.nameMode) << c.what;
  }
}

TEST_F(ConfigurationTest, IsReadInOneTransfer) {
  // Nothing is armed, so it only counts calls. The file has 50 bytes, well under the 390 asked
  // for, which is why a second read is made to find the end.
  testsupport::FaultInjector counter;
  testsupport::HookScope scope(&counter);
  EXPECT_EQ(load("Title\r\nComment\r\nC:\\BBS\r\nC:\\BBS\\ONLINE.TXT\r\nALIAS\r\n"),
            ConfigStatus::Loaded);
  // The text in one read, and the read that finds the end; not one per byte.
  EXPECT_EQ(counter.calls(sysio::Call::Read), 2);
}

TEST_F(ConfigurationTest, MissingFileIsNotOpened) {
  EXPECT_EQ(loadConfiguration(dir.at("NONE.CFG").c_str(), config), ConfigStatus::NotOpened);
}

TEST_F(ConfigurationTest, FileNameIsFoundWhateverItsCase) {
  testsupport::writeText(dir.at("tarvelin.cfg"), "a\nb\nd\no\nALIAS\n");
  // Differs from the file on disk in letter case and joins the name with a backslash; opening the
  // stream has to resolve both.
  const std::string dos = dir.str() + "\\TARVELIN.CFG";
  EXPECT_EQ(loadConfiguration(dos.c_str(), config), ConfigStatus::Loaded);
}

}  // namespace
}  // namespace bulletin

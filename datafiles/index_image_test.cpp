#include "datafiles/index_image.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/index_entry.h"
#include "datafiles/name_index.h"
#include "datafiles/text_field.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/file_bytes.h"

namespace datafiles {
namespace {

namespace E = IndexEntry;
using testsupport::Bytes;

class IndexImageTest : public testsupport::DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    openIndexFile(usersIndexFile, 0);
    ASSERT_EQ(usersIndexFile.open, 1);
  }

  // Every name asked of the image as of findName on the file itself.
  void expectSameAnswers(const std::vector<std::string>& asked, const std::string& label) {
    const IndexImage image(usersIndexFile);
    for (const std::string& name : asked) {
      const std::int32_t live = findName(usersIndexFile, name.c_str());
      const std::int32_t read = image.find(name);
      EXPECT_EQ(read, live) << label << ": \"" << name << '"';
      if (read != 0 && read == live) {
        EXPECT_EQ(getU16(image.entry(read), E::indexUser),
                  getU16(usersIndexFile.record, E::indexUser))
            << label << ": " << name;
      }
    }
  }

  void writeEntries(std::vector<std::pair<std::int32_t, std::string>> entries, std::int32_t slots) {
    Bytes file(static_cast<std::size_t>(slots) * E::size, 0);
    std::uint16_t user = 1;
    for (const auto& [slot, name] : entries) {
      std::uint8_t* entry = file.data() + static_cast<std::size_t>(slot - 1) * E::size;
      setText(entry, E::indexName, name);
      setU16(entry, E::indexUser, user++);
    }
    testsupport::writeBytes(hostPath("MWORK/USERS.IDX"), file);
  }
};

std::int32_t homeOf(const std::string& name) { return homeSlot(nameHash(name.c_str())); }

// Tables a search can meet: entries away from their homes behind runs, a
// free slot cutting a run (a later entry there is out of reach), a run that
// wraps from the last slot to the first, one name twice, and names that are
// never found (empty, over 60 bytes, absent, letter case beyond a-z).
TEST_F(IndexImageTest, FindsWhatASearchOfTheFileFinds) {
  const std::string a = "Ann Able", b = "bob baker";
  const std::int32_t ha = homeOf(a), hb = homeOf(b);
  const std::string wrapping = "\xFF";  // its home is the last slot
  const std::string over(61, 'X');
  struct Case {
    const char* label;
    std::vector<std::pair<std::int32_t, std::string>> entries;
    std::int32_t slots;
  };
  const Case cases[] = {
      {"at home", {{ha, a}, {hb, b}}, E::slotCount},
      {"behind a run", {{ha, "Filler 1"}, {ha + 1, "Filler 2"}, {ha + 2, a}}, E::slotCount},
      {"cut off by a free slot", {{ha, "Filler 1"}, {ha + 2, a}}, E::slotCount},
      {"twice, the first answers", {{ha, a}, {ha + 1, "ANN ABLE"}}, E::slotCount},
      {"wrapping run", {{E::slotCount, "Filler"}, {1, wrapping}, {2, "Filler 2"}}, E::slotCount},
      {"short file", {{ha, a}}, ha},
      {"beyond a short file", {{1, "Filler"}}, 1},
  };
  const std::vector<std::string> asked = {
      a, "ANN ABLE", "ann able", b, wrapping, "Filler 2", "", over, "Nobody", "Ann Abl\xE9"};
  for (const Case& c : cases) {
    writeEntries(c.entries, c.slots);
    expectSameAnswers(asked, c.label);
  }
}

// A full table of names placed as the host BBS places them, then some taken
// out as a careless tool would (leaving holes): every user's name, and
// names of nobody, answer alike.
TEST_F(IndexImageTest, FullAndHoledTablesAnswerAsTheFile) {
  std::vector<std::string> names;
  for (int k = 0; k < E::slotCount; ++k) names.push_back("User " + std::to_string(k));
  Bytes file(static_cast<std::size_t>(E::slotCount) * E::size, 0);
  std::uint16_t user = 1;
  for (const std::string& name : names) {
    std::int32_t s = homeOf(name);
    while (file[static_cast<std::size_t>(s - 1) * E::size] != 0) s = nextSlot(s);
    std::uint8_t* entry = file.data() + static_cast<std::size_t>(s - 1) * E::size;
    setText(entry, E::indexName, name);
    setU16(entry, E::indexUser, user++);
  }
  std::mt19937 random(5);
  std::vector<std::string> asked;
  for (int k = 0; k < 150; ++k) asked.push_back(names[random() % names.size()]);
  asked.push_back("Nobody At All");
  for (const bool holes : {false, true}) {
    Bytes written = file;
    if (holes)
      for (int k = 0; k < 200; ++k)
        written[static_cast<std::size_t>(random() % E::slotCount) * E::size] = 0;
    testsupport::writeBytes(hostPath("MWORK/USERS.IDX"), written);
    expectSameAnswers(asked, holes ? "holed" : "full");
  }
}

}  // namespace
}  // namespace datafiles

/*
 * Checks the drive map from text to lookup: which texts parse and into what, the exact message for
 * each malformed one, how one map overlays another, and how the installed map answers. All but the
 * last test work on returned values alone; the last one changes the process-wide map and must
 * clear it again.
 */
#include "sysio/drive_map.h"

#include <gtest/gtest.h>

namespace sysio {
namespace {

TEST(DriveMapParsing, WellFormedMaps) {
  struct Case {
    const char* text;
    const char* c;  // what C maps to
    const char* d;
  };
  // Trailing slashes go, but one is kept: "C=//" gives "/". Only the '=' right after the letter
  // separates, so a directory may hold another.
  const Case cases[] = {
      {"", "", ""},
      {";;", "", ""},
      {"C=/srv/dos/c;D=/srv/dos/d", "/srv/dos/c", "/srv/dos/d"},
      {"d=/x;;c=/srv/dos/c/;", "/srv/dos/c", "/x"},
      {"C=/", "/", ""},
      {"C=//", "/", ""},
      {"C=/with space/and=sign", "/with space/and=sign", ""},
  };
  for (const Case& c : cases) {
    const DriveMapParse parsed = parseDriveMap(c.text);
    EXPECT_TRUE(parsed.ok()) << c.text << ": " << parsed.error;
    EXPECT_EQ(parsed.map.directories['C' - 'A'], c.c) << c.text;
    EXPECT_EQ(parsed.map.directories['D' - 'A'], c.d) << c.text;
  }
}

TEST(DriveMapParsing, MalformedMapsSayWhyAndMapNothing) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"C", "\"C\" is not LETTER=DIRECTORY"},
      {"C:/srv", "\"C:/srv\" is not LETTER=DIRECTORY"},
      {"CD=/srv", "\"CD=/srv\" is not LETTER=DIRECTORY"},
      {"1=/srv", "\"1=/srv\" is not LETTER=DIRECTORY"},
      {" C=/srv", "\" C=/srv\" is not LETTER=DIRECTORY"},
      {"=/srv", "\"=/srv\" is not LETTER=DIRECTORY"},
      {"C=", "drive C: \"\" is not an absolute directory"},
      {"c=srv/c", "drive C: \"srv/c\" is not an absolute directory"},
      {"D=/d;C=/a;c=/b", "drive C is given twice"},
      {"C=/a;D=relative", "drive D: \"relative\" is not an absolute directory"},
  };
  for (const Case& c : cases) {
    const DriveMapParse parsed = parseDriveMap(c.text);
    EXPECT_EQ(parsed.error, c.error) << c.text;
    // Two of the texts start with valid entries, such as "C=/a" before "D=relative"; these must
    // not survive the error.
    for (const std::string& directory : parsed.map.directories) EXPECT_EQ(directory, "") << c.text;
  }
}

TEST(DriveMapParsing, OverlayReplacesOnlyTheLettersItMaps) {
  const DriveMap base = parseDriveMap("C=/env/c;D=/env/d").map;
  // The lower-case c must replace the base's C, D must stay, and E must be added.
  const DriveMap over = parseDriveMap("c=/line/c;E=/line/e").map;
  const DriveMap both = overlaidDriveMap(base, over);
  EXPECT_EQ(both.directories['C' - 'A'], "/line/c");
  EXPECT_EQ(both.directories['D' - 'A'], "/env/d");
  EXPECT_EQ(both.directories['E' - 'A'], "/line/e");
}

TEST(DriveMapState, LettersOfEitherCaseFindTheirDirectory) {
  setDriveMap(parseDriveMap("C=/srv/dos/c").map);
  ASSERT_NE(mappedDrive('c'), nullptr);
  EXPECT_EQ(*mappedDrive('c'), "/srv/dos/c");
  EXPECT_EQ(*mappedDrive('C'), "/srv/dos/c");
  EXPECT_EQ(mappedDrive('D'), nullptr);
  // A character that is no letter must give nullptr, not an index outside the table.
  EXPECT_EQ(mappedDrive(':'), nullptr);
  // Also keeps the mapping from leaking into later tests in the same process.
  setDriveMap({});
  EXPECT_EQ(mappedDrive('C'), nullptr);
}

}  // namespace
}  // namespace sysio

// Deny-write between the library and a DOS emulator that announces share
// modes with a one-byte classic lock at offset 2^32. The emulator's part is
// played by a child process with classic locks.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "sysio/stream.h"
#include "sysio/testing/child_process.h"
#include "sysio/testing/peer_locks.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace sysio {
namespace {

class ShareMarkerTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::writeText(path, "old bytes"); }

  // A child that holds the marker as an emulator's open of the file does (a
  // read lock for deny-write, a write lock for deny-all) until release.
  int emulatorHolding(bool denyAll) const {
    return peerHolding([denyAll](int fd) {
      return test::peerLock(fd, test::PeerLock::Classic, test::shareMarkerOffset, 1, denyAll);
    });
  }
  // A child that took lock on its open of the file and holds it until release.
  int peerHolding(const std::function<bool(int)>& lock) const {
    const int child = test::spawnChild([&] {
      const int fd = test::openAsPeer(path);
      if (fd < 0 || !lock(fd)) return 1;
      test::raiseFlag(held);
      return test::awaitFlag(released, 10000) ? 0 : 2;
    });
    EXPECT_TRUE(test::awaitFlag(held, 10000));
    return child;
  }
  void release(int child) const {
    test::raiseFlag(released);
    EXPECT_EQ(test::waitChild(child), 0);
    std::remove(held.c_str());
    std::remove(released.c_str());
  }

  testsupport::TempDir dir;
  std::string path = dir.at("F.DAT");
  std::string held = dir.at("held");
  std::string released = dir.at("released");
};

struct OpenCase {
  const char* mode;
  Share share;
  bool opens;
};

std::string describe(const OpenCase& open) {
  return std::string(open.mode) + (open.share == Share::DenyWrite ? " deny-write" : "");
}

// Under the emulator's deny-write every open for writing is a sharing
// violation, worth the retry policy, and leaves the file as it was; reading
// is what deny-write allows. Under its deny-all a deny-write open of ours is
// refused too, as it would be between two DOS programs.
TEST_F(ShareMarkerTest, TheEmulatorsDenyWriteRefusesOurWritersUntilItCloses) {
  struct Case {
    bool denyAll;
    OpenCase open;
  };
  const Case cases[] = {
      {false, {"r+b", Share::DenyNone, false}}, {false, {"w+b", Share::DenyNone, false}},
      {false, {"wb", Share::DenyNone, false}},  {false, {"wt", Share::DenyWrite, false}},
      {false, {"rb", Share::DenyNone, true}},   {false, {"rt", Share::DenyNone, true}},
      {false, {"rb", Share::DenyWrite, true}},  {true, {"rb", Share::DenyNone, true}},
      {true, {"rb", Share::DenyWrite, false}},  {true, {"r+b", Share::DenyNone, false}},
  };
  for (const Case& c : cases) {
    const std::string what =
        std::string(c.denyAll ? "deny-all, " : "deny-write, ") + describe(c.open);
    const int child = emulatorHolding(c.denyAll);
    const OpenResult r = openStream(path.c_str(), c.open.mode, c.open.share);
    EXPECT_EQ(r.stream != nullptr, c.open.opens) << what;
    if (!c.open.opens) {
      EXPECT_EQ(r.status, OpenStatus::Failed) << what;
      EXPECT_EQ(r.error.reason, sharingViolation) << what;
    }
    closeStream(r.stream);
    EXPECT_EQ(testsupport::readText(path), "old bytes") << what;
    release(child);
    const OpenResult after = openStream(path.c_str(), c.open.mode, c.open.share);
    EXPECT_NE(after.stream, nullptr) << what << " after the emulator closed";
    closeStream(after.stream);
    testsupport::writeText(path, "old bytes");
  }
}

// A lock that covers offset 2^32 without being the marker's one byte is a
// record lock of an ordinary program (lockf, a lock to the end of the file, a
// Windows program's whole-file lock under Wine, an SMB client's through
// Samba): it announces no share mode, and no open, empty file or not, is
// refused for it.
TEST_F(ShareMarkerTest, AWholeFileLockIsARecordLockAndNoShareMode) {
  using test::PeerLock;
  struct Lock {
    const char* name;
    std::function<bool(int)> take;
  };
  const std::uint64_t wide = std::uint64_t{1} << 33;
  const Lock locks[] = {
      {"lockf", [](int fd) { return test::peerLockWholeFile(fd, PeerLock::Classic, true); }},
      {"classic read to the end",
       [](int fd) { return test::peerLockWholeFile(fd, PeerLock::Classic, false); }},
      {"open-file write to the end",
       [](int fd) { return test::peerLockWholeFile(fd, PeerLock::OpenFile, true); }},
      {"open-file read to the end",
       [](int fd) { return test::peerLockWholeFile(fd, PeerLock::OpenFile, false); }},
      {"write over the marker and past it",
       [wide](int fd) { return test::peerLock(fd, PeerLock::Classic, 0, wide, true); }},
      {"write from the marker on",
       [](int fd) {
         return test::peerLock(fd, PeerLock::Classic, test::shareMarkerOffset, 0, true);
       }},
  };
  const OpenCase opens[] = {
      {"r+b", Share::DenyNone, true}, {"w+b", Share::DenyNone, true},
      {"wb", Share::DenyNone, true},  {"wt", Share::DenyWrite, true},
      {"rb", Share::DenyWrite, true}, {"r+b", Share::DenyWrite, true},
  };
  for (const bool empty : {false, true}) {
    for (const Lock& lock : locks) {
      for (const OpenCase& open : opens) {
        const std::string what =
            std::string(lock.name) + ", " + describe(open) + (empty ? ", empty file" : "");
        testsupport::writeText(path, empty ? "" : "old bytes");
        const int child = peerHolding(lock.take);
        const OpenResult r = openStream(path.c_str(), open.mode, open.share);
        EXPECT_EQ(r.stream != nullptr, open.opens) << what << ": " << r.error.reason;
        closeStream(r.stream);
        release(child);
      }
    }
  }
}

// The other way: while we hold the file open deny-write the emulator's test
// before an open for writing finds the marker, and finds it gone once we
// close. Our own opens for writing meet it too.
TEST_F(ShareMarkerTest, OurDenyWriteIsSeenByTheEmulatorUntilWeClose) {
  const auto emulatorSeesDenyWrite = [&] {
    return test::waitChild(test::spawnChild([&] {
             const int fd = test::openAsPeer(path);
             return fd >= 0 && test::peerSeesLock(fd, test::shareMarkerOffset, 1) ? 1 : 0;
           })) == 1;
  };
  Stream* ours = openStream(path.c_str(), "rb", Share::DenyWrite).stream;
  ASSERT_NE(ours, nullptr);
  EXPECT_TRUE(emulatorSeesDenyWrite());
  const OpenResult writer = openStream(path.c_str(), "r+b", Share::DenyNone);
  EXPECT_EQ(writer.stream, nullptr);
  EXPECT_EQ(writer.error.reason, sharingViolation);
  Stream* reader = openStream(path.c_str(), "rb", Share::DenyNone).stream;
  EXPECT_NE(reader, nullptr);
  closeStream(reader);
  EXPECT_TRUE(emulatorSeesDenyWrite()) << "another stream's close kept the marker";
  closeStream(ours);
  EXPECT_FALSE(emulatorSeesDenyWrite());

  Stream* plain = openStream(path.c_str(), "rb", Share::DenyNone).stream;
  EXPECT_FALSE(emulatorSeesDenyWrite()) << "deny-none announces nothing";
  closeStream(plain);
}

}  // namespace
}  // namespace sysio

// tarvelin and bbsdata beside the other programs that reach the nodes' files
// on Linux: DOS emulators, Wine and Samba. A child process plays them with
// their own locks: classic fcntl locks and open-file-description locks on
// record ranges, and the one emulator's share marker at offset 2^32.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "cli/peer_locks_fixture.h"
#include "datafiles/user_record.h"
#include "sysio/retry_policy.h"
#include "sysio/testing/child_process.h"
#include "sysio/testing/peer_locks.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

using sysio::test::PeerLock;
namespace U = datafiles::UserRecord;

constexpr std::uint64_t userSize = U::size;
constexpr std::uint64_t nodeSize = 4096;

// The peer: first one classic write lock of node 1's record, held until the
// test lets it go; then, until told to stop, write locks of one or two
// records of USERS.DAT or WHOSON.DAT at random, classic or open-file at
// random, each over a read and a rewrite in two steps, as a node's update.
// Exits 0 when it took locks of both kinds.
int playPeers(const std::string& usersPath, const std::string& whosonPath, std::size_t users,
              std::size_t nodes, const std::string& held, const std::string& release,
              const std::string& stop) {
  const int userFd = sysio::test::openAsPeer(usersPath);
  const int nodeFd = sysio::test::openAsPeer(whosonPath);
  if (userFd < 0 || nodeFd < 0) return 10;
  if (!sysio::test::peerLock(nodeFd, PeerLock::Classic, 0, nodeSize, true)) return 11;
  sysio::test::raiseFlag(held);
  if (!sysio::test::awaitFlag(release, deadlineMs)) return 12;
  sysio::test::peerUnlock(nodeFd, PeerLock::Classic, 0, nodeSize);

  std::mt19937 rng(13);
  long taken[2] = {0, 0};
  std::vector<std::uint8_t> bytes(2 * nodeSize);
  while (!sysio::test::awaitFlag(stop, 0)) {
    const bool onUsers = rng() % 2 == 0;
    const std::uint64_t size = onUsers ? userSize : nodeSize;
    const std::size_t records = onUsers ? users : nodes;
    const std::size_t first = rng() % records;
    const std::size_t count = first + 1 < records && rng() % 4 == 0 ? 2 : 1;
    const PeerLock kind = rng() % 2 == 0 ? PeerLock::Classic : PeerLock::OpenFile;
    const int fd = onUsers ? userFd : nodeFd;
    const std::uint64_t offset = first * size, length = count * size;
    if (!sysio::test::peerLock(fd, kind, offset, length, true)) continue;  // ours hold it
    ++taken[kind == PeerLock::Classic ? 0 : 1];
    if (!sysio::test::peerRead(fd, offset, bytes.data(), length)) return 13;
    for (std::size_t r = 0; r < count; ++r) {
      std::uint8_t* record = bytes.data() + r * size;
      const std::uint64_t at = offset + r * size;
      if (onUsers) {
        const char next = record[U::city.offset] == 'A' ? 'B' : 'A';
        const std::string city = cityOf(next), state = stateOf(next);
        if (!sysio::test::peerWrite(fd, at + U::city.offset, city.c_str(), city.size() + 1))
          return 14;
        sysio::sleepMilliseconds(1);
        if (!sysio::test::peerWrite(fd, at + U::state.offset, state.c_str(), state.size() + 1))
          return 14;
      } else {
        if (!sysio::test::peerWrite(fd, at, record, size / 2)) return 14;
        sysio::sleepMilliseconds(1);
        if (!sysio::test::peerWrite(fd, at + size / 2, record + size / 2, size / 2)) return 14;
      }
    }
    sysio::test::peerUnlock(fd, kind, offset, length);
    sysio::sleepMilliseconds(rng() % 2);
  }
  return taken[0] > 0 && taken[1] > 0 ? 0 : 15;
}

TEST_F(PeerLocksTest, RunsWaitThroughThePeersLocksAndReadNoTornRecord) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::LockKinds);
  const std::string held = at("held"), release = at("release"), stop = at("stop");
  const int peer = sysio::test::spawnChild(
      [&] { return playPeers(usersFile(), whosonFile(), users, nodes, held, release, stop); });
  ASSERT_TRUE(sysio::test::awaitFlag(held, deadlineMs));

  // A lock that outlives a second is announced, and waited for to its end.
  RunningProgram bulletin(TARVELIN_BINARY, {}, work());
  RunningProgram whoson(BBSDATA_BINARY, {"whoson"}, work());
  const std::string notice = "Waiting: part of " + whosonFile() + " is locked by another program";
  for (int waited = 0; waited < noticeWithinMs; waited += 10) {
    if (bulletin.errorsSoFar().find(notice) != std::string::npos &&
        whoson.errorsSoFar().find(notice) != std::string::npos)
      break;
    sysio::sleepMilliseconds(10);
  }
  sysio::test::raiseFlag(release);
  const Outcome waitedBulletin = bulletin.wait(deadlineMs);
  const Outcome waitedWhoson = whoson.wait(deadlineMs);
  EXPECT_EQ(waitedBulletin.status, 0) << waitedBulletin.out << waitedBulletin.err;
  EXPECT_NE(waitedBulletin.err.find(notice), std::string::npos) << waitedBulletin.err;
  EXPECT_EQ(waitedWhoson.status, 0) << waitedWhoson.err;
  EXPECT_NE(waitedWhoson.err.find(notice), std::string::npos) << waitedWhoson.err;
  EXPECT_NE(waitedWhoson.out.find("1\tSysop\t"), std::string::npos) << waitedWhoson.out;
  expectWholeBulletin("the run that waited");

  // Then both programs at once, again and again, among the peer's random
  // locks and rewrites; the stamp changes user 2 each round.
  constexpr int rounds = 12;
  for (int round = 0; round < rounds; ++round) {
    const std::string label = "round " + std::to_string(round);
    RunningProgram tarvelin(TARVELIN_BINARY, {}, work());
    RunningProgram lister(BBSDATA_BINARY, {"users"}, work());
    RunningProgram stamp(BBSDATA_BINARY, {"stamp", "John Smith", "Maria Lopez", "1"}, work());
    const Outcome ran = tarvelin.wait(deadlineMs), listed = lister.wait(deadlineMs),
                  stamped = stamp.wait(deadlineMs);
    EXPECT_EQ(ran.status, 0) << label << ran.out << ran.err;
    EXPECT_EQ(listed.status, 0) << label << listed.err;
    EXPECT_EQ(stamped.status, 0) << label << stamped.err;
    expectWholeBulletin(label);
    expectWholeUsers(listed.out, label);
  }
  sysio::test::raiseFlag(stop);
  EXPECT_EQ(sysio::test::waitChildFor(peer, deadlineMs), 0);

  // Whole on disk, and no stamp lost to a rewrite by the peer.
  const Outcome last = bbsdata({"users"});
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(expectWholeUsers(last.out, "afterwards"), static_cast<std::uint32_t>(rounds));
}

// The emulator that announces share modes holds USERS.DAT open deny-write:
// tarvelin, which opens it for reading and writing, meets a sharing
// violation, says so, and goes on once the emulator has closed it.
TEST_F(PeerLocksTest, TheEmulatorsDenyWriteIsWaitedForWithANotice) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ShareMarker);
  const std::string held = at("held"), release = at("release");
  const int emulator = sysio::test::spawnChild([&] {
    const int fd = sysio::test::openAsPeer(usersFile());
    if (fd < 0 ||
        !sysio::test::peerLock(fd, PeerLock::Classic, sysio::test::shareMarkerOffset, 1, false))
      return 1;
    sysio::test::raiseFlag(held);
    return sysio::test::awaitFlag(release, deadlineMs) ? 0 : 2;
  });
  ASSERT_TRUE(sysio::test::awaitFlag(held, deadlineMs));
  RunningProgram bulletin(TARVELIN_BINARY, {}, work());
  // The open's notice names the path as the data layer spells it.
  const std::string notice =
      "\\MWORK\\USERS.DAT cannot be opened yet (denied by another program's share mode)";
  for (int waited = 0; waited < noticeWithinMs; waited += 10) {
    if (bulletin.errorsSoFar().find(notice) != std::string::npos) break;
    sysio::sleepMilliseconds(10);
  }
  EXPECT_FALSE(std::filesystem::exists(at("ONLINE.TXT"))) << "written under deny-write";
  sysio::test::raiseFlag(release);
  EXPECT_EQ(sysio::test::waitChild(emulator), 0);
  const Outcome r = bulletin.wait(deadlineMs);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find(notice), std::string::npos) << r.err;
  expectWholeBulletin("after the emulator closed");
}

}  // namespace
}  // namespace cli::test

namespace cli::test {
namespace {

// Ordinary programs lock whole files: lockf, a lock to the end of the file,
// a Windows program under Wine, an SMB client through Samba. Such a lock
// covers offset 2^32 but is no share marker: tarvelin, which locks only the
// bytes it moves, writes the bulletin beside write locks of files it only
// opens and read locks of the files it reads, at once and without a notice.
TEST_F(PeerLocksTest, WholeFileLocksOfOrdinaryProgramsAreNoShareModes) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::LockKinds);
  const std::string held = at("held"), release = at("release");
  const std::string conf = systemFile("MWORK/MCONF.DAT");
  const int peer = sysio::test::spawnChild([&] {
    const int confFd = sysio::test::openAsPeer(conf);
    const int userFd = sysio::test::openAsPeer(usersFile());
    const int nodeFd = sysio::test::openAsPeer(whosonFile());
    if (confFd < 0 || userFd < 0 || nodeFd < 0) return 1;
    if (!sysio::test::peerLockWholeFile(confFd, PeerLock::Classic, true) ||
        !sysio::test::peerLockWholeFile(userFd, PeerLock::Classic, false) ||
        !sysio::test::peerLockWholeFile(nodeFd, PeerLock::OpenFile, false))
      return 2;
    sysio::test::raiseFlag(held);
    return sysio::test::awaitFlag(release, deadlineMs) ? 0 : 3;
  });
  ASSERT_TRUE(sysio::test::awaitFlag(held, deadlineMs));
  const Outcome ran = RunningProgram(TARVELIN_BINARY, {}, work()).wait(deadlineMs);
  const Outcome listed = bbsdata({"users"});
  sysio::test::raiseFlag(release);
  EXPECT_EQ(sysio::test::waitChild(peer), 0);
  EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
  EXPECT_EQ(ran.err.find("Waiting"), std::string::npos) << ran.err;
  expectWholeBulletin("beside whole-file locks");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.err.find("Waiting"), std::string::npos) << listed.err;
}

}  // namespace
}  // namespace cli::test

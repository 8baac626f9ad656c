// What tarvelin's bulletin and bbsdata copy's target do to what already stands
// at the path: a FIFO, socket or device node, a symlink, a file of another
// owner or with a second name, a file in a directory the program cannot
// write, and the temporary of a writer that was killed or is still writing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli/end_to_end_fixture.h"
#include "datafiles/file_paths.h"
#include "sysio/fault.h"
#include "sysio/replacement.h"
#include "sysio/retry_policy.h"
#include "sysio/testing/child_process.h"
#include "sysio/testing/test_files.h"
#include "sysio/testing/test_limits.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;
using sysio::test::Owner;

enum class Writer { Bulletin, Copy };
constexpr Writer bothWriters[] = {Writer::Bulletin, Writer::Copy};

const char* nameOf(Writer w) { return w == Writer::Bulletin ? "tarvelin" : "bbsdata copy"; }

std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The entries of dir that look like a temporary of name (".NAME.XXXXXX").
std::vector<std::string> temporariesOf(const std::string& dir, const std::string& name) {
  std::vector<std::string> found;
  for (const std::string& e : entriesOf(dir))
    if (e.rfind("." + name + ".", 0) == 0) found.push_back(e);
  return found;
}

std::string upperCased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

fs::perms permissionsOf(const std::string& path) {
  return fs::symlink_status(path).permissions() & fs::perms::mask;
}

class ReplacedTargetTest : public BbsdataTest {
 protected:
  void SetUp() override {
    writeSystem(testsupport::demoSystem(""));
    testsupport::Bytes content(70000);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 13);
    testsupport::writeBytes(at("SOURCE.DAT"), content);
    copied = std::string(content.begin(), content.end());
    fs::create_directories(at("pub"));
    ASSERT_EQ(write(Writer::Bulletin, at("reference.txt")).status, 0);
    bulletin = testsupport::readText(at("reference.txt"));
    fs::remove(at("reference.txt"));
    ASSERT_NE(bulletin.find("@PAUSE@"), std::string::npos);
  }

  // Runs the writer onto target, a host path.
  Outcome write(Writer w, const std::string& target) const { return runAs(w, target, false); }
  // The same from an unprivileged process, so that permission bits apply.
  Outcome writeUnprivileged(Writer w, const std::string& target) const {
    return runAs(w, target, true);
  }

  // Whether path holds what a successful run of the writer leaves there;
  // the bytes are too many to show when it does not.
  bool holdsWhatWasWritten(Writer w, const std::string& path) const {
    return testsupport::readText(path) == (w == Writer::Bulletin ? bulletin : copied);
  }

  // The status of a target that cannot be written: tarvelin's one failure,
  // bbsdata's for files that cannot be used.
  static int refusedStatus(Writer w) { return w == Writer::Bulletin ? 1 : 3; }

  // A refusal as each program reports it, and the status it ends with.
  void expectRefused(Writer w, const Outcome& r, const std::string& target) const {
    EXPECT_EQ(r.status, refusedStatus(w)) << r.out << r.err;
    if (w == Writer::Bulletin)
      EXPECT_NE(r.err.find("ERROR: Opening " + upperCased(target) + "!"), std::string::npos)
          << r.err;
    else
      EXPECT_NE(r.err.find("bbsdata: cannot copy SOURCE.DAT to " + target + ": "),
                std::string::npos)
          << r.err;
  }

  // A new sticky world-writable directory "sticky" of dirOwner, and in it a
  // link name to what, of planter. False when the owners cannot be given.
  bool plantInStickyDirectory(Owner dirOwner, const std::string& name, const std::string& to,
                              Owner planter) const {
    fs::remove_all(at("sticky"));
    fs::create_directories(at("sticky"));
    fs::permissions(at("sticky"), fs::perms(01777));
    fs::create_symlink(to, at("sticky/" + name));
    return sysio::test::setOwner(at("sticky"), dirOwner) &&
           sysio::test::setOwner(at("sticky/" + name), planter);
  }

  std::string bulletin, copied;

 private:
  Outcome runAs(Writer w, const std::string& target, bool unprivileged) const {
    std::vector<std::string> args;
    const char* program = BBSDATA_BINARY;
    if (w == Writer::Bulletin) {
      testsupport::writeText(at("TARVELIN.CFG"),
                             "x\r\ny\r\n" + system() + "\r\n" + target + "\r\nNOALIAS\r\n");
      program = TARVELIN_BINARY;
    } else {
      args = {"copy", "SOURCE.DAT", target};
    }
    if (!unprivileged) return runProgram(program, args, work());
    // The program's own status comes back through the child's; what it
    // printed is lost with the child, so a failure shows only the status.
    Outcome r;
    r.status = sysio::test::waitChild(sysio::test::spawnChild([&] {
      if (!sysio::test::dropPrivileges()) return 90;
      return runProgram(program, args, work()).status;
    }));
    return r;
  }
};

// --- targets that are not regular files ---

struct SpecialKind {
  const char* name;
  bool (*make)(const std::string&);
  bool (*is)(const fs::path&);
};

class SpecialTargetTest : public ReplacedTargetTest {
 protected:
  // Each writer's target of this kind is refused and stays what it was.
  void expectRefusedAndKept(const SpecialKind& kind) {
    const std::string nodes = at(kind.name);
    fs::create_directories(nodes);
    std::vector<std::string> made;
    for (const Writer w : bothWriters) {
      SCOPED_TRACE(std::string(nameOf(w)) + " onto a " + kind.name);
      const std::string target = nodes + "/NODE" + std::to_string(made.size());
      ASSERT_TRUE(kind.make(target));
      made.push_back(fs::path(target).filename().string());
      expectRefused(w, write(w, target), target);
      EXPECT_TRUE(kind.is(target));
      EXPECT_EQ(entriesOf(nodes), made) << "no temporary is left beside it";
    }
  }
};

TEST_F(SpecialTargetTest, FifoAndSocketAreRefused) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::SpecialFiles);
  const SpecialKind kinds[] = {
      {"fifo", sysio::test::makeFifo, [](const fs::path& p) { return fs::is_fifo(p); }},
      {"socket", sysio::test::makeSocket, [](const fs::path& p) { return fs::is_socket(p); }},
  };
  for (const SpecialKind& kind : kinds) expectRefusedAndKept(kind);
}

TEST_F(SpecialTargetTest, DeviceNodeIsRefused) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::SpecialFiles);
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::Root);
  expectRefusedAndKept({"device", sysio::test::makeDeviceNode,
                        [](const fs::path& p) { return fs::is_character_file(p); }});
}

// --- symlinks ---

struct LinkCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links;  // link -> what it names
  std::string file;  // the regular file at the end, or where it is created
  bool fileExists;
};

TEST_F(ReplacedTargetTest, SymlinkIsFollowedAndTheFileKeepsItsModeWithoutSetuid) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PermissionBits);
  fs::create_directories(at("real"));
  const std::vector<LinkCase> cases = {
      {"relative link", {{"pub/A", "../real/A"}}, "real/A", true},
      {"absolute link", {{"pub/B", at("real/B")}}, "real/B", true},
      {"chain of two links", {{"pub/C", "C2"}, {"pub/C2", "../real/C"}}, "real/C", true},
      {"dangling link", {{"pub/D", "../real/D"}}, "real/D", false},
  };
  for (const Writer w : bothWriters) {
    for (const LinkCase& c : cases) {
      SCOPED_TRACE(std::string(nameOf(w)) + ", " + c.name);
      for (const auto& [link, to] : c.links) {
        fs::remove(at(link));
        fs::create_symlink(to, at(link));
      }
      fs::remove(at(c.file));
      if (c.fileExists) {
        testsupport::writeText(at(c.file), "old");
        fs::permissions(at(c.file), fs::perms(06750));
      }
      const Outcome r = write(w, at(c.links.front().first));
      ASSERT_EQ(r.status, 0) << r.err;
      for (const auto& [link, to] : c.links) {
        ASSERT_TRUE(fs::is_symlink(at(link))) << link;
        EXPECT_EQ(fs::read_symlink(at(link)), to);
      }
      EXPECT_TRUE(holdsWhatWasWritten(w, at(c.file)));
      if (c.fileExists) {
        EXPECT_EQ(permissionsOf(at(c.file)), fs::perms(0750));
      }
      EXPECT_EQ(temporariesOf(at("real"), fs::path(c.file).filename().string()),
                std::vector<std::string>{});
      EXPECT_EQ(temporariesOf(at("pub"), fs::path(c.links.front().first).filename().string()),
                std::vector<std::string>{});
    }
  }
}

// In a sticky world-writable directory (/tmp, say) anyone can plant a link;
// it is followed only when its owner is the directory's or the running user.
TEST_F(ReplacedTargetTest, LinkPlantedInAStickyDirectoryIsNotFollowed) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::Root);
  struct Case {
    const char* name;
    Owner linkOwner, dirOwner;
    bool followed;
  };
  const Owner root{0, 0};
  const Case cases[] = {
      {"another user's link", sysio::test::nobody, root, false},
      {"the running user's link", root, root, true},
      {"the directory owner's link", sysio::test::nobody, sysio::test::nobody, true},
  };
  fs::create_directories(at("real"));
  for (const Writer w : bothWriters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(nameOf(w)) + ", " + c.name);
      ASSERT_TRUE(plantInStickyDirectory(c.dirOwner, "ONLINE.TXT", at("real/victim"), c.linkOwner));
      testsupport::writeText(at("real/victim"), "old");

      const std::string target = at("sticky/ONLINE.TXT");
      const Outcome r = write(w, target);
      EXPECT_TRUE(fs::is_symlink(target));
      if (c.followed) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(holdsWhatWasWritten(w, at("real/victim")));
      } else {
        expectRefused(w, r, target);
        EXPECT_EQ(testsupport::readText(at("real/victim")), "old");
        EXPECT_EQ(entriesOf(at("sticky")), std::vector<std::string>{"ONLINE.TXT"});
        EXPECT_EQ(temporariesOf(at("real"), "victim"), std::vector<std::string>{});
      }
    }
  }
}

// The same rule holds for every component of the path, not only the last:
// a link that another user planted in a sticky world-writable directory is
// not followed as a directory on the way either, whatever the kernel's own
// protected-symlinks setting, so a root run cannot be sent to write into a
// directory of root's. The stale-temporary scan takes the same way.
TEST_F(ReplacedTargetTest, DirectoryLinkPlantedInAStickyDirectoryIsNotFollowed) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::Root);
  struct Case {
    const char* name;
    Owner linkOwner, dirOwner;
    bool deeper;  // the target lies one directory below the link's
    bool followed;
  };
  const Owner root{0, 0};
  const Case cases[] = {
      {"another user's link", sysio::test::nobody, root, false, false},
      {"another user's link, a directory deeper", sysio::test::nobody, root, true, false},
      {"the running user's link", root, root, false, true},
      {"the directory owner's link", sysio::test::nobody, sysio::test::nobody, true, true},
  };
  fs::create_directories(at("real/inner"));
  for (const Writer w : bothWriters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(nameOf(w)) + ", " + c.name);
      ASSERT_TRUE(plantInStickyDirectory(c.dirOwner, "dir", at("real"), c.linkOwner));
      const std::string victimDir = c.deeper ? at("real/inner") : at("real");
      testsupport::writeText(victimDir + "/ONLINE.TXT", "old");
      fs::permissions(victimDir + "/ONLINE.TXT", fs::perms(0600));
      testsupport::writeText(victimDir + "/.ONLINE.TXT.Ab3xZ9", "root's leftover");

      const std::string target = at("sticky/dir") + (c.deeper ? "/inner" : "") + "/ONLINE.TXT";
      const Outcome r = write(w, target);
      if (c.followed) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(holdsWhatWasWritten(w, victimDir + "/ONLINE.TXT"));
        EXPECT_EQ(temporariesOf(victimDir, "ONLINE.TXT"), std::vector<std::string>{});
      } else {
        expectRefused(w, r, target);
        EXPECT_EQ(testsupport::readText(victimDir + "/ONLINE.TXT"), "old");
        EXPECT_EQ(temporariesOf(victimDir, "ONLINE.TXT"),
                  std::vector<std::string>{".ONLINE.TXT.Ab3xZ9"})
            << "the scan took the refused way";
      }
      fs::remove(victimDir + "/.ONLINE.TXT.Ab3xZ9");
    }
  }
}

// A directory on the way that belongs to another user can become a link
// between the moment it is looked at and the moment it is used: its owner
// renames it away and plants a link to one of root's directories in its
// place. Swapped at every look of the replacement in turn, the root run
// never writes through the link: it writes into the directory it walked, or
// refuses.
TEST_F(ReplacedTargetTest, ADirectorySwappedForALinkMidWayIsNotFollowed) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::Root);
  // Swaps sticky/dir for a link of nobody's to real at its k-th lookup.
  class SwapAtLookup : public sysio::FaultHook {
   public:
    SwapAtLookup(std::string sticky, std::string real, long k)
        : sticky_(std::move(sticky)), real_(std::move(real)), k_(k) {}
    int before(sysio::Call call, std::size_t*) override {
      if (call != sysio::Call::Stat || ++seen_ != k_) return 0;
      fs::rename(sticky_ + "/dir", sticky_ + "/dir.old");
      fs::create_symlink(real_, sticky_ + "/dir");
      swapped = sysio::test::setOwner(sticky_ + "/dir", sysio::test::nobody);
      return 0;
    }
    bool swapped = false;

   private:
    std::string sticky_, real_;
    long k_;
    long seen_ = 0;
  };
  fs::create_directories(at("real"));
  long swaps = 0;
  for (long k = 1;; ++k) {
    SCOPED_TRACE("swapped at lookup " + std::to_string(k));
    fs::remove_all(at("sticky"));
    fs::create_directories(at("sticky/dir"));
    fs::permissions(at("sticky"), fs::perms(01777));
    fs::permissions(at("sticky/dir"), fs::perms(0777));
    ASSERT_TRUE(sysio::test::setOwner(at("sticky/dir"), sysio::test::nobody));
    testsupport::writeText(at("real/ONLINE.TXT"), "root's own");
    fs::permissions(at("real/ONLINE.TXT"), fs::perms(0600));

    SwapAtLookup swap(at("sticky"), at("real"), k);
    sysio::setFaultHook(&swap);
    const sysio::WholeReplacement r =
        sysio::replaceWhole(at("sticky/dir/ONLINE.TXT").c_str(), "wb", "planted");
    sysio::setFaultHook(nullptr);
    EXPECT_EQ(testsupport::readText(at("real/ONLINE.TXT")), "root's own");
    EXPECT_EQ(temporariesOf(at("real"), "ONLINE.TXT"), std::vector<std::string>{});
    if (!r.error) {
      const std::string walked = swap.swapped ? "sticky/dir.old" : "sticky/dir";
      EXPECT_EQ(testsupport::readText(at(walked + "/ONLINE.TXT")), "planted");
    }
    if (!swap.swapped) break;  // the replacement made fewer lookups than k
    ++swaps;
  }
  EXPECT_GT(swaps, 3);
}

// --- owner, group, mode and links of the file ---

TEST_F(ReplacedTargetTest, FileKeepsItsOwnerGroupAndModeWithoutSetuidOrSetgid) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::Root);
  struct Case {
    Owner owner;
    fs::perms mode, kept;
  };
  const Case cases[] = {
      {sysio::test::nobody, fs::perms(0640), fs::perms(0640)},
      {sysio::test::nobody, fs::perms(06755), fs::perms(0755)},
      {Owner{0, sysio::test::nobody.gid}, fs::perms(02660), fs::perms(0660)},
  };
  for (const Writer w : bothWriters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(nameOf(w)) + ", mode " + std::to_string(static_cast<int>(c.mode)));
      const std::string target = at("pub/ONLINE.TXT");
      testsupport::writeText(target, "old");
      ASSERT_TRUE(sysio::test::setOwner(target, c.owner));
      fs::permissions(target, c.mode);
      const Outcome r = write(w, target);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(holdsWhatWasWritten(w, target));
      EXPECT_EQ(sysio::test::ownerOf(target), c.owner);
      EXPECT_EQ(permissionsOf(target), c.kept);
    }
  }
}

TEST_F(ReplacedTargetTest, FileWithASecondNameIsWrittenInPlace) {
  for (const Writer w : bothWriters) {
    SCOPED_TRACE(nameOf(w));
    const std::string target = at("pub/ONLINE.TXT"), second = at("real.txt");
    fs::remove(second);
    testsupport::writeText(target, std::string(100000, 'o'));  // longer than either new file
    fs::create_hard_link(target, second);
    const Outcome r = write(w, target);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::equivalent(target, second));
    EXPECT_TRUE(holdsWhatWasWritten(w, second));
    EXPECT_EQ(entriesOf(at("pub")), std::vector<std::string>{"ONLINE.TXT"});
  }
}

// A sysop may keep the bulletin in a directory of the BBS that the scheduled
// user cannot write, with the bulletin itself writable for that user.
TEST_F(ReplacedTargetTest, FileInADirectoryThatCannotBeWrittenIsWrittenInPlace) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PermissionBits);
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : fs::perms(0666));
  fs::permissions(dir.path(), fs::perms::all);
  for (const Writer w : bothWriters) {
    SCOPED_TRACE(nameOf(w));
    const std::string target = at("pub/ONLINE.TXT");
    fs::permissions(at("pub"), fs::perms::all);
    testsupport::writeText(target, std::string(100000, 'o'));
    fs::permissions(target, fs::perms(0666));
    fs::permissions(at("pub"), fs::perms(0555));
    // Root's file: the copy's bytes go in, but only its owner may give it the
    // source's time, and a copy without it is not reported done (the message
    // is the unprivileged tests').
    EXPECT_EQ(writeUnprivileged(w, target).status, w == Writer::Copy ? 3 : 0);
    EXPECT_TRUE(holdsWhatWasWritten(w, target));
    EXPECT_EQ(permissionsOf(target), fs::perms(0666));
    EXPECT_EQ(writeUnprivileged(w, at("pub/MISSING.TXT")).status, refusedStatus(w))
        << "nothing can be created";
    EXPECT_EQ(entriesOf(at("pub")), std::vector<std::string>{"ONLINE.TXT"});
  }
  fs::permissions(at("pub"), fs::perms::all);
}

// --- temporaries of other writers ---

TEST_F(ReplacedTargetTest, TemporaryOfAKilledWriterIsRemovedAndALiveWritersIsKept) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  struct Case {
    const char* name;
    bool killed;
  };
  const Case cases[] = {{"writer killed", true}, {"writer still writing", false}};
  for (const Writer w : bothWriters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(nameOf(w)) + ", " + c.name);
      const std::string target = at("pub/ONLINE.TXT");
      testsupport::writeText(target, "old");
      // Another run of the same writer, stopped halfway through its file.
      const int other = sysio::test::spawnChild([&] {
        sysio::Replacement pending;
        if (sysio::beginReplacement(target.c_str(), "wb", pending).stream == nullptr) return 2;
        sysio::write(pending.stream, "partial", 7);
        sysio::test::raiseFlag(at("begun"));
        for (;;) sysio::sleepMilliseconds(10);
      });
      // Only once begun does the writer hold its temporary under its lock: a
      // temporary seen before that may still be taken for a killed run's.
      ASSERT_TRUE(sysio::test::awaitFlag(at("begun"), 10000)) << "the other writer began";
      fs::remove(at("begun"));
      const std::vector<std::string> left = temporariesOf(at("pub"), "ONLINE.TXT");
      ASSERT_EQ(left.size(), 1u);
      if (c.killed) {
        sysio::test::killChild(other);
        EXPECT_EQ(sysio::test::waitChild(other), 128 + 9);
      }

      const Outcome r = write(w, target);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(holdsWhatWasWritten(w, target));
      EXPECT_EQ(temporariesOf(at("pub"), "ONLINE.TXT"),
                c.killed ? std::vector<std::string>{} : left);
      if (!c.killed) {
        sysio::test::killChild(other);
        sysio::test::waitChild(other);
        fs::remove(at("pub/" + left.front()));
      }
    }
  }
}

// A root run cleans up only its own user's leftovers: a name that looks
// like a temporary but belongs to another user (a file of theirs, or a hard
// link of theirs to a file they keep) is not root's to remove, as the sticky
// rule would let no one else remove it either.
TEST_F(ReplacedTargetTest, OnlyTheRunningUsersStaleTemporariesAreRemoved) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::Root);
  fs::permissions(at("pub"), fs::perms(01777));
  for (const Writer w : bothWriters) {
    SCOPED_TRACE(nameOf(w));
    const std::string target = at("pub/ONLINE.TXT");
    testsupport::writeText(target, "old");
    testsupport::writeText(at("pub/.ONLINE.TXT.aaaaaa"), "nobody's file");
    ASSERT_TRUE(sysio::test::setOwner(at("pub/.ONLINE.TXT.aaaaaa"), sysio::test::nobody));
    testsupport::writeText(at("kept"), "nobody's own");
    fs::permissions(at("kept"), fs::perms(0600));
    ASSERT_TRUE(sysio::test::setOwner(at("kept"), sysio::test::nobody));
    fs::create_hard_link(at("kept"), at("pub/.ONLINE.TXT.bbbbbb"));
    testsupport::writeText(at("pub/.ONLINE.TXT.cccccc"), "root's own leftover");

    const Outcome r = write(w, target);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(holdsWhatWasWritten(w, target));
    EXPECT_EQ(temporariesOf(at("pub"), "ONLINE.TXT"),
              (std::vector<std::string>{".ONLINE.TXT.aaaaaa", ".ONLINE.TXT.bbbbbb"}));
    EXPECT_EQ(testsupport::readText(at("kept")), "nobody's own");
    for (const char* name : {".ONLINE.TXT.aaaaaa", ".ONLINE.TXT.bbbbbb"})
      fs::remove(at("pub") + "/" + name);
    fs::remove(at("kept"));
  }
}

}  // namespace
}  // namespace cli::test

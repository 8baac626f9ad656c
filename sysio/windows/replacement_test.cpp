#include "sysio/replacement.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "sysio/replacement_test_fixture.h"
#include "sysio/retry_policy.h"
#include "sysio/windows/wide_path.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/lock_probe.h"

namespace sysio {
namespace {

namespace fs = std::filesystem;

DWORD attributesOf(const std::string& path) { return GetFileAttributesW(widePath(path).c_str()); }

// Of the entry itself: a symbolic link is not followed.
bool isSymbolicLink(const std::string& path) {
  const HANDLE h = CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// An open of another program that shares reading and writing but not
// deleting, as a node reading the old bulletin holds it.
HANDLE holdWithoutDeleteSharing(const std::string& path) {
  return CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

constexpr SECURITY_INFORMATION ownerGroupAndDacl =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// The owner, group and DACL of the file at path, in SDDL.
std::string descriptorText(const std::string& path) {
  std::wstring wide = widePath(path);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, ownerGroupAndDacl, nullptr, nullptr,
                            nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return "unreadable";
  LPWSTR text = nullptr;
  std::string narrow = "unconvertible";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                           ownerGroupAndDacl, &text, nullptr)) {
    narrow.assign(text, text + wcslen(text));  // SDDL is ASCII
    LocalFree(text);
  }
  LocalFree(descriptor);
  return narrow;
}

// Gives the file at path a DACL of its own, not inherited, from SDDL.
bool setProtectedDacl(const std::string& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr))
    return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  std::wstring wide = widePath(path);
  const DWORD e = SetNamedSecurityInfoW(
      wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  return e == ERROR_SUCCESS;
}

// Another run's scan for killed runs' temporaries just before the rename:
// it removes the temporary if it can take its lock. (A scan of this process
// would pass over it: it is pending here.)
class ScanBeforeRename : public FaultHook {
 public:
  explicit ScanBeforeRename(const std::string& temp) : temp_(temp) {}
  int before(Call call, std::size_t*) override {
    if (call != Call::Rename || scanned_) return 0;
    scanned_ = true;
    foundStale_ = testsupport::lockFree(temp_);
    if (foundStale_) DeleteFileW(widePath(temp_).c_str());
    return 0;
  }
  bool scanned() const { return scanned_; }
  bool foundStale() const { return foundStale_; }

 private:
  std::string temp_;
  bool scanned_ = false;
  bool foundStale_ = false;
};

// Lets the holder go just before the rename of the given number, so that a
// wait is seen to end with the other program's close, with no clock in it.
class ReleaseBeforeRename : public FaultHook {
 public:
  ReleaseBeforeRename(HANDLE holder, long at) : holder_(holder), at_(at) {}
  int before(Call call, std::size_t*) override {
    if (call == Call::Rename && ++renames_ == at_) CloseHandle(holder_);
    return 0;
  }
  long renames() const { return renames_; }

 private:
  HANDLE holder_;
  long at_;
  long renames_ = 0;
};

using WindowsReplacementTest = ReplacementTest;

// Hidden and system are the operator's marks on the file and stay; the
// archive bit is set, as by any write.
TEST_F(WindowsReplacementTest, KeepsTheAttributesOfTheOldFile) {
  testsupport::writeText(target, "old");
  ASSERT_TRUE(
      SetFileAttributesW(widePath(target).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  Replacement r;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
  ASSERT_EQ(write(r.stream, "new", 3), 3u);
  ASSERT_FALSE(commitReplacement(r));
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  EXPECT_EQ(attributesOf(target) & kept, kept);
  EXPECT_EQ(testsupport::readText(target), "new");
}

// A node that opens the file while it is replaced finds the old text or the
// new, and never no file: the name moves over the old file in one step.
TEST_F(WindowsReplacementTest, TheTargetIsThereThroughoutItsReplacement) {
  testsupport::writeText(target, "old");
  std::atomic<bool> done{false};
  std::atomic<long> looks{0}, missing{0};
  std::thread node([&] {
    const std::wstring wide = widePath(target);
    while (!done) {
      if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) ++missing;
      ++looks;
    }
  });
  while (looks == 0) std::this_thread::yield();
  for (int i = 0; i < 100; ++i) {
    Replacement r;
    ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
    ASSERT_EQ(write(r.stream, "new", 3), 3u);
    ASSERT_FALSE(commitReplacement(r));
  }
  done = true;
  node.join();
  EXPECT_EQ(missing, 0) << "of " << looks << " looks";
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// The temporary stays locked until its name has moved, so that another run
// beginning meanwhile takes it for a live writer's, not a killed run's.
TEST_F(WindowsReplacementTest, AScanJustBeforeTheRenameLeavesTheTemporaryBe) {
  testsupport::writeText(target, "old");
  Replacement r;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
  ASSERT_EQ(write(r.stream, "new", 3), 3u);
  ScanBeforeRename scan(r.tempPath);
  Error e;
  {
    testsupport::HookScope scope(&scan);
    e = commitReplacement(r);
  }
  EXPECT_TRUE(scan.scanned());
  EXPECT_FALSE(scan.foundStale());
  EXPECT_FALSE(e) << reasonText(e.reason);
  EXPECT_EQ(testsupport::readText(target), "new");
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// The old file's DACL goes with its name, and so do its owner and group: a
// run of the file's own owner may always hand those on.
TEST_F(WindowsReplacementTest, KeepsTheSecurityDescriptorOfTheOldFile) {
  testsupport::writeText(dir.at("fresh.txt"), "what a new file gets");
  testsupport::writeText(target, "old");
  ASSERT_TRUE(setProtectedDacl(target, L"D:P(A;;FA;;;WD)"));
  const std::string old = descriptorText(target);
  ASSERT_NE(old, descriptorText(dir.at("fresh.txt"))) << "the test would show nothing";
  Replacement r;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
  ASSERT_EQ(write(r.stream, "new", 3), 3u);
  ASSERT_FALSE(commitReplacement(r));
  EXPECT_EQ(descriptorText(target), old);
  EXPECT_EQ(testsupport::readText(target), "new");
}

// The opens of our own programs share deleting: a target held so, as an
// index is by its rebuild, is replaced at once, and its holder goes on
// reading the old file until it closes it.
TEST_F(WindowsReplacementTest, ATargetHeldWithDeleteSharingIsReplacedAtOnce) {
  testsupport::writeText(target, "old");
  Stream* holder = openStream(target.c_str(), "rb", Share::DenyNone).stream;
  ASSERT_NE(holder, nullptr);
  Replacement r;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
  ASSERT_EQ(write(r.stream, "new", 3), 3u);
  EXPECT_FALSE(commitReplacement(r));
  EXPECT_EQ(testsupport::readText(target), "new");
  char seen[3] = {};
  EXPECT_EQ(read(holder, seen, 3), 3u);
  EXPECT_EQ(std::string(seen, 3), "old");
  closeStream(holder);
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// A node that holds the old file open without delete sharing keeps it in
// place until it closes it: the commit waits under the policy, says so once,
// and succeeds when the holder lets go; a holder that never does leaves the
// old text and no temporary.
TEST_F(WindowsReplacementTest, ATargetHeldOpenIsWaitedForWithANotice) {
  struct Case {
    const char* what;
    long releasedAt;  // the rename before which the holder closes; 0: never
    bool replaced;
  };
  const Case cases[] = {{"released", 3, true}, {"held throughout", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::writeText(target, "old");
    const HANDLE holder = holdWithoutDeleteSharing(target);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    Replacement r;
    ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
    ASSERT_EQ(write(r.stream, "new", 3), 3u);
    ReleaseBeforeRename hook(holder, c.releasedAt);
    testing::internal::CaptureStderr();
    Error e;
    {
      testsupport::HookScope scope(&hook);
      e = commitReplacement(r);
    }
    // The capture reads the notice's CR LF back as one line end.
    const std::string notices = testing::internal::GetCapturedStderr();
    EXPECT_EQ(notices, "Waiting: " + target + " cannot be replaced yet (" +
                           reasonText(sharingViolation) + ")\n");
    if (c.replaced) {
      EXPECT_FALSE(e);
      EXPECT_EQ(hook.renames(), c.releasedAt);
      EXPECT_EQ(testsupport::readText(target), "new");
    } else {
      EXPECT_EQ(e.operation, Operation::Rename);
      EXPECT_EQ(e.reason, sharingViolation);
      EXPECT_EQ(hook.renames(), attemptCount(retryPolicy()));
      EXPECT_EQ(testsupport::readText(target), "old");
      CloseHandle(holder);
    }
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
}

// A symbolic link is not followed by hand: the file it leads to is rewritten
// through it, and the link stays a link.
TEST_F(WindowsReplacementTest, ASymbolicLinkIsWrittenThroughAndStays) {
  const std::string file = dir.at("file.txt");
  testsupport::writeText(file, "the old, longer text");
  // Wine 8 answers success and makes nothing; Windows wants a privilege.
  if (!CreateSymbolicLinkW(widePath(target).c_str(), widePath(file).c_str(), 0) ||
      !isSymbolicLink(target))
    GTEST_SKIP() << "this host makes no symbolic link here";
  Replacement r;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
  EXPECT_TRUE(r.inPlace);
  ASSERT_EQ(write(r.stream, "new", 3), 3u);
  ASSERT_FALSE(commitReplacement(r));
  EXPECT_EQ(testsupport::readText(file), "new");
  EXPECT_TRUE(isSymbolicLink(target));
  EXPECT_EQ(entriesIn(dir.path()), 2u);
}

// Each refusal comes back with its reason, counted as lasting or as not
// found, and nothing is created: a device (NUL) is no file to replace.
// A page path too long for the host's plain form, and one in the long form,
// are replaced as any other; the temporary is made and renamed beside it.
TEST_F(WindowsReplacementTest, LongPathsAreReplacedAsAnyOther) {
  const std::string deep = dir.at(std::string(120, 'a')) + "\\" + std::string(120, 'b');
  // Made in the long form by hand: the directories do not depend on the
  // conversion under test.
  for (const std::string& d : {dir.at(std::string(120, 'a')), deep})
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + std::wstring(d.begin(), d.end())).c_str(), nullptr));
  const std::string targets[] = {deep + "\\WHOSON.HTM", "\\\\?\\" + target};
  ASSERT_GE(targets[0].size(), 279u);
  for (const std::string& t : targets) {
    SCOPED_TRACE(t);
    for (const char* text : {"first", "second"}) {
      const WholeReplacement replaced = replaceWhole(t.c_str(), "wb", text);
      ASSERT_FALSE(replaced.error) << reasonText(replaced.error.reason);
      Stream* s = openStream(t.c_str(), "rb", Share::DenyNone).stream;
      ASSERT_NE(s, nullptr);
      char back[8] = {};
      read(s, back, sizeof back - 1);
      closeStream(s);
      EXPECT_STREQ(back, text);
    }
  }
}

TEST_F(WindowsReplacementTest, RefusalsSayWhy) {
  fs::create_directory(dir.at("sub"));
  testsupport::writeText(dir.at("readonly.txt"), "old");
  ASSERT_TRUE(
      SetFileAttributesW(widePath(dir.at("readonly.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
  struct Case {
    std::string target;
    OpenStatus status;
    Operation operation;
    int error;
  };
  const Case cases[] = {
      {dir.at("sub"), OpenStatus::Refused, Operation::Create, EISDIR},
      {dir.at("sub") + "\\", OpenStatus::NotFound, Operation::Create, EISDIR},
      {dir.at("readonly.txt"), OpenStatus::Refused, Operation::Write, EACCES},
      {"NUL", OpenStatus::Refused, Operation::Create, EPERM},
      {dir.at("NUL"), OpenStatus::Refused, Operation::Create, EPERM},
      {dir.at("missing\\b.txt"), OpenStatus::NotFound, Operation::Create, ENOENT},
      {"", OpenStatus::NotFound, Operation::Create, ENOENT},
      // A volume or a device in the host's own namespaces, as an open refuses it.
      {"\\\\.\\C:", OpenStatus::Refused, Operation::Create, EPERM},
      {"\\\\?\\C:", OpenStatus::Refused, Operation::Create, EPERM},
      {"\\??\\" + dir.at("b.txt"), OpenStatus::Refused, Operation::Create, EPERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Replacement r;
    const OpenResult result = beginReplacement(c.target.c_str(), "wb", r);
    EXPECT_EQ(result.stream, nullptr);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error.operation, c.operation);
    EXPECT_EQ(result.error.reason, c.error);
  }
  EXPECT_EQ(entriesIn(dir.path()), 2u);
  EXPECT_TRUE(fs::is_empty(dir.at("sub")));
  SetFileAttributesW(widePath(dir.at("readonly.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A temporary is made, and the scan lists, in the directory of the target's
// host path: up to its last separator of either kind, or past a drive's
// colon, and a root keeps its separator.
TEST(ReplacementPathTest, SplitsAHostPathAtItsLastSeparatorOrDrive) {
  expectSplits({
      {"C:\\BBS\\ONLINE.TXT", "C:\\BBS\\", "ONLINE.TXT", "C:\\BBS"},
      {"C:/BBS/ONLINE.TXT", "C:/BBS/", "ONLINE.TXT", "C:/BBS"},
      {"C:\\ONLINE.TXT", "C:\\", "ONLINE.TXT", "C:\\"},
      {"C:ONLINE.TXT", "C:", "ONLINE.TXT", "C:"},
      {"\\ONLINE.TXT", "\\", "ONLINE.TXT", "\\"},
      {"ONLINE.TXT", "", "ONLINE.TXT", "."},
  });
}

}  // namespace
}  // namespace sysio

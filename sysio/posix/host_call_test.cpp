#include "sysio/posix/host_call.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>

#include "testsupport/fault_injector.h"

namespace sysio {
namespace {

using testsupport::FaultInjector;
using testsupport::FaultPlan;

// Whatever the host or the hook says, the wrapper answers with the reason,
// and what the call yields comes back through its reference.
TEST(PosixHostCallTest, ReturnsTheReasonAndHandsTheResultBack) {
  int fd = 0;
  EXPECT_EQ(hostCall(Call::Open, fd, [] { return ::dup(STDERR_FILENO); }), 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(hostRelease([&] { return ::close(fd); }), 0);

  struct stat st {};
  EXPECT_EQ(hostCall(Call::Stat, [&] { return ::fstat(-1, &st); }), EBADF);
  EXPECT_EQ(hostCall(Call::Open, fd, [] { return ::dup(-1); }), EBADF);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(hostRelease([] { return ::close(-1); }), EBADF);
}

// An injected error comes back as the host's would, without the call made;
// a release is made all the same, so that nothing leaks.
TEST(PosixHostCallTest, AnInjectedErrorComesBackAsTheHostsWould) {
  FaultInjector injector(FaultPlan{Call::Open, 1, EMFILE});
  injector.install();
  int made = 0;
  int fd = 0;
  EXPECT_EQ(hostCall(Call::Open, fd, [&] { return ++made; }), EMFILE);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(fd, -1);

  injector.arm(FaultPlan{Call::Close, 1, EIO});
  EXPECT_EQ(hostRelease([&] {
              ++made;
              return 0;
            }),
            EIO);
  EXPECT_EQ(made, 1);
}

// A call the host interrupted is made again; one that ends a listing with
// no entry left is no failure.
TEST(PosixHostCallTest, RepeatsAnInterruptedCallAndTakesNoEntryForAFailure) {
  int made = 0;
  const int reason = hostCall(Call::Lock, [&] {
    if (++made < 3) {
      errno = EINTR;
      return -1;
    }
    return 0;
  });
  EXPECT_EQ(reason, 0);
  EXPECT_EQ(made, 3);

  DIR* d = ::opendir(".");
  ASSERT_NE(d, nullptr);
  errno = ENOENT;  // left over from an earlier call
  dirent* entry = nullptr;
  long entries = 0;
  int last = 0;
  while ((last = hostCall(Call::Stat, entry, [&] { return ::readdir(d); })) == 0 &&
         entry != nullptr)
    ++entries;
  ::closedir(d);
  EXPECT_EQ(last, 0);
  EXPECT_GE(entries, 2);  // "." and ".."
}

// A transfer the hook shortens moves no more than it allows; a failed one
// moves nothing.
TEST(PosixHostCallTest, ATransferMovesWhatTheHookAllowsAndNothingOnFailure) {
  FaultPlan shortRead{Call::Read, 1, 0};
  shortRead.shortLimit = 3;
  FaultInjector injector(shortRead);
  injector.install();
  std::size_t asked = 0, moved = 99;
  EXPECT_EQ(hostTransfer(Call::Read, 10, moved,
                         [&](std::size_t n) {
                           asked = n;
                           return static_cast<ssize_t>(n);
                         }),
            0);
  EXPECT_EQ(asked, 3u);
  EXPECT_EQ(moved, 3u);

  moved = 99;
  EXPECT_EQ(hostTransfer(Call::Read, 10, moved,
                         [](std::size_t) -> ssize_t {
                           errno = EIO;
                           return -1;
                         }),
            EIO);
  EXPECT_EQ(moved, 0u);
}

}  // namespace
}  // namespace sysio

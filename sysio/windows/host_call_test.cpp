#include "sysio/windows/host_call.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>

#include "testsupport/fault_injector.h"

namespace sysio {
namespace {

using testsupport::FaultInjector;
using testsupport::FaultPlan;

// Whatever the host or the hook says, the wrapper answers with the reason,
// the host's error translated as POSIX would give it.
TEST(WindowsHostCallTest, ReturnsTheReasonTranslated) {
  EXPECT_EQ(hostCall(Call::Open, [] { return true; }), 0);
  EXPECT_EQ(hostCall(Call::Open,
                     [] {
                       SetLastError(ERROR_FILE_NOT_FOUND);
                       return false;
                     }),
            ENOENT);
  EXPECT_EQ(hostRelease([] {
              SetLastError(ERROR_WRITE_PROTECT);
              return false;
            }),
            EROFS);
}

// An injected error comes back as the host's would, without the call made;
// a release is made all the same, so that nothing leaks.
TEST(WindowsHostCallTest, AnInjectedErrorComesBackAsTheHostsWould) {
  FaultInjector injector(FaultPlan{Call::Open, 1, EMFILE});
  injector.install();
  int made = 0;
  EXPECT_EQ(hostCall(Call::Open, [&] { return ++made > 0; }), EMFILE);
  EXPECT_EQ(made, 0);

  injector.arm(FaultPlan{Call::Close, 1, EIO});
  EXPECT_EQ(hostRelease([&] { return ++made > 0; }), EIO);
  EXPECT_EQ(made, 1);
}

// A transfer the hook shortens moves no more than it allows; a failed one
// moves nothing.
TEST(WindowsHostCallTest, ATransferMovesWhatTheHookAllowsAndNothingOnFailure) {
  FaultPlan shortRead{Call::Read, 1, 0};
  shortRead.shortLimit = 3;
  FaultInjector injector(shortRead);
  injector.install();
  DWORD asked = 0;
  std::size_t moved = 99;
  EXPECT_EQ(hostTransfer(Call::Read, 10, moved,
                         [&](DWORD n, DWORD& got) {
                           asked = n;
                           got = n;
                           return true;
                         }),
            0);
  EXPECT_EQ(asked, 3u);
  EXPECT_EQ(moved, 3u);

  moved = 99;
  EXPECT_EQ(hostTransfer(Call::Read, 10, moved,
                         [](DWORD, DWORD&) {
                           SetLastError(ERROR_ACCESS_DENIED);
                           return false;
                         }),
            EACCES);
  EXPECT_EQ(moved, 0u);
}

}  // namespace
}  // namespace sysio

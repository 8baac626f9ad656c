#include "datafiles/shared_open.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"

namespace datafiles {
namespace {

using testsupport::FaultInjector;
using testsupport::HookScope;

class SharedOpenTest : public testsupport::DataFilesTest {};

TEST_F(SharedOpenTest, OpenOfAMissingDirectoryIsOneAttempt) {
  FaultInjector counter;
  HookScope scope(&counter);
  sysio::OpenResult why;
  EXPECT_EQ(openShared(hostPath("nodir/x.dat").c_str(), "r+b", Share::DenyNone, &why), nullptr);
  EXPECT_EQ(why.status, sysio::OpenStatus::NotFound);
  EXPECT_EQ(counter.calls(sysio::Call::Open), 1);
}

TEST_F(SharedOpenTest, ExclusiveCreateOfAnExistingFileIsOneAttempt) {
  testsupport::writeText(hostPath("x.dat"), "x");
  FaultInjector counter;
  HookScope scope(&counter);
  sysio::OpenResult why;
  EXPECT_EQ(openShared(hostPath("x.dat").c_str(), "w+bx", Share::DenyNone, &why), nullptr);
  EXPECT_EQ(why.error.reason, EEXIST);
  EXPECT_EQ(counter.calls(sysio::Call::Open), 1);
  EXPECT_EQ(testsupport::readText(hostPath("x.dat")), "x");
}

// A lasting refusal is answered after one attempt and without a word (the
// caller reports it); a passing one is tried through the policy, and the
// operator is told once, when the wait begins, with the reason.
TEST_F(SharedOpenTest, OnlyPassingRefusalsAreWaitedForAndAnnounced) {
  struct Case {
    int error;
    bool waited;
  };
  const Case cases[] = {{EACCES, false}, {EPERM, false},  {EROFS, false}, {ELOOP, false},
                        {EISDIR, false}, {EMFILE, false}, {ENFILE, true}, {EBUSY, true},
                        {EAGAIN, true},  {ETXTBSY, true}, {EINTR, true}};
  testsupport::writeText(hostPath("x.dat"), "x");
  const std::string path = hostPath("x.dat");
  for (const Case& c : cases) {
    FaultInjector counter;
    counter.arm(testsupport::everyCall(sysio::Call::Open, c.error));
    HookScope scope(&counter);
    sysio::OpenResult why;
    testing::internal::CaptureStderr();
    EXPECT_EQ(openShared(path.c_str(), "r+b", Share::DenyNone, &why), nullptr);
    const std::string notices = testing::internal::GetCapturedStderr();
    EXPECT_EQ(why.error.reason, c.error);
    const int attempts = c.waited ? sysio::attemptCount(sysio::retryPolicy()) : 1;
    EXPECT_EQ(counter.calls(sysio::Call::Open), attempts) << std::strerror(c.error);
    EXPECT_EQ(notices, c.waited ? "Waiting: " + path + " cannot be opened yet (" +
                                      std::strerror(c.error) + ")\n"
                                : "");
  }
}

}  // namespace
}  // namespace datafiles

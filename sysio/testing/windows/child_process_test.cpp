#include "sysio/testing/child_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sysio/lock.h"
#include "sysio/program_arguments.h"
#include "sysio/stream.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace sysio::test {
namespace {

namespace fs = std::filesystem;

// Windows cannot copy the test process, so the test binary plays the child
// itself: started with "--child-role" and a role, it plays the role before
// GoogleTest runs and ends with the role's status.
constexpr const char* roleFlag = "--child-role";

// Until it is killed, or a minute has passed.
int sleepLong() {
  Sleep(60000);
  return 0;
}

// Writes each argument on a line of its own, then the working directory.
int printArguments(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) std::printf("%s\n", argv[i]);
  std::printf("%s\n", fs::current_path().string().c_str());
  std::fprintf(stderr, "to standard error");
  return 3;
}

// Which standard handles the program was given (bits 1, 2, 4 for input,
// output, error) and, with 8, that its input was empty.
int reportHandles() {
  int given = 0;
  const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 3; ++i) {
    const HANDLE h = GetStdHandle(which[i]);
    if (h != INVALID_HANDLE_VALUE && h != nullptr) given |= 1 << i;
  }
  char byte = 0;
  DWORD got = 1;
  if ((given & 1) != 0 && ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) != 0 &&
      got == 0)
    given |= 8;
  return given;
}

// A node that crashes while it holds a record lock: it locks, says so, and
// waits to be killed.
int holdLock(const char* path, const char* flag) {
  Stream* s = openStream(path, "r+b", Share::DenyNone).stream;
  if (s == nullptr) return 2;
  if (!tryLock(s, 0, 10, LockKind::Exclusive)) return 4;
  raiseFlag(flag);
  return sleepLong();
}

// Until the process has used a fifth of a second of processor time itself.
int spin() {
  for (;;) {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const ULARGE_INTEGER k{{kernel.dwLowDateTime, kernel.dwHighDateTime}};
    const ULARGE_INTEGER u{{user.dwLowDateTime, user.dwHighDateTime}};
    if (k.QuadPart + u.QuadPart >= 2000000) return 0;
  }
}

// Ctrl-Break ends it with 1, once it has said it is ready.
int awaitBreak(const char* flag) {
  SetConsoleCtrlHandler([](DWORD event) -> BOOL { ExitProcess(event == CTRL_BREAK_EVENT); }, TRUE);
  raiseFlag(flag);
  return sleepLong();
}

int playRole(const std::string& role, int argc, char** argv) {
  if (role == "print") return printArguments(argc, argv);
  if (role == "handles") return reportHandles();
  if (role == "sleep") return sleepLong();
  if (role == "hold" && argc == 2) return holdLock(argv[0], argv[1]);
  if (role == "spin") return spin();
  if (role == "break" && argc == 1) return awaitBreak(argv[0]);
  return 99;
}

// Before main: the C runtime has split the command line by then. The role
// takes its arguments as the programs do, as UTF-8.
const bool roleChecked = [] {
  if (__argc >= 3 && std::strcmp(__argv[1], roleFlag) == 0) {
    sysio::ProgramArguments arguments(__argc, __argv);
    char** const argv = arguments.values();
    const int status = playRole(argv[2], arguments.count() - 3, argv + 3);
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(status));
  }
  return true;
}();

std::string self() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, n);
}

bool underWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Long enough for a loaded machine to start a program under Wine.
constexpr int deadlineMs = 20000;

class ChildProcessTest : public ::testing::Test {
 protected:
  int start(const std::string& role, const std::vector<std::string>& args = {},
            const ProgramSetup& setup = {}) {
    std::vector<std::string> argv{self(), roleFlag, role};
    argv.insert(argv.end(), args.begin(), args.end());
    return startProgram(argv, dir.str(), out(), err(), setup);
  }
  std::string out() const { return dir.at("out.txt"); }
  std::string err() const { return dir.at("err.txt"); }

  testsupport::TempDir dir;
};

// The child splits its command line by the Windows rules; every argument
// arrives as it was given, UTF-8 beyond ASCII included.
TEST_F(ChildProcessTest, AProgramGetsItsArgumentsDirectoryAndCaptures) {
  const std::vector<std::string> args = {"plain",
                                         "two words",
                                         "",
                                         "a \"quoted\" word",
                                         "tab\there",
                                         "trailing\\",
                                         "two trailing\\\\",
                                         "back\\slash",
                                         "slashes before a quote\\\\\"",
                                         "caf\xC3\xA9"};
  const int child = start("print", args);
  ASSERT_GT(child, 0);
  EXPECT_EQ(waitChildFor(child, deadlineMs), 3);
  std::string expected;
  for (const std::string& a : args) expected += a + "\r\n";
  const std::string shown = testsupport::readText(out());
  ASSERT_EQ(shown.substr(0, expected.size()), expected);
  const std::string cwd = shown.substr(expected.size(), shown.size() - expected.size() - 2);
  EXPECT_TRUE(fs::equivalent(cwd, dir.path())) << cwd;
  EXPECT_EQ(testsupport::readText(err()), "to standard error");
}

TEST_F(ChildProcessTest, StandardInputIsEmptyAndAClosedDescriptorIsAHandleNotGiven) {
  struct Case {
    std::vector<int> closed;
    int given;
  };
  for (const Case& c : std::vector<Case>{{{}, 1 | 2 | 4 | 8}, {{1}, 1 | 4 | 8}, {{0, 2}, 2}}) {
    ProgramSetup setup;
    setup.closedDescriptors = c.closed;
    const int child = start("handles", {}, setup);
    ASSERT_GT(child, 0);
    EXPECT_EQ(waitChildFor(child, deadlineMs), c.given) << c.closed.size() << " closed";
  }
}

// What POSIX can give a child and Windows cannot is refused, not ignored.
TEST_F(ChildProcessTest, WhatCannotBeStartedIsRefused) {
  ProgramSetup limited;
  limited.fileSizeLimit = 1000;
  ProgramSetup ignoring;
  ignoring.ignoredSignals = {StopSignal::HangUp};
  EXPECT_EQ(start("print", {}, limited), -1);
  EXPECT_NE(childFailure().find("file-size limit"), std::string::npos) << childFailure();
  EXPECT_EQ(start("print", {}, ignoring), -1);
  EXPECT_NE(childFailure().find("ignored signal"), std::string::npos) << childFailure();
  EXPECT_EQ(startProgram({}, dir.str(), out(), err()), -1);
  EXPECT_NE(childFailure(), "");
}

// A start that fails names what failed and the host's error, so that a test
// that finds no program run can say why.
TEST_F(ChildProcessTest, AFailedStartSaysWhichStepAndWhy) {
  struct Case {
    std::vector<std::string> argv;
    std::string workDir, outPath;
    std::string step;
    DWORD error;
  };
  const Case cases[] = {
      {{dir.at("none.exe")},
       dir.str(),
       out(),
       "starting " + dir.at("none.exe"),
       ERROR_FILE_NOT_FOUND},
      {{self(), roleFlag, "print"}, dir.at("gone"), out(), "starting " + self(), ERROR_DIRECTORY},
      {{self(), roleFlag, "print"},
       dir.str(),
       dir.at("gone/out"),
       "creating " + dir.at("gone/out"),
       ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    EXPECT_EQ(startProgram(c.argv, c.workDir, c.outPath, err()), -1);
    const std::string why = childFailure();
    EXPECT_EQ(why.rfind(c.step + ": Windows error ", 0), 0u) << why;
    EXPECT_NE(why.find("error " + std::to_string(c.error)), std::string::npos) << why;
  }
  // A start that works leaves no old reason behind.
  const int child = start("print");
  ASSERT_GT(child, 0);
  EXPECT_EQ(childFailure(), "");
  EXPECT_EQ(waitChild(child), 3);
  EXPECT_EQ(childFailure(), "");
}

TEST_F(ChildProcessTest, ATestProcessCannotBeCopied) {
  EXPECT_FALSE(canCopyProcess());
  bool ran = false;
  EXPECT_EQ(spawnChild([&] { return ran = true, 0; }), -1);
  EXPECT_FALSE(ran);
}

TEST_F(ChildProcessTest, AProgramPastItsDeadlineIsKilled) {
  const int child = start("sleep");
  ASSERT_GT(child, 0);
  EXPECT_EQ(waitChildFor(child, 100), 128 + 9);
  EXPECT_EQ(waitChild(child), -1) << "a child is waited for once";
  EXPECT_NE(childFailure().find("child " + std::to_string(child)), std::string::npos)
      << childFailure();
}

// A node that crashes mid-transfer: TerminateProcess closes its handles, and
// its locks go with them.
TEST_F(ChildProcessTest, AKilledProgramsLockGoesWithIt) {
  const std::string path = dir.at("USERS.DAT"), held = dir.at("held");
  testsupport::writeText(path, std::string(100, 'u'));
  Stream* ours = openStream(path.c_str(), "r+b", Share::DenyNone).stream;
  ASSERT_NE(ours, nullptr);
  const int child = start("hold", {path, held});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(awaitFlag(held, deadlineMs)) << "the child never held its lock";
  const LockAttempt refused = tryLock(ours, 5, 1, LockKind::Shared);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.refusal.reason, EAGAIN);
  killChild(child);
  EXPECT_EQ(waitChild(child), 128 + 9);
  // Windows lets go of a dead process's locks "depending upon available
  // system resources": soon, not necessarily at once.
  bool granted = false;
  for (int waited = 0; !granted && waited < deadlineMs; ++waited) {
    granted = static_cast<bool>(tryLock(ours, 0, 10, LockKind::Exclusive));
    if (!granted) Sleep(1);
  }
  EXPECT_TRUE(granted);
  closeStream(ours);
}

TEST_F(ChildProcessTest, AFinishedProgramsOwnProcessorTimeIsReported) {
  const int child = start("spin");
  ASSERT_GT(child, 0);
  const ChildUsage usage = waitChildUsage(child);
  EXPECT_EQ(usage.status, 0);
  // Windows counts the fifth of a second; Wine, which asks Linux for the
  // times of a process that has ended, counts a part of it.
  EXPECT_GT(usage.userSeconds + usage.systemSeconds, 0.0);
  EXPECT_LE(usage.userSeconds + usage.systemSeconds, 10.0);
}

TEST_F(ChildProcessTest, AFlagIsSeenOnceRaised) {
  const std::string flag = dir.at("flag");
  EXPECT_FALSE(awaitFlag(flag, 5));
  raiseFlag(flag);
  raiseFlag(flag);
  EXPECT_TRUE(awaitFlag(flag, 0));
}

TEST_F(ChildProcessTest, AStopIsACtrlBreakToTheProgramsOwnGroup) {
  if (underWine()) GTEST_SKIP() << "Wine delivers no console control event";
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) == 0)
    GTEST_SKIP() << "the event reaches only a program on the test's console";
  const std::string ready = dir.at("ready");
  const int child = start("break", {ready});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(awaitFlag(ready, deadlineMs));
  stopChild(child, StopSignal::Interrupt);
  EXPECT_EQ(waitChildFor(child, deadlineMs), 1);
}

}  // namespace
}  // namespace sysio::test

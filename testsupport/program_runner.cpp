#include "testsupport/program_runner.h"

#include <atomic>
#include <filesystem>

#include "sysio/child_process.h"
#include "testsupport/file_bytes.h"

namespace testsupport {
namespace {

// Captures live beside the system under test but never inside it.
std::string capturePath(const std::string& workDir, const char* stream) {
  static std::atomic<int> serial{0};
  const std::filesystem::path dir = std::filesystem::path(workDir).parent_path();
  return (dir / (std::filesystem::path(workDir).filename().string() + "." + stream + "." +
                 std::to_string(serial++)))
      .string();
}

}  // namespace

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::string& workDir, const sysio::test::ProgramSetup& setup)
    : outPath_(capturePath(workDir, "out")), errPath_(capturePath(workDir, "err")) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  child_ = sysio::test::startProgram(argv, workDir, outPath_, errPath_, setup);
}

RunningProgram::~RunningProgram() {
  if (child_ > 0) wait();
}

Outcome RunningProgram::wait(int deadlineMs) {
  Outcome r;
  if (child_ <= 0) return r;
  r.status = deadlineMs > 0 ? sysio::test::waitChildFor(child_, deadlineMs)
                            : sysio::test::waitChild(child_);
  child_ = -1;
  r.out = testsupport::readText(outPath_);
  r.err = testsupport::readText(errPath_);
  std::filesystem::remove(outPath_);
  std::filesystem::remove(errPath_);
  return r;
}

std::string RunningProgram::errorsSoFar() const {
  // The child creates its capture when it starts, which may not be yet.
  return std::filesystem::exists(errPath_) ? testsupport::readText(errPath_) : std::string();
}

Outcome runProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir, const sysio::test::ProgramSetup& setup,
                   int deadlineMs) {
  RunningProgram running(program, args, workDir, setup);
  return running.wait(deadlineMs);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace testsupport

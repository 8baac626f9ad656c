#include "testsupport/program_runner.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "sysio/testing/child_process.h"
#include "testsupport/environment_change.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace testsupport {
namespace {

// Captures live beside the system under test but never inside it.
std::string capturePath(const std::string& workDir, const char* stream) {
  // Shared by the whole process, so programs started in the same directory get captures of their
  // own: the first run in /t/demo writes /t/demo.out.0 and /t/demo.err.1.
  static std::atomic<int> serial{0};
  const std::filesystem::path dir = std::filesystem::path(workDir).parent_path();
  return (dir / (std::filesystem::path(workDir).filename().string() + "." + stream + "." +
                 std::to_string(serial++)))
      .string();
}

// What the C library writes for a line end in text mode, the mode of the
// programs' standard output and error.
const std::string& textLineEnd() {
  // Probed once, on first use; "\n" is assumed when the probe file cannot be opened.
  static const std::string end = [] {
    const TempDir dir;
    std::FILE* probe = std::fopen(dir.at("probe").c_str(), "w");
    if (probe == nullptr) return std::string("\n");
    std::fputs("\n", probe);
    std::fclose(probe);
    return readText(dir.at("probe"));
  }();
  return end;
}

std::string asLines(std::string captured) {
  const std::string& end = textLineEnd();
  if (end == "\n") return captured;
  std::string lines;
  // With "\r\n" as the line end, "a\r\nb" is found at 1, gives "a\n", resumes at 3 and ends with
  // "b".
  for (std::size_t at = 0;;) {
    const std::size_t next = captured.find(end, at);
    lines.append(captured, at, next == std::string::npos ? std::string::npos : next - at);
    if (next == std::string::npos) return lines;
    lines.push_back('\n');
    at = next + end.size();
  }
}

}  // namespace

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::string& workDir, const sysio::test::ProgramSetup& setup,
                               const std::vector<std::string>& environment,
                               const Captures& captures)
    : outPath_(captures.out.empty() ? capturePath(workDir, "out") : captures.out),
      errPath_(captures.err.empty() ? capturePath(workDir, "err") : captures.err) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  const EnvironmentChange change(environment);
  child_ = sysio::test::startProgram(argv, workDir, outPath_, errPath_, setup);
  if (child_ <= 0) failure_ = sysio::test::childFailure();
}

RunningProgram::~RunningProgram() {
  if (child_ > 0) wait();
}

Outcome RunningProgram::wait(int deadlineMs) {
  Outcome r;
  // A program that never ran, or whose end was never seen, says why in err:
  // a status of -1 alone leaves a failed test nothing to go on.
  if (child_ <= 0) {
    r.err = failure_;
    return r;
  }
  r.status = deadlineMs > 0 ? sysio::test::waitChildFor(child_, deadlineMs)
                            : sysio::test::waitChild(child_);
  child_ = -1;
  r.out = asLines(testsupport::readText(outPath_));
  r.err = asLines(testsupport::readText(errPath_));
  if (r.status == -1) r.err += sysio::test::childFailure();
  std::filesystem::remove(outPath_);
  std::filesystem::remove(errPath_);
  return r;
}

Outcome RunningProgram::kill() {
  if (child_ > 0) sysio::test::killChild(child_);
  return wait();
}

std::string RunningProgram::errorsSoFar() const {
  // The child creates its capture when it starts, which may not be yet.
  return std::filesystem::exists(errPath_) ? asLines(testsupport::readText(errPath_))
                                           : std::string();
}

Outcome runProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir, const sysio::test::ProgramSetup& setup,
                   int deadlineMs, const std::vector<std::string>& environment) {
  RunningProgram running(program, args, workDir, setup, environment);
  return running.wait(deadlineMs);
}

// A final "\n" opens no further line, while empty lines between others are kept: "a\n\nb\n" gives
// "a", "" and "b".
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

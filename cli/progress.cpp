#include "cli/progress.h"

#include <cstdio>
#include <utility>

#include "sysio/console.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// A pass shorter than this shows nothing; a shown line changes at most this often.
constexpr auto firstAfter = std::chrono::milliseconds(300);
constexpr auto every = std::chrono::milliseconds(100);

}  // namespace

Progress::Progress(std::string what)
    : what_(std::move(what)),
      enabled_(sysio::standardErrorIsTerminal()),
      start_(Clock::now()),
      last_(start_) {}

Progress::~Progress() { clear(); }

void Progress::clear() {
  if (!shown_) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
  std::fflush(stderr);
  shown_ = false;
  width_ = 0;
}

void Progress::show(const char* step, std::int64_t done, std::int64_t total) {
  if (!enabled_ || total <= 0) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < firstAfter || (shown_ && now - last_ < every)) return;
  last_ = now;
  const std::string line =
      "bbsdata: " + what_ + ": " + step + " " + std::to_string(done * 100 / total) + "%";
  // Padded to the longest line so far, so that a shorter one leaves no tail.
  std::fprintf(stderr, "\r%-*s", static_cast<int>(width_), line.c_str());
  std::fflush(stderr);
  if (line.size() > width_) width_ = line.size();
  shown_ = true;
}

void Progress::setStep(const char* step, std::int64_t total) {
  step_ = step;
  total_ = total;
  show(step_, 0, total_);
}

void Progress::advance(void* context, std::int32_t done) {
  auto* progress = static_cast<Progress*>(context);
  progress->show(progress->step_, done, progress->total_);
}

}  // namespace cli

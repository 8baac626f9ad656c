#pragma once
// How far a long pass over a large system has come, on standard error, for a
// person at a terminal: one line rewritten in place, cleared at the end.
// Nothing at all when standard error is not a terminal (a pipe, a log, cron
// mail), and nothing for a pass that ends within a moment.

#include <chrono>
#include <cstdint>
#include <string>

namespace cli {

class Progress {
 public:
  // what names the pass in the line ("index check").
  explicit Progress(std::string what);
  // Clears the line, if one was shown.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The pass is at done of total in its step (reading USERS.DAT, say). The
  // line is shown once the pass has run for a moment, then now and then.
  void show(const char* step, std::int64_t done, std::int64_t total);

  // Erases the line, if one is shown, before anything else is written: at
  // the end of each step.
  void clear();

  // For walks that report through a plain function: context is a Progress,
  // done counts records of the step set by setStep.
  void setStep(const char* step, std::int64_t total);
  static void advance(void* context, std::int32_t done);

 private:
  std::string what_;
  bool enabled_;
  bool shown_ = false;
  std::size_t width_ = 0;
  std::chrono::steady_clock::time_point start_, last_;
  const char* step_ = "";
  std::int64_t total_ = 0;
};

}  // namespace cli

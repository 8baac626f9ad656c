#pragma once
// The test's own environment changed for one scope, so that a program it
// starts inherits the change: "NAME=value" sets, "NAME" removes. Undone, in
// reverse order, when the scope ends. Threads: the test's one thread.

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class EnvironmentChange {
 public:
  explicit EnvironmentChange(const std::vector<std::string>& changes);
  ~EnvironmentChange();
  EnvironmentChange(const EnvironmentChange&) = delete;
  EnvironmentChange& operator=(const EnvironmentChange&) = delete;

 private:
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved_;
};

}  // namespace testsupport

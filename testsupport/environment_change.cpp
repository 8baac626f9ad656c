#include "testsupport/environment_change.h"

#include <cstdlib>
#include <deque>

namespace testsupport {
namespace {

// putenv keeps the very string it is given on some hosts: each lives on.
char* kept(std::string entry) {
  static std::deque<std::string> entries;
  entries.push_back(std::move(entry));
  return entries.back().data();
}

// Both hosts' C libraries have putenv; they differ in how it removes a name
// ("NAME" or "NAME="), which is asked once.
void removeVariable(const std::string& name) {
  static const bool byEmptyValue = [] {
    ::putenv(kept("TARVELIN_ENVIRONMENT_PROBE=x"));
    ::putenv(kept("TARVELIN_ENVIRONMENT_PROBE="));
    const bool removed = std::getenv("TARVELIN_ENVIRONMENT_PROBE") == nullptr;
    if (!removed) ::putenv(kept("TARVELIN_ENVIRONMENT_PROBE"));
    return removed;
  }();
  ::putenv(kept(byEmptyValue ? name + "=" : name));
}

}  // namespace

EnvironmentChange::EnvironmentChange(const std::vector<std::string>& changes) {
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find('='));
    const char* value = std::getenv(name.c_str());
    saved_.push_back({name, value == nullptr ? std::nullopt : std::optional(std::string(value))});
    if (change.find('=') == std::string::npos)
      removeVariable(name);
    else
      ::putenv(kept(change));
  }
}

EnvironmentChange::~EnvironmentChange() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->value)
      ::putenv(kept(it->name + "=" + *it->value));
    else
      removeVariable(it->name);
  }
}

}  // namespace testsupport

#pragma once
// Tests only: a FaultHook that records every host call (kind and the bytes a
// read or write asked for) and makes chosen calls fail or transfer short.
// Installs itself while it lives.

#include <array>
#include <cstddef>
#include <vector>

#include "sysio/fault.h"

namespace streamutil::test {

using sysio::Call;

class CallRecorder : public sysio::FaultHook {
 public:
  CallRecorder() { sysio::setFaultHook(this); }
  ~CallRecorder() override { sysio::setFaultHook(nullptr); }
  CallRecorder(const CallRecorder&) = delete;
  CallRecorder& operator=(const CallRecorder&) = delete;

  // The n-th call (1-based) of kind fails with error; with error 0 a read or
  // write moves at most shortLimit bytes instead.
  void failCall(Call kind, int n, int error, std::size_t shortLimit = 0) {
    faults_.push_back({kind, n, error, shortLimit});
  }

  int calls(Call kind) const { return static_cast<int>(sizes_[index(kind)].size()); }
  // Bytes each call of the kind asked for (0 for calls that move none).
  const std::vector<std::size_t>& sizes(Call kind) const { return sizes_[index(kind)]; }

  int before(Call call, std::size_t* limit) override {
    auto& sizes = sizes_[index(call)];
    sizes.push_back(limit == nullptr ? 0 : *limit);
    const int number = static_cast<int>(sizes.size());
    for (const Fault& f : faults_) {
      if (f.kind != call || f.n != number) continue;
      if (f.error != 0) return f.error;
      if (limit != nullptr) *limit = f.shortLimit;
    }
    return 0;
  }

 private:
  struct Fault {
    Call kind;
    int n;
    int error;
    std::size_t shortLimit;
  };
  static std::size_t index(Call kind) { return static_cast<std::size_t>(kind); }

  std::vector<Fault> faults_;
  std::array<std::vector<std::size_t>, sysio::callKinds> sizes_{};
};

}  // namespace streamutil::test

#pragma once
// What every fuzz target shares: one scratch system directory for the whole
// fuzzing process, a retry policy that never waits, a fatal-error handler that
// records instead of ending the process, and a way to stop on a broken
// property so that libFuzzer saves the input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// Created on first use: a directory with MWORK\ inside, set as systemDir, with
// shareActive 1 so that every transfer locks as in production.
const std::string& scratchDir();
// A host path inside the scratch directory.
std::string scratchPath(const std::string& relative);

// Fatal errors raised since the last clearFatalErrors.
int fatalErrorCount();
void clearFatalErrors();

// Closes the catalogue's handles so that the next input starts afresh.
void closeCatalogue();

// A broken property: prints what and aborts, so libFuzzer keeps the input.
[[noreturn]] void propertyFailed(const char* what);
inline void check(bool holds, const char* what) {
  if (!holds) propertyFailed(what);
}

// Reads the input front to back, for targets that carve it into parts.
class InputCursor {
 public:
  InputCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t u16() {
    const std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | (byte() << 8));
  }
  // Up to n bytes (fewer at the end of the input).
  std::string_view take(std::size_t n) {
    const std::size_t k = n < size_ - at_ ? n : size_ - at_;
    const std::string_view part(reinterpret_cast<const char*>(data_ + at_), k);
    at_ += k;
    return part;
  }
  std::string_view rest() { return take(size_ - at_); }
  std::size_t remaining() const { return size_ - at_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace fuzz

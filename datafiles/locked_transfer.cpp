#include "datafiles/locked_transfer.h"

#include "datafiles/byte_locks.h"

namespace datafiles {

namespace {

template <typename Transfer>
std::uint16_t lockedTransfer(std::uint16_t size, std::uint16_t count, Stream* stream,
                             sysio::LockKind kind, Transfer transfer) {
  const auto offset = static_cast<std::uint32_t>(sysio::tell(stream));
  const std::uint32_t length = static_cast<std::uint32_t>(size) * count;
  if (!acquireLock(stream, offset, length, kind)) return 0;
  const std::size_t moved = length == 0 ? 0 : transfer(length);
  releaseLock(stream, offset, length);
  return size == 0 ? 0 : static_cast<std::uint16_t>(moved / size);
}

}  // namespace

std::uint16_t lockedRead(void* buffer, std::uint16_t size, std::uint16_t count, Stream* stream) {
  return lockedTransfer(size, count, stream, sysio::LockKind::Shared,
                        [&](std::uint32_t length) { return sysio::read(stream, buffer, length); });
}

std::uint16_t lockedWrite(const void* buffer, std::uint16_t size, std::uint16_t count,
                          Stream* stream) {
  return lockedTransfer(size, count, stream, sysio::LockKind::Exclusive,
                        [&](std::uint32_t length) { return sysio::write(stream, buffer, length); });
}

}  // namespace datafiles

#include "filestreams/locked_stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "filestreams/whole_file_lock.h"

namespace filestreams {

using sysio::LockKind;

int lockedGetChar(Stream* stream) {
  return underWholeFileLock(stream, LockKind::Shared, -1, [&] { return sysio::getChar(stream); });
}

int lockedPutChar(std::int16_t c, Stream* stream) {
  return underWholeFileLock(stream, LockKind::Exclusive, -1,
                            [&] { return sysio::putChar(c, stream); });
}

char* lockedGetLine(char* buffer, std::int16_t n, Stream* stream) {
  return underWholeFileLock(stream, LockKind::Shared, static_cast<char*>(nullptr),
                            [&] { return sysio::getLine(buffer, n, stream); });
}

namespace {

// Writes bytes under the lock: true when every one was written.
bool writeLocked(const char* bytes, std::size_t size, Stream* stream) {
  return underWholeFileLock(stream, LockKind::Exclusive, false,
                            [&] { return sysio::write(stream, bytes, size) == size; });
}

}  // namespace

int lockedPutString(const char* text, Stream* stream) {
  const std::size_t size = std::strlen(text);
  if (!writeLocked(text, size, stream)) return -1;
  return size == 0 ? 0 : static_cast<unsigned char>(text[size - 1]);
}

int lockedPrintf(Stream* stream, const char* format, ...) {
  // Formatted before the lock is taken, so the lock covers only the write.
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::vector<char> large;
  const char* text = small;
  if (size >= static_cast<int>(sizeof small)) {
    large.resize(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    text = large.data();
  }
  va_end(again);
  if (size < 0) return -1;
  return writeLocked(text, static_cast<std::size_t>(size), stream) ? size : -1;
}

char* lockedReadString(char* buffer, std::uint16_t n, Stream* stream) {
  buffer[0] = '\0';
  return underWholeFileLock(stream, LockKind::Shared, buffer, [&] {
    char* p = buffer;
    for (std::uint16_t stored = 0; stored < n; ++stored) {
      // The end of the file ends the string too: the end-of-file value is
      // never stored as a byte.
      const int c = sysio::getChar(stream);
      if (c <= 0) break;
      *p++ = static_cast<char>(c);
      *p = '\0';
    }
    return p;
  });
}

}  // namespace filestreams

#pragma once
// DOS text by our own rules on every host, never the C runtime's: a read drops
// every CR and ends for good at a byte 26, a write sends every LF as CR LF.
// The streams of each host move the raw bytes; these turn them into text and
// back, so that both hosts read and write one text. Threads: as the stream
// (stream.h); the translations are pure functions.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace sysio {

inline constexpr unsigned char textEnd = 26;

// What a read delivers of raw bytes: consumed of them were used up (the byte
// 26 is not: the position stays on it, as DOS leaves it), delivered bytes
// went to the output, and ended tells that a byte 26 ended the text.
struct TextTaken {
  std::size_t consumed = 0;
  std::size_t delivered = 0;
  bool ended = false;
};

// Takes text from raw[0, size) into out, at most room bytes.
inline TextTaken takeText(const unsigned char* raw, std::size_t size, unsigned char* out,
                          std::size_t room) {
  TextTaken t;
  for (; t.consumed < size && t.delivered < room; ++t.consumed) {
    const unsigned char c = raw[t.consumed];
    if (c == textEnd) {
      t.ended = true;
      break;
    }
    if (c != '\r') out[t.delivered++] = c;
  }
  return t;
}

// The length of in[0, size) once every LF is sent as CR LF.
inline std::size_t sentTextLength(const unsigned char* in, std::size_t size) {
  return size + static_cast<std::size_t>(std::count(in, in + size, '\n'));
}

// Writes in[0, size) with every LF as CR LF to out, which holds
// sentTextLength(in, size) bytes.
inline void sendText(const unsigned char* in, std::size_t size, unsigned char* out) {
  const unsigned char* const end = in + size;
  for (const unsigned char* from = in; from != end;) {
    const auto* lineFeed = static_cast<const unsigned char*>(std::memchr(from, '\n', end - from));
    const unsigned char* stop = lineFeed == nullptr ? end : lineFeed;
    out = std::copy(from, stop, out);
    if (lineFeed == nullptr) break;
    *out++ = '\r';
    *out++ = '\n';
    from = lineFeed + 1;
  }
}

// A text read of up to size bytes at the stream's position, through
// readRaw(stream, buffer, n, got), the host's raw read, which advances the
// position and says false on a host error. The position ends on the first
// byte not delivered: on the byte 26 for good, as DOS leaves it.
template <typename Stream, typename ReadRaw>
std::size_t readText(Stream* s, unsigned char* out, std::size_t size, ReadRaw readRaw) {
  std::size_t delivered = 0;
  unsigned char chunk[4096];
  while (delivered < size && !s->sawCtrlZ) {
    const std::size_t want = std::min(sizeof chunk, size - delivered);
    const std::int64_t start = s->position;
    std::size_t got = 0;
    if (!readRaw(s, chunk, want, got)) break;
    const TextTaken t = takeText(chunk, got, out + delivered, size - delivered);
    delivered += t.delivered;
    if (t.ended) s->sawCtrlZ = s->atEnd = true;
    // Bytes read past what was delivered (or past the 26) go back.
    s->position = start + static_cast<std::int64_t>(t.consumed);
    if (got < want) break;
  }
  return delivered;
}

// The whole text translated first and handed to writeRaw(bytes, n), the
// host's raw write, in one transfer: a bulletin went out in a dozen writes of
// 8 KiB. Returns size, or 0 when the transfer failed (how much of it reached
// the file is not known).
template <typename WriteRaw>
std::size_t writeText(const unsigned char* in, std::size_t size, WriteRaw writeRaw) {
  const std::size_t sent = sentTextLength(in, size);
  const auto out = std::make_unique_for_overwrite<unsigned char[]>(sent);
  sendText(in, size, out.get());
  return writeRaw(out.get(), sent) ? size : 0;
}

}  // namespace sysio

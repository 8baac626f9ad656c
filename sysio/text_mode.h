#pragma once
// DOS text by our own rules on every host, never the C runtime's: a read drops
// every CR and ends for good at a byte 26, a write sends every LF as CR LF.
// The streams of each host move the raw bytes; these turn them into text and
// back, so that both hosts read and write one text. Threads: pure functions.

#include <algorithm>
#include <cstddef>
#include <cstring>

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

}  // namespace sysio

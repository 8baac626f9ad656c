#include "filestreams/text_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "datafiles/file_paths.h"
#include "datafiles/locked_transfer.h"
#include "datafiles/shared_open.h"
#include "sysio/page_buffer.h"

namespace filestreams {

namespace {

constexpr unsigned char carriageReturn = 13;
constexpr unsigned char lineFeed = 10;
constexpr unsigned char endOfTextMark = 26;

// What a look at the next byte can give besides a byte.
constexpr int endOfText = -1;     // end of file or a byte 26: for good
constexpr int refillFailed = -2;  // the locked read failed: try again later

static_assert(readerChunkSize <= readerBufferSize);
static_assert(readerChunkSize <= UINT16_MAX, "left and lockedRead's size are 16-bit");

void destroy(TextReader* reader) {
  if (reader->stream != nullptr) sysio::closeStream(reader->stream);
  sysio::freePages(reader->buffer);
  delete reader;
}

bool refill(TextReader* r) {
  const std::uint32_t chunk = std::min(r->length - r->loaded, readerChunkSize);
  r->left = 0;
  // A failed locked read may have moved the stream; every refill starts again
  // at `loaded`, so that no byte is skipped or read twice.
  if (!sysio::seek(r->stream, r->loaded)) return false;
  if (datafiles::lockedRead(r->buffer, static_cast<std::uint16_t>(chunk), 1, r->stream) != 1)
    return false;
  r->next = r->buffer;
  r->left = static_cast<std::uint16_t>(chunk);
  r->loaded += chunk;
  return true;
}

void endForGood(TextReader* r) {
  r->left = 0;
  r->loaded = r->length;
}

// The next byte without taking it, refilling as needed; a byte 26 ends the
// file here and now.
int peekByte(TextReader* r) {
  if (r->left == 0) {
    if (r->loaded == r->length) return endOfText;
    if (!refill(r)) return refillFailed;
  }
  const unsigned char c = *r->next;
  if (c == endOfTextMark) {
    endForGood(r);
    return endOfText;
  }
  return c;
}

void skipByte(TextReader* r) {
  ++r->next;
  --r->left;
}

// Takes the run of carriage returns that follows the pending ones, up to the
// byte after it. True when that byte is a line feed (taken too).
bool runEndsInLineFeed(TextReader* r) {
  for (;;) {
    const int c = peekByte(r);
    if (c == carriageReturn) {
      skipByte(r);
      ++r->pendingReturns;
      continue;
    }
    if (c == lineFeed) {
      skipByte(r);
      return true;
    }
    // A failed refill leaves the end of the run to be found by a later call.
    r->pendingSettled = c != refillFailed;
    return false;
  }
}

// How many bytes from the start need no translation: those before the first
// LF, CR or byte 26. The LF is looked for first, since it is nearly always
// the nearest and then bounds the other two searches to the line.
std::size_t plainBytes(const unsigned char* from, std::size_t span) {
  std::size_t end = span;
  for (const unsigned char stop : {lineFeed, carriageReturn, endOfTextMark})
    if (const void* hit = std::memchr(from, stop, end))
      end = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - from);
  return end;
}

}  // namespace

TextReader* openTextReader(const char* path, sysio::Error* why) {
  const auto refuse = [&](sysio::Error error) -> TextReader* {
    if (why != nullptr) *why = std::move(error);
    return nullptr;
  };
  const auto slot = std::find_if(readerTable.begin(), readerTable.end(),
                                 [](const ReaderSlot& s) { return s.inUse == 0; });
  if (slot == readerTable.end()) return refuse({sysio::Operation::Open, path, EMFILE});
  auto* reader = new (std::nothrow) TextReader;
  if (reader == nullptr) return refuse({sysio::Operation::Open, path, ENOMEM});
  sysio::OpenResult opened;
  reader->stream = datafiles::openShared(path, "rb", sysio::Share::DenyNone, &opened);
  if (reader->stream == nullptr) {
    destroy(reader);
    return refuse(opened.error);
  }
  reader->buffer = sysio::allocatePages(readerBufferSize);
  const std::int32_t length = datafiles::fileLength(reader->stream);
  if (reader->buffer == nullptr || length < 0) {
    sysio::Error error = sysio::streamError(reader->stream, sysio::Operation::Read);
    if (reader->buffer == nullptr) error.reason = ENOMEM;
    destroy(reader);
    return refuse(std::move(error));
  }
  reader->length = static_cast<std::uint32_t>(length);
  reader->next = reader->buffer;
  *slot = ReaderSlot{1, reader};
  return reader;
}

void closeTextReader(TextReader* reader) {
  if (reader == nullptr) return;
  for (ReaderSlot& slot : readerTable) {
    if (slot.inUse != 0 && slot.reader == reader) {
      slot.inUse = 0;
      break;
    }
  }
  destroy(reader);
}

void closeAllTextReaders() {
  for (ReaderSlot& slot : readerTable) {
    if (slot.inUse == 0) continue;
    slot.inUse = 0;
    destroy(slot.reader);
  }
}

std::int16_t readerGetChar(TextReader* r) {
  if (r->pendingReturns == 0) {
    const int c = peekByte(r);
    if (c < 0) return -1;
    skipByte(r);
    if (c != carriageReturn) return static_cast<std::int16_t>(c);
    r->pendingReturns = 1;
    r->pendingSettled = false;
  }
  if (!r->pendingSettled && runEndsInLineFeed(r)) {
    r->pendingReturns = 0;
    return lineFeed;
  }
  --r->pendingReturns;
  return carriageReturn;
}

char* readerGetLine(char* buffer, std::int16_t count, TextReader* r) {
  if (count < 1) return nullptr;
  const std::size_t limit = static_cast<std::size_t>(count) - 1;
  std::size_t stored = 0;
  while (stored < limit) {
    // Plain bytes, and a line end of LF or CR LF, go straight from the
    // buffer; anything else (a run of CRs, a byte 26, a line end that the
    // buffer splits, an empty buffer) goes through readerGetChar's rules.
    if (r->pendingReturns == 0 && r->left > 0) {
      const std::size_t span = std::min<std::size_t>(r->left, limit - stored);
      const unsigned char* from = r->next;
      const std::size_t plain = plainBytes(from, span);
      std::memcpy(buffer + stored, from, plain);
      stored += plain;
      std::size_t taken = plain;
      if (plain < span) {
        // There is room for one more byte: the LF of an LF or CR LF line end.
        std::size_t lineEnd = 0;
        if (from[plain] == lineFeed)
          lineEnd = 1;
        else if (from[plain] == carriageReturn && plain + 1 < r->left &&
                 from[plain + 1] == lineFeed)
          lineEnd = 2;
        if (lineEnd > 0) buffer[stored++] = static_cast<char>(lineFeed);
        taken += lineEnd;
      }
      const bool endsLine = taken > plain;
      r->next += taken;
      r->left = static_cast<std::uint16_t>(r->left - taken);
      if (endsLine || stored == limit) break;
    }
    const std::int16_t c = readerGetChar(r);
    if (c < 0) {
      if (stored == 0) return nullptr;
      break;
    }
    buffer[stored++] = static_cast<char>(c);
    if (c == lineFeed) break;
  }
  buffer[stored] = '\0';
  return buffer;
}

}  // namespace filestreams

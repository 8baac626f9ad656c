#pragma once
// A reader for large shared text files: it loads the file in big locked
// chunks into a private buffer and translates DOS text itself. Carriage
// returns directly before a line feed are dropped (runs of any length, also
// across chunks), lone ones are delivered, and a byte 26 ends the file for
// good. The length is taken once at open: what other nodes append later is
// not read.

#include <array>
#include <cstdint>

#include "sysio/stream.h"

namespace filestreams {

inline constexpr std::uint32_t readerBufferSize = 32000;
// A refill loads at most this much; the rest of the buffer is never filled.
inline constexpr std::uint32_t readerChunkSize = 30720;
inline constexpr int readerSlots = 20;

struct TextReader {
  sysio::Stream* stream = nullptr;
  unsigned char* buffer = nullptr;  // readerBufferSize bytes, page-aligned
  unsigned char* next = nullptr;    // the next unread byte in buffer
  std::uint16_t left = 0;           // unread bytes in buffer from next on
  std::uint32_t loaded = 0;         // file offset just past the buffer's contents
  std::uint32_t length = 0;         // the file's length at open
  // Carriage returns already taken from the buffer and not yet delivered. A
  // run of them may be longer than the buffer, so the look-ahead past a run
  // keeps its place here instead of in the buffer.
  std::uint32_t pendingReturns = 0;
  // True when the byte after the pending run is known not to be a line feed
  // (or the file ends there); false while a failed refill left it unknown.
  bool pendingSettled = false;
};

struct ReaderSlot {
  std::int16_t inUse = 0;
  TextReader* reader = nullptr;
};

// Every open reader, lowest free slot first. Single-threaded, not guarded.
extern std::array<ReaderSlot, readerSlots>& readerTable;

// Opens path (used unchanged) in binary mode, deny-none, under the retry
// policy (a missing file returns at once). nullptr when no slot is free (the
// file is then not opened), memory runs out or the file cannot be opened; a
// failed open leaves the table as it was. When why is given it receives the
// reason of a failed open (EMFILE for no free slot, ENOMEM for no memory).
TextReader* openTextReader(const char* path, sysio::Error* why = nullptr);

// Frees the slot, closes the stream and frees the reader, also when the
// reader is not in the table. nullptr is ignored.
void closeTextReader(TextReader* reader);

// Closes every reader in the table.
//
// Readers still open at exit are not closed by this module: a reader only
// reads, so nothing can be lost, and the data-file exit hook closes every
// stream (sysio::closeAllStreams). A hook of our own would race that one,
// whichever runs second closing a stream already gone. For the same reason
// call this before sysio::closeAllStreams, never after.
void closeAllTextReaders();

// The next character 0..255, or -1 at end of file, after a byte 26, or when a
// refill fails (the next call tries that refill again, at the same offset).
std::int16_t readerGetChar(TextReader* reader);

// Stores characters until count - 1 are stored or a line feed has been
// stored, then a NUL. nullptr, with the buffer untouched, when the file ended
// before any character was stored. count 1 reads nothing and stores "";
// a count below 1 gives nullptr.
char* readerGetLine(char* buffer, std::int16_t count, TextReader* reader);

}  // namespace filestreams

#pragma once
// Everything this layer keeps between calls, in one place: the table of open
// text readers. readerTable (text_reader.h) is a reference into it.
// Single-threaded.

#include <array>

#include "filestreams/text_reader.h"

namespace filestreams {

struct StreamState {
  std::array<ReaderSlot, readerSlots> readerTable{};
};

extern StreamState streamState;

// For tests: closes every reader still open and empties the table. Call it
// before sysio::closeAllStreams, as closeAllTextReaders.
void resetStreamState();

}  // namespace filestreams

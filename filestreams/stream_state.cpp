#include "filestreams/stream_state.h"

namespace filestreams {

constinit StreamState streamState;

std::array<ReaderSlot, readerSlots>& readerTable = streamState.readerTable;

void resetStreamState() {
  closeAllTextReaders();
  streamState = StreamState{};
}

}  // namespace filestreams

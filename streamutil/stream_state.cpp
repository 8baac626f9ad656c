/*
 * Holds the table of open readers; a reset closes them first, because clearing the slots loses
 * their pointers.
 */
#include "streamutil/stream_state.h"

namespace streamutil {

constinit StreamState streamState;

std::array<ReaderSlot, readerSlots>& readerTable = streamState.readerTable;

void resetStreamState() {
  closeAllTextReaders();
  streamState = StreamState{};
}

}  // namespace streamutil

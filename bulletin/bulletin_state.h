#pragma once
// Everything the program keeps between calls, in one place: the settings read
// from TARVELIN.CFG. bulletinConfig (configuration.h) is a reference into it.
// Single-threaded.

#include "bulletin/configuration.h"

namespace bulletin {

struct BulletinState {
  BulletinConfig config;
};

extern BulletinState bulletinState;

// For tests: forgets the settings read, as at process start.
void resetBulletinState();

}  // namespace bulletin

// tarvelin: writes the who's-online bulletin of a multi-node BBS.
// No arguments; settings come from TARVELIN.CFG in the current directory.

#include "bulletin/bulletin_writer.h"
#include "bulletin/configuration.h"

int main() {
  bulletin::readConfiguration();
  bulletin::writeBulletin();
  return 0;
}

#pragma once
// Everything the data layer keeps between calls, in one place: the base
// directories, the counts the start-up takes, the fifteen catalogue handles,
// whether locks are taken, the fatal-error handler and how messages name
// files. The names the layer's headers give (systemDir, usersFile,
// shareActive, fatalError, ...) are references into it. Single-threaded.

#include <cstdint>

#include "datafiles/catalogue.h"
#include "datafiles/fatal_error.h"
#include "datafiles/file_paths.h"
#include "datafiles/message_path.h"
#include "datafiles/record_file.h"

namespace datafiles {

struct DataState {
  char systemDir[pathCapacity] = {};
  char nodeDir[pathCapacity] = {};
  std::int16_t conferenceCount = 0;
  std::int16_t fileAreaCount = 0;
  std::int16_t shareActive = 0;
  FatalErrorHandler fatalError = defaultFatalError;
  MessagePaths messagePaths = MessagePaths::Stored;
  RecordFile sysdat1File{recordSize::sysdat1};
  RecordFile sysdat2File{recordSize::sysdat2};
  RecordFile nodeFile{recordSize::node};
  RecordFile usersFile{recordSize::users};
  RecordFile usersIndexFile{recordSize::index};
  RecordFile aliasIndexFile{recordSize::index};
  RecordFile usersSpmFile{recordSize::usersSpm};
  RecordFile usersSpfFile{recordSize::usersSpf};
  RecordFile mconfFile{recordSize::mconf};
  RecordFile networkFile{recordSize::network};
  RecordFile headerFile{recordSize::header};
  RecordFile fareaFile{recordSize::farea};
  RecordFile doorsTmpFile{recordSize::doorsTmp};
  RecordFile whosonFile{recordSize::whoson};
  RecordFile nworkFile{recordSize::nwork};
};

extern DataState dataState;

// For tests: closes every catalogue handle still open and puts all of
// dataState back as it is at process start. Streams the layer does not hold
// (sysio's registry) are left to sysio.
void resetDataState();

}  // namespace datafiles

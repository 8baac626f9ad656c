#include "datafiles/data_state.h"

#include "datafiles/byte_locks.h"

namespace datafiles {

// Constant-initialized, so that the references below and every static
// initializer of another file see it whole.
constinit DataState dataState;

char (&systemDir)[pathCapacity] = dataState.systemDir;
char (&nodeDir)[pathCapacity] = dataState.nodeDir;
std::int16_t& conferenceCount = dataState.conferenceCount;
std::int16_t& fileAreaCount = dataState.fileAreaCount;
std::int16_t& shareActive = dataState.shareActive;
FatalErrorHandler& fatalError = dataState.fatalError;
MessagePaths& messagePaths = dataState.messagePaths;

RecordFile& sysdat1File = dataState.sysdat1File;
RecordFile& sysdat2File = dataState.sysdat2File;
RecordFile& nodeFile = dataState.nodeFile;
RecordFile& usersFile = dataState.usersFile;
RecordFile& usersIndexFile = dataState.usersIndexFile;
RecordFile& aliasIndexFile = dataState.aliasIndexFile;
RecordFile& usersSpmFile = dataState.usersSpmFile;
RecordFile& usersSpfFile = dataState.usersSpfFile;
RecordFile& mconfFile = dataState.mconfFile;
RecordFile& networkFile = dataState.networkFile;
RecordFile& headerFile = dataState.headerFile;
RecordFile& fareaFile = dataState.fareaFile;
RecordFile& doorsTmpFile = dataState.doorsTmpFile;
RecordFile& whosonFile = dataState.whosonFile;
RecordFile& nworkFile = dataState.nworkFile;

void resetDataState() {
  closeDataFiles();
  dataState = DataState{};
}

}  // namespace datafiles

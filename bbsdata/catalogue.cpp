#include "bbsdata/catalogue.h"

#include <cstdio>
#include <cstdlib>

#include "sysio/replacement.h"

namespace bbsdata {

char systemDir[pathCapacity] = {};
char nodeDir[pathCapacity] = {};
std::int16_t conferenceCount = 0;
std::int16_t fileAreaCount = 0;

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

namespace {

RecordFile* const catalogue[] = {
    &sysdat1File, &sysdat2File, &nodeFile,    &usersFile,    &usersIndexFile,
    &aliasIndexFile, &usersSpmFile, &usersSpfFile, &mconfFile, &networkFile,
    &headerFile,  &fareaFile,   &doorsTmpFile, &whosonFile,  &nworkFile,
};

void openJoined(RecordFile& file, const char* directory, const char* relative) {
  char path[pathBufferSize];
  joinPath(path, directory, relative);
  // joinPath has reported an over-long path; the handle stays as it was: closed.
  if (path[0] == '\0') {
    if (file.open == 1) closeRecordFile(file);
    return;
  }
  openRecordFile(file, path);
}

// Not part of dataState: the exit hook stays installed for the life of the
// process, whatever a test resets.
bool hookInstalled = false;

}  // namespace

void openSysdat1File(RecordFile& file) { openJoined(file, systemDir, "SYSDAT1.DAT"); }
void openSysdat2File(RecordFile& file) { openJoined(file, nodeDir, "SYSDAT2.DAT"); }
void openNodeFile(RecordFile& file) { openJoined(file, nodeDir, "NODE.DAT"); }
void openUsersFile(RecordFile& file) { openJoined(file, systemDir, "MWORK\\USERS.DAT"); }

void openIndexFile(RecordFile& file, std::int16_t which) {
  if (which == 0) openJoined(file, systemDir, "MWORK\\USERS.IDX");
  if (which == 1) openJoined(file, systemDir, "MWORK\\ALIAS.IDX");
}

void openUsersSpmFile(RecordFile& file) { openJoined(file, systemDir, "MWORK\\USERS.SPM"); }
void openUsersSpfFile(RecordFile& file) { openJoined(file, systemDir, "MWORK\\USERS.SPF"); }
void openMconfFile(RecordFile& file) { openJoined(file, systemDir, "MWORK\\MCONF.DAT"); }
void openNetworkFile(RecordFile& file) { openJoined(file, systemDir, "MWORK\\NETWORK.DAT"); }

void openHeaderFile(RecordFile& file, std::int16_t conference) {
  char relative[pathBufferSize];
  std::snprintf(relative, sizeof relative, "MWORK\\M%04d.HDR", conference);
  openJoined(file, systemDir, relative);
}

void openFareaFile(RecordFile& file) { openJoined(file, systemDir, "MWORK\\FAREA.DAT"); }
void openDoorsTmpFile(RecordFile& file) { openJoined(file, nodeDir, "NWORK\\DOORS.TMP"); }
void openWhosonFile(RecordFile& file) { openJoined(file, systemDir, "MWORK\\WHOSON.DAT"); }

void openNworkFile(RecordFile& file, const char* name) {
  char relative[pathBufferSize * 2];
  std::snprintf(relative, sizeof relative, "NWORK\\%s", name);
  openJoined(file, nodeDir, relative);
}

void startDataFiles() {
  probeShare();

  openSysdat1File(sysdat1File);
  // A new, empty SYSDAT1.DAT has no record 1: the read returns at once and
  // leaves the buffer zeroed.
  readRecord(sysdat1File, 1);
  closeRecordFile(sysdat1File);

  openMconfFile(mconfFile);
  conferenceCount = static_cast<std::int16_t>(recordCount(mconfFile));
  closeRecordFile(mconfFile);

  openFareaFile(fareaFile);
  fileAreaCount = static_cast<std::int16_t>(recordCount(fareaFile));
  closeRecordFile(fareaFile);

  openUsersFile(usersFile);
  openUsersSpmFile(usersSpmFile);
  openUsersSpfFile(usersSpfFile);
  openIndexFile(usersIndexFile, 0);
  openIndexFile(aliasIndexFile, 1);

  if (!hookInstalled) {
    std::atexit(closeStreamsAtExit);
    hookInstalled = true;
  }
}

void setCatalogueAccess(Access access) {
  for (RecordFile* file : catalogue) file->access = access;
}

void resetDataFiles() {
  for (RecordFile* file : catalogue) file->open = 0;
}

void closeDataFiles() {
  for (auto it = std::rbegin(catalogue); it != std::rend(catalogue); ++it) closeRecordFile(**it);
}

void closeStreamsAtExit() {
  // Works from sysio's own bookkeeping rather than the table, so a stream whose handle was reset
  // is closed as well.
  sysio::abandonAllReplacements();
  sysio::closeAllStreams();
}

}  // namespace bbsdata

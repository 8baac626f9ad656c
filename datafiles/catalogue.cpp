#include "datafiles/catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datafiles/byte_locks.h"
#include "datafiles/file_paths.h"
#include "sysio/replacement.h"

namespace datafiles {

namespace {

void openJoined(RecordFile& file, const char* path) {
  // joinPath has reported an over-long path; the handle stays as it was: closed.
  if (path[0] == '\0') {
    if (file.open == 1) closeRecordFile(file);
    return;
  }
  openRecordFile(file, path);
}

void openKind(RecordFile& file, FileKind kind) {
  char path[pathBufferSize];
  openJoined(file, cataloguePath(path, kind));
}

// The kind's relative path is a pattern of one argument. Room for a name of
// twice the path limit, so that joinPath sees an over-long one whole and
// refuses it rather than a cut one passing.
template <typename Argument>
char* patternPath(char* destination, FileKind kind, Argument argument) {
  const CatalogueEntry& entry = catalogueEntry(kind);
  char relative[pathBufferSize * 2];
  std::snprintf(relative, sizeof relative, entry.relative, argument);
  return joinPath(destination, baseDirectory(entry.base), relative);
}

// Not part of dataState: the exit hook stays installed for the life of the
// process, whatever a test resets.
bool hookInstalled = false;

}  // namespace

const CatalogueEntry catalogue[catalogueSize] = {
    {FileKind::sysdat1, BaseDir::System, "SYSDAT1.DAT", recordSize::sysdat1, &sysdat1File,
     openSysdat1File},
    {FileKind::sysdat2, BaseDir::Node, "SYSDAT2.DAT", recordSize::sysdat2, &sysdat2File,
     openSysdat2File},
    {FileKind::node, BaseDir::Node, "NODE.DAT", recordSize::node, &nodeFile, openNodeFile},
    {FileKind::users, BaseDir::System, "MWORK\\USERS.DAT", recordSize::users, &usersFile,
     openUsersFile},
    {FileKind::usersIndex, BaseDir::System, "MWORK\\USERS.IDX", recordSize::index, &usersIndexFile,
     [](RecordFile& file) { openIndexFile(file, 0); }},
    {FileKind::aliasIndex, BaseDir::System, "MWORK\\ALIAS.IDX", recordSize::index, &aliasIndexFile,
     [](RecordFile& file) { openIndexFile(file, 1); }},
    {FileKind::usersSpm, BaseDir::System, "MWORK\\USERS.SPM", recordSize::usersSpm, &usersSpmFile,
     openUsersSpmFile},
    {FileKind::usersSpf, BaseDir::System, "MWORK\\USERS.SPF", recordSize::usersSpf, &usersSpfFile,
     openUsersSpfFile},
    {FileKind::mconf, BaseDir::System, "MWORK\\MCONF.DAT", recordSize::mconf, &mconfFile,
     openMconfFile},
    {FileKind::network, BaseDir::System, "MWORK\\NETWORK.DAT", recordSize::network, &networkFile,
     openNetworkFile},
    {FileKind::header, BaseDir::System, "MWORK\\M%04d.HDR", recordSize::header, &headerFile,
     nullptr},
    {FileKind::farea, BaseDir::System, "MWORK\\FAREA.DAT", recordSize::farea, &fareaFile,
     openFareaFile},
    {FileKind::doorsTmp, BaseDir::Node, "NWORK\\DOORS.TMP", recordSize::doorsTmp, &doorsTmpFile,
     openDoorsTmpFile},
    {FileKind::whoson, BaseDir::System, "MWORK\\WHOSON.DAT", recordSize::whoson, &whosonFile,
     openWhosonFile},
    {FileKind::nwork, BaseDir::Node, "NWORK\\%s", recordSize::nwork, &nworkFile, nullptr},
};

const CatalogueEntry& catalogueEntry(FileKind kind) {
  return catalogue[static_cast<std::size_t>(kind)];
}

const char* baseDirectory(BaseDir base) { return base == BaseDir::System ? systemDir : nodeDir; }

const char* catalogueFileName(FileKind kind) {
  const char* relative = catalogueEntry(kind).relative;
  const char* slash = std::strrchr(relative, '\\');
  return slash == nullptr ? relative : slash + 1;
}

char* cataloguePath(char* destination, FileKind kind) {
  const CatalogueEntry& entry = catalogueEntry(kind);
  return joinPath(destination, baseDirectory(entry.base), entry.relative);
}

char* headerPath(char* destination, std::int16_t conference) {
  return patternPath(destination, FileKind::header, conference);
}

char* nworkPath(char* destination, const char* name) {
  return patternPath(destination, FileKind::nwork, name);
}

void openSysdat1File(RecordFile& file) { openKind(file, FileKind::sysdat1); }
void openSysdat2File(RecordFile& file) { openKind(file, FileKind::sysdat2); }
void openNodeFile(RecordFile& file) { openKind(file, FileKind::node); }
void openUsersFile(RecordFile& file) { openKind(file, FileKind::users); }

void openIndexFile(RecordFile& file, std::int16_t which) {
  if (which == 0) openKind(file, FileKind::usersIndex);
  if (which == 1) openKind(file, FileKind::aliasIndex);
}

void openUsersSpmFile(RecordFile& file) { openKind(file, FileKind::usersSpm); }
void openUsersSpfFile(RecordFile& file) { openKind(file, FileKind::usersSpf); }
void openMconfFile(RecordFile& file) { openKind(file, FileKind::mconf); }
void openNetworkFile(RecordFile& file) { openKind(file, FileKind::network); }

void openHeaderFile(RecordFile& file, std::int16_t conference) {
  char path[pathBufferSize];
  openJoined(file, headerPath(path, conference));
}

void openFareaFile(RecordFile& file) { openKind(file, FileKind::farea); }
void openDoorsTmpFile(RecordFile& file) { openKind(file, FileKind::doorsTmp); }
void openWhosonFile(RecordFile& file) { openKind(file, FileKind::whoson); }

void openNworkFile(RecordFile& file, const char* name) {
  char path[pathBufferSize];
  openJoined(file, nworkPath(path, name));
}

void prepareDataFiles() {
  probeShare();
  if (!hookInstalled) {
    std::atexit(closeStreamsAtExit);
    hookInstalled = true;
  }
}

void openRunFiles() {
  openSysdat1File(sysdat1File);
  // A new, empty SYSDAT1.DAT has no record 1: the read returns at once and
  // leaves the buffer zeroed.
  readRecord(sysdat1File, 1);
  closeRecordFile(sysdat1File);

  countConferences();

  openFareaFile(fareaFile);
  fileAreaCount = static_cast<std::int16_t>(recordCount(fareaFile));
  closeRecordFile(fareaFile);

  openUsersFile(usersFile);
  openUsersSpmFile(usersSpmFile);
  openUsersSpfFile(usersSpfFile);
  openIndexFile(usersIndexFile, 0);
  openIndexFile(aliasIndexFile, 1);
}

void countConferences() {
  openMconfFile(mconfFile);
  conferenceCount = static_cast<std::int16_t>(recordCount(mconfFile));
  closeRecordFile(mconfFile);
}

void startDataFiles() {
  prepareDataFiles();
  openRunFiles();
}

void setCatalogueAccess(Access access) {
  for (const CatalogueEntry& entry : catalogue) entry.handle->access = access;
}

void resetDataFiles() {
  for (const CatalogueEntry& entry : catalogue) entry.handle->open = 0;
}

void closeDataFiles() {
  for (auto it = std::rbegin(catalogue); it != std::rend(catalogue); ++it)
    closeRecordFile(*it->handle);
}

void closeStreamsAtExit() {
  sysio::abandonAllReplacements();
  sysio::closeAllStreams();
}

}  // namespace datafiles

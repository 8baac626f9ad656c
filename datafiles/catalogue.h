#pragma once
// The fifteen process-wide record handles of the host BBS's data files, their
// openers, the two base directories and the data-file start-up. The handles,
// directories and counts are names for parts of dataState (data_state.h).

#include <cstdint>

#include "datafiles/file_paths.h"
#include "datafiles/record_file.h"

namespace datafiles {

// Base of SYSDAT1.DAT and every MWORK\ file; filled before startDataFiles.
extern char (&systemDir)[pathCapacity];
// Base of SYSDAT2.DAT, NODE.DAT and NWORK\ files. The bulletin never sets it,
// so those files resolve at the root ("\SYSDAT2.DAT").
extern char (&nodeDir)[pathCapacity];

// Record counts of MWORK\MCONF.DAT and MWORK\FAREA.DAT (low 16 bits), taken
// once by startDataFiles.
extern std::int16_t& conferenceCount;
extern std::int16_t& fileAreaCount;

// In catalogue order (the table below says where each lies); resetDataFiles
// goes forwards, closeDataFiles backwards.
extern RecordFile& sysdat1File;
extern RecordFile& sysdat2File;
extern RecordFile& nodeFile;
extern RecordFile& usersFile;
extern RecordFile& usersIndexFile;
extern RecordFile& aliasIndexFile;
extern RecordFile& usersSpmFile;
extern RecordFile& usersSpfFile;
extern RecordFile& mconfFile;
extern RecordFile& networkFile;
extern RecordFile& headerFile;
extern RecordFile& fareaFile;
extern RecordFile& doorsTmpFile;
extern RecordFile& whosonFile;
extern RecordFile& nworkFile;

// Record sizes by kind, for handles a caller makes of its own.
namespace recordSize {
inline constexpr std::uint16_t sysdat1 = 4096, sysdat2 = 256, node = 4096, users = 1024, index = 65,
                               usersSpm = 13, usersSpf = 1, mconf = 1024, network = 256,
                               header = 1024, farea = 4096, doorsTmp = 42, whoson = 4096,
                               nwork = 256;
}

// The kinds of record file, in catalogue order.
enum class FileKind : std::uint8_t {
  sysdat1,
  sysdat2,
  node,
  users,
  usersIndex,
  aliasIndex,
  usersSpm,
  usersSpf,
  mconf,
  network,
  header,
  farea,
  doorsTmp,
  whoson,
  nwork,
};

// The directory a kind's relative path is joined to.
enum class BaseDir : std::uint8_t { System, Node };

// What the library knows of one kind of file: everything else (openers,
// paths in messages, the commands' existence checks) is read off this table.
struct CatalogueEntry {
  FileKind kind;
  BaseDir base;
  // As joined to the base directory. The header and NWORK\ kinds name one
  // file per conference or name: theirs is the pattern of that name.
  const char* relative;
  std::uint16_t recordSize;
  RecordFile* handle;  // the process-wide handle of the kind
  // nullptr for the header and NWORK\ kinds, whose openers take their argument.
  void (*open)(RecordFile& file);
};

inline constexpr std::size_t catalogueSize = 15;
extern const CatalogueEntry catalogue[catalogueSize];  // in catalogue order

const CatalogueEntry& catalogueEntry(FileKind kind);
// systemDir or nodeDir.
const char* baseDirectory(BaseDir base);
// The file name after the last backslash of the kind's relative path ("USERS.IDX").
const char* catalogueFileName(FileKind kind);

// The path the kind's opener opens: its base directory joined with its
// relative path by joinPath (so over 80 characters: empty, and fatalError).
// For the header and NWORK\ kinds use headerPath and nworkPath.
char* cataloguePath(char* destination, FileKind kind);
char* headerPath(char* destination, std::int16_t conference);
char* nworkPath(char* destination, const char* name);

// Each opener joins its directory and relative path and opens the handle
// (any handle of the same kind will do).
void openSysdat1File(RecordFile& file);
void openSysdat2File(RecordFile& file);
void openNodeFile(RecordFile& file);
void openUsersFile(RecordFile& file);
// which 0: MWORK\USERS.IDX, which 1: MWORK\ALIAS.IDX; any other value does nothing.
void openIndexFile(RecordFile& file, std::int16_t which);
void openUsersSpmFile(RecordFile& file);
void openUsersSpfFile(RecordFile& file);
void openMconfFile(RecordFile& file);
void openNetworkFile(RecordFile& file);
// MWORK\M%04d.HDR of the conference (M0007.HDR for 7; five digits in full).
void openHeaderFile(RecordFile& file, std::int16_t conference);
void openFareaFile(RecordFile& file);
void openDoorsTmpFile(RecordFile& file);
void openWhosonFile(RecordFile& file);
// NWORK\<name> in the node directory; a path over 80 characters is refused.
void openNworkFile(RecordFile& file, const char* name);

// Probes sharing and installs closeStreamsAtExit (once per process): what
// every program of the layer does before it opens a data file.
void prepareDataFiles();
// Reads record 1 of SYSDAT1.DAT, counts conferences and file areas, and opens
// USERS.DAT, USERS.SPM, USERS.SPF and both indexes for the run. Missing files
// in existing directories are created empty; anything that can be neither
// opened nor created ends the run through fatalError.
void openRunFiles();
// Sets conferenceCount from the records of MCONF.DAT, opened and closed again.
void countConferences();
// prepareDataFiles, then openRunFiles.
void startDataFiles();
// How every catalogue handle opens from now on (see Access): ReadOnly for a
// process that only reads, so that read permission on the files is enough
// and nothing is created. Handles already open keep their stream.
void setCatalogueAccess(Access access);
// Clears every catalogue handle's open flag without closing its stream.
void resetDataFiles();
// closeRecordFile on every catalogue handle, in reverse catalogue order.
void closeDataFiles();
// The exit hook: closes every stream this process still has open.
void closeStreamsAtExit();

}  // namespace datafiles

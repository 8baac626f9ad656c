#pragma once
// The fifteen process-wide record handles of the host BBS's data files, their
// openers, the two base directories and the data-file start-up.

#include <cstdint>

#include "bbsdata/record_file.h"

namespace bbsdata {

// Base of SYSDAT1.DAT and every MWORK\ file; filled before startDataFiles.
extern char systemDir[pathCapacity];
// Base of SYSDAT2.DAT, NODE.DAT and NWORK\ files. The bulletin never sets it,
// so those files resolve at the root ("\SYSDAT2.DAT").
extern char nodeDir[pathCapacity];

// Record counts of MWORK\MCONF.DAT and MWORK\FAREA.DAT (low 16 bits), taken
// once by startDataFiles.
extern std::int16_t conferenceCount;
extern std::int16_t fileAreaCount;

// Catalogue order; resetDataFiles goes forwards, closeDataFiles backwards.
extern RecordFile sysdat1File;     //  1 systemDir SYSDAT1.DAT        4096
extern RecordFile sysdat2File;     //  2 nodeDir   SYSDAT2.DAT         256
extern RecordFile nodeFile;        //  3 nodeDir   NODE.DAT           4096
extern RecordFile usersFile;       //  4 systemDir MWORK\USERS.DAT    1024
extern RecordFile usersIndexFile;  //  5 systemDir MWORK\USERS.IDX      65
extern RecordFile aliasIndexFile;  //  6 systemDir MWORK\ALIAS.IDX      65
extern RecordFile usersSpmFile;    //  7 systemDir MWORK\USERS.SPM      13
extern RecordFile usersSpfFile;    //  8 systemDir MWORK\USERS.SPF       1
extern RecordFile mconfFile;       //  9 systemDir MWORK\MCONF.DAT    1024
extern RecordFile networkFile;     // 10 systemDir MWORK\NETWORK.DAT   256
extern RecordFile headerFile;      // 11 systemDir MWORK\M%04d.HDR    1024
extern RecordFile fareaFile;       // 12 systemDir MWORK\FAREA.DAT    4096
extern RecordFile doorsTmpFile;    // 13 nodeDir   NWORK\DOORS.TMP      42
extern RecordFile whosonFile;      // 14 systemDir MWORK\WHOSON.DAT   4096
extern RecordFile nworkFile;       // 15 nodeDir   NWORK\<name>        256

// Record sizes by kind, for handles a caller makes of its own.
namespace recordSize {
inline constexpr std::uint16_t sysdat1 = 4096, sysdat2 = 256, node = 4096, users = 1024,
                               index = 65, usersSpm = 13, usersSpf = 1, mconf = 1024,
                               network = 256, header = 1024, farea = 4096, doorsTmp = 42,
                               whoson = 4096, nwork = 256;
}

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

// Probes sharing, reads record 1 of SYSDAT1.DAT, counts conferences and file
// areas, opens USERS.DAT, USERS.SPM, USERS.SPF and both indexes for the run,
// and installs closeStreamsAtExit. Missing files in existing directories are
// created empty; anything that can be neither opened nor created ends the run
// through fatalError.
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

}  // namespace bbsdata

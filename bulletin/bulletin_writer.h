#pragma once
// The who's-online display file: heading, one line per node whose user was
// found, "@PAUSE@" at the very end. Display codes are written literally.

#include <string>
#include <vector>

#include "bulletin/online_walk.h"

namespace bulletin {

// The bulletin's text before DOS text translation (each "\n" reaches the file
// as CR LF, so the formats' "\r\n" become CR CR LF). In the printed fields
// every byte below 32 and byte 127 is written as a space.
std::string bulletinText(const std::vector<NodeLine>& lines);

enum class WriteStatus { Written, NotOpened, NotWritten };

// Opens WHOSON.DAT, counts both files and builds the bulletin in memory; only
// then writes it at path under a temporary name in the same directory and
// renames it over the old one, keeping the old file's permission bits. A reader sees the old
// bulletin or the new one; a failed run leaves the old one and no temporary
// file behind. A bulletin that already holds the text is left as it is
// (Written).
WriteStatus writeBulletinTo(const char* path, NameMode mode);

// The two halves of writeBulletinTo: the walk, which opens WHOSON.DAT, counts
// both files and builds the text, and the text put in place. A path that is,
// by file identity, USERS.DAT or WHOSON.DAT is NotOpened, and nothing is
// written.
std::string walkBulletin(NameMode mode);
WriteStatus putBulletin(const char* path, const std::string& text);

// putBulletin at the configured path; a failure is reported as writeBulletin
// reports it: false.
bool putConfiguredBulletin(const std::string& text);

// writeBulletinTo with the configured path and name mode; a failure is
// reported on the console ("ERROR: Opening %s!" when the file cannot be
// created, "ERROR: Writing %s!" when it could not be written whole) and ends
// the process with status 1.
void writeBulletin();

}  // namespace bulletin

#pragma once
// A conference's message files beneath systemDir: the header file
// MWORK\M%04d.HDR (opened with openHeaderFile, catalogue.h) in ascending order
// of headerKey, searched by bisection record by record, and its companion
// files with other extensions, opened as plain streams.
//
// The searches expect the handle open and neither open nor close it. Every
// record they read passes through the handle's buffer: after a search that
// found record r the buffer holds record r. Record numbers are 32-bit, so a
// file of more than 32767 records is searched whole; -1 means none. The file
// is not checked for key order: an unordered file gives what the steps give.
// A handle that is not open, or an empty file, gives -1 without a read.

#include <cstdint>

#include "datafiles/record_file.h"

namespace datafiles {

// MWORK\M%04d.<extension> of the conference (no dot in extension), opened
// "r+b", else created empty with "w+b" (an existing file is never emptied).
// The path is used as built, not upper-cased. When neither open works:
// fatalError("Unable to open: %s"), and nullptr if the handler returns. The
// stream belongs to the caller, who closes it.
Stream* openMessageFile(std::int16_t conference, const char* extension);

// A record whose headerKey equals key (the first the bisection meets, not
// necessarily the first of several equal keys), or -1.
std::int32_t findHeader(RecordFile& file, std::int32_t key);

// The record findHeader finds for key; else the first record with a greater
// key; -1 when every key is smaller.
std::int32_t findHeaderAtOrAfter(RecordFile& file, std::int32_t key);

// From the bisection's last probe for key onwards (records before it are
// never examined), the first record whose headerKey is at least key and whose
// headerTag equals tag; -1 when there is none up to the end of the file.
std::int32_t findHeaderWithTag(RecordFile& file, std::uint32_t tag, std::int32_t key);

}  // namespace datafiles

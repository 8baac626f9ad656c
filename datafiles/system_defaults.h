#pragma once
// Creation of the system and node settings files with their default record 1:
// SYSDAT1.DAT beneath systemDir, SYSDAT2.DAT and NODE.DAT beneath nodeDir.
// Creating a node's NODE.DAT also gives the node its number, counted up in
// SYSDAT1.DAT.
//
// Each operation answers with a 16-bit status:
//   1  the file exists: nothing is read, written or opened, the handle is
//      left as it was;
//   0  the default record has been written and the file closed;
//  -1  the close failed, or the file could not be made (a path over 80
//      characters, or a file that could be neither opened nor created: both
//      go to fatalError first, and nothing is created).
// When it creates the file, the operation opens the handle it is given on it
// and leaves it closed, with the record as written in its buffer.

#include <cstdint>

#include "datafiles/record_file.h"

namespace datafiles {

// The default records, built in a buffer of the record's size.
void fillSysdat1Defaults(std::uint8_t* record);
void fillSysdat2Defaults(std::uint8_t* record, const char* nodeDirectory);
void fillNodeDatDefaults(std::uint8_t* record, std::uint16_t nodeNumber);

// The record is written only while record 1 is still absent, under the
// record's lock: a file that another node filled meanwhile keeps its record
// (answer 1), so a node counter already counted up is never reset.
std::int16_t createSysdat1File(RecordFile& file);
std::int16_t createSysdat2File(RecordFile& file);

// Counts nodeCounter up in record 1 of SYSDAT1.DAT (through sysdat1File) under
// one exclusive lock of that record, and under the same lock creates NODE.DAT
// only if it does not exist at that moment (an exclusive create): nodes
// created at the same moment get distinct, consecutive numbers, and a node
// directory that another process creates meanwhile answers 1 without using a
// number. A missing or empty SYSDAT1.DAT is first given the default record.
// sysdat1File is left closed, holding the record as written.
std::int16_t createNodeFile(RecordFile& file);

}  // namespace datafiles

#pragma once
// A handle kept open across many walks (a live view, a follow) goes on
// reading the file it opened, even after another program has renamed a new
// one over it or deleted it and made it again: it must look whether its path
// still leads to the file it holds.

#include "datafiles/record_file.h"

namespace datafiles {

// Opens the file at the handle's path again when that path now leads to
// another file than the open one; true when it did. A path that leads to
// nothing (the file deleted, not yet made again) keeps the open file: the
// next look finds the new one. A closed handle is left closed.
bool reopenIfReplaced(RecordFile& file);

}  // namespace datafiles

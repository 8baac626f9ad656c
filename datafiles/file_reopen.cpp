#include "datafiles/file_reopen.h"

#include "datafiles/file_paths.h"
#include "sysio/file_identity.h"

namespace datafiles {

bool reopenIfReplaced(RecordFile& file) {
  if (file.open == 0 || file.stream == nullptr) return false;
  if (fileExists(file.spelling) != 1 || sysio::namesOpenFile(file.stream, file.spelling))
    return false;
  openRecordFile(file, file.path);  // file.path: the first open's spelling stays
  return true;
}

}  // namespace datafiles

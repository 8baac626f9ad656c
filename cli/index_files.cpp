#include "cli/index_files.h"

#include "bbsdata/catalogue.h"
#include "cli/data_session.h"

namespace cli {

bool openPresentIndexes() {
  bool any = false;
  char path[bbsdata::pathBufferSize];
  const struct {
    bbsdata::RecordFile& file;
    std::int16_t which;
    const char* relative;
  } indexes[] = {{bbsdata::usersIndexFile, 0, "MWORK\\USERS.IDX"},
                 {bbsdata::aliasIndexFile, 1, "MWORK\\ALIAS.IDX"}};
  for (const auto& index : indexes) {
    if (bbsdata::fileExists(bbsdata::joinPath(path, bbsdata::systemDir, index.relative)) != 1)
      continue;
    bbsdata::openIndexFile(index.file, index.which);
    any = any || index.file.open == 1;
  }
  if (!any) {
    bbsdata::joinPath(path, bbsdata::systemDir, "MWORK\\USERS.IDX");
    reportMissing(bbsdata::systemDir, path, ", nor ALIAS.IDX");
  }
  return any;
}

}  // namespace cli

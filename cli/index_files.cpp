#include "cli/index_files.h"

#include <initializer_list>

#include "cli/data_session.h"
#include "cli/index_kinds.h"
#include "datafiles/catalogue.h"
#include "datafiles/file_paths.h"

namespace cli {

bool openPresentIndexes() {
  bool any = false;
  char path[datafiles::pathBufferSize];
  for (const IndexKind& kind : {realNames(), aliases()}) {
    if (datafiles::fileExists(datafiles::cataloguePath(path, kind.kind)) != 1) continue;
    openIndex(kind);
    any = any || kind.file.open == 1;
  }
  if (!any) {
    datafiles::cataloguePath(path, datafiles::FileKind::usersIndex);
    reportMissing(datafiles::BaseDir::System, path, ", nor ALIAS.IDX");
  }
  return any;
}

}  // namespace cli

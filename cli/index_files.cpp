/*
 * Opens whichever name indexes are already on disk, since openIndex would create a missing one.
 */
#include "cli/index_files.h"

#include <initializer_list>

#include "bbsdata/catalogue.h"
#include "bbsdata/file_paths.h"
#include "cli/data_session.h"
#include "cli/index_kinds.h"

namespace cli {

bool openPresentIndexes() {
  bool any = false;
  char path[bbsdata::pathBufferSize];
  for (const IndexKind& kind : {realNames(), aliases()}) {
    if (bbsdata::fileExists(bbsdata::cataloguePath(path, kind.kind)) != 1) continue;
    openIndex(kind);
    any = any || kind.file.open == 1;
  }
  if (!any) {
    // The loop left the alias path in the buffer, so the message needs the first path built again.
    bbsdata::cataloguePath(path, bbsdata::FileKind::usersIndex);
    reportMissing(bbsdata::BaseDir::System, path, ", nor ALIAS.IDX");
  }
  return any;
}

}  // namespace cli

#include "cli/output_target.h"

#include <cstring>

#include "cli/diagnostics.h"
#include "datafiles/catalogue.h"
#include "sysio/file_identity.h"

namespace cli {

bool outputTargetAllowed(const std::string& path) {
  for (const datafiles::CatalogueEntry& entry : datafiles::catalogue) {
    // The header and NWORK\ kinds name a file per conference or name, not
    // one file that could be compared.
    if (entry.open == nullptr) continue;
    const char* base = datafiles::baseDirectory(entry.base);
    // A path over the limit would end the run through joinPath: no data
    // file of the system can lie there.
    if (std::strlen(base) + 1 + std::strlen(entry.relative) >= datafiles::pathCapacity) continue;
    char dataPath[datafiles::pathCapacity];
    datafiles::cataloguePath(dataPath, entry.kind);
    if (!sysio::namesSameFile(path.c_str(), dataPath)) continue;
    report("%s is %s, a data file of the system; nothing was written", shown(path.c_str()).c_str(),
           shown(dataPath).c_str());
    return false;
  }
  return true;
}

}  // namespace cli

#include "testsupport/naive_walk.h"

#include <string>

#include "bulletin/node_line.h"
#include "datafiles/node_record.h"
#include "datafiles/text_field.h"

namespace testsupport {

using bulletin::NodeLine;

std::vector<NodeLine> walkOnlineNaive(datafiles::RecordFile& whoson, std::int32_t nodes,
                                      datafiles::RecordFile& usersFile, std::int32_t users,
                                      bulletin::NameMode mode, bulletin::Listed listed) {
  namespace N = datafiles::NodeRecord;
  std::vector<NodeLine> lines;
  for (std::int32_t n = 1; n <= nodes; ++n) {
    datafiles::readRecord(whoson, n);
    const std::string nodeName(datafiles::getText(whoson.record, N::nodeUserName));
    bool found = false;
    for (std::int32_t u = 1; u <= users && !found && !nodeName.empty(); ++u) {
      datafiles::readRecord(usersFile, u);
      found = datafiles::equalFolded(nodeName, bulletin::candidateName(usersFile.record, mode));
      if (found) lines.push_back(bulletin::lineFor(usersFile.record, mode, n));
    }
    if (!found && listed == bulletin::Listed::EveryNode)
      lines.push_back(bulletin::unmatchedLine(nodeName, n));
  }
  return lines;
}

}  // namespace testsupport

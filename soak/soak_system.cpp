#include "soak/soak_system.h"

#include <filesystem>

#include "bulletin/bulletin_writer.h"
#include "datafiles/catalogue.h"
#include "datafiles/conf_user_record.h"
#include "datafiles/name_index.h"
#include "testsupport/file_bytes.h"
#include "testsupport/records.h"
#include "testsupport/stamped_record.h"

namespace soak {

std::string realNameOf(std::int32_t user) { return "Soak User " + std::to_string(user); }

std::string nodeNameOf(std::int32_t node) {
  // Every third node is idle or holds a caller who left; the rest name users
  // spread over the file, in other letter case.
  if (node % 3 == 0) return node % 2 == 0 ? "" : "Gone Caller " + std::to_string(node);
  // The + 1 keeps the result within the user numbers 1 to 200: node 1 names user 12, node 16 user
  // 177. With 16 nodes the product never reaches 200, so no two nodes name the same user.
  return "SOAK USER " + std::to_string(node * 11 % userCount + 1);
}

// The inserter's number keeps concurrent inserters' names apart, and the dash keeps 1 and 12
// distinct from 11 and 2.
std::string insertedName(int inserter, long sequence) {
  return "Inserted " + std::to_string(inserter) + "-" + std::to_string(sequence);
}

namespace {

testsupport::UserFields fieldsOf(std::int32_t u) {
  return {realNameOf(u), "Alias " + std::to_string(u), "City " + std::to_string(u % 37),
          u % 5 == 0 ? "A State Longer Than Its Column" : "ST"};
}

}  // namespace

void writeSystem(const std::string& dir) {
  namespace fs = std::filesystem;
  const fs::path mwork = fs::path(dir) / "MWORK";
  fs::create_directories(mwork);
  std::vector<testsupport::Bytes> users;
  for (std::int32_t u = 1; u <= userCount; ++u) {
    testsupport::Bytes r = testsupport::userRecord(fieldsOf(u));
    testsupport::stampRegion(r.data() + writerStamp.offset, writerStamp.width, 0);
    users.push_back(r);
  }
  testsupport::writeRecords((mwork / "USERS.DAT").string(), users);
  std::vector<testsupport::Bytes> nodes;
  for (std::int32_t n = 1; n <= nodeCount; ++n)
    nodes.push_back(testsupport::nodeRecord(nodeNameOf(n)));
  testsupport::writeRecords((mwork / "WHOSON.DAT").string(), nodes);
  testsupport::writeRecords(
      (mwork / "MCONF.DAT").string(),
      std::vector<testsupport::Bytes>(conferenceCount, testsupport::Bytes(1024)));
  testsupport::Bytes pending(datafiles::ConfUserRecord::size);
  datafiles::setU16(pending.data(), datafiles::ConfUserRecord::pendingCount, pendingStart);
  testsupport::writeRecords((mwork / "USERS.SPM").string(),
                            std::vector<testsupport::Bytes>(
                                static_cast<std::size_t>(userCount) * conferenceCount, pending));
  testsupport::writeBytes((mwork / "FAREA.DAT").string(), {});
  testsupport::writeBytes((mwork / "USERS.IDX").string(), {});
  testsupport::writeBytes((mwork / "ALIAS.IDX").string(), {});
  testsupport::writeBytes((fs::path(dir) / "SYSDAT1.DAT").string(), testsupport::Bytes(4096));
  testsupport::writeText(
      (fs::path(dir) / "TARVELIN.CFG").string(),
      "Soak\r\nGenerated system\r\n" + dir + "\r\n" + dir + "/ONLINE.TXT\r\nNOALIAS\r\n");

  datafiles::RecordFile index(datafiles::recordSize::index);
  datafiles::openRecordFile(index, (mwork / "USERS.IDX").string().c_str());
  for (std::int32_t u = 1; u <= userCount; ++u)
    datafiles::insertName(index, realNameOf(u).c_str(), static_cast<std::uint16_t>(u));
  datafiles::closeRecordFile(index);
}

std::string expectedBulletin() {
  std::vector<bulletin::NodeLine> lines;
  for (std::int32_t n = 1; n <= nodeCount; ++n) {
    if (n % 3 == 0) continue;
    // Must match nodeNameOf. Node 4 gives user 45, listed as "Soak User 45" from "City 8", in the
    // user record's letter case and not the node's capitals.
    const std::int32_t u = n * 11 % userCount + 1;
    const auto f = fieldsOf(u);
    lines.push_back({f.realName, f.city, f.state, n});
  }
  std::string file;
  for (const char c : bulletin::bulletinText(lines)) {
    // The file's lines end in CR LF, the text's in LF alone.
    if (c == '\n') file += '\r';
    file += c;
  }
  return file;
}

}  // namespace soak

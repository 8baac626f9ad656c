#include "testsupport/records.h"

#include <algorithm>
#include <cstring>

#include "datafiles/header_record.h"
#include "datafiles/node_record.h"
#include "datafiles/user_record.h"

namespace testsupport {
namespace {

// Unlike setText, keeps a text that fills the whole field without its NUL.
void put(Bytes& record, datafiles::Field f, const std::string& text) {
  std::memcpy(record.data() + f.offset, text.data(), std::min(text.size(), f.width));
}

}  // namespace

Bytes userRecord(const UserFields& user) {
  namespace U = datafiles::UserRecord;
  Bytes r(U::size, 0);
  put(r, U::realName, user.realName);
  put(r, U::alias, user.alias);
  put(r, U::city, user.city);
  put(r, U::state, user.state);
  datafiles::setU32(r.data(), U::activityCount, user.activityCount);
  return r;
}

Bytes nodeRecord(const std::string& nodeUserName) {
  namespace N = datafiles::NodeRecord;
  Bytes r(N::size, 0);
  put(r, N::nodeUserName, nodeUserName);
  return r;
}

Bytes headerRecord(std::int32_t key, std::uint32_t tag, std::uint8_t filler) {
  namespace H = datafiles::HeaderRecord;
  Bytes r(H::size, filler);
  datafiles::setI32(r.data(), H::headerKey, key);
  datafiles::setU32(r.data(), H::headerTag, tag);
  return r;
}

}  // namespace testsupport

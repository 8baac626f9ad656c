/*
 * Builds each record as a buffer of the layout's full size, filled first and then overwritten at
 * the offsets of its fields. Text goes in through put, numbers through bbsdata's setters.
 */
#include "testsupport/records.h"

#include <algorithm>
#include <cstring>

#include "bbsdata/header_record.h"
#include "bbsdata/node_record.h"
#include "bbsdata/user_record.h"

namespace testsupport {
namespace {

// Unlike setText, keeps a text that fills the whole field without its NUL.
void put(Bytes& record, bbsdata::Field f, const std::string& text) {
  // Nothing is written after the text, so a shorter one ends in a NUL only because callers pass a
  // zeroed record.
  std::memcpy(record.data() + f.offset, text.data(), std::min(text.size(), f.width));
}

}  // namespace

Bytes userRecord(const UserFields& user) {
  namespace U = bbsdata::UserRecord;
  Bytes r(U::size, 0);
  put(r, U::realName, user.realName);
  put(r, U::alias, user.alias);
  put(r, U::city, user.city);
  put(r, U::state, user.state);
  bbsdata::setU32(r.data(), U::activityCount, user.activityCount);
  return r;
}

Bytes nodeRecord(const std::string& nodeUserName) {
  namespace N = bbsdata::NodeRecord;
  Bytes r(N::size, 0);
  put(r, N::nodeUserName, nodeUserName);
  return r;
}

Bytes headerRecord(std::int32_t key, std::uint32_t tag, std::uint8_t filler) {
  namespace H = bbsdata::HeaderRecord;
  // Filled first, since the filler would otherwise overwrite the key and tag.
  Bytes r(H::size, filler);
  bbsdata::setI32(r.data(), H::headerKey, key);
  bbsdata::setU32(r.data(), H::headerTag, tag);
  return r;
}

}  // namespace testsupport

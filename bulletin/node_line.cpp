#include "bulletin/node_line.h"

#include "datafiles/user_record.h"

namespace bulletin {

namespace U = datafiles::UserRecord;

datafiles::Field candidateField(NameMode mode) {
  return mode == NameMode::Alias ? U::alias : U::realName;
}

std::string_view candidateName(const std::uint8_t* user, NameMode mode) {
  return datafiles::getText(user, candidateField(mode));
}

NodeLine lineFor(const std::uint8_t* user, NameMode mode, std::int32_t node) {
  return {std::string(candidateName(user, mode)), std::string(datafiles::getText(user, U::city)),
          std::string(datafiles::getText(user, U::state)), node};
}

NodeLine unmatchedLine(std::string_view nodeName, std::int32_t node) {
  // "Ghost" gives Unknown, "" gives Idle; city and state stay empty.
  return {std::string(nodeName), "", "", node,
          nodeName.empty() ? NodeStatus::Idle : NodeStatus::Unknown};
}

}  // namespace bulletin

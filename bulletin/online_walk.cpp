#include "bulletin/online_walk.h"

#include <memory>
#include <string_view>
#include <unordered_map>

#include "bulletin/name_filter.h"
#include "datafiles/node_record.h"
#include "datafiles/record_walk.h"
#include "datafiles/user_record.h"

namespace bulletin {
namespace {

using datafiles::RecordFile;
namespace N = datafiles::NodeRecord;
namespace U = datafiles::UserRecord;

std::uint64_t keyOf(const std::uint8_t* record, datafiles::Field field) {
  return foldedNameKey(record + field.offset, field.width);
}

// A name folded onto A-Z, held by value so it can key the table.
struct FoldedName {
  char bytes[N::nodeUserName.width];
  std::size_t length;
  explicit FoldedName(std::string_view name) : length(name.size()) {
    for (std::size_t i = 0; i < length; ++i)
      bytes[i] = static_cast<char>(datafiles::foldAscii(static_cast<unsigned char>(name[i])));
  }
  std::string_view view() const { return {bytes, length}; }
};

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

constexpr std::size_t noSlot = static_cast<std::size_t>(-1);

}  // namespace

// For each distinct folded node name: the first user found to carry it.
struct OnlineMatcher::Table {
  std::vector<NodeLine> match;      // per distinct name; node == 0 until found
  std::vector<std::size_t> slotOf;  // per node; noSlot for an idle node
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> slots;
  NameFilter filter;  // every key of slots
  std::size_t unmatched = 0;
  std::vector<std::string> nodeNames;  // per node, as spelled; kept for Listed::EveryNode only
};

OnlineMatcher::OnlineMatcher(NameMode mode, Listed listed, std::size_t nodes)
    : mode_(mode), listed_(listed), table_(std::make_unique<Table>()) {
  table_->match.reserve(nodes);
  table_->slotOf.reserve(nodes);
  table_->slots.reserve(nodes);
}
OnlineMatcher::~OnlineMatcher() = default;

void OnlineMatcher::offerNode(const std::uint8_t* node) {
  const std::string_view spelled = datafiles::getText(node, N::nodeUserName);
  if (listed_ == Listed::EveryNode) table_->nodeNames.emplace_back(spelled);
  const FoldedName name(spelled);
  // An idle node has no name; it must not meet a user whose chosen name is
  // empty as well (every user without an alias, under ALIAS).
  if (name.length == 0) {
    table_->slotOf.push_back(noSlot);
    return;
  }
  auto [it, inserted] = table_->slots.try_emplace(std::string(name.view()), table_->match.size());
  if (inserted) {
    table_->match.push_back({});
    table_->filter.add(keyOf(node, N::nodeUserName));
    ++table_->unmatched;
  }
  table_->slotOf.push_back(it->second);
}

bool OnlineMatcher::offerUser(const std::uint8_t* user) {
  if (!table_->filter.mayHold(keyOf(user, candidateField(mode_)))) return wantsMoreUsers();
  const FoldedName name(candidateName(user, mode_));
  const auto it = table_->slots.find(name.view());
  if (it != table_->slots.end() && table_->match[it->second].node == 0) {
    table_->match[it->second] = lineFor(user, mode_, 1);
    --table_->unmatched;
  }
  return wantsMoreUsers();
}

bool OnlineMatcher::wantsMoreUsers() const { return table_->unmatched > 0; }

std::vector<NodeLine> OnlineMatcher::lines() const {
  std::vector<NodeLine> out;
  out.reserve(table_->slotOf.size());
  for (std::size_t k = 0; k < table_->slotOf.size(); ++k) {
    const auto node = static_cast<std::int32_t>(k + 1);
    const std::size_t slot = table_->slotOf[k];
    if (slot != noSlot && table_->match[slot].node != 0) {
      out.push_back(table_->match[slot]);
      out.back().node = node;
    } else if (listed_ == Listed::EveryNode) {
      out.push_back(unmatchedLine(table_->nodeNames[k], node));
    }
  }
  return out;
}

std::vector<NodeLine> walkOnline(RecordFile& whoson, std::int32_t nodes, RecordFile& usersFile,
                                 std::int32_t users, NameMode mode, Listed listed) {
  OnlineMatcher matcher(mode, listed, nodes > 0 ? static_cast<std::size_t>(nodes) : 0);
  datafiles::forEachRecord(whoson, nodes, [&](std::int32_t, const std::uint8_t* node) {
    matcher.offerNode(node);
    return true;
  });
  if (matcher.wantsMoreUsers())
    datafiles::forEachRecord(usersFile, users, [&](std::int32_t, const std::uint8_t* user) {
      return matcher.offerUser(user);
    });
  return matcher.lines();
}

}  // namespace bulletin

#include "bulletin/online_walk.h"

#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "bbsdata/node_record.h"
#include "bbsdata/user_record.h"

namespace bulletin {
namespace {

using bbsdata::RecordFile;
namespace N = bbsdata::NodeRecord;
namespace U = bbsdata::UserRecord;

// 64 KiB per transfer: few enough lock calls that they stop dominating, small
// enough that a writer on another node waits only for one short read.
constexpr std::size_t runBytes = 64 * 1024;
constexpr std::size_t pageSize = 4096;

struct AlignedDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using RunBuffer = std::unique_ptr<std::uint8_t, AlignedDeleter>;

// Page-aligned: a large read into an unaligned buffer is several times slower.
RunBuffer allocateRun() {
  return RunBuffer(static_cast<std::uint8_t*>(std::aligned_alloc(pageSize, runBytes)));
}

std::string_view candidateName(const std::uint8_t* user, NameMode mode) {
  return bbsdata::getText(user, mode == NameMode::Alias ? U::alias : U::realName);
}

NodeLine lineFor(const std::uint8_t* user, NameMode mode, std::int32_t node) {
  return {std::string(candidateName(user, mode)), std::string(bbsdata::getText(user, U::city)),
          std::string(bbsdata::getText(user, U::state)), node};
}

// A name folded onto A-Z, held by value so it can key the table.
struct FoldedName {
  char bytes[N::nodeUserName.width];
  std::size_t length;
  explicit FoldedName(std::string_view name) : length(name.size()) {
    for (std::size_t i = 0; i < length; ++i)
      bytes[i] = static_cast<char>(bbsdata::foldAscii(static_cast<unsigned char>(name[i])));
  }
  std::string_view view() const { return {bytes, length}; }
};

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <typename Visit>
void forEachRecord(RecordFile& file, std::int32_t count, std::size_t size, Visit visit) {
  const RunBuffer buffer = allocateRun();
  const auto perRun = static_cast<std::int32_t>(runBytes / size);
  for (std::int32_t first = 1; first <= count;) {
    const std::int32_t want = count - first + 1 < perRun ? count - first + 1 : perRun;
    const std::int32_t got =
        bbsdata::readRecords(file, first, want, buffer.get(), bbsdata::RunWait::Once);
    if (got < 0) {
      // Another node is writing somewhere in the run: take its first record on
      // its own (waiting for that record as any read does) and try a run again
      // after it, rather than wait a second for the whole run.
      if (bbsdata::readRecord(file, first) != bbsdata::RecordStatus::Done) return;
      if (!visit(file.record)) return;
      ++first;
      continue;
    }
    if (got == 0) return;  // the file shrank (or closed) under the walk
    for (std::int32_t k = 0; k < got; ++k)
      if (!visit(buffer.get() + static_cast<std::size_t>(k) * size)) return;
    first += got;
  }
}

}  // namespace

// For each distinct folded node name: the first user found to carry it.
struct OnlineMatcher::Table {
  std::vector<NodeLine> match;       // per distinct name; node == 0 until found
  std::vector<std::size_t> slotOf;   // per node
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> slots;
  std::size_t unmatched = 0;
};

OnlineMatcher::OnlineMatcher(NameMode mode) : mode_(mode), table_(std::make_unique<Table>()) {}
OnlineMatcher::~OnlineMatcher() = default;

void OnlineMatcher::offerNode(const std::uint8_t* node) {
  const FoldedName name(bbsdata::getText(node, N::nodeUserName));
  auto [it, inserted] = table_->slots.try_emplace(std::string(name.view()), table_->match.size());
  if (inserted) {
    table_->match.push_back({});
    ++table_->unmatched;
  }
  table_->slotOf.push_back(it->second);
}

bool OnlineMatcher::offerUser(const std::uint8_t* user) {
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
  for (std::size_t k = 0; k < table_->slotOf.size(); ++k) {
    const NodeLine& m = table_->match[table_->slotOf[k]];
    if (m.node == 0) continue;
    out.push_back(m);
    out.back().node = static_cast<std::int32_t>(k + 1);
  }
  return out;
}

std::vector<NodeLine> walkOnline(RecordFile& whoson, std::int32_t nodes, RecordFile& usersFile,
                                 std::int32_t users, NameMode mode) {
  OnlineMatcher matcher(mode);
  forEachRecord(whoson, nodes, N::size, [&](const std::uint8_t* node) {
    matcher.offerNode(node);
    return true;
  });
  if (matcher.wantsMoreUsers())
    forEachRecord(usersFile, users, U::size,
                  [&](const std::uint8_t* user) { return matcher.offerUser(user); });
  return matcher.lines();
}

std::vector<NodeLine> walkOnlineNaive(RecordFile& whoson, std::int32_t nodes,
                                      RecordFile& usersFile, std::int32_t users, NameMode mode) {
  std::vector<NodeLine> lines;
  for (std::int32_t n = 1; n <= nodes; ++n) {
    bbsdata::readRecord(whoson, n);
    const std::string nodeName(bbsdata::getText(whoson.record, N::nodeUserName));
    for (std::int32_t u = 1; u <= users; ++u) {
      bbsdata::readRecord(usersFile, u);
      if (bbsdata::equalFolded(nodeName, candidateName(usersFile.record, mode))) {
        lines.push_back(lineFor(usersFile.record, mode, n));
        break;
      }
    }
  }
  return lines;
}

}  // namespace bulletin

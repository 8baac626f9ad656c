#include "soak/soak_roles.h"

#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "datafiles/byte_locks.h"
#include "datafiles/catalogue.h"
#include "datafiles/conf_counters.h"
#include "datafiles/index_entry.h"
#include "datafiles/name_index.h"
#include "datafiles/node_ring.h"
#include "datafiles/text_field.h"
#include "soak/soak_results.h"
#include "soak/soak_system.h"
#include "sysio/retry_policy.h"
#include "sysio/testing/child_process.h"
#include "testsupport/file_bytes.h"
#include "testsupport/stamped_record.h"

namespace soak {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string key(const char* kind, long a) { return std::string(kind) + "." + std::to_string(a); }
std::string key(const char* kind, long a, long b) { return key(kind, a) + "." + std::to_string(b); }

// Ring messages: "[sender:sequence:payload]", the payload derived from the
// sequence so that a byte lost, doubled or moved is seen.
std::string payloadOf(long sequence) {
  // The length runs from 0 to 12 and the first letter moves with the sequence: 28 gives two
  // letters, "cd", while 0, 13 and 26 give none.
  std::string p;
  for (long i = 0; i < sequence % 13; ++i) p += static_cast<char>('a' + (sequence + i) % 26);
  return p;
}

std::string messageOf(int sender, long sequence) {
  return "[" + std::to_string(sender) + ":" + std::to_string(sequence) + ":" + payloadOf(sequence) +
         "]";
}

// One receiving node's reassembly of the strings arriving on it.
struct Inbox {
  // Messages from several senders share a ring, so the order is followed for each sender on its
  // own.
  std::int32_t node = 0;
  std::string partial;
  std::map<int, long> lastSequence;  // per sender, -1 before the first

  void take(int byte, Tally& t) {
    // A payload holds only letters, so '[' can only begin a message; text still waiting means the
    // previous one never got its ']'.
    if (byte == '[' && !partial.empty()) {
      ++t["violation.ring-message-cut"];
      partial.clear();
    }
    partial += static_cast<char>(byte);
    if (byte != ']') return;
    int sender = -1;
    long sequence = -1;
    char payload[32] = {};
    // Two fields are enough, because an empty payload leaves the third unconverted. The payload is
    // not compared by itself: the whole text is compared with messageOf below. The width of 31
    // leaves room for the closing null.
    if (std::sscanf(partial.c_str(), "[%d:%ld:%31[a-z]]", &sender, &sequence, payload) < 2 ||
        sender < 0 || sender >= ringProcessCount) {
      ++t["violation.ring-message-garbled"];
    } else {
      // Starting from -1 makes 0 the first number expected.
      auto [it, first] = lastSequence.try_emplace(sender, -1);
      if (sequence != it->second + 1) ++t["violation.ring-out-of-order"];
      if (partial != messageOf(sender, sequence)) ++t["violation.ring-message-garbled"];
      // Following the number that arrived counts a gap once: after 4, a 6 is out of order but the
      // 7 behind it is not.
      it->second = sequence;
      ++t[key("received", sender, node)];
    }
    partial.clear();
  }
};

}  // namespace

// Asked only between rounds, so a round that has begun is finished and tallied.
bool running(const RoleContext& c) { return Clock::now() < c.deadline; }

void enterSystem(const RoleContext& c) {
  datafiles::copyBounded(datafiles::systemDir, sizeof datafiles::systemDir, c.systemDir);
  datafiles::probeShare();
  sysio::setRetryPolicy({600000, 1});
}

// The parent and the other ring processes build the same path to find a result, such as
// "writer-0".
std::string resultPath(const RoleContext& c, const std::string& role, int id) {
  return (fs::path(c.resultDir) / (role + "-" + std::to_string(id))).string();
}

int runWriter(const RoleContext& c, int id) {
  enterSystem(c);
  datafiles::RecordFile users(datafiles::recordSize::users), nodes(datafiles::recordSize::whoson);
  datafiles::openUsersFile(users);
  datafiles::openWhosonFile(nodes);
  std::mt19937 random(c.seed * 100 + static_cast<unsigned>(id));
  Tally t;
  while (running(c)) {
    const auto u = static_cast<std::int32_t>(random() % userCount) + 1;
    bool torn = false;
    const auto userStatus = datafiles::updateRecord(users, u, [&](std::uint8_t* r, bool present) {
      const auto g = testsupport::readStamp(r + writerStamp.offset, writerStamp.width);
      if (!present || !g) {
        torn = true;
        return false;
      }
      testsupport::stampRegion(r + writerStamp.offset, writerStamp.width, *g + 1);
      return true;
    });
    if (userStatus != datafiles::RecordStatus::Done || torn)
      ++t["violation.user-record-torn"];
    else
      ++t[key("user", u)];
    ++t["op.user-record"];

    const auto n = static_cast<std::int32_t>(random() % nodeCount) + 1;
    const auto nodeStatus = datafiles::updateRecord(nodes, n, [](std::uint8_t* r, bool present) {
      if (present) datafiles::setU32(r, nodeCounter, datafiles::getU32(r, nodeCounter) + 1);
      return present;
    });
    if (nodeStatus != datafiles::RecordStatus::Done)
      ++t["violation.node-record-absent"];
    else
      ++t[key("node", n)];
    ++t["op.node-record"];
  }
  writeTally(resultPath(c, "writer", id), t);
  return 0;
}

int runRingProcess(const RoleContext& c, int id) {
  enterSystem(c);
  datafiles::RecordFile whoson(datafiles::recordSize::whoson);
  datafiles::openWhosonFile(whoson);
  std::mt19937 random(c.seed * 200 + static_cast<unsigned>(id));
  std::vector<Inbox> inboxes;
  std::vector<std::int32_t> targets;
  for (std::int32_t n = 1; n <= nodeCount; ++n) {
    if ((n - 1) % ringProcessCount == id)
      inboxes.push_back({n, {}, {}});
    else
      targets.push_back(n);
  }
  std::map<std::int32_t, long> nextSequence;
  Tally t;
  const auto drainSome = [&](int limit) {
    for (Inbox& inbox : inboxes) {
      for (int k = 0; k < limit; ++k) {
        const std::int16_t b =
            datafiles::nodeRingGetByte(whoson, static_cast<std::int16_t>(inbox.node));
        if (b < 0) break;
        ++t["op.ring-take"];
        inbox.take(b, t);
      }
    }
  };
  while (running(c)) {
    const std::int32_t target = targets[random() % targets.size()];
    long& sequence = nextSequence[target];
    const std::string message = messageOf(id, sequence);
    switch (
        datafiles::nodeRingPutString(whoson, static_cast<std::int16_t>(target), message.c_str())) {
      case datafiles::RingPut::Stored:
        ++t[key("sent", id, target)];
        ++t["op.ring-put"];
        t["ring.bytes-sent"] += static_cast<long>(message.size());
        ++sequence;
        break;
      case datafiles::RingPut::Full:
        ++t["ring.full"];
        break;
      default:
        ++t["violation.ring-put-refused"];
    }
    drainSome(48);
  }

  // What this process sent, for the receivers; then take what was sent here.
  Tally sent;
  for (const auto& [target, count] : nextSequence) sent[key("sent", id, target)] = count;
  writeTally(resultPath(c, "ring-sent", id), sent);
  const auto giveUp = Clock::now() + std::chrono::seconds(120);
  for (;;) {
    Tally all;
    int reported = 0;
    for (int p = 0; p < ringProcessCount; ++p)
      if (p != id && addTally(resultPath(c, "ring-sent", p), all)) ++reported;
    bool complete = reported == ringProcessCount - 1;
    for (const Inbox& inbox : inboxes)
      for (int p = 0; p < ringProcessCount; ++p)
        if (p != id && t[key("received", p, inbox.node)] != all[key("sent", p, inbox.node)])
          complete = false;
    if (complete) break;
    if (Clock::now() > giveUp) {
      ++t["violation.ring-bytes-lost"];
      break;
    }
    drainSome(1024);
    sysio::sleepMilliseconds(1);
  }
  for (const Inbox& inbox : inboxes) {
    if (datafiles::nodeRingHasData(whoson, static_cast<std::int16_t>(inbox.node)) != 0)
      ++t["violation.ring-bytes-extra"];
    if (!inbox.partial.empty()) ++t["violation.ring-message-cut"];
  }
  writeTally(resultPath(c, "ring", id), t);
  return 0;
}

int runInserter(const RoleContext& c, int id) {
  enterSystem(c);
  datafiles::RecordFile index(datafiles::recordSize::index);
  datafiles::openIndexFile(index, 0);
  std::mt19937 random(c.seed * 300 + static_cast<unsigned>(id));
  Tally t;
  long inserted = 0;
  const auto userOf = [id](long k) { return static_cast<std::uint16_t>(30000 + id * 15000 + k); };
  while (running(c)) {
    if (inserted < insertsPerInserter) {
      if (datafiles::insertName(index, insertedName(id, inserted).c_str(), userOf(inserted)) == 0)
        ++t["violation.index-insert-refused"];
      ++inserted;
      ++t["op.index-insert"];
    } else {
      const long k = static_cast<long>(random() % static_cast<unsigned long>(inserted));
      const std::int32_t slot = datafiles::findName(index, insertedName(id, k).c_str());
      if (slot == 0 ||
          datafiles::getU16(index.record, datafiles::IndexEntry::indexUser) != userOf(k))
        ++t["violation.index-name-lost"];
      ++t["op.index-search"];
    }
  }
  t[key("inserted", id)] = inserted;
  writeTally(resultPath(c, "inserter", id), t);
  return 0;
}

int runCounter(const RoleContext& c, int id) {
  enterSystem(c);
  datafiles::startDataFiles();
  std::mt19937 random(c.seed * 400 + static_cast<unsigned>(id));
  Tally t;
  // Every addition is taken back by the next operation on the same count, so
  // that each count stays a few steps above pendingStart and never reaches a
  // clamp: a final count other than pendingStart is a change lost between
  // two processes.
  while (running(c)) {
    const auto u = static_cast<std::int32_t>(random() % userCount) + 1;
    const auto conference = static_cast<std::int16_t>(random() % conferenceCount + 1);
    const std::string name = realNameOf(u);
    std::int16_t added = 1;
    if (random() % 4 == 0) {
      const auto first = static_cast<std::int32_t>(random() % userCount) + 1;
      datafiles::addActivityAndPending(realNameOf(first).c_str(), name.c_str(), conference);
      ++t[key("activity", first)];
      ++t["op.activity-stamp"];
    } else {
      added = static_cast<std::int16_t>(random() % 3 + 1);
      datafiles::addPending(name.c_str(), conference, added);
      ++t["op.pending-change"];
    }
    datafiles::addPending(name.c_str(), conference, static_cast<std::int16_t>(-added));
    ++t["op.pending-change"];
  }
  writeTally(resultPath(c, "counter", id), t);
  return 0;
}

int runBulletinLoop(const RoleContext& c, const std::string& program) {
  const std::string expected = expectedBulletin();
  const fs::path bulletin = fs::path(c.systemDir) / "ONLINE.TXT";
  const std::string out = resultPath(c, "bulletin-out", 0), err = resultPath(c, "bulletin-err", 0);
  Tally t;
  while (running(c)) {
    const int child = sysio::test::startProgram({program}, c.systemDir, out, err);
    const int status = child < 0 ? -1 : sysio::test::waitChild(child);
    ++t["op.bulletin"];
    if (status != 0) ++t["violation.bulletin-run-failed"];
    if (!fs::exists(bulletin) || testsupport::readText(bulletin.string()) != expected)
      ++t["violation.bulletin-malformed"];
    for (const auto& entry : fs::directory_iterator(c.systemDir))
      if (entry.path().filename().string().rfind(".ONLINE.TXT", 0) == 0)
        ++t["violation.bulletin-temporary-left"];
  }
  writeTally(resultPath(c, "bulletin", 0), t);
  return 0;
}

}  // namespace soak

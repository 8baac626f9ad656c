#include "interop/ring_texts.h"

#include <charconv>
#include <set>

namespace interop {

std::string numberedText(const std::string& sender, long sequence) {
  return "<" + sender + ":" + std::to_string(sequence) + ">";
}

namespace {

struct Parsed {
  std::string sender;
  long sequence = 0;
};

// The text between the brackets, or nothing when it names no text a known
// sender put.
bool parse(std::string_view inner, const std::map<std::string, long>& sent, Parsed& p) {
  const std::size_t colon = inner.find(':');
  if (colon == std::string_view::npos) return false;
  p.sender = std::string(inner.substr(0, colon));
  const std::string_view digits = inner.substr(colon + 1);
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), p.sequence);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  const auto it = sent.find(p.sender);
  return it != sent.end() && p.sequence >= 1 && p.sequence <= it->second;
}

}  // namespace

RingCheck checkReceived(const std::string& received, const std::map<std::string, long>& sent) {
  RingCheck r;
  std::map<std::string, std::set<long>> seen;
  std::map<std::string, long> latest;
  std::size_t at = 0;
  while (at < received.size()) {
    // A piece runs to the next '<': one text when it is "<...>" and nothing more.
    std::size_t next = received.find('<', at + 1);
    if (next == std::string::npos) next = received.size();
    const std::string_view piece(received.data() + at, next - at);
    at = next;
    Parsed p;
    if (piece.size() < 2 || piece.front() != '<' || piece.back() != '>' ||
        !parse(piece.substr(1, piece.size() - 2), sent, p)) {
      ++r.malformed;
      continue;
    }
    if (!seen[p.sender].insert(p.sequence).second) {
      ++r.duplicated;
      continue;
    }
    long& last = latest[p.sender];
    if (p.sequence < last) ++r.reordered;
    if (p.sequence > last) last = p.sequence;
    ++r.messages;
  }
  for (const auto& [sender, count] : sent) r.lost += count - static_cast<long>(seen[sender].size());
  return r;
}

}  // namespace interop

#pragma once
// The numbered texts the interop senders put into one node's ring, and the
// check of what the one receiver took out: every text of every sender once,
// whole, and in the order its sender put them.

#include <map>
#include <string>

namespace interop {

// "<L0:17>": the sender's name (its host's letter and its number) and the
// sequence number, from 1. The brackets make a text cut apart or run into
// another show as a malformed one.
std::string numberedText(const std::string& sender, long sequence);

struct RingCheck {
  long messages = 0;    // distinct texts received whole
  long lost = 0;        // texts a sender put that never arrived
  long duplicated = 0;  // texts that arrived again
  long reordered = 0;   // texts that arrived after a later one of their sender
  long malformed = 0;   // pieces that form no text of a known sender
  bool clean() const { return lost == 0 && duplicated == 0 && reordered == 0 && malformed == 0; }
};

// received: every byte taken, in the order taken; sent: each sender's count
// of texts put (numbered 1..count).
RingCheck checkReceived(const std::string& received, const std::map<std::string, long>& sent);

}  // namespace interop

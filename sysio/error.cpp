// The host-independent part of error.h: the texts.

#include "sysio/error.h"

#include <cstring>

namespace sysio {
namespace {

// The words before and after the path: "flush" PATH "to disk".
struct Phrase {
  // A non-empty after begins with its own space, so Sync on "a" reads "flush a to disk" and an
  // empty one adds nothing.
  const char* before;
  const char* after;
};

Phrase phraseOf(Operation operation) {
  switch (operation) {
    case Operation::Open:
      return {"open", ""};
    case Operation::Create:
      return {"create", ""};
    case Operation::Read:
      return {"read", ""};
    case Operation::Write:
      return {"write", ""};
    case Operation::Lock:
      return {"lock", ""};
    case Operation::Sync:
      return {"flush", " to disk"};
    case Operation::Rename:
      return {"put", " in place"};
    case Operation::Remove:
      return {"remove", ""};
    case Operation::Close:
      return {"close", ""};
    case Operation::Stat:
      return {"look up", ""};
    case Operation::GetTime:
      return {"read the time of", ""};
    case Operation::SetTime:
      return {"set the time of", ""};
  }
  // Reached only by a value outside the enumerators; the message still reads as a sentence.
  return {"use", ""};
}

}  // namespace

const char* reasonText(int reason) {
  // Both codes are the project's own and unknown to strerror, so they must be caught before it is
  // asked.
  if (reason == notRegularFile) return "not a regular file";
  if (reason == sharingViolation) return "denied by another program's share mode";
  // A later strerror call may overwrite this text; errorText copies it at once.
  return std::strerror(reason);
}

std::string errorText(const Error& error) {
  const Phrase phrase = phraseOf(error.operation);
  return std::string("cannot ") + phrase.before + " " + error.path + phrase.after + ": " +
         reasonText(error.reason);
}

}  // namespace sysio

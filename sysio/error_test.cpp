/*
 * Compares whole error messages with their expected wording, including phrases that enclose the
 * path and the two reasons that are not errno values, and checks that the reason alone decides
 * whether an Error counts as one.
 */
#include "sysio/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace sysio {
namespace {

TEST(ErrorTest, TextNamesTheOperationThePathAndTheReason) {
  struct Case {
    Error error;
    std::string text;
  };
  // Takes the wording from strerror, because it differs between hosts.
  const auto why = [](int reason) { return std::string(": ") + std::strerror(reason); };
  const Case cases[] = {
      {{Operation::Open, "MWORK\\USERS.DAT", ENOENT}, "cannot open MWORK\\USERS.DAT" + why(ENOENT)},
      {{Operation::Create, "/x/y", EACCES}, "cannot create /x/y" + why(EACCES)},
      {{Operation::Sync, "a", EIO}, "cannot flush a to disk" + why(EIO)},
      {{Operation::Rename, "a", EXDEV}, "cannot put a in place" + why(EXDEV)},
      {{Operation::SetTime, "a", EPERM}, "cannot set the time of a" + why(EPERM)},
      {{Operation::Open, "F", notRegularFile}, "cannot open F: not a regular file"},
      {{Operation::Open, "F", sharingViolation},
       "cannot open F: denied by another program's share mode"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorText(c.error), c.text);
}

TEST(ErrorTest, OnlyAReasonMakesAnError) {
  EXPECT_FALSE(Error{});
  // Operation and path are filled in, yet reason 0 means that nothing failed.
  EXPECT_FALSE((Error{Operation::Write, "a", 0}));
  EXPECT_TRUE((Error{Operation::Write, "a", EIO}));
}

}  // namespace
}  // namespace sysio

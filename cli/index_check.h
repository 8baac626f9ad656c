#pragma once
// index check: the users the name indexes do not lead to, and the entries
// naming a user whose record carries another name. Each index is read once
// and USERS.DAT once; the searches are made on what was read.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/command_registry.h"
#include "cli/index_kinds.h"
#include "cli/json_output.h"
#include "cli/progress.h"

namespace cli {

// What a check of both indexes found, index by index.
struct IndexCheck {
  struct Index {
    const char* fileName;
    std::size_t entries = 0;  // slots holding a name
    std::size_t problems = 0;
  };
  std::vector<Index> indexes;
  std::size_t users = 0;  // records of USERS.DAT read

  std::size_t problems() const;
};

// Told of each problem: its JSON form and its line of text.
using ProblemSink = std::function<void(Json problem, const std::string& text)>;

// Checks the indexes open now (a closed one as an index without entries)
// against the users' names, reading each index once; progress, when given,
// hears how far the reads have come.
IndexCheck checkIndexes(const UserNames& names, const ProblemSink& problem, Progress* progress);

// The command: every problem listed (a JSON array with --json), nothing on a
// clean index; status 1 when a problem was found.
int indexCheckCommand(const GlobalOptions& options);

}  // namespace cli

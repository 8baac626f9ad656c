#pragma once
// Opening the name indexes for commands that look names up.

namespace cli {

// Opens MWORK\USERS.IDX and MWORK\ALIAS.IDX where they exist. A missing one
// stays closed, which the name operations read as an index without names,
// so looking a name up never creates an index. False, after saying so, when
// neither exists.
bool openPresentIndexes();

}  // namespace cli

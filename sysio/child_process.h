#pragma once
// Child processes for tests of contention between nodes: each child is a copy
// of the test process running one function, as another node would run.

#include <functional>

namespace sysio::test {

// Runs body in a new process; its return value becomes the exit status.
int spawnChild(const std::function<int()>& body);
// Waits for the child; its exit status, or 128 + signal when it was killed.
int waitChild(int child);
// Ends the child at once (SIGKILL), as a node that crashes mid-transfer.
void killChild(int child);

}  // namespace sysio::test

#include "datafiles/data_state.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "datafiles/byte_locks.h"
#include "sysio/stream.h"
#include "testsupport/data_files_fixture.h"

namespace datafiles {
namespace {

class DataStateTest : public testsupport::DataFilesTest {};

// What one test leaves behind must not reach the next: an open handle, a
// read-only catalogue, the node directory, the handler, the message form.
TEST_F(DataStateTest, ResetClosesTheHandlesAndPutsEveryPieceBack) {
  startDataFiles();
  openWhosonFile(whosonFile);
  setCatalogueAccess(Access::ReadOnly);
  std::snprintf(nodeDir, sizeof nodeDir, "%s", "C:\\NODE1");
  messagePaths = MessagePaths::Host;
  const std::size_t streams = sysio::openStreamCount();
  ASSERT_GT(streams, 0u);

  resetDataState();

  EXPECT_EQ(sysio::openStreamCount(), 0u);
  for (const CatalogueEntry& entry : catalogue) {
    EXPECT_EQ(entry.handle->open, 0) << entry.relative;
    EXPECT_EQ(entry.handle->access, Access::ReadWrite) << entry.relative;
    EXPECT_EQ(entry.handle->recordSize, entry.recordSize) << entry.relative;
  }
  EXPECT_STREQ(systemDir, "");
  EXPECT_STREQ(nodeDir, "");
  EXPECT_EQ(conferenceCount, 0);
  EXPECT_EQ(shareActive, 0);
  EXPECT_EQ(fatalError, &defaultFatalError);
  EXPECT_EQ(messagePaths, MessagePaths::Stored);
}

}  // namespace
}  // namespace datafiles

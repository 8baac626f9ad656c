#include "datafiles/catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "datafiles/byte_locks.h"
#include "datafiles/file_paths.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/file_bytes.h"

namespace datafiles {
namespace {

class CatalogueTest : public testsupport::DataFilesTest {
 protected:
  static std::string tail(const char* path, std::size_t n) {
    const std::string p(path);
    return p.size() < n ? p : p.substr(p.size() - n);
  }
};

TEST_F(CatalogueTest, StartUpOpensTheFiveRunFilesAndCreatesMissingOnes) {
  testsupport::writeBytes(hostPath("MWORK/MCONF.DAT"), testsupport::Bytes(3 * 1024 + 5, 0));
  testsupport::writeBytes(hostPath("MWORK/FAREA.DAT"), testsupport::Bytes(2 * 4096, 0));
  startDataFiles();
  EXPECT_EQ(shareActive, 1);
  EXPECT_EQ(conferenceCount, 3);
  EXPECT_EQ(fileAreaCount, 2);
  RecordFile* const open[] = {&usersFile, &usersSpmFile, &usersSpfFile, &usersIndexFile,
                              &aliasIndexFile};
  for (RecordFile* f : open) EXPECT_EQ(f->open, 1) << f->path;
  RecordFile* const closed[] = {&sysdat1File, &sysdat2File, &nodeFile,  &mconfFile,
                                &networkFile, &headerFile,  &fareaFile, &doorsTmpFile,
                                &whosonFile,  &nworkFile};
  for (RecordFile* f : closed) EXPECT_EQ(f->open, 0) << f->path;
  for (const char* name : {"SYSDAT1.DAT", "MWORK/USERS.DAT", "MWORK/USERS.SPM", "MWORK/USERS.SPF",
                           "MWORK/USERS.IDX", "MWORK/ALIAS.IDX"})
    EXPECT_TRUE(std::filesystem::exists(hostPath(name))) << name;
  // The new, empty SYSDAT1.DAT has no record 1: read as zeros, no hang.
  EXPECT_EQ(sysdat1File.record[0], 0);
}

TEST_F(CatalogueTest, StartUpKeepsRecordOneOfSystemFile) {
  testsupport::Bytes sysdat(4096, 0);
  sysdat[0] = 'S';
  testsupport::writeBytes(hostPath("SYSDAT1.DAT"), sysdat);
  startDataFiles();
  EXPECT_EQ(sysdat1File.open, 0);
  EXPECT_EQ(sysdat1File.record[0], 'S');
}

TEST_F(CatalogueTest, OpenersJoinTheirDirectoryAndName) {
  openHeaderFile(headerFile, 7);
  EXPECT_EQ(tail(headerFile.path, 16), "\\MWORK\\M0007.HDR");
  openHeaderFile(headerFile, 12345);
  EXPECT_EQ(tail(headerFile.path, 17), "\\MWORK\\M12345.HDR");
  std::filesystem::create_directories(hostPath("node/NWORK"));
  const std::string node = dir.str() + "\\node";
  std::snprintf(nodeDir, sizeof nodeDir, "%s", node.c_str());
  openNworkFile(nworkFile, "chat.tmp");
  EXPECT_EQ(tail(nworkFile.path, 15), "\\NWORK\\CHAT.TMP");
  openDoorsTmpFile(doorsTmpFile);
  EXPECT_EQ(doorsTmpFile.open, 1);
}

// Every plain opener opens its own kind's handle at the path the table gives,
// so that a command that checks a file first checks the one it then opens.
TEST_F(CatalogueTest, TableOpenersOpenTheTablePaths) {
  std::filesystem::create_directories(hostPath("node/NWORK"));
  const std::string node = dir.str() + "\\node";
  std::snprintf(nodeDir, sizeof nodeDir, "%s", node.c_str());
  for (std::size_t i = 0; i < catalogueSize; ++i) {
    const CatalogueEntry& entry = catalogue[i];
    SCOPED_TRACE(entry.relative);
    EXPECT_EQ(&catalogueEntry(entry.kind), &entry);
    EXPECT_EQ(entry.handle->recordSize, entry.recordSize);
    if (entry.open == nullptr) continue;
    char path[pathBufferSize];
    cataloguePath(path, entry.kind);
    entry.open(*entry.handle);
    EXPECT_EQ(entry.handle->open, 1);
    EXPECT_STREQ(entry.handle->spelling, path);
  }
  char path[pathBufferSize];
  openHeaderFile(headerFile, 7);
  EXPECT_STREQ(headerFile.spelling, headerPath(path, 7));
  openNworkFile(nworkFile, "CHAT.TMP");
  EXPECT_STREQ(nworkFile.spelling, nworkPath(path, "CHAT.TMP"));
  EXPECT_STREQ(catalogueFileName(FileKind::aliasIndex), "ALIAS.IDX");
  EXPECT_STREQ(catalogueFileName(FileKind::node), "NODE.DAT");
}

TEST_F(CatalogueTest, IndexOpenerIgnoresUnknownWhich) {
  const std::string before = usersIndexFile.path;
  openIndexFile(usersIndexFile, 2);
  EXPECT_EQ(usersIndexFile.open, 0);
  EXPECT_EQ(usersIndexFile.path, before);
  openIndexFile(aliasIndexFile, 1);
  EXPECT_EQ(tail(aliasIndexFile.path, 16), "\\MWORK\\ALIAS.IDX");
}

TEST_F(CatalogueTest, OverLongNameIsRefusedAndTheHandleStaysClosed) {
  openNworkFile(nworkFile, std::string(90, 'N').c_str());
  EXPECT_EQ(nworkFile.open, 0);
  ASSERT_FALSE(testsupport::fatalMessages().empty());
  EXPECT_NE(testsupport::fatalMessages()[0].find("Path too long"), std::string::npos);
}

TEST_F(CatalogueTest, ResetForgetsHandlesButKeepsTheirStreams) {
  startDataFiles();
  const std::size_t streams = sysio::openStreamCount();
  resetDataFiles();
  EXPECT_EQ(usersFile.open, 0);
  EXPECT_EQ(readRecord(usersFile, 1), RecordStatus::NotOpen);
  EXPECT_EQ(sysio::openStreamCount(), streams);
  closeDataFiles();  // every flag is clear: nothing to close
  EXPECT_EQ(sysio::openStreamCount(), streams);
  closeStreamsAtExit();
  EXPECT_EQ(sysio::openStreamCount(), 0u);
}

TEST_F(CatalogueTest, CloseDataFilesClosesEveryOpenHandle) {
  startDataFiles();
  openWhosonFile(whosonFile);
  closeDataFiles();
  EXPECT_EQ(usersFile.open, 0);
  EXPECT_EQ(whosonFile.open, 0);
  EXPECT_EQ(sysio::openStreamCount(), 0u);
}

TEST_F(CatalogueTest, MissingSystemDirectoryEndsInTheFatalError) {
  std::snprintf(systemDir, sizeof systemDir, "%s", hostPath("gone").c_str());
  startDataFiles();
  ASSERT_FALSE(testsupport::fatalMessages().empty());
  EXPECT_EQ(testsupport::fatalMessages()[0].rfind("Unable to open: ", 0), 0u);
  EXPECT_NE(testsupport::fatalMessages()[0].find("SYSDAT1.DAT"), std::string::npos);
}

}  // namespace
}  // namespace datafiles

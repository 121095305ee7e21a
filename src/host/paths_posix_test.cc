// The POSIX mapping of DOS paths; Windows has its own tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/paths.h"
#include "testing/temp_dir.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

TEST(MapPath, FolderNamesListEachFolderOnce) {
  TempDir dir;
  for (const char* name : {"Alpha", "BETA", "Gamma", "gamma", "sub"})
    WriteFileBytes(dir.File(name), "");
  fs::remove(dir.File("sub"));
  fs::create_directory(dir.File("sub"));
  WriteFileBytes(dir.File("sub/QUILLMAR.CFG"), "");
  const struct {
    std::string written;
    std::string host;
  } cases[] = {
      {"ALPHA", "Alpha"},
      {"beta", "BETA"},
      // Two entries that differ only in case: neither is taken.
      {"GAMMA", "GAMMA"},
      {"nothing", "nothing"},
      {"SUB\\quillmar.cfg", "sub/QUILLMAR.CFG"},
      {"SUB\\MISSING\\QUILLMAR.CFG", "sub/MISSING/QUILLMAR.CFG"},
  };
  FolderNames names;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string written = dir.path() + "/" + c.written;
    EXPECT_EQ(MapPath(written, names), dir.path() + "/" + c.host);
    // The same as a mapping that lists afresh.
    EXPECT_EQ(MapPath(written, names), MapPath(written));
  }
  // A PATH of a thousand folders that are not there, all under one folder.
  for (int i = 0; i < 1000; ++i)
    EXPECT_EQ(MapPath(dir.path() + "/MISSING" + std::to_string(i) + "/QUILLMAR.CFG", names),
              dir.path() + "/MISSING" + std::to_string(i) + "/QUILLMAR.CFG");
  EXPECT_EQ(names.folders.size(), 2u);
  EXPECT_EQ(names.folders.count(dir.path() + "/"), 1u);
  EXPECT_EQ(names.folders.count(dir.path() + "/sub/"), 1u);
}

}  // namespace
}  // namespace quillmar

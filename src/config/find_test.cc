#include "config/find.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

// Runs each test in a scratch folder: the current directory is where the
// search looks first.
class FindFileTest : public ::testing::Test {
 protected:
  FindFileTest() : home_(fs::current_path()) {
    fs::current_path(dir.path());
    fs::create_directory("DOS");
    fs::create_directory("UTIL");
  }
  ~FindFileTest() override { fs::current_path(home_); }

  std::string Dir(const char* name) const { return dir.File(name); }
  void Put(const char* path) { WriteFileBytes(dir.File(path), "BBS=x\r\n"); }

  TempDir dir;

 private:
  fs::path home_;
};

TEST_F(FindFileTest, CurrentDirectoryComesFirst) {
  Put("QUILLMAR.CFG");
  Put("UTIL/QUILLMAR.CFG");
  EXPECT_EQ(FindFile("QUILLMAR.CFG", Dir("UTIL")), "");
  EXPECT_EQ(FindFile("QUILLMAR.CFG", ""), "");
}

TEST_F(FindFileTest, ReadOnlyFileCountsAsPresent) {
#ifndef _WIN32
  if (::geteuid() == 0) GTEST_SKIP() << "root may open a read-only file for writing";
#endif
  Put("QUILLMAR.CFG");
  fs::permissions("QUILLMAR.CFG", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(FindFile("QUILLMAR.CFG", Dir("UTIL")), "");
}

TEST_F(FindFileTest, FolderOfThatNameCountsAsPresent) {
  fs::create_directory("QUILLMAR.CFG");
  EXPECT_EQ(FindFile("QUILLMAR.CFG", ""), "");
  fs::remove("QUILLMAR.CFG");
  fs::create_directory(Dir("DOS/QUILLMAR.CFG"));
  EXPECT_EQ(FindFile("QUILLMAR.CFG", Dir("DOS")), Dir("DOS") + "\\");
}

TEST_F(FindFileTest, WalksThePathInOrder) {
  Put("UTIL/QUILLMAR.CFG");
  const std::string dos = Dir("DOS"), util = Dir("UTIL");
  const struct {
    std::string path;
    std::string result;
  } cases[] = {
      {dos + ";" + util, util + "\\"},
      {util + ";" + dos, util + "\\"},
      // An entry that ends in "\" is used unchanged.
      {dos + ";" + util + "\\", util + "\\"},
      // An empty entry probes the current directory, and the walk goes on.
      {";" + util, util + "\\"},
      {dos + ";;" + util, util + "\\"},
      {util + ";", util + "\\"},
      // A final ";" ends the walk after the last entry.
      {dos + ";", "ERROR"},
      {dos, "ERROR"},
      {";", "ERROR"},
      {"", "ERROR"},
      // A blank before an entry is part of it.
      {dos + "; " + util, "ERROR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FindFile("QUILLMAR.CFG", c.path), c.result);
  }
}

TEST_F(FindFileTest, KeepsTheBlankOfAnEntryAsWritten) {
  fs::create_directory(" UTIL");
  Put(" UTIL/QUILLMAR.CFG");
  EXPECT_EQ(FindFile("QUILLMAR.CFG", Dir("DOS") + "; UTIL"), " UTIL\\");
  EXPECT_EQ(FindFile("QUILLMAR.CFG", Dir("DOS") + ";UTIL"), "ERROR");
}

TEST(PathFolders, GivesWhatTheSearchTries) {
  const struct {
    std::string path;
    std::vector<std::string> folders;
  } cases[] = {
      {"", {}},
      {"C:\\DOS", {"C:\\DOS\\"}},
      {"C:\\DOS;C:\\UTIL\\", {"C:\\DOS\\", "C:\\UTIL\\"}},
      // An empty entry is the current directory again, and counts.
      {";C:\\UTIL", {"", "C:\\UTIL\\"}},
      {"A;;B", {"A\\", "", "B\\"}},
      // A ";" at the very end adds no entry.
      {"A;", {"A\\"}},
      {";", {""}},
      {" A; B", {" A\\", " B\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathFolders(c.path), c.folders);
  }
}

}  // namespace
}  // namespace quillmar

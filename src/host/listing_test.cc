/*
 * Checks which entries of a folder ListFiles returns, how it fails, and how a written path or name
 * is taken apart or converted. The listing tests build a temporary folder and go through Names,
 * which also checks the paths of each entry and sorts the result. Links, pipes and unconverted
 * names are tested only off Windows.
 */
#include "host/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "host/paths.h"
#include "testing/failure_text.h"
#include "testing/temp_dir.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

// The names ListFiles gives for `folder`, sorted, each checked for the host
// path and shown name that go with it.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const ListedFile& f : ListFiles(folder)) {
    SCOPED_TRACE(f.name);
    // Adding the name to the mapped folder must give the same path as mapping the whole written
    // path.
    EXPECT_EQ(f.host, MapPath(folder + f.name));
    EXPECT_TRUE(fs::is_regular_file(f.host));
#ifndef _WIN32
    // On Windows the two may differ, one being UTF-8 and the other in the ANSI code page.
    EXPECT_EQ(f.shown, f.name);
#endif
    names.push_back(f.name);
  }
  // The system lists in no fixed order; sorting by bytes puts capitals first, so README comes
  // before "a b.txt".
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ListFiles, EveryRegularFileAndNothingElse) {
  TempDir dir;
  // NODE5.LOG is a folder named like a log: it must be left out of LOGS, and listing it gives an
  // empty result, not a failure.
  fs::create_directories(dir.File("LOGS/NODE5.LOG"));
  for (const char* name : {"NODE1.LOG", "node2.log", "README", "a b.txt"})
    WriteFileBytes(dir.File("LOGS/") + name, name);
  // Whatever a pattern would say: the listing leaves the matching to its caller.
  const std::vector<std::string> all = {"NODE1.LOG", "README", "a b.txt", "node2.log"};
  EXPECT_EQ(Names(dir.File("LOGS/")), all);
  // The folder as a setting writes it, '\' separators and all.
  EXPECT_EQ(Names(dir.path() + "\\LOGS\\"), all);
  EXPECT_EQ(Names(dir.File("LOGS/NODE5.LOG/")), std::vector<std::string>{});
}

#ifndef _WIN32
TEST(ListFiles, LinksAreFollowedAndOnlyFilesCount) {
  TempDir dir;
  WriteFileBytes(dir.File("NODE1.LOG"), "x");
  fs::create_directory(dir.File("SUB"));
  fs::create_symlink("NODE1.LOG", dir.File("TO-FILE"));
  fs::create_symlink("SUB", dir.File("TO-FOLDER"));
  fs::create_symlink("GONE", dir.File("DANGLING"));
  fs::create_symlink("/dev/null", dir.File("TO-DEVICE"));
  ASSERT_EQ(::mkfifo(dir.File("FIFO").c_str(), 0600), 0);
  // A link counts by what it leads to, so those to a folder, a device or nothing drop out, as does
  // the pipe itself.
  EXPECT_EQ(Names(dir.path() + "/"), (std::vector<std::string>{"NODE1.LOG", "TO-FILE"}));
}
#endif

TEST(ListFiles, AFolderThatCannotBeListed) {
  TempDir dir;
  WriteFileBytes(dir.File("FILE"), "x");
  EXPECT_EQ(FailureOf([&] { ListFiles(dir.File("MISSING/")); }),
            "Cannot list the folder " + dir.File("MISSING/") + ": No such file or directory");
#ifndef _WIN32
  EXPECT_EQ(FailureOf([&] { ListFiles(dir.File("FILE/")); }),
            "Cannot list the folder " + dir.File("FILE/") + ": Not a directory");
#endif
}

TEST(LastComponentAt, Table) {
  // The result is an index just past the last separator: "C:\TRIBBS\LOGS\" has its last one at 14,
  // which gives 15, the length of the string, and so an empty last component.
  const struct {
    const char* written;
    size_t at;
  } cases[] = {
      {"", 0},
      {"NODE*.LOG", 0},
      {"LOGS/NODE*.LOG", 5},
      {"LOGS\\NODE*.LOG", 5},
      {"C:\\TRIBBS\\LOGS\\", 15},
      {"A/B\\C/", 6},
      {"/NODE1.LOG", 1},
#ifdef _WIN32
      // A drive alone names its current folder.
      {"C:NODE*.LOG", 2},
#else
      {"C:NODE*.LOG", 0},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(LastComponentAt(c.written), c.at);
  }
}

#ifndef _WIN32
TEST(ListedName, IsTheNameAsWrittenHere) {
  // The third name is not valid UTF-8 and must still come back byte for byte.
  for (const std::string written : {"NODE*.LOG", "caf\xc3\xa9?", "\xe9t\xe9*", ""}) {
    SCOPED_TRACE(written);
    EXPECT_EQ(ListedName(written), written);
  }
}
#endif

}  // namespace
}  // namespace quillmar

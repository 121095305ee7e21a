
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/paths.h"
#include "testing/temp_dir.h"

namespace quillmar {
namespace {

std::string Utf8(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += static_cast<char>(c);  // the scratch folders are ASCII
  return s;
}

// Runs in a scratch folder made the current one, whose full name `cur` has
// the form X:\....
class MapPathTest : public ::testing::Test {
 protected:
  MapPathTest() {
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    home_ = old;
    SetCurrentDirectoryA(dir_.path().c_str());
    wchar_t now[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, now);
    cur = Utf8(now);
  }
  ~MapPathTest() override { SetCurrentDirectoryW(home_.c_str()); }

  TempDir dir_;
  std::wstring home_;
  std::string cur;
};

TEST_F(MapPathTest, FullNamesWithThePrefix) {
  ASSERT_EQ(cur[1], ':');
  const std::string drive = cur.substr(0, 2);
  const struct {
    std::string written;
    std::string host;
  } cases[] = {
      {"LOG.TXT", "\\\\?\\" + cur + "\\LOG.TXT"},
      // Both separators, and runs of them.
      {"LOGS/ACTIVITY.LOG", "\\\\?\\" + cur + "\\LOGS\\ACTIVITY.LOG"},
      {"LOGS\\ACTIVITY.LOG", "\\\\?\\" + cur + "\\LOGS\\ACTIVITY.LOG"},
      {"LOGS\\\\/ACTIVITY.LOG", "\\\\?\\" + cur + "\\LOGS\\ACTIVITY.LOG"},
      // "." and ".." are resolved, and go no higher than the root.
      {".\\A\\..\\B.TXT", "\\\\?\\" + cur + "\\B.TXT"},
      {"C:\\BBS\\..\\..\\..\\X.TXT", "\\\\?\\C:\\X.TXT"},
      // Blanks and dots at the end stay: the name is the one written.
      {"LOG.TXT ", "\\\\?\\" + cur + "\\LOG.TXT "},
      {"LOG.", "\\\\?\\" + cur + "\\LOG."},
      // Absolute forms: a drive, the root of the current drive, a share.
      {"C:/TRIBBS/MWORK/USERS.DAT", "\\\\?\\C:\\TRIBBS\\MWORK\\USERS.DAT"},
      {"\\TRIBBS\\DOORS.ANS", "\\\\?\\" + drive + "\\TRIBBS\\DOORS.ANS"},
      {"C:\\", "\\\\?\\C:\\"},
      {"\\\\SERVER\\BBS\\LOGS\\..\\DOORS.ASC", "\\\\?\\UNC\\SERVER\\BBS\\DOORS.ASC"},
      {"//SERVER/BBS/DOORS.ASC", "\\\\?\\UNC\\SERVER\\BBS\\DOORS.ASC"},
      // A drive without a '\' after it is that drive's current folder.
      {drive + "X.TXT", "\\\\?\\" + cur + "\\X.TXT"},
      // Bare device names are the system's, as in DOS; with an extension the
      // name is a file's.
      {"NUL", "NUL"},
      {"con", "con"},
      {"LPT1", "LPT1"},
      {"C:\\BBS\\COM9", "C:\\BBS\\COM9"},
      {"NUL.TXT", "\\\\?\\" + cur + "\\NUL.TXT"},
      {"COM0", "\\\\?\\" + cur + "\\COM0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(MapPath(c.written), c.host);
  }
}

TEST_F(MapPathTest, WidePathReadsUtf8) {
  // U+00E9 is C3 A9 in UTF-8.
  EXPECT_EQ(WidePath("\\\\?\\C:\\CAF\xc3\xa9"), L"\\\\?\\C:\\CAF\u00e9");
}

}  // namespace
}  // namespace quillmar

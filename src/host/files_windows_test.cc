
/*
 * Runs the file calls against real files in a temporary folder and compares the DOS code, failure
 * text or exact bytes each one gives. Most tests are tables of a written path and the result
 * expected of it, with FailureOf turning a thrown Failure into one string to compare. Tests with a
 * read-only file first ask MakeReadOnly whether the attribute holds here, skip that row when it
 * does not, and clear the attribute before they end.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "host/error_text.h"
#include "host/files.h"
#include "host/replace.h"
#include "testing/temp_dir.h"
#include "text/failure.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

// The failure `f` gives, as "operation: reason".
template <typename F>
std::string FailureOf(F f) {
  // Only a Failure is caught; an exception of another type goes on to the test framework.
  try {
    f();
  } catch (const Failure& failure) {
    return failure.operation + ": " + failure.reason;
  }
  // Success is a string too, so that a table can expect it in the same column as a failure.
  return "no failure";
}

// Folders are named as well as files, and the set makes the order of the listing irrelevant.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Makes `path` read-only; false when that does not keep this process from
// writing it (Wine run as root maps the attribute onto modes root ignores).
bool MakeReadOnly(const std::string& path) {
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
  // OPEN_EXISTING leaves the contents alone, so the trial open changes nothing even when it
  // succeeds.
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  // Whatever stops the open counts as read-only, so the file must have been created before the
  // call.
  if (h == INVALID_HANDLE_VALUE) return true;
  CloseHandle(h);
  return false;
}

TEST(FilesWindows, ProbeGivesTheDosCodes) {
  TempDir dir;
  WriteFileBytes(dir.File("QUILLMAR.CFG"), "BBS=x\r\n");
  WriteFileBytes(dir.File("READONLY.CFG"), "BBS=x\r\n");
  const bool read_only = MakeReadOnly(dir.File("READONLY.CFG"));
  fs::create_directory(dir.File("FOLDER"));
  // The code is -1 for a file that is there, in either case of letters, 2 for a missing file, 3
  // for a missing folder and 5 for access denied.
  const struct {
    std::string written;
    int code;
  } cases[] = {
      {dir.File("QUILLMAR.CFG"), -1},
      {dir.File("quillmar.cfg"), -1},
      {dir.File("MISSING.CFG"), 2},
      {dir.File("NOWHERE\\QUILLMAR.CFG"), 3},
      // A name Windows cannot hold is one that is not there.
      {dir.File("QUILL?AR.CFG"), 2},
      // Access denied: a folder, a read-only file.
      {dir.File("FOLDER"), 5},
      {dir.File("READONLY.CFG"), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    if (!read_only && c.written == dir.File("READONLY.CFG")) continue;
    // A new object for each row keeps one probe from resting on names an earlier one gathered.
    FolderNames names;
    EXPECT_EQ(ProbeFile(c.written, names), c.code);
  }
  // DeleteFile refuses a read-only file, so the attribute goes before the folder does.
  SetFileAttributesA(dir.File("READONLY.CFG").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FilesWindows, OpenFailuresReadAsOnPosix) {
  TempDir dir;
  WriteFileBytes(dir.File("LOG.TXT"), "x\r\n");
  fs::create_directory(dir.File("FOLDER"));
  // Windows reports a path not found both for NODIR\LOG.TXT and for LOG.TXT\X, where a file stands
  // in the folder's place; the expected texts keep the two apart.
  const struct {
    std::string written;
    const char* failure;
  } cases[] = {
      {dir.File("NOLOG.TXT"), "open: No such file or directory"},
      {dir.File("NODIR\\LOG.TXT"), "open: No such file or directory"},
      // Windows would drop the final blank and open LOG.TXT.
      {dir.File("LOG.TXT "), "open: No such file or directory"},
      {dir.File("LOG.TXT\\X"), "open: Not a directory"},
      // POSIX opens a folder and fails at the first read.
      {dir.File("FOLDER"), "read: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(FailureOf([&] { OpenInput(c.written); }), c.failure);
    // A file that may be missing (the user file) fails alike, but for a
    // missing file in a folder that is there.
    EXPECT_EQ(FailureOf([&] { OpenIfPresent(c.written); }),
              c.written == dir.File("NOLOG.TXT") || c.written == dir.File("LOG.TXT ") ? "no failure"
                                                                                      : c.failure);
  }
}

TEST(FilesWindows, CreateFailuresReadAsOnPosix) {
  TempDir dir;
  WriteFileBytes(dir.File("READONLY.TMP"), "x");
  const bool read_only = MakeReadOnly(dir.File("READONLY.TMP"));
  WriteFileBytes(dir.File("FILE"), "x");
  fs::create_directory(dir.File("FOLDER"));
  const struct {
    std::string written;
    const char* failure;
  } cases[] = {
      {dir.File("NODIR\\QUILLMAR.TMP"), "create: No such file or directory"},
      {dir.File("FILE\\QUILLMAR.TMP"), "create: Not a directory"},
      {dir.File("FOLDER"), "create: Is a directory"},
      {dir.File("READONLY.TMP"), "create: Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    if (!read_only && c.written == dir.File("READONLY.TMP")) continue;
    OutputFile out;
    EXPECT_EQ(FailureOf([&] { CreateOutput(out, c.written); }), c.failure);
    // AddReplacement must fail at once and in the same words as CreateOutput, so both are held to
    // one table.
    ReplacementSet set;
    Console con{stdout, false};
    EXPECT_EQ(FailureOf([&] { AddReplacement(set, c.written, con); }), c.failure);
  }
  SetFileAttributesA(dir.File("READONLY.TMP").c_str(), FILE_ATTRIBUTE_NORMAL);
  // The failed calls may leave nothing behind: no NODIR, no QUILLMAR.TMP and no temporary file.
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"FILE", "FOLDER", "READONLY.TMP"}));
}

TEST(FilesWindows, LinesEndInCrLfExactly) {
  TempDir dir;
  OutputFile out;
  CreateOutput(out, dir.File("QUILLMAR.TMP"));
  WriteLine(out, "one");
  // Write passes bytes through: the bare \n stays alone and \r\n does not grow into \r\r\n, as it
  // would on a text-mode stream. Only WriteLine adds an ending.
  Write(out, "two\nthree\r\n");
  WriteLine(out, "");
  CloseOutput(out);
  EXPECT_EQ(ReadFileBytes(dir.File("QUILLMAR.TMP")), "one\r\ntwo\nthree\r\n\r\n");
  // A file that is there is emptied first.
  CreateOutput(out, dir.File("QUILLMAR.TMP"));
  WriteLine(out, "x");
  CloseOutput(out);
  // The first round left 18 bytes; without the truncation, 15 of them would still follow these 3.
  EXPECT_EQ(ReadFileBytes(dir.File("QUILLMAR.TMP")), "x\r\n");
}

TEST(FilesWindows, BoardWritingTheLogIsNotLockedOut) {
  TempDir dir;
  const std::string log = dir.File("LOG.TXT");
  // The board holds its log open for writing, letting others read and write.
  const HANDLE board = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  WriteFile(board, "line 1\r\n", 8, &done, nullptr);
  {
    // Windows checks sharing both ways: this open must itself share writing, because the board
    // already holds write access.
    FileHandle in = OpenInput(log);
    // ... and opens it again while QUILLMAR reads it.
    const HANDLE again = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // This open would fail with a sharing violation if the reader did not let others write.
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
    WriteFile(board, "line 2\r\n", 8, &done, nullptr);
    char buf[32] = {};
    // The second line was written after the log was opened but before the first read, so both
    // 8-byte lines arrive, 16 of the 32 bytes asked for.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, in.get()), 16u);
    EXPECT_EQ(std::string(buf, 16), "line 1\r\nline 2\r\n");
  }
  const FileHandle again = OpenIfPresent(log);
  ASSERT_TRUE(again);
  char data[32] = {};
  int error = 0;
  // Reaching the end of the file early gives a short count and leaves the error at 0.
  EXPECT_EQ(ReadAt(again.get(), data, sizeof data, 0, error), 16u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::string(data, 16), "line 1\r\nline 2\r\n");
  CloseHandle(board);
}

TEST(FilesWindows, ReasonsInThePosixWording) {
  // The Windows C runtime words some of these differently, "Filename too long" for ENAMETOOLONG
  // for instance, so its own text would not pass.
  const struct {
    int error;
    const char* text;
  } cases[] = {
      {ENOENT, "No such file or directory"},
      {EACCES, "Permission denied"},
      {EISDIR, "Is a directory"},
      {ENOTDIR, "Not a directory"},
      {ENOSPC, "No space left on device"},
      {ENAMETOOLONG, "File name too long"},
      {ENOMEM, "Cannot allocate memory"},
      {EMFILE, "Too many open files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ErrorText(c.error), c.text);
  }
}

}  // namespace
}  // namespace quillmar

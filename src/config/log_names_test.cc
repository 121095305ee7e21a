#include "config/log_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host/files.h"
#include "host/paths.h"
#include "testing/failure_text.h"
#include "testing/temp_dir.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

TEST(WildcardMatch, Table) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      // No wildcard: the name itself, but for the case of a-z.
      {"NODE1.LOG", "NODE1.LOG", true},
      {"NODE1.LOG", "node1.log", true},
      {"NODE1.LOG", "NODE2.LOG", false},
      {"NODE1.LOG", "NODE1.LO", false},
      {"NODE1.LOG", "NODE1.LOGS", false},
      {"NODE1.LOG ", "NODE1.LOG", false},
      // Only ASCII letters fold: '[' and '{', '@' and '`' differ by 32 as
      // letters do, and so do the UTF-8 bytes of e-acute and E-acute.
      {"NODE[", "NODE{", false},
      {"@NODE", "`NODE", false},
      {"CAF\xc3\xa9", "CAF\xc3\x89", false},
      {"caf\xc3\xa9", "CAF\xc3\xa9", true},
      // '*' takes any run, none included, dots and all.
      {"NODE*.LOG", "NODE.LOG", true},
      {"NODE*.LOG", "NODE12.LOG", true},
      {"NODE*.LOG", "NODE1.LOG.LOG", true},
      {"NODE*.LOG", "NODE1.LOG.BAK", false},
      {"NODE*", "NODE1.LOG", true},
      {"*", "A", true},
      {"*", "", true},
      {"*.LOG", ".LOG", true},
      // A name without a dot does not match "*.*" (DOS's 8.3 rule would).
      {"*.*", "NODE1", false},
      {"*.*", "NODE1.LOG", true},
      // '?' is exactly one character: never none, never two.
      {"NODE?.LOG", "NODE1.LOG", true},
      {"NODE?.LOG", "NODE.LOG", false},
      {"NODE?.LOG", "NODE10.LOG", false},
      {"NODE??.LOG", "NODE10.LOG", true},
      {"?", "", false},
      {"?*", "A", true},
      {"*?", "", false},
      // One character is a whole UTF-8 sequence, or else one byte (a code
      // page 437 name), so a name matches alike on every host.
      {"CAF?.LOG", "CAF\xc3\xa9.LOG", true},
      {"CAF??.LOG", "CAF\xc3\xa9.LOG", false},
      {"CAF?.LOG", "CAF\x82.LOG", true},
      {"CAF?.LOG", "CAF\xc3.LOG", true},
      {"*\xa9.LOG", "CAF\xc3\xa9.LOG", false},
      // Several '*': each takes what the next literal part leaves, going
      // back when a later part fails.
      {"*NODE*LOG*", "MYNODE1LOG", true},
      {"N*D*E", "NODE", true},
      {"N*D*E", "NDX", false},
      {"**", "A", true},
      {"*AB", "AAB", true},
      {"A*B*C", "AXBXBXC", true},
      {"*A*A*A*", "AAB", false},
      {"*?.LOG", "1.LOG", true},
      // Empty parts.
      {"", "", true},
      {"", "A", false},
      {"A", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " | " + c.name);
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match);
  }
}

TEST(LogNameBefore, Table) {
  // Each row: `first` is read before `second`.
  const struct {
    std::string first;
    std::string second;
  } cases[] = {
      // Runs of digits are numbers.
      {"NODE2.LOG", "NODE10.LOG"},
      {"NODE9.LOG", "NODE10.LOG"},
      {"NODE0.LOG", "NODE00001.LOG"},
      {"NODE99999999999999999999.LOG", "NODE100000000000000000000.LOG"},
      {"NODE18446744073709551616", "NODE18446744073709551617"},
      {"1-2", "1-10"},
      // A number sorts where the digit '0' does: after '-' and '.', before
      // letters; a shorter name that begins the other goes first.
      {"NODE.LOG", "NODE1.LOG"},
      {"LOG-1", "LOG1"},
      {"NODE9", "NODEA"},
      {"NODE1.LOG", "NODE1A.LOG"},
      {"NODE", "NODE1"},
      // Case is ignored, a-z read as A-Z, so that 'a' goes before '_'.
      {"node2.log", "NODE10.LOG"},
      {"a", "_"},
      {"Z", "\xc3\xa9"},
      // Leading zeros count only when the rest ties, then bytes decide.
      {"NODE1.LOG", "NODE01A.LOG"},
      {"NODE01.LOG", "NODE1.LOG"},
      {"NODE1.LOG", "node1.log"},
      {"NODE01.LOG", "node1.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " | " + c.second);
    EXPECT_TRUE(LogNameBefore(c.first, c.second));
    EXPECT_FALSE(LogNameBefore(c.second, c.first));
    EXPECT_FALSE(LogNameBefore(c.first, c.first));
  }
}

TEST(LogNameBefore, SortsAWholeBoard) {
  const std::vector<std::string> order = {"NODE.LOG",    "NODE01.LOG", "NODE1.LOG",  "node1.log",
                                          "NODE2.LOG",   "node3.log",  "NODE9.LOG",  "NODE10.LOG",
                                          "NODE10A.LOG", "NODE11.LOG", "NODE100.LOG"};
  std::vector<std::string> names(order.rbegin(), order.rend());
  std::rotate(names.begin(), names.begin() + 4, names.end());
  std::sort(names.begin(), names.end(), LogNameBefore);
  EXPECT_EQ(names, order);
}

// A board folder LOGS in a scratch folder; every file holds its own name.
class FindLogsTest : public ::testing::Test {
 protected:
  FindLogsTest() {
    fs::create_directory(dir.File("LOGS"));
    for (const char* name :
         {"NODE1.LOG", "NODE2.LOG", "NODE10.LOG", "node3.log", "NODE4.TXT", "OLD.LOGX", "README"})
      AddFile(name);
    fs::create_directory(Logs("NODE5.LOG"));
  }

  std::string Logs(const std::string& name) const { return dir.File("LOGS") + "/" + name; }

  void AddFile(const std::string& name) {
    WriteFileBytes(Logs(name), name);
    bytes[name] = name;
  }

  // The shown texts of the logs of `LOG`, in order. Each log's host path must
  // be the mapping of its shown text and hold the bytes of that file.
  std::vector<std::string> Shown(const std::string& LOG) {
    std::vector<std::string> shown;
    for (const LogName& log : FindLogs(LOG)) {
      SCOPED_TRACE(log.shown);
      EXPECT_EQ(log.host, MapPath(log.shown));
      EXPECT_EQ(ReadFileBytes(log.host),
                bytes[log.shown.substr(log.shown.find_last_of("\\/:") + 1)]);
      shown.push_back(log.shown);
    }
    return shown;
  }

  TempDir dir;
  const std::string base = dir.path();
  std::map<std::string, std::string> bytes;  // what each file name of LOGS holds
};

TEST_F(FindLogsTest, MatchingFilesInNameOrder) {
  const struct {
    std::string pattern;  // after the scratch folder
    std::vector<std::string> shown;
  } cases[] = {
      // Matched without regard to case and ordered by number; the sub-folder
      // NODE5.LOG is no log.
      {"/LOGS/NODE*.LOG",
       {"/LOGS/NODE1.LOG", "/LOGS/NODE2.LOG", "/LOGS/node3.log", "/LOGS/NODE10.LOG"}},
      {"/LOGS/NODE?.LOG", {"/LOGS/NODE1.LOG", "/LOGS/NODE2.LOG", "/LOGS/node3.log"}},
      {"/LOGS/*",
       {"/LOGS/NODE1.LOG", "/LOGS/NODE2.LOG", "/LOGS/node3.log", "/LOGS/NODE4.TXT",
        "/LOGS/NODE10.LOG", "/LOGS/OLD.LOGX", "/LOGS/README"}},
      // The program's rule on every host: no short 8.3 name (OLD~1.LOG) makes
      // OLD.LOGX match, and "*.*" wants a dot.
      {"/LOGS/*.LOG",
       {"/LOGS/NODE1.LOG", "/LOGS/NODE2.LOG", "/LOGS/node3.log", "/LOGS/NODE10.LOG"}},
      {"/LOGS/*.*",
       {"/LOGS/NODE1.LOG", "/LOGS/NODE2.LOG", "/LOGS/node3.log", "/LOGS/NODE4.TXT",
        "/LOGS/NODE10.LOG", "/LOGS/OLD.LOGX"}},
      // One match: the name as found, with the folder as written.
      {"/LOGS/node1?.log", {"/LOGS/NODE10.LOG"}},
      {"\\LOGS\\NODE1?.LOG", {"\\LOGS\\NODE10.LOG"}},
      {"/logs/NODE1*", {"/logs/NODE1.LOG", "/logs/NODE10.LOG"}},
      {"/LOGS//NODE2*", {"/LOGS//NODE2.LOG"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::vector<std::string> shown;
    for (const std::string& s : c.shown) shown.push_back(base + s);
    EXPECT_EQ(Shown(base + c.pattern), shown);
  }
}

TEST_F(FindLogsTest, WithoutAWildcardTheSettingIsTheLog) {
  // Nothing is listed or checked: the log is opened as before.
  for (const std::string written :
       {"/LOGS/NODE1.LOG", "/MISSING/NODE1.LOG", "/LO*S/NODE1.LOG", "/LOGS/", "/L?GS\\X"}) {
    SCOPED_TRACE(written);
    const std::vector<LogName> logs = FindLogs(base + written);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].shown, base + written);
    EXPECT_EQ(logs[0].host, MapPath(base + written));
  }
}

TEST_F(FindLogsTest, Failures) {
  const struct {
    std::string pattern;  // after the scratch folder
    std::string failure;  // after "Cannot "
  } cases[] = {
      {"/LOGS/*.DAT", "find " + base + "/LOGS/*.DAT: no file matches"},
      // An empty folder, and one whose only match is a folder.
      {"/LOGS/NODE5.LOG/*", "find " + base + "/LOGS/NODE5.LOG/*: no file matches"},
      {"/LOGS/NODE5.*", "find " + base + "/LOGS/NODE5.*: no file matches"},
      {"/MISSING/NODE*.LOG", "list the folder " + base + "/MISSING/: No such file or directory"},
      {"/LOGS/NODE1.LOG\\*", "list the folder " + base + "/LOGS/NODE1.LOG\\: Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FailureOf([&] { FindLogs(base + c.pattern); }), "Cannot " + c.failure);
  }
}

TEST(IsLogPattern, Table) {
  // Only the last component is looked at: a folder's '*' is a folder's name.
  const struct {
    const char* LOG;
    bool pattern;
  } cases[] = {
      {"TRIBBS\\LOGS\\NODE1.LOG", false},
      {"TRIBBS\\LOGS\\NODE*.LOG", true},
      {"NODE?.LOG", true},
      {"*", true},
      {"LO*S\\NODE1.LOG", false},
      {"LO*S/NODE1.LOG", false},
      {"LOGS\\", false},
      {"LOGS/*", true},
      {"", false},
      {"NODE1.LOG ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.LOG);
    EXPECT_EQ(IsLogPattern(c.LOG), c.pattern);
  }
}

TEST_F(FindLogsTest, TheOpenTraceAndTemporariesAreNoLogs) {
  // LOG=* under /DEBUG would read the trace while it grows; a bulletin's
  // temporary (a new text, an earlier one kept aside, a killed run's
  // leftover) is no log and may go while the run reads.
  AddFile("QUILLMAR.TMP");
  AddFile("TOPDOORS.ANS");
  AddFile("TOPDOORS.ANS.QMa1B2c3");
  AddFile("NODE1.LOG.QMZZZZZZ");
  // Not of that form: too few letters, a character outside them.
  AddFile("NODE1.LOG.QMa1B2c");
  AddFile("NODE1.LOG.QMa1B2c-");
  const std::string trace = Logs("QUILLMAR.TMP");
  FileHandle open(std::fopen(trace.c_str(), "ab"));
  ASSERT_TRUE(open);
  // The same file under another name is the trace too.
  fs::create_hard_link(trace, Logs("SAME.TMP"));
  std::vector<std::string> shown;
  for (const LogName& log : FindLogs(base + "/LOGS/*", open.get())) shown.push_back(log.shown);
  const std::string logs = base + "/LOGS/";
  EXPECT_EQ(shown,
            (std::vector<std::string>{logs + "NODE1.LOG", logs + "NODE1.LOG.QMa1B2c",
                                      logs + "NODE1.LOG.QMa1B2c-", logs + "NODE2.LOG",
                                      logs + "node3.log", logs + "NODE4.TXT", logs + "NODE10.LOG",
                                      logs + "OLD.LOGX", logs + "README", logs + "TOPDOORS.ANS"}));
  // Left out, nothing may be left; without a wildcard nothing is left out.
  EXPECT_EQ(FailureOf([&] { FindLogs(base + "/LOGS/*.TMP", open.get()); }),
            "Cannot find " + base + "/LOGS/*.TMP: no file matches");
  EXPECT_EQ(FindLogs(trace, open.get()).size(), 1u);
}

TEST_F(FindLogsTest, TheCurrentFolder) {
  struct Inside {
    explicit Inside(const std::string& folder) { fs::current_path(folder); }
    ~Inside() { fs::current_path(home); }
    const fs::path home = fs::current_path();
  } inside(dir.File("LOGS"));
  EXPECT_EQ(Shown("NODE?.LOG"), (std::vector<std::string>{"NODE1.LOG", "NODE2.LOG", "node3.log"}));
  EXPECT_EQ(FailureOf([] { FindLogs("*.DAT"); }), "Cannot find *.DAT: no file matches");
#ifdef _WIN32
  // A drive without a '\' after it is that drive's current folder.
  const std::string drive = fs::current_path().string().substr(0, 2);
  ASSERT_EQ(drive[1], ':');
  EXPECT_EQ(
      Shown(drive + "NODE?.LOG"),
      (std::vector<std::string>{drive + "NODE1.LOG", drive + "NODE2.LOG", drive + "node3.log"}));
#endif
}

// Makes `link` a symbolic link to `target`; the system's reason when it
// cannot, else empty.
std::string MakeLink(const std::string& target, const std::string& link, bool folder) {
#ifdef _WIN32
  // mingw's std::filesystem makes no links; the system call does.
  const DWORD flags =
      (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  const std::wstring wide = fs::path(link).wstring();
  if (!CreateSymbolicLinkW(wide.c_str(), fs::path(target).wstring().c_str(), flags))
    return "Windows error " + std::to_string(GetLastError());
  // Wine says it made the link and makes nothing.
  const DWORD a = GetFileAttributesW(wide.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return "CreateSymbolicLinkW made no link";
  return {};
#else
  std::error_code ec;
  if (folder) {
    fs::create_directory_symlink(target, link, ec);
  } else {
    fs::create_symlink(target, link, ec);
  }
  return ec ? ec.message() : std::string();
#endif
}

TEST_F(FindLogsTest, LinksToRegularFilesAreLogs) {
  const std::string why = MakeLink("NODE1.LOG", Logs("NODE7.LOG"), false);
  if (!why.empty()) GTEST_SKIP() << "this host makes no symbolic link here: " << why;
  bytes["NODE7.LOG"] = "NODE1.LOG";
  // A link naming nothing, and one naming a folder, are no logs.
  ASSERT_EQ(MakeLink("GONE.LOG", Logs("NODE8.LOG"), false), "");
  ASSERT_EQ(MakeLink("NODE5.LOG", Logs("NODE9.LOG"), true), "");
  EXPECT_EQ(Shown(base + "/LOGS/NODE*.LOG"),
            (std::vector<std::string>{base + "/LOGS/NODE1.LOG", base + "/LOGS/NODE2.LOG",
                                      base + "/LOGS/node3.log", base + "/LOGS/NODE7.LOG",
                                      base + "/LOGS/NODE10.LOG"}));
}

#ifndef _WIN32
TEST_F(FindLogsTest, FifosAndDevicesAreNoLogs) {
  ASSERT_EQ(::mkfifo(Logs("NODE6.LOG").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", Logs("NODE11.LOG"));
  EXPECT_EQ(Shown(base + "/LOGS/NODE*.LOG"),
            (std::vector<std::string>{base + "/LOGS/NODE1.LOG", base + "/LOGS/NODE2.LOG",
                                      base + "/LOGS/node3.log", base + "/LOGS/NODE10.LOG"}));
}

TEST_F(FindLogsTest, NamesThatDifferInCaseAreBothLogs) {
  AddFile("node1.log");
  AddFile("NODE01.LOG");
  EXPECT_EQ(Shown(base + "/LOGS/NODE?*.LOG"),
            (std::vector<std::string>{base + "/LOGS/NODE01.LOG", base + "/LOGS/NODE1.LOG",
                                      base + "/LOGS/node1.log", base + "/LOGS/NODE2.LOG",
                                      base + "/LOGS/node3.log", base + "/LOGS/NODE10.LOG"}));
}

TEST_F(FindLogsTest, AFolderThatCannotBeRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder: run as another user";
  ASSERT_EQ(::chmod(dir.File("LOGS").c_str(), 0300), 0);
  EXPECT_EQ(FailureOf([&] { FindLogs(base + "/LOGS/NODE*.LOG"); }),
            "Cannot list the folder " + base + "/LOGS/: Permission denied");
}
#else
TEST_F(FindLogsTest, FifosAndDevicesAreNoLogs) { GTEST_SKIP() << "Windows makes no FIFO"; }
TEST_F(FindLogsTest, NamesThatDifferInCaseAreBothLogs) {
  GTEST_SKIP() << "Windows keeps no two names that differ only in case";
}
#endif

}  // namespace
}  // namespace quillmar

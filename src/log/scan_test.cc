#include "log/scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "doors/figure.h"
#include "testing/capture.h"
#include "testing/failure_text.h"
#include "testing/reference_scan.h"
#include "testing/temp_dir.h"
#include "text/failure.h"

namespace quillmar {
namespace {

// A log of `calls` calls the way boards write them, with now and then a
// local logon, a launch without a return line, a line end of another kind,
// a NUL, and every line of a call on one line.
std::string MakeLog(unsigned seed, int calls) {
  std::mt19937 rng(seed);
  const char* const doors[] = {"Legend of the Red Dragon", "TradeWars 2002", "BBSLIST", "LORD II",
                               "Usurper"};
  const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  std::string log = "Log opened 12/01/26 00:00\r\n";
  auto line = [&](const std::string& text) { log += text + ends[rng() % std::size(ends)]; };
  for (int c = 0; c < calls; ++c) {
    line("*************************");
    line("Connect 28800");
    const std::string day = std::to_string(10 + rng() % 20);
    line((rng() % 9 == 0 ? "Sysop" : "Caller " + std::to_string(rng() % 40)) + " logged on at 12/" +
         day + "/26 10:0" + std::to_string(rng() % 10) +
         (rng() % 6 == 0 ? " 0 baud" : " 2400 baud"));
    if (rng() % 10 != 0) line("Call Number " + std::to_string(1000 + c - rng() % 2) + ".");
    for (int d = static_cast<int>(rng() % 5); d > 0; --d) {
      const std::string at =
          std::to_string(10 + rng() % 12) + ":" + std::to_string(10 + rng() % 50);
      line(std::string("Executed door: ") + doors[rng() % std::size(doors)] + " at " + at);
      if (rng() % 8 != 0) line("Returned from door at " + at);
      if (rng() % 30 == 0) log += '\0';
    }
    if (rng() % 25 == 0) line("a line with Executed door: X at 11:11 Returned from door at 11:12");
    line("Logged off at 11:00");
  }
  return log;
}

// The window every scan here counts: 12/12/26 to 12/25/26.
Calendar Window() {
  Calendar cal;
  LoadMonthTable(cal);
  cal.Lowdate = "26/12/12";
  cal.Highdate = "26/12/25";
  return cal;
}

struct Outcome {
  std::string rows;
  std::string trace;
  std::string failure;
};

std::string RowsOf(const Doors& doors, const LogDates& dates) {
  std::string rows = dates.Mindate + " " + dates.Maxdate + (dates.accepted ? " +" : " -") + "\n";
  for (int i = 0; i <= doors.last; ++i) {
    const DoorRow& r = doors.rows[static_cast<size_t>(i)];
    rows += r.name + " " + r.last_date + " " + FigureText(r.times) + " " + FigureText(r.minutes) +
            " " + r.first_date + " " + FigureText(r.last_call) + "\n";
  }
  return rows;
}

// A scan's settings: the log at `log_path`, a user file under `dir`.
struct Board {
  Settings cfg;
  Switches sw;
  Calendar cal = Window();
};

Board BoardFor(const std::string& log_path, const std::string& dir, bool local, float level) {
  Board b;
  b.cfg.LOG = log_path;
  b.cfg.DIR = dir;
  b.cfg.sub = {"LORD,Legend of the Red Dragon"};
  b.cfg.excl = {"BBSLIST"};
  b.sw.local = local;
  b.sw.level = level;
  return b;
}

// Scans the logs b.cfg.LOG names; `console`, when given, gets what the scan
// printed, and `counts` how its spans went.
Outcome Scan(const Board& b, const ScanPlan& plan, bool traced, std::string* console = nullptr,
             ScanCounts* counts = nullptr) {
  auto doors = std::make_unique<Doors>();
  LogDates dates;
  TraceFile file;
  file.trace.on = traced;
  CapturedConsole con;
  Outcome out;
  try {
    ScanLog(b.cfg, b.sw, b.cal, FindLogs(b.cfg.LOG), *doors, dates, file.trace, con.con, plan,
            counts);
  } catch (const Failure& f) {
    out.failure = Describe(f);
  }
  out.trace = file.Close();
  out.rows = RowsOf(*doors, dates);
  if (console != nullptr) *console = con.Out();
  return out;
}

// The plain scan of `logs`, in order, each named as FindLogs shows it.
Outcome Reference(const Board& b, const std::vector<PlainLog>& logs) {
  auto doors = std::make_unique<Doors>();
  LogDates dates;
  TraceFile file;
  Outcome out;
  try {
    UserFile users;
    if (b.sw.level > 0) OpenUserFile(users, b.cfg.DIR);
    ReferenceScan(logs, IsLogPattern(b.cfg.LOG), b.cfg, b.sw, b.cal, users, *doors, dates,
                  file.trace);
  } catch (const Failure& f) {
    out.failure = Describe(f);
  }
  out.trace = file.Close();
  out.rows = RowsOf(*doors, dates);
  return out;
}

Outcome Reference(const Board& b, const std::string& log) {
  return Reference(b, {{b.cfg.LOG, log}});
}

// The callers of MakeLog, some of them excluded at level 100.
void WriteUsers(const std::string& path) {
  std::string data;
  for (int i = 0; i < 40; i += 3) {
    std::string r(256, '.');
    const std::string name = "Caller " + std::to_string(i);
    r.replace(0, 31, name + std::string(31 - name.size(), ' '));
    r[133] = static_cast<char>(i % 4 == 0 ? 150 : 20);
    r[134] = 0;
    data += r;
  }
  WriteFileBytes(path, data);
}

TEST(ThreadedScanLog, AgreesWithThePlainScan) {
  // Every kind of call, with the chunks read by the scan alone or by
  // workers, so small that calls, launches, return lines and CR LF pairs
  // straddle them, or holding the whole log.
  TempDir dir;
  std::filesystem::create_directories(dir.File("BBS/MWORK"));
  WriteUsers(dir.File("BBS/MWORK/USERS.DAT"));
  const std::string path = dir.File("NODE1.LOG");
  // Chunks of a few bytes make every line a line joined across chunks; they
  // are tried on shorter logs.
  // Spans from one byte up cut calls, launches and return lines apart too,
  // scanned by up to eight threads besides the run's own.
  const ScanPlan big_chunks[] = {{0, 1 << 20},   {0, 97},      {1, 50},      {3, 333},
                                 {-1, 4096},     {0, 4096, 5}, {2, 97, 300}, {8, 333, 2000},
                                 {4, 4096, 777}, {5, 64, 50}};
  const ScanPlan tiny_chunks[] = {{0, 1}, {0, 2}, {3, 1}, {2, 7}, {8, 1, 1}, {1, 3, 40}};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    for (const bool tiny : {false, true}) {
      std::string log = MakeLog(seed, tiny ? 30 : 300);
      // The last two logs fail at a line of a counted call near the end.
      const std::string call = "*************\r\nAl logged on at 12/20/26 10:00 2400 baud\r\n";
      if (seed == 5) log += call + "Call Number 1E39.\r\nmore\r\n";
      if (seed == 6) log += call + "Executed door: no time\r\nmore\r\n";
      WriteFileBytes(path, log);
      for (const bool local : {false, true})
        for (const float level : {0.0f, 100.0f}) {
          const Board b = BoardFor(path, dir.File("BBS"), local, level);
          const Outcome want = Reference(b, log);
          ASSERT_NE(want.rows.find('\n'), want.rows.size() - 1) << "no door was counted";
          EXPECT_EQ(want.failure.empty(), seed < 5);
          for (const ScanPlan& plan : tiny ? std::span<const ScanPlan>(tiny_chunks)
                                           : std::span<const ScanPlan>(big_chunks)) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (local ? ", local" : "") + ", level " +
                         std::to_string(level) + ", " + std::to_string(plan.threads) +
                         " threads, chunks of " + std::to_string(plan.chunk) + ", spans of " +
                         std::to_string(plan.span));
            const Outcome traced = Scan(b, plan, true);
            EXPECT_EQ(traced.rows, want.rows);
            EXPECT_EQ(traced.failure, want.failure);
            EXPECT_TRUE(traced.trace == want.trace) << "the trace differs";
            const Outcome untraced = Scan(b, plan, false);
            EXPECT_EQ(untraced.rows, want.rows);
            EXPECT_EQ(untraced.failure, want.failure);
          }
        }
    }
  }
}

TEST(ThreadedScanLog, AgreesWithThePlainScanOnHostileBytes) {
  // Random pieces of every line form, NUL bytes, Ctrl-Z and bare line ends.
  static const char* const kPieces[] = {"*************************",
                                        "************",
                                        "********",
                                        "Returned from door at 10:05",
                                        "Al logged on at 12/20/26 10:00",
                                        "Sysop logged on at 12/14/26 22:00 0 baud",
                                        " logged on at 12/20/26",
                                        "Call Number 5.",
                                        "Call Number: 7.",
                                        "Call Number 1E39.",
                                        "Executed door: CHESS at 10:00",
                                        "Executed door: LORD at 23:50",
                                        "Executed door: BBSLIST at 1",
                                        "Executed door: no time",
                                        "door at 11:11",
                                        "x",
                                        " ",
                                        "\r\n",
                                        "\r\n",
                                        "\r\n",
                                        "\n",
                                        "\r",
                                        "<NUL>",
                                        "\x1a"};
  TempDir dir;
  const std::string path = dir.File("NODE1.LOG");
  std::mt19937 rng(77);
  ScanCounts counts;
  for (int round = 0; round < 400; ++round) {
    std::string log;
    for (int i = static_cast<int>(rng() % 60); i > 0; --i) {
      const char* piece = kPieces[rng() % std::size(kPieces)];
      log += std::string_view(piece) == "<NUL>" ? std::string(1, '\0') : std::string(piece);
    }
    WriteFileBytes(path, log);
    const Board b = BoardFor(path, dir.path(), rng() % 2 == 0, 0);
    const Outcome want = Reference(b, log);
    for (const ScanPlan plan :
         {ScanPlan{0, 1 << 20}, ScanPlan{0, 1}, ScanPlan{2, 7}, ScanPlan{0, 64, 1},
          ScanPlan{3, 5, 2}, ScanPlan{8, 16, 9}, ScanPlan{1, 1, 30}}) {
      SCOPED_TRACE(testing::PrintToString(log) + " chunks of " + std::to_string(plan.chunk) +
                   ", spans of " + std::to_string(plan.span) + ", " + std::to_string(plan.threads) +
                   " threads");
      const Outcome got = Scan(b, plan, true, nullptr, &counts);
      ASSERT_EQ(got.rows, want.rows);
      ASSERT_EQ(got.failure, want.failure);
      ASSERT_TRUE(got.trace == want.trace) << got.trace << "\n--- want\n" << want.trace;
    }
  }
  // How often such logs break a span's assumption, for the record.
  RecordProperty("spans", std::to_string(counts.spans));
  RecordProperty("merged", std::to_string(counts.merged));
  RecordProperty("rescanned", std::to_string(counts.rescanned));
}

TEST(ThreadedScanLog, AFailureEarlyStopsTheWorkersBeforeTheUserFileGoes) {
  // The workers search the user file for the callers of blocks far plan of
  // a line that fails the scan; they must be done before the file goes.
  TempDir dir;
  std::filesystem::create_directories(dir.File("BBS/MWORK"));
  WriteFileBytes(dir.File("BBS/MWORK/USERS.DAT"), std::string(size_t{256} * 40, 'a'));
  const std::string path = dir.File("NODE1.LOG");
  const std::string call = "*************\r\nAl logged on at 12/20/26 10:00 2400 baud\r\n";
  WriteFileBytes(path, call + "Call Number 1E39.\r\n" + MakeLog(4, 5000));
  Settings cfg;
  cfg.LOG = path;
  cfg.DIR = dir.File("BBS");
  Switches sw;
  sw.level = 100;
  const Calendar cal = Window();
  auto doors = std::make_unique<Doors>();
  LogDates dates;
  Trace trace;
  CapturedConsole con;
  for (const int workers : {1, 4}) {
    try {
      ScanLog(cfg, sw, cal, FindLogs(cfg.LOG), *doors, dates, trace, con.con,
              ScanPlan{workers, 64});
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.reason, "the call number is too large");
      EXPECT_EQ(f.line, 3);
    }
  }
}

TEST(ThreadedScanLog, AFailedTraceWriteComesBeforeALaterFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // Between one and two blocks of trace, then a line that cannot be cut: the
  // trace block written first fails first, as it would without a writing
  // thread, though the scan meets the line before it hears of the block.
  TempDir dir;
  const std::string path = dir.File("NODE1.LOG");
  const std::string call = "*************\r\nAl logged on at 12/20/26 10:00 2400 baud\r\n";
  WriteFileBytes(path, MakeLog(3, 4500) + call + "Call Number 1E39.\r\n");
  Settings cfg;
  cfg.LOG = path;
  Switches sw;
  const Calendar cal = Window();
  auto doors = std::make_unique<Doors>();
  LogDates dates;
  CapturedConsole con;
  for (const bool full : {false, true}) {
    Trace trace;
    trace.on = true;
    CreateOutput(trace.file, full ? "/dev/full" : dir.File("QUILLMAR.TMP"));
    try {
      ScanLog(cfg, sw, cal, FindLogs(cfg.LOG), *doors, dates, trace, con.con);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.operation, full ? "write" : "");
      EXPECT_EQ(f.reason, full ? "No space left on device" : "the call number is too large");
    }
    if (!full) {
      const size_t size = std::filesystem::file_size(dir.File("QUILLMAR.TMP"));
      EXPECT_GT(size, kOutputBlock);
      EXPECT_LT(size, 2 * kOutputBlock);
    }
  }
}

TEST(ThreadedScanLog, SeveralLogsAgreeWithThePlainScan) {
  // The logs of a board's nodes, read in the order of their names, each from
  // the scan's start values: MakeLog numbers every board's calls from 1000,
  // so the nodes' call numbers coincide. One log begins inside a call cut off
  // by rotation, one is empty, one ends on a launch line.
  TempDir dir;
  std::filesystem::create_directories(dir.File("BBS/MWORK"));
  std::filesystem::create_directories(dir.File("LOGS"));
  WriteUsers(dir.File("BBS/MWORK/USERS.DAT"));
  const std::string folder = dir.File("LOGS") + "/";
  const std::string cut_off =
      "Executed door: TradeWars 2002 at 10:00\r\nReturned from door at 10:20\r\n"
      "Call Number 5.\r\nExecuted door: Usurper at 10:30\r\nReturned from door at 10:35\r\n";
  const std::string last_launch =
      "*************\r\nCaller 3 logged on at 12/20/26 10:00 2400 baud\r\n"
      "Executed door: LORD II at 10:40";
  const std::string texts[] = {MakeLog(11, 200), MakeLog(12, 150), "", cut_off + MakeLog(13, 100),
                               MakeLog(14, 50) + last_launch};
  const char* const names[] = {"NODE1.LOG", "NODE2.LOG", "node3.log", "NODE4.LOG", "NODE10.LOG"};
  std::vector<PlainLog> logs;
  for (size_t i = 0; i < std::size(names); ++i) {
    WriteFileBytes(folder + names[i], texts[i]);
    logs.push_back({folder + names[i], texts[i]});
  }
  std::string analyzing;
  for (const PlainLog& log : logs) analyzing += "Analyzing " + log.name + "\n";
  const ScanPlan chunks[] = {{0, 1 << 20}, {0, 97}, {2, 333}, {-1, 4096}, {3, 97, 500}, {8, 64, 1}};
  for (const bool local : {false, true})
    for (const float level : {0.0f, 100.0f}) {
      const Board b = BoardFor(folder + "NODE*.LOG", dir.File("BBS"), local, level);
      const Outcome want = Reference(b, logs);
      ASSERT_EQ(want.failure, "");
      for (const ScanPlan& plan : chunks) {
        SCOPED_TRACE(std::string(local ? "local, " : "") + "level " + std::to_string(level) + ", " +
                     std::to_string(plan.threads) + " workers, chunks of " +
                     std::to_string(plan.chunk));
        std::string console;
        const Outcome traced = Scan(b, plan, true, &console);
        EXPECT_EQ(traced.rows, want.rows);
        EXPECT_EQ(traced.failure, "");
        EXPECT_TRUE(traced.trace == want.trace) << "the trace differs";
        EXPECT_EQ(console, analyzing);
        const Outcome untraced = Scan(b, plan, false);
        EXPECT_EQ(untraced.rows, want.rows);
      }
    }
}

TEST(ThreadedScanLog, EachLogIsScannedAsALogOfItsOwn) {
  // Two logs of one run against the rows they must give, so that the plain
  // scan is not the only judge of where one log ends and the next begins.
  const std::string call = "*************\r\nAl logged on at 12/20/26 10:00 2400 baud\r\n";
  const struct {
    const char* why;
    std::string first, second;
    const char* rows;
  } cases[] = {
      {"a call without its end does not go on into the next log",
       call + "Call Number 7.\r\nExecuted door: CHESS at 10:00\r\nReturned from door at 10:04\r\n",
       "Executed door: CHESS at 11:00\r\nReturned from door at 11:30\r\n",
       "26/12/20 26/12/20 +\nCHESS 26/12/20  1  5 26/12/20  7\n"},
      {"the call number starts at 0 again: a new door is not counted",
       call + "Call Number 7.\r\nExecuted door: CHESS at 10:00\r\nReturned from door at 10:04\r\n",
       call + "Executed door: LORD at 10:00\r\nReturned from door at 10:01\r\n",
       "26/12/20 26/12/20 +\nCHESS 26/12/20  1  5 26/12/20  7\n"
       "Legend of the Red Dragon 26/12/20   2 26/12/20 0\n"},
      {"call 7 of each node is counted once in each",
       call + "Call Number 7.\r\nExecuted door: CHESS at 10:00\r\nReturned from door at 10:04\r\n",
       call + "Call Number 7.\r\nExecuted door: CHESS at 10:00\r\nReturned from door at 10:01\r\n"
              "Executed door: CHESS at 10:10\r\nReturned from door at 10:10\r\n",
       "26/12/20 26/12/20 +\nCHESS 26/12/20  2  8 26/12/20  7\n"},
      {"a launch on the last line returns at its start, not on the next log's first line",
       call + "Call Number 7.\r\nExecuted door: CHESS at 10:00", "Returned from door at 10:30\r\n",
       "26/12/20 26/12/20 +\nCHESS 26/12/20  1  1 26/12/20  7\n"},
      {"a log skipped to its end leaves the next log's first call whole",
       "*************\r\nSysop logged on at 12/20/26 10:00 0 baud\r\nExecuted door: X at 10:00\r\n",
       "************\r\n" + call +
           "Call Number 8.\r\nExecuted door: CHESS at 10:00\r\nReturned from door at 10:02\r\n",
       "26/12/20 26/12/20 +\nCHESS 26/12/20  1  3 26/12/20  8\n"},
      {"dates from both logs",
       "*************\r\nAl logged on at 12/14/26 10:00 2400 baud\r\nLogged off\r\n",
       "*************\r\nAl logged on at 12/24/26 10:00 2400 baud\r\nLogged off\r\n",
       "26/12/14 26/12/24 +\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    WriteFileBytes(dir.File("NODE1.LOG"), c.first);
    WriteFileBytes(dir.File("NODE2.LOG"), c.second);
    const Board b = BoardFor(dir.File("NODE?.LOG"), dir.path(), false, 0);
    for (const ScanPlan plan : {ScanPlan{0, 1 << 20}, ScanPlan{0, 3}}) {
      const Outcome got = Scan(b, plan, false);
      EXPECT_EQ(got.failure, "");
      EXPECT_EQ(got.rows, c.rows);
    }
  }
}

TEST(ThreadedScanLog, AFailureNamesTheLogItComesFrom) {
  TempDir dir;
  const std::string call = "*************\r\nAl logged on at 12/20/26 10:00 2400 baud\r\n";
  WriteFileBytes(dir.File("NODE1.LOG"), call + "Call Number 1.\r\n");
  WriteFileBytes(dir.File("NODE2.LOG"), call + "Call Number 1E39.\r\n");
  WriteFileBytes(dir.File("NODE3.LOG"), call);
  const Board b = BoardFor(dir.File("NODE*.LOG"), dir.path(), false, 0);
  std::string console;
  const Outcome got = Scan(b, ScanPlan{}, true, &console);
  EXPECT_EQ(got.failure, dir.File("NODE2.LOG") + " line 3: the call number is too large");
  // The third log is never reached.
  EXPECT_EQ(console,
            "Analyzing " + dir.File("NODE1.LOG") + "\nAnalyzing " + dir.File("NODE2.LOG") + "\n");
}

TEST(ThreadedScanLog, ALogGoneSinceItWasListedFailsItsOpen) {
  TempDir dir;
  WriteFileBytes(dir.File("NODE1.LOG"), "");
  WriteFileBytes(dir.File("NODE2.LOG"), "");
  const Board b = BoardFor(dir.File("NODE*.LOG"), dir.path(), false, 0);
  const std::vector<LogName> logs = FindLogs(b.cfg.LOG);
  std::filesystem::remove(dir.File("NODE2.LOG"));
  auto doors = std::make_unique<Doors>();
  LogDates dates;
  Trace trace;
  CapturedConsole con;
  EXPECT_EQ(FailureOf([&] { ScanLog(b.cfg, b.sw, b.cal, logs, *doors, dates, trace, con.con); }),
            "Cannot open " + dir.File("NODE2.LOG") + ": No such file or directory");
}

#ifndef _WIN32
// In a child process that may open `more` files beside those open now:
// exits 0 when the scan of `logs` gives the rows `want`, 3 when it fails
// (the failure on standard error), 4 when its rows differ.
[[noreturn]] void ScanWithFewFiles(const Board& b, const std::vector<LogName>& logs,
                                   const ScanPlan& how, const std::string& want, int more) {
  auto doors = std::make_unique<Doors>();
  LogDates dates;
  Trace trace;
  CapturedConsole con;
  // A new file takes the lowest free number, which must be below the limit.
  int fd = 0;
  for (int free = 0;; ++fd)
    if (::fcntl(fd, F_GETFD) == -1 && ++free == more) break;
  const auto n = static_cast<rlim_t>(fd) + 1;
  const rlimit limit{n, n};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
  try {
    ScanLog(b.cfg, b.sw, b.cal, logs, *doors, dates, trace, con.con, how);
  } catch (const Failure& f) {
    std::fprintf(stderr, "%s\n", Describe(f).c_str());
    std::_Exit(3);
  }
  std::_Exit(RowsOf(*doors, dates) == want ? 0 : 4);
}

TEST(ThreadedScanLog, ATightLimitOfOpenFilesOnlySlowsTheLogsDown) {
  // Logs are opened plan of the scan for the workers; where the system lets
  // the run open few files (ulimit -n), they are opened in turn instead, as
  // one log needs but one.
  TempDir dir;
  std::vector<std::string> texts;
  std::vector<PlainLog> logs;
  texts.reserve(40);
  for (int i = 0; i < 40; ++i) texts.push_back(MakeLog(100 + static_cast<unsigned>(i), 3));
  for (int i = 0; i < 40; ++i) {
    const std::string name = dir.File("NODE" + std::to_string(i) + ".LOG");
    WriteFileBytes(name, texts[static_cast<size_t>(i)]);
    logs.push_back({name, texts[static_cast<size_t>(i)]});
  }
  const Board b = BoardFor(dir.File("NODE*.LOG"), dir.path(), false, 0);
  const Outcome want = Reference(b, logs);
  ASSERT_EQ(want.failure, "");
  const std::vector<LogName> names = FindLogs(b.cfg.LOG);
  for (const int more : {1, 2, 5}) {
    const pid_t child = ::fork();
    if (child == 0) ScanWithFewFiles(b, names, ScanPlan{8, 4096}, want.rows, more);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << more << " files more: status " << status;
  }
}
#endif

#ifndef _WIN32
TEST(ThreadedScanLog, ALogIsOpenedByTheNameFoundNotAsWritten) {
  // A '\' in a Linux file name would be a folder's end if the name were read
  // as a DOS path again.
  TempDir dir;
  const std::string call = "*************\r\nAl logged on at 12/20/26 10:00 2400 baud\r\n";
  WriteFileBytes(dir.File("NODE\\1.LOG"),
                 call + "Call Number 2.\r\nExecuted door: CHESS at 10:00\r\nReturned\r\n");
  const Board b = BoardFor(dir.File("NODE*"), dir.path(), false, 0);
  std::string console;
  const Outcome got = Scan(b, ScanPlan{}, true, &console);
  EXPECT_EQ(got.failure, "");
  EXPECT_EQ(got.rows, "26/12/20 26/12/20 +\nCHESS 26/12/20  1  1 26/12/20  2\n");
  EXPECT_EQ(console, "Analyzing " + dir.File("NODE\\1.LOG") + "\n");
  EXPECT_EQ(got.trace.substr(0, got.trace.find("\r\n")), "Analyzing " + dir.File("NODE\\1.LOG"));
}
#endif

}  // namespace
}  // namespace quillmar

namespace quillmar {
namespace {

// Calls the way a board writes them when nothing goes wrong: every call has
// its logon and call number lines, and every launch its return line.
std::string WellFormedLog(int calls) {
  std::string log = "Log opened 12/01/26 00:00\r\n";
  const char* const doors[] = {"CHESS", "LORD", "BBSLIST", "TradeWars 2002"};
  for (int c = 0; c < calls; ++c) {
    log += "*************************\r\nConnect 28800\r\n";
    log += "Caller " + std::to_string(c % 7) + " logged on at 12/" + std::to_string(12 + c % 10) +
           "/26 10:00 " + (c % 5 == 0 ? "0 baud" : "2400 baud") + "\r\n";
    log += "Call Number " + std::to_string(100 + c) + ".\r\n";
    for (int d = 0; d < c % 3 + 1; ++d)
      log += std::string("Executed door: ") + doors[(c + d) % 4] + " at 10:1" + std::to_string(d) +
             "\r\nReturned from door at 10:2" + std::to_string(d) + "\r\n";
    log += "Logged off at 10:30\r\n";
  }
  return log;
}

TEST(ThreadedScanLog, AWellFormedLogScansEachSpanOnce) {
  // Whatever the spans, a call that a span's end cuts is read on to the end
  // by the span it began in, and the next span starts where that scan stops.
  TempDir dir;
  std::filesystem::create_directories(dir.File("BBS/MWORK"));
  WriteUsers(dir.File("BBS/MWORK/USERS.DAT"));
  const std::string path = dir.File("NODE1.LOG");
  const std::string log = WellFormedLog(60);
  WriteFileBytes(path, log);
  for (const float level : {0.0f, 100.0f}) {
    const Board b = BoardFor(path, dir.File("BBS"), false, level);
    const Outcome want = Reference(b, log);
    ASSERT_EQ(want.failure, "");
    for (const size_t span : {1, 2, 5, 40, 97, 300, 1000})
      for (const int threads : {0, 3}) {
        SCOPED_TRACE("spans of " + std::to_string(span) + ", " + std::to_string(threads) +
                     " threads");
        ScanCounts counts;
        const Outcome got = Scan(b, ScanPlan{threads, 64, span}, true, nullptr, &counts);
        EXPECT_EQ(got.rows, want.rows);
        EXPECT_TRUE(got.trace == want.trace) << "the trace differs";
        EXPECT_EQ(counts.rescanned, 0);
        EXPECT_GT(counts.merged, 1);
      }
  }
}

TEST(ThreadedScanLog, ASpanWhoseAssumptionFailsIsScannedAgainInOrder) {
  // Each log holds, in its middle, a call that a span scanned apart cannot
  // take as it stands; a span's edge is tried at every byte of it.
  const std::string call = "*************\r\nAl logged on at 12/20/26 10:00 2400 baud\r\n";
  const struct {
    const char* why;
    std::string middle;
  } cases[] = {
      {"a call without a logon: its search for one runs past the next call's header",
       "*************\r\nConnect 2400\r\nExecuted door: CHESS at 10:00\r\nReturned from door at "
       "10:01\r\n"},
      {"an excluded door: its return line comes after the next call's header",
       call + "Call Number 9.\r\nExecuted door: BBSLIST at 10:00\r\n" + call +
           "Call Number 10.\r\nExecuted door: CHESS at 10:05\r\nReturned from door at 10:07\r\n"},
      {"a call without a call number line counts under the call number before it",
       call + "Executed door: CHESS at 10:00\r\nReturned from door at 10:03\r\n"},
      {"a launch line with no return line before the next call's header",
       call + "Call Number 11.\r\nExecuted door: CHESS at 10:00\r\n"},
      {"a call number the call before used: the same call for the repeat rule",
       call + "Call Number 159.\r\nExecuted door: LORD at 10:00\r\nReturned from door at "
              "10:03\r\n"},
  };
  TempDir dir;
  std::filesystem::create_directories(dir.File("BBS/MWORK"));
  WriteUsers(dir.File("BBS/MWORK/USERS.DAT"));
  const std::string path = dir.File("NODE1.LOG");
  const std::string head = WellFormedLog(60);
  const std::string tail = WellFormedLog(5).substr(27);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string log = head + c.middle + tail;
    WriteFileBytes(path, log);
    for (const float level : {0.0f, 100.0f}) {
      const Board b = BoardFor(path, dir.File("BBS"), false, level);
      const Outcome want = Reference(b, log);
      ASSERT_EQ(want.failure, "");
      long long rescanned = 0;
      for (size_t edge = head.size() - 8; edge < head.size() + c.middle.size() + 8; ++edge) {
        SCOPED_TRACE("a span ends at " + std::to_string(edge));
        ScanCounts counts;
        // The first span ends at the edge; the second holds the rest.
        const ScanPlan plan{2, 64, edge};
        const Outcome traced = Scan(b, plan, true, nullptr, &counts);
        EXPECT_EQ(traced.rows, want.rows);
        ASSERT_TRUE(traced.trace == want.trace) << traced.trace << "\n--- want\n" << want.trace;
        const Outcome untraced = Scan(b, plan, false, nullptr, &counts);
        EXPECT_EQ(untraced.rows, want.rows);
        rescanned += counts.rescanned;
      }
      EXPECT_GT(rescanned, 0) << "no span was scanned again";
    }
  }
}

}  // namespace
}  // namespace quillmar

#ifndef _WIN32
namespace quillmar {
namespace {

TEST(ThreadedScanLog, APipeIsScannedInOrderAsOneSpan) {
  // A pipe cannot be read at offsets nor twice: its one span is scanned in
  // order by the run's own thread, whatever the plan.
  TempDir dir;
  const std::string path = dir.File("NODE1.LOG");
  const std::string log = MakeLog(7, 400);
  for (const ScanPlan plan : {ScanPlan{4, 100, 50}, ScanPlan{0, 1 << 16}}) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // A reader that never reads lets the writer open before the scan does.
    const int held = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::thread writer([&] {
      std::fwrite(log.data(), 1, log.size(), f);
      std::fclose(f);
    });
    const Board b = BoardFor(path, dir.path(), false, 0);
    ScanCounts counts;
    const Outcome got = Scan(b, plan, true, nullptr, &counts);
    writer.join();
    ::close(held);
    std::filesystem::remove(path);
    WriteFileBytes(path, log);
    const Outcome want = Reference(b, log);
    std::filesystem::remove(path);
    EXPECT_EQ(got.rows, want.rows);
    EXPECT_EQ(got.failure, want.failure);
    EXPECT_TRUE(got.trace == want.trace) << "the trace differs";
    EXPECT_EQ(counts.spans, 1);
  }
}

}  // namespace
}  // namespace quillmar
#endif

namespace quillmar {
namespace {

TEST(ThreadedScanLog, TheMergeChecksWhatASpanCannotKnow) {
  // What a span gathers apart merges only where the run's table would have
  // taken it the same way: rows left in the table, sums that stay whole.
  const auto call = [](int n, const std::string& launches) {
    return "*************\r\nAl logged on at 12/20/26 10:00 2400 baud\r\nCall Number " +
           std::to_string(n) + ".\r\n" + launches;
  };
  const struct {
    const char* why;
    std::string log;
  } cases[] = {
      {"more doors than the table's rows, met across many spans",
       [&] {
         std::string log;
         for (int i = 0; i < 320; ++i)
           log += call(i, "Executed door: DOOR" + std::to_string(i * 7 % 300) +
                              " at 10:00\r\nReturned from door at 10:0" + std::to_string(i % 10) +
                              "\r\n");
         return log;
       }()},
      {"minutes that are not whole from times that are not clock times",
       [&] {
         std::string log;
         for (int i = 0; i < 60; ++i)
           log += call(i, "Executed door: CHESS at .5:.5\r\nReturned from door at 1" +
                              std::to_string(i % 10) +
                              ":.7\r\nExecuted door: LORD at 10:00\r\n"
                              "Returned from door at 10:0" +
                              std::to_string(i % 10) + "\r\n");
         return log;
       }()},
      {"the same call number in every call: only the first launch counts",
       [&] {
         std::string log;
         for (int i = 0; i < 80; ++i)
           log += call(7, "Executed door: CHESS at 10:00\r\nReturned from door at 10:02\r\n");
         return log;
       }()},
  };
  TempDir dir;
  const std::string path = dir.File("NODE1.LOG");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    WriteFileBytes(path, c.log);
    const Board b = BoardFor(path, dir.path(), false, 0);
    const Outcome want = Reference(b, c.log);
    ASSERT_EQ(want.failure, "");
    for (const ScanPlan plan :
         {ScanPlan{3, 64, 200}, ScanPlan{0, 128, 1000}, ScanPlan{8, 64, 37}}) {
      SCOPED_TRACE("spans of " + std::to_string(plan.span));
      const Outcome traced = Scan(b, plan, true);
      EXPECT_EQ(traced.rows, want.rows);
      EXPECT_TRUE(traced.trace == want.trace) << "the trace differs";
      EXPECT_EQ(Scan(b, plan, false).rows, want.rows);
    }
  }
}

// A change made to a log at a chosen point of its scan, by the scan's hook,
// and the reading of the log the scan must give.
struct LogChange {
  enum Kind { kAppend, kCut, kWrite };
  enum Reading { kAsItIsNow, kAsItWas, kAsFarAsRead, kChanged };
  const char* what;
  long long after;  // the span whose merge it follows; -1: once the log is listed
  Kind kind;
  size_t at;          // kCut: the size left; kWrite: where the bytes go
  std::string bytes;  // kAppend, kWrite
  Reading reading;
  bool threaded;  // whether it comes at the same point of the reading with threads too
};

struct Changing {
  std::string path;
  const LogChange* change = nullptr;
  int made = 0;
};

void ChangeLog(void* with, size_t log, long long span) {
  Changing& c = *static_cast<Changing*>(with);
  if (log != 0 || span != c.change->after) return;
  ++c.made;
  if (c.change->kind == LogChange::kCut) {
    std::filesystem::resize_file(c.path, c.change->at);
    return;
  }
  // Written in place, through a handle of its own, as another program would.
  std::FILE* f = std::fopen(c.path.c_str(), c.change->kind == LogChange::kAppend ? "ab" : "r+b");
  ASSERT_NE(f, nullptr);
  if (c.change->kind == LogChange::kWrite) std::fseek(f, static_cast<long>(c.change->at), SEEK_SET);
  std::fwrite(c.change->bytes.data(), 1, c.change->bytes.size(), f);
  std::fclose(f);
}

// `n` bytes of lines that would change what the scan counts, or fail it,
// wherever they were read.
std::string Rewritten(size_t n) {
  std::string b;
  while (b.size() < n) b += "Call Number 1E39.\r\nExecuted door: Usurper at 10:10\r\n";
  return b.substr(0, n);
}

TEST(ThreadedScanLog, ALogThatChangesWhileItIsReadGivesAReadingOfIt) {
  // Each byte is read once, as it is when it is read: lines added after the
  // log was listed are read to the end of the file; a log cut short under
  // the scan ends where it was cut, or where the scan had read to when it
  // was cut; bytes rewritten under a span already merged are not read again,
  // and those rewritten ahead of the scan are read as they are. Where the
  // lines the scan of a span read past its end are not there when the next
  // span is read, the scan fails rather than drop the rest. With threads,
  // spans ahead of the merge may be read before the change: the rows marked
  // threaded change the log where no thread can have read yet.
  TempDir dir;
  const std::string path = dir.File("NODE1.LOG");
  const std::string log = MakeLog(8, 600);
  constexpr size_t kSpan = 4096;
  ASSERT_GT(log.size(), 20 * kSpan);
  const std::string more = MakeLog(9, 40).substr(MakeLog(9, 0).size());
  std::string moved;  // as many bytes, in more lines
  while (moved.size() < 600) moved += "x\r\n";
  const LogChange changes[] = {
      {"lines appended once listed", -1, LogChange::kAppend, 0, more, LogChange::kAsItIsNow, true},
      {"emptied once listed", -1, LogChange::kCut, 0, "", LogChange::kAsItIsNow, true},
      {"cut far ahead of the merge", 2, LogChange::kCut, 16 * kSpan + 100, "",
       LogChange::kAsItIsNow, true},
      {"emptied once three spans are merged", 2, LogChange::kCut, 0, "", LogChange::kAsFarAsRead,
       false},
      {"rewritten under the spans merged", 3, LogChange::kWrite, kSpan, Rewritten(kSpan),
       LogChange::kAsItWas, true},
      {"rewritten far ahead of the merge", 2, LogChange::kWrite, 16 * kSpan, Rewritten(kSpan),
       LogChange::kAsItIsNow, true},
      {"the lines read past a merged span's end moved", 2, LogChange::kWrite, 3 * kSpan, moved,
       LogChange::kChanged, false},
  };
  for (const LogChange& change : changes) {
    for (const int threads : {0, 3}) {
      if (threads > 0 && !change.threaded) continue;
      SCOPED_TRACE(std::string(change.what) + ", " + std::to_string(threads) + " threads");
      WriteFileBytes(path, log);
      Changing c{path, &change};
      ScanPlan plan{threads, 97, kSpan};
      plan.reached = ChangeLog;
      plan.with = &c;
      const Board b = BoardFor(path, dir.path(), false, 0);
      const Outcome got = Scan(b, plan, true);
      EXPECT_EQ(c.made, 1);
      if (change.reading == LogChange::kChanged) {
        EXPECT_EQ(got.failure, "Cannot read " + path + ": the log changed while it was read");
        continue;
      }
      std::vector<std::string> readings;
      if (change.reading == LogChange::kAsItIsNow) readings = {ReadFileBytes(path)};
      if (change.reading == LogChange::kAsItWas) readings = {log};
      if (change.reading == LogChange::kAsFarAsRead) {
        // The scan of the last span merged read past its end up to a call
        // header, or through its line.
        const std::string header = "*************************";
        for (size_t at = log.find(header, 3 * kSpan); at < 4 * kSpan;
             at = log.find(header, at + 1)) {
          readings.push_back(log.substr(0, at));
          readings.push_back(log.substr(0, log.find_first_of("\r\n", at) + 1));
        }
      }
      bool matched = false;
      for (const std::string& reading : readings) {
        const Outcome want = Reference(b, reading);
        matched = matched ||
                  (got.rows == want.rows && got.failure == want.failure && got.trace == want.trace);
      }
      EXPECT_TRUE(matched) << "not the scan of the log as read: " << got.rows << got.failure;
      if (change.kind != LogChange::kWrite) {
        EXPECT_EQ(got.failure, "") << "a log that grows or is cut short is no failure";
      }
    }
  }
}

}  // namespace
}  // namespace quillmar

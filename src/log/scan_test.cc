#include "log/scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "doors/figure.h"
#include "testing/capture.h"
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

Outcome Scan(const std::string& log_path, const ReadAhead& ahead, bool traced, bool local) {
  Settings cfg;
  cfg.LOG = log_path;
  cfg.sub = {"LORD,Legend of the Red Dragon"};
  cfg.excl = {"BBSLIST"};
  Switches sw;
  sw.local = local;
  const Calendar cal = Window();
  auto doors = std::make_unique<Doors>();
  LogDates dates;
  TraceFile file;
  file.trace.on = traced;
  Outcome out;
  try {
    ScanLog(cfg, sw, cal, *doors, dates, file.trace, ahead);
  } catch (const Failure& f) {
    out.failure = Describe(f);
  }
  out.trace = file.Close();
  out.rows = dates.Mindate + " " + dates.Maxdate + "\n";
  for (int i = 0; i <= doors->last; ++i) {
    const DoorRow& r = doors->rows[static_cast<size_t>(i)];
    out.rows += r.name + " " + r.last_date + " " + FigureText(r.times) + " " +
                FigureText(r.minutes) + " " + r.first_date + " " + FigureText(r.last_call) + "\n";
  }
  return out;
}

TEST(ScanLog, ReadingAheadChangesNothing) {
  TempDir dir;
  const std::string path = dir.File("NODE1.LOG");
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::string log = MakeLog(seed, 300);
    // The last two logs fail at a line of a counted call near the end.
    const std::string call = "*************\r\nAl logged on at 12/20/26 10:00 2400 baud\r\n";
    if (seed == 5) log += call + "Call Number 1E39.\r\nmore\r\n";
    if (seed == 6) log += call + "Executed door: no time\r\nmore\r\n";
    WriteFileBytes(path, log);
    for (const bool local : {false, true}) {
      const Outcome want = Scan(path, ReadAhead{0, 1 << 20}, true, local);
      ASSERT_NE(want.rows.find('\n'), want.rows.size() - 1) << "no door was counted";
      EXPECT_EQ(want.failure.empty(), seed < 5);
      for (const ReadAhead ahead : {ReadAhead{0, 1}, ReadAhead{0, 97}, ReadAhead{1, 50},
                                    ReadAhead{3, 1}, ReadAhead{3, 333}, ReadAhead{-1, 4096}}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(ahead.workers) +
                     " workers, blocks of " + std::to_string(ahead.block));
        const Outcome traced = Scan(path, ahead, true, local);
        EXPECT_EQ(traced.rows, want.rows);
        EXPECT_EQ(traced.failure, want.failure);
        EXPECT_TRUE(traced.trace == want.trace) << "the trace differs";
        const Outcome untraced = Scan(path, ahead, false, local);
        EXPECT_EQ(untraced.rows, want.rows);
        EXPECT_EQ(untraced.failure, want.failure);
      }
    }
  }
}

TEST(ScanLog, AFailureEarlyStopsTheWorkersBeforeTheUserFileGoes) {
  // The workers search the user file for the callers of blocks far ahead of
  // a line that fails the scan; they must be done before the file goes.
  TempDir dir;
  std::filesystem::create_directories(dir.File("BBS/MWORK"));
  WriteFileBytes(dir.File("BBS/MWORK/USERS.DAT"), std::string(256 * 40, 'a'));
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
  for (const int workers : {1, 4}) {
    try {
      ScanLog(cfg, sw, cal, *doors, dates, trace, ReadAhead{workers, 64});
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.reason, "the call number is too large");
      EXPECT_EQ(f.line, 3);
    }
  }
}

TEST(ScanLog, AFailedTraceWriteComesBeforeALaterFailure) {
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
  for (const bool full : {false, true}) {
    Trace trace;
    trace.on = true;
    CreateOutput(trace.file, full ? "/dev/full" : dir.File("QUILLMAR.TMP"));
    try {
      ScanLog(cfg, sw, cal, *doors, dates, trace);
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

}  // namespace
}  // namespace quillmar

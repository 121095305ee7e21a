#include "doors/doors.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testing/capture.h"
#include "text/cut.h"
#include "text/failure.h"
#include "text/number.h"

namespace quillmar {
namespace {

using List = std::vector<std::string>;

TEST(MapDoorName, AppliesSubThenExclInListOrder) {
  const struct {
    List sub;
    List excl;
    const char* raw;
    const char* name;
  } cases[] = {
      {{}, {}, "CHESS 2.1", "CHESS 2.1"},
      // A pattern that occurs anywhere replaces the whole name.
      {{"Trade,TW2002"}, {}, "Trade Wars 2002", "TW2002"},
      {{"Wars,TW"}, {}, "Trade Wars 2002", "TW"},
      // Case counts.
      {{"chess,Chess Club"}, {}, "CHESS 2.1", "CHESS 2.1"},
      {{"CHESS,Chess Club"}, {}, "CHESS 2.1", "Chess Club"},
      // The replacement is everything after the first comma.
      {{"CHESS,Chess, the game"}, {}, "CHESS 2.1", "Chess, the game"},
      // The empty pattern occurs in every name that is not empty.
      {{",Games"}, {}, "CHESS 2.1", "Games"},
      {{",Games"}, {}, "", ""},
      // An empty replacement empties the name: the launch is not counted.
      {{"CHESS,"}, {}, "CHESS 2.1", ""},
      {{"CHESS,"}, {}, "LORD", "LORD"},
      // Each entry sees what the ones before it left, and runs once.
      {{"A,B", "B,C"}, {}, "A", "C"},
      {{"B,C", "A,B"}, {}, "A", "B"},
      {{"A,AA"}, {}, "A", "AA"},
      // An emptied name stays empty: nothing occurs in it.
      {{"A,", ",Games"}, {}, "A", ""},
      // Exclusion, case-sensitive, on the name the substitution left.
      {{}, {"CHESS"}, "CHESS 2.1", ""},
      {{}, {"chess"}, "CHESS 2.1", "CHESS 2.1"},
      {{}, {""}, "CHESS 2.1", ""},
      {{}, {"X", "LORD"}, "LORD", ""},
      {{"Old,New"}, {"New"}, "Old Game", ""},
      {{"Old,New"}, {"Old"}, "Old Game", "New"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.raw) + " with sub " + ::testing::PrintToString(c.sub) + " excl " +
                 ::testing::PrintToString(c.excl));
    EXPECT_EQ(MapDoorName(c.sub, c.excl, c.raw), c.name);
  }
}

TEST(MapDoorName, FailsOnASubEntryWithoutComma) {
  // The failure names the entry that has no comma; an empty entry has none
  // either.
  for (const List& sub : {List{"CHESS"}, List{""}, List{"A,B", "LORD"}}) {
    SCOPED_TRACE(::testing::PrintToString(sub));
    try {
      MapDoorName(sub, {}, "CHESS 2.1");
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_NE(f.reason.find(sub.back()), std::string::npos) << f.reason;
    }
  }
}

TEST(FindOrAddDoor, AddsANewRowWithStartValues) {
  Doors doors;
  ASSERT_EQ(FindOrAddDoor(doors, "CHESS"), 0);
  EXPECT_EQ(doors.last, 0);
  const DoorRow& row = doors.rows[0];
  EXPECT_EQ(row.name, "CHESS");
  EXPECT_EQ(row.last_date, "00/00/00");
  EXPECT_EQ(FigureText(row.times), "");
  EXPECT_EQ(FigureText(row.minutes), "");
  EXPECT_EQ(row.first_date, "99/99/99");
  EXPECT_EQ(FigureText(row.last_call), "0");
  EXPECT_EQ(row.times.value, 0);
  EXPECT_EQ(row.minutes.value, 0);
  EXPECT_EQ(row.last_call.value, 0);
}

TEST(FindOrAddDoor, FindsOnlyTheExactName) {
  Doors doors;
  EXPECT_EQ(FindOrAddDoor(doors, "CHESS"), 0);
  EXPECT_EQ(FindOrAddDoor(doors, "LORD"), 1);
  EXPECT_EQ(FindOrAddDoor(doors, "CHESS"), 0);
  EXPECT_EQ(FindOrAddDoor(doors, "CHESS "), 2);
  EXPECT_EQ(FindOrAddDoor(doors, "chess"), 3);
  EXPECT_EQ(FindOrAddDoor(doors, "CHES"), 4);
  EXPECT_EQ(FindOrAddDoor(doors, "LORD"), 1);
  EXPECT_EQ(doors.last, 4);
}

TEST(FindOrAddDoor, RefusesANewNameWhenAllRowsAreUsed) {
  Doors doors;
  for (int i = 0; i < kDoorRows; ++i) ASSERT_EQ(FindOrAddDoor(doors, "D" + std::to_string(i)), i);
  EXPECT_EQ(FindOrAddDoor(doors, "ONE TOO MANY"), kTableFull);
  EXPECT_EQ(doors.last, kDoorRows - 1);
  EXPECT_EQ(doors.rows[kDoorRows - 1].name, "D250");
  // Names already in the table are still found.
  EXPECT_EQ(FindOrAddDoor(doors, "D250"), 250);
  EXPECT_EQ(FindOrAddDoor(doors, "D0"), 0);
}

TEST(LaunchMinutes, CountsBothEnds) {
  const struct {
    const char* start;
    const char* ret;
    float minutes;
  } cases[] = {
      {"10:00", "10:04", 5},
      {"10:00", "10:00", 1},
      {"09:59", "10:01", 3},
      // A return hour below the start hour is the next day.
      {"23:50", "00:05", 16},
      // Only the hours are compared: an earlier minute in the same hour
      // gives a negative count.
      {"10:50", "10:20", -29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " to " + c.ret);
    EXPECT_EQ(LaunchMinutes(c.start, c.ret), c.minutes);
  }
}

TEST(LaunchMinutes, AgreesWithThePlainRuleForAnyText) {
  // Times as the log writes them take a shorter way; odd ones (a missing
  // digit, letters, signs, blanks) the text-to-number rule. Both must give
  // what the rule gives.
  const auto plain = [](std::string_view start, std::string_view ret) {
    const double sh = ValSingle(Left(start, 2)), sm = ValSingle(Right(start, 2));
    double rh = ValSingle(Left(ret, 2));
    const double rm = ValSingle(Right(ret, 2));
    if (rh < sh) rh = static_cast<float>(rh + 24);
    return static_cast<float>((rh * 60 + rm) - (sh * 60 + sm) + 1);
  };
  std::mt19937 rng(55);
  const std::string chars = "0123456789 :-+.xE";
  for (int round = 0; round < 20000; ++round) {
    std::string t[2];
    for (std::string& s : t) {
      s = rng() % 3 == 0 ? std::string(rng() % 7, ' ') : "00:00";
      for (char& c : s)
        if (rng() % 4 != 0) c = chars[rng() % (rng() % 2 ? 10 : chars.size())];
    }
    SCOPED_TRACE(t[0] + " to " + t[1]);
    ASSERT_EQ(LaunchMinutes(t[0], t[1]), plain(t[0], t[1]));
  }
}

TEST(LaunchDate, PutsTheYearFirst) {
  // The last two characters, "/", the first five: MM/DD/YY, the log's form,
  // and any other text cut the same way.
  const struct {
    const char* call_date;
    const char* launch_date;
  } cases[] = {
      {"10/25/93", "93/10/25"},
      {"06-14-93", "93/06-14"},
      {"", "/"},
      {"6/14/93", "93/6/14/"},
      {"1", "1/1"},
      {"abcdefgh", "gh/abcde"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call_date);
    EXPECT_EQ(LaunchDate(c.call_date).view(), c.launch_date);
  }
}

class RecordLaunchTest : public ::testing::Test {
 protected:
  int Row(const char* name) { return FindOrAddDoor(doors, name); }
  const DoorRow& Get(int row) { return doors.rows[static_cast<size_t>(row)]; }

  Doors doors;
  TraceFile file;
};

TEST_F(RecordLaunchTest, FirstLaunchSetsBothDatesAndCounts) {
  const int row = Row("CHESS");
  RecordLaunch(doors, row, "10:00", "10:04", LaunchDate("10/25/93"), 5, 0, file.trace);
  EXPECT_EQ(Get(row).last_date, "93/10/25");
  EXPECT_EQ(Get(row).first_date, "93/10/25");
  EXPECT_EQ(FigureText(Get(row).times), " 1");
  EXPECT_EQ(FigureText(Get(row).minutes), " 5");
  EXPECT_EQ(FigureText(Get(row).last_call), " 5");
  // Two blanks on each side of the minutes: " = ", the printed number " 5 ",
  // " min.".
  EXPECT_EQ(file.Close(), "Added: CHESS - 10:00 to 10:04 =  5  min.\r\n");
}

TEST_F(RecordLaunchTest, DatesMoveOutwardOnly) {
  const int row = Row("CHESS");
  RecordLaunch(doors, row, "10:00", "10:00", LaunchDate("05/20/93"), 1, 0, file.trace);
  RecordLaunch(doors, row, "10:00", "10:00", LaunchDate("06/01/93"), 2, 0, file.trace);
  RecordLaunch(doors, row, "10:00", "10:00", LaunchDate("05/01/93"), 3, 0, file.trace);
  RecordLaunch(doors, row, "10:00", "10:00", LaunchDate("05/25/93"), 4, 0, file.trace);
  EXPECT_EQ(Get(row).first_date, "93/05/01");
  EXPECT_EQ(Get(row).last_date, "93/06/01");
  EXPECT_EQ(FigureText(Get(row).times), " 4");
  EXPECT_EQ(FigureText(Get(row).minutes), " 4");
  EXPECT_EQ(FigureText(Get(row).last_call), " 4");
}

TEST_F(RecordLaunchTest, RepeatInTheSameCallAddsMinutesButNotTimes) {
  const int row = Row("CHESS");
  RecordLaunch(doors, row, "10:00", "10:04", LaunchDate("10/25/93"), 7, 0, file.trace);
  RecordLaunch(doors, row, "10:10", "10:12", LaunchDate("10/25/93"), 7, 0, file.trace);
  RecordLaunch(doors, row, "23:50", "00:05", LaunchDate("10/25/93"), 8, 0, file.trace);
  EXPECT_EQ(FigureText(Get(row).times), " 2");
  EXPECT_EQ(FigureText(Get(row).minutes), " 24");
  EXPECT_EQ(FigureText(Get(row).last_call), " 8");
  EXPECT_EQ(file.Close(),
            "Added: CHESS - 10:00 to 10:04 =  5  min.\r\n"
            "Added: CHESS - 10:10 to 10:12 =  3  min.\r\n"
            "2nd or more, not counted.\r\n"
            "Added: CHESS - 23:50 to 00:05 =  16  min.\r\n");
}

TEST_F(RecordLaunchTest, CallNumberZeroOnANewRowIsNotCounted) {
  const int row = Row("CHESS");
  RecordLaunch(doors, row, "10:00", "10:01", LaunchDate("10/25/93"), 0, 0, file.trace);
  EXPECT_EQ(FigureText(Get(row).times), "");
  EXPECT_EQ(Get(row).times.value, 0);
  EXPECT_EQ(FigureText(Get(row).minutes), " 2");
  EXPECT_EQ(FigureText(Get(row).last_call), "0");
  EXPECT_EQ(Get(row).last_date, "93/10/25");
  EXPECT_EQ(Get(row).first_date, "93/10/25");
  EXPECT_EQ(file.Close(),
            "Added: CHESS - 10:00 to 10:01 =  2  min.\r\n"
            "2nd or more, not counted.\r\n");
}

TEST_F(RecordLaunchTest, LongCallNumberIsStoredWithSevenDigitsAndCountsAgain) {
  const int row = Row("CHESS");
  RecordLaunch(doors, row, "10:00", "10:00", LaunchDate("10/25/93"), 12345678, 0, file.trace);
  EXPECT_EQ(FigureText(Get(row).last_call), " 1.234568E+07");
  // LastCall# now reads 12345680, not the call number: counted again.
  RecordLaunch(doors, row, "10:00", "10:00", LaunchDate("10/25/93"), 12345678, 0, file.trace);
  EXPECT_EQ(FigureText(Get(row).times), " 2");
  EXPECT_EQ(FigureText(Get(row).minutes), " 2");
  EXPECT_EQ(file.Close(),
            "Added: CHESS - 10:00 to 10:00 =  1  min.\r\n"
            "Added: CHESS - 10:00 to 10:00 =  1  min.\r\n");
}

TEST_F(RecordLaunchTest, NegativeMinutesAreAddedUnchanged) {
  const int row = Row("CHESS");
  RecordLaunch(doors, row, "10:00", "10:09", LaunchDate("10/25/93"), 1, 0, file.trace);
  RecordLaunch(doors, row, "10:50", "10:20", LaunchDate("10/25/93"), 2, 0, file.trace);
  EXPECT_EQ(FigureText(Get(row).minutes), "-19");
  EXPECT_EQ(file.Close(),
            "Added: CHESS - 10:00 to 10:09 =  10  min.\r\n"
            "Added: CHESS - 10:50 to 10:20 = -29  min.\r\n");
}

TEST_F(RecordLaunchTest, WritesNoTraceWhenTracingIsOff) {
  file.trace.on = false;
  const int row = Row("CHESS");
  RecordLaunch(doors, row, "10:00", "10:04", LaunchDate("10/25/93"), 0, 0, file.trace);
  EXPECT_EQ(FigureText(Get(row).minutes), " 5");
  EXPECT_EQ(file.Close(), "");
}

TEST_F(RecordLaunchTest, TouchesOnlyItsRow) {
  const int chess = Row("CHESS");
  const int lord = Row("LORD");
  RecordLaunch(doors, lord, "10:00", "10:04", LaunchDate("10/25/93"), 3, 0, file.trace);
  EXPECT_EQ(FigureText(Get(chess).times), "");
  EXPECT_EQ(FigureText(Get(chess).minutes), "");
  EXPECT_EQ(Get(chess).last_date, "00/00/00");
  EXPECT_EQ(Get(chess).first_date, "99/99/99");
  EXPECT_EQ(FigureText(Get(lord).times), " 1");
}

TEST_F(RecordLaunchTest, OnlyACallOfTheSameLogRepeats) {
  // Each launch: its call number and the run's log it comes from. Nodes
  // number their calls alike, so call 7 of log 1 is another call than call 7
  // of log 0; the start value "0" is no call of any log, and a call numbered
  // 0 meets it in every log as it does in a run of one log.
  struct Launch {
    float call;
    int log;
  };
  const struct {
    const char* why;
    std::vector<Launch> launches;
    const char* times;
    const char* last_call;
  } cases[] = {
      {"one log, one call", {{7, 0}, {7, 0}}, " 1", " 7"},
      {"two logs, the same number", {{7, 0}, {7, 1}}, " 2", " 7"},
      {"back in the first log", {{7, 0}, {7, 1}, {7, 0}}, " 3", " 7"},
      {"the second log repeats its own call", {{7, 0}, {7, 1}, {7, 1}}, " 2", " 7"},
      {"other numbers in each", {{7, 0}, {8, 1}, {8, 0}}, " 3", " 8"},
      {"call 0 on a new row, in a later log", {{0, 2}}, "", "0"},
      {"call 0 after a counted call of another log", {{5, 0}, {0, 1}, {0, 1}}, " 2", " 0"},
      {"call 0 after a call 0 counted in another log", {{5, 0}, {0, 0}, {0, 1}}, " 3", " 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Doors fresh;
    const int row = FindOrAddDoor(fresh, "CHESS");
    for (const Launch& l : c.launches)
      RecordLaunch(fresh, row, "10:00", "10:00", LaunchDate("10/25/93"), l.call, l.log, file.trace);
    const DoorRow& r = fresh.rows[static_cast<size_t>(row)];
    EXPECT_EQ(FigureText(r.times), c.times);
    EXPECT_EQ(FigureText(r.last_call), c.last_call);
    // Every launch's minute, counted or not.
    EXPECT_EQ(r.minutes.value, static_cast<double>(c.launches.size()));
  }
}

}  // namespace
}  // namespace quillmar

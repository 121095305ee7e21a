#include "calendar/window.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/capture.h"

namespace quillmar {
namespace {

class ReportWindowTest : public ::testing::Test {
 protected:
  ReportWindowTest() { LoadMonthTable(cal); }

  Calendar cal;
  Trace off;  // tracing off: nothing is written
};

TEST_F(ReportWindowTest, HighdateIsTheDayBeforeTheRun) {
  const struct {
    Date today;
    const char* high;
  } cases[] = {
      // The units digit steps down, or from 0 the tens digit does.
      {{1993, 5, 21}, "93/05/20"},
      {{1993, 5, 2}, "93/05/01"},
      {{1993, 5, 10}, "93/05/09"},
      {{1993, 5, 20}, "93/05/19"},
      {{1993, 5, 30}, "93/05/29"},
      {{1993, 5, 31}, "93/05/30"},
      // The first of a month steps into the last day of the one before.
      {{1993, 5, 1}, "93/04/30"},
      {{1993, 10, 1}, "93/09/30"},
      {{1993, 11, 1}, "93/10/31"},
      {{1994, 1, 1}, "93/12/31"},
      // February always has 28 days, in leap years too.
      {{1996, 3, 1}, "96/02/28"},
      // Two-digit years keep their leading zero, and 00 steps back to 99.
      {{2005, 1, 1}, "04/12/31"},
      {{2010, 1, 1}, "09/12/31"},
      {{2000, 1, 1}, "99/12/31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.today.year) + "-" + std::to_string(c.today.month) + "-" +
                 std::to_string(c.today.day));
    ReportWindow(cal, c.today, 0, off);
    EXPECT_EQ(cal.Highdate, c.high);
  }
}

// The year that gives every date of the run its century steps back with
// Highdate on the first of January only.
TEST_F(ReportWindowTest, HighdateKeepsItsFourDigitYear) {
  const struct {
    Date today;
    const char* high;
    int year;
  } cases[] = {
      {{1993, 5, 21}, "93/05/20", 1993}, {{1993, 12, 31}, "93/12/30", 1993},
      {{1994, 1, 1}, "93/12/31", 1993},  {{1994, 1, 2}, "94/01/01", 1994},
      {{2000, 1, 1}, "99/12/31", 1999},  {{2000, 1, 2}, "00/01/01", 2000},
      {{2001, 1, 1}, "00/12/31", 2000},  {{2100, 3, 1}, "00/02/28", 2100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.high);
    ReportWindow(cal, c.today, 7, off);
    EXPECT_EQ(cal.Highdate, c.high);
    EXPECT_EQ(cal.high_year, c.year);
  }
}

TEST_F(ReportWindowTest, LowdateLiesDaysBackCountingHighdate) {
  const struct {
    Date today;
    float days;
    const char* high;
    const char* low;
  } cases[] = {
      {{1993, 5, 21}, 1, "93/05/20", "93/05/20"},
      {{1993, 5, 21}, 7, "93/05/20", "93/05/14"},
      {{1993, 5, 21}, 20, "93/05/20", "93/05/01"},
      // Stepping back over month and year ends, with the table's month lengths.
      {{1993, 3, 11}, 30, "93/03/10", "93/02/09"},
      {{1994, 1, 6}, 10, "94/01/05", "93/12/27"},
      {{1993, 5, 21}, 400, "93/05/20", "92/04/16"},
      {{2005, 3, 15}, 7, "05/03/14", "05/03/08"},
      // No day count, or one of 0 or less: no lower bound.
      {{1993, 5, 21}, 0, "93/05/20", "00/00/00"},
      {{1993, 5, 21}, -5, "93/05/20", "00/00/00"},
      // Year 00 is the first of the century; a window reaching back before it
      // has no lower bound.
      {{2001, 1, 1}, 365, "00/12/31", "00/01/01"},
      {{2001, 1, 1}, 366, "00/12/31", "00/00/00"},
      {{2000, 1, 5}, 10, "00/01/04", "00/00/00"},
      // A day count that is not whole goes to the nearest whole number,
      // halves to the even one.
      {{1993, 5, 21}, 7.4f, "93/05/20", "93/05/14"},
      {{1993, 5, 21}, 7.5f, "93/05/20", "93/05/13"},
      {{1993, 5, 21}, 6.5f, "93/05/20", "93/05/15"},
      {{1993, 5, 21}, 0.4f, "93/05/20", "00/00/00"},
      // A huge day count must still end, and at once.
      {{1993, 5, 21}, 1e30f, "93/05/20", "00/00/00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.today.year) + "-" + std::to_string(c.today.month) + "-" +
                 std::to_string(c.today.day) + " DAYS " + std::to_string(c.days));
    ReportWindow(cal, c.today, c.days, off);
    EXPECT_EQ(cal.Highdate, c.high);
    EXPECT_EQ(cal.Lowdate, c.low);
  }
}

TEST_F(ReportWindowTest, TracesTheRunDateHighdateAndLowdate) {
  TraceFile file;
  ReportWindow(cal, {1993, 5, 10}, 7, file.trace);
  EXPECT_EQ(file.Close(),
            "Initial Highdate$: 93/05/10\r\n"
            "Highdate-1: 93/05/09\r\n"
            "Lowdate (Highdate - days): 93/05/03\r\n");
}

TEST_F(ReportWindowTest, TracesNoLowerBoundAsZeroDate) {
  TraceFile file;
  ReportWindow(cal, {2005, 1, 1}, 0, file.trace);
  EXPECT_EQ(file.Close(),
            "Initial Highdate$: 05/01/01\r\n"
            "Highdate-1: 04/12/31\r\n"
            "Lowdate (Highdate - days): 00/00/00\r\n");
}

}  // namespace
}  // namespace quillmar

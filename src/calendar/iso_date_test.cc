#include "calendar/iso_date.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmar {
namespace {

std::string Iso(std::string_view date, int high_year) {
  const std::optional<Date> day = CalendarDay(date, high_year);
  return day ? IsoForm(*day) : "none";
}

TEST(CalendarDay, ReadsTheYearInTheWindowsCentury) {
  const struct {
    const char* date;
    int high_year;
    const char* iso;
  } cases[] = {
      {"93/05/20", 1993, "1993-05-20"},
      {"93/01/01", 1993, "1993-01-01"},
      // A year above Highdate's two digits is of the century before.
      {"94/01/01", 1993, "1894-01-01"},
      {"92/12/31", 1993, "1992-12-31"},
      // The turn of a century: Highdate 99/12/31 of a run on 1 January 2000,
      // then Highdate 00/01/04 of 5 January 2000.
      {"99/12/31", 1999, "1999-12-31"},
      {"00/01/01", 1999, "1900-01-01"},
      {"00/01/04", 2000, "2000-01-04"},
      {"99/12/31", 2000, "1999-12-31"},
      {"01/01/01", 2000, "1901-01-01"},
      {"01/03/01", 2001, "2001-03-01"},
      {"26/12/20", 2026, "2026-12-20"},
      {"27/01/01", 2026, "1927-01-01"},
      // Leap days by the Gregorian rule, though the bulletins' own calendar
      // gives February 28 days: 1900 was no leap year, 2000 was.
      {"96/02/29", 1996, "1996-02-29"},
      {"00/02/29", 2000, "2000-02-29"},
      {"00/02/29", 1999, "none"},
      {"93/02/29", 1993, "none"},
      {"93/04/30", 1993, "1993-04-30"},
      {"93/04/31", 1993, "none"},
      {"93/12/31", 1993, "1993-12-31"},
      // The start values and texts that are no dates.
      {"00/00/00", 1993, "none"},
      {"99/99/99", 1993, "none"},
      {"93/13/01", 1993, "none"},
      {"93/00/10", 1993, "none"},
      {"93/05/00", 1993, "none"},
      {"93/05/32", 1993, "none"},
      {"93-05-20", 1993, "none"},
      {"93/5/20", 1993, "none"},
      {"93/05/2", 1993, "none"},
      {"93/05/201", 1993, "none"},
      {" 3/05/20", 1993, "none"},
      {"9a/05/20", 1993, "none"},
      {"93/05/+1", 1993, "none"},
      {"", 1993, "none"},
      // The ends of the four-digit years.
      {"05/01/01", 5, "0005-01-01"},
      {"06/01/01", 5, "none"},
      {"99/12/31", 9999, "9999-12-31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " in " + std::to_string(c.high_year));
    EXPECT_EQ(Iso(c.date, c.high_year), c.iso);
  }
}

TEST(DaysFromTo, CountsBothEndsInTheGregorianCalendar) {
  const struct {
    Date first, last;
    long long days;
  } cases[] = {
      {{1993, 5, 14}, {1993, 5, 20}, 7},
      {{1993, 5, 20}, {1993, 5, 20}, 1},
      {{1993, 5, 21}, {1993, 5, 20}, 0},
      {{1993, 2, 9}, {1993, 3, 10}, 30},
      {{1993, 12, 27}, {1994, 1, 5}, 10},
      // A leap day lies between.
      {{1996, 2, 24}, {1996, 3, 5}, 11},
      {{1999, 12, 26}, {2000, 1, 4}, 10},
      {{1900, 2, 28}, {1900, 3, 1}, 2},
      {{2000, 2, 28}, {2000, 3, 1}, 3},
      {{1992, 4, 16}, {1993, 5, 20}, 400},
      {{1, 1, 1}, {9999, 12, 31}, 3652059},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(IsoForm(c.first) + " to " + IsoForm(c.last));
    EXPECT_EQ(DaysFromTo(c.first, c.last), c.days);
  }
}

}  // namespace
}  // namespace quillmar

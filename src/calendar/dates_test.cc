#include "calendar/dates.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmar {
namespace {

TEST(MonthTable, HoldsTheDaysBeforeEachMonthOfA365DayYear) {
  Calendar cal;
  LoadMonthTable(cal);
  const float expected[14] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  for (int m = 0; m < 14; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(cal.daysbefore[m], expected[m]);
  }
}

TEST(TwoDigit, PadsBelowTenWithZero) {
  const struct {
    double n;
    const char* text;
  } cases[] = {
      {0, "00"}, {7, "07"}, {9, "09"}, {10, "10"}, {12, "12"}, {99, "99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(TwoDigit(c.n), c.text);
  }
}

TEST(BulletinForm, PutsTheYearLast) {
  EXPECT_EQ(BulletinForm("93/05/20"), "05/20/93");
  EXPECT_EQ(BulletinForm("00/00/00"), "00/00/00");
  EXPECT_EQ(BulletinForm("99/12/31"), "12/31/99");
}

TEST(DayNumber, CountsFromTheFirstOf1988) {
  Calendar cal;
  LoadMonthTable(cal);
  const struct {
    const char* date;
    float day;
  } cases[] = {
      {"88/01/01", 1},
      {"89/01/01", 366},
      {"92/01/01", 1462},
      {"93/05/20", 1966},
      // The leap-year term steps on 1 January while February keeps 28 days:
      // the last day of 1991 and the first of 1992 lie two apart.
      {"91/12/31", 1460},
      // INT rounds down, not towards zero: INT(-1/4) is -1.
      {"87/12/31", -1},
      // Day numbers only mean something within one century.
      {"00/01/01", -32141},
      {"99/12/31", 4382},
      // Month 13 is the table's last slot: the length of the year.
      {"93/13/20", 2211},
      // A month without a slot counts as month 0, which adds nothing.
      {"93/00/20", 1846},
      {"93/14/20", 1846},
      {"93/99/20", 1846},
      {"93/-1/20", 1846},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(daynumber(cal, c.date), c.day);
  }
}

}  // namespace
}  // namespace quillmar

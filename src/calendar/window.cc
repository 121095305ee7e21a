#include "calendar/window.h"

#include <cmath>

#include "text/cut.h"
#include "text/number.h"

namespace quillmar {
namespace {

double DaysIn(const Calendar& cal, int month) {
  return static_cast<double>(cal.daysbefore[month + 1]) - cal.daysbefore[month];
}

// Steps back one day, working on the characters of the date text.
std::string DayBefore(const Calendar& cal, const std::string& date) {
  if (Val(Mid(date, 7, 2)) > 1) {
    if (date[7] == '0')
      return std::string(Left(date, 6)) + SingleText(ToSingle(Val(Mid(date, 7, 1)) - 1)).substr(1) +
             "9";
    return std::string(Left(date, 7)) + SingleText(ToSingle(Val(Mid(date, 8, 1)) - 1)).substr(1);
  }
  int month = static_cast<int>(Val(Mid(date, 4, 2))) - 1;
  std::string d = date;
  if (month == 0) {
    month = 12;
    // The year before 00 is 99, so the date keeps its two-digit form.
    const double year = Val(Left(d, 2)) - 1;
    d = TwoDigit(year < 0 ? 99 : year) + std::string(Mid(d, 3));
  }
  return std::string(Left(d, 3)) + TwoDigit(month) + "/" + TwoDigit(DaysIn(cal, month));
}

// The first day of a window of `days` whole days that ends on `high`.
std::string FirstDay(const Calendar& cal, const std::string& high, double days) {
  double year = Val(Left(high, 2));
  int month = static_cast<int>(Val(Mid(high, 4, 2)));
  double day = Val(Mid(high, 7, 2)) - days + 1;
  while (day < 1) {
    if (--month == 0) {
      month = 12;
      // A window that reaches back before year 00 holds every date of this
      // century up to Highdate: no lower bound.
      if (--year < 0) return "00/00/00";
    }
    day += DaysIn(cal, month);
  }
  return TwoDigit(year) + "/" + TwoDigit(month) + "/" + TwoDigit(day);
}

}  // namespace

void ReportWindow(Calendar& cal, const Date& today, float days, Trace& trace) {
  std::string high =
      TwoDigit(today.year % 100) + "/" + TwoDigit(today.month) + "/" + TwoDigit(today.day);
  WriteTrace(trace, "Initial Highdate$: " + high);
  cal.Highdate = DayBefore(cal, high);
  // Only the first of January steps back into the year before.
  cal.high_year = today.month == 1 && today.day == 1 ? today.year - 1 : today.year;
  WriteTrace(trace, "Highdate-1: " + cal.Highdate);
  // A day count that is not whole is taken to the nearest whole number.
  const double whole = std::nearbyint(std::fmin(static_cast<double>(days), 1e6));
  cal.Lowdate = whole > 0 ? FirstDay(cal, cal.Highdate, whole) : "00/00/00";
  WriteTrace(trace, "Lowdate (Highdate - days): " + cal.Lowdate);
}

}  // namespace quillmar

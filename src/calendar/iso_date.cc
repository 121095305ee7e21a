#include "calendar/iso_date.h"

#include <cstdio>

namespace quillmar {
namespace {

bool IsLeap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The number of the two digits at `at`, or -1 when they are not digits.
int TwoDigits(std::string_view text, size_t at) {
  const char a = text[at], b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// Days from 1 March of the year 0 of the proleptic Gregorian calendar: the
// year is counted from March, so that a leap day ends it.
long long DayCount(const Date& d) {
  const long long y = d.month <= 2 ? d.year - 1LL : d.year;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long of_era = y - era * 400;
  const long long month_from_march = (d.month + 9) % 12;
  const long long day_of_year = (153 * month_from_march + 2) / 5 + d.day - 1;
  const long long day_of_era = of_era * 365 + of_era / 4 - of_era / 100 + day_of_year;
  return era * 146097 + day_of_era;
}

}  // namespace

std::optional<Date> CalendarDay(std::string_view date, int high_year) {
  if (date.size() != 8 || date[2] != '/' || date[5] != '/') return std::nullopt;
  const int yy = TwoDigits(date, 0), mm = TwoDigits(date, 3), dd = TwoDigits(date, 6);
  if (yy < 0 || mm < 1 || mm > 12 || dd < 1) return std::nullopt;
  const int high_yy = ((high_year % 100) + 100) % 100;
  const int year = high_year - high_yy + yy - (yy > high_yy ? 100 : 0);
  if (year < 0 || year > 9999 || dd > DaysInMonth(year, mm)) return std::nullopt;
  return Date{year, mm, dd};
}

std::string IsoForm(const Date& day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
  return text;
}

long long DaysFromTo(const Date& first, const Date& last) {
  return DayCount(last) - DayCount(first) + 1;
}

}  // namespace quillmar

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/system.h"

namespace quillmar {

// The calendar day a date text YY/MM/DD stands for. Its two-digit year is
// read in the century of `high_year`, the four-digit year of Highdate: a
// year up to Highdate's two digits belongs to Highdate's century, a greater
// one to the century before (with Highdate in 2001, 01 is 2001 and 99 is
// 1999). None when the text is not two digits, "/", two digits, "/", two
// digits naming a day of the Gregorian calendar (so "00/00/00", "99/99/99"
// and 29 February of a year that is not leap give none), or when the year
// lies outside 0 to 9999.
std::optional<Date> CalendarDay(std::string_view date, int high_year);

// The ISO 8601 form YYYY-MM-DD of a day of the years 0 to 9999.
std::string IsoForm(const Date& day);

// The days from `first` to `last`, both counted, in the Gregorian calendar:
// 1 when they are the same day, 0 or less when `last` comes first.
long long DaysFromTo(const Date& first, const Date& last);

}  // namespace quillmar

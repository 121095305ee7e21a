#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// The month table and the report window of a run.
struct Calendar {
  // daysbefore[m]: days of a 365-day year before month m (1..12); [13] holds
  // 365 and [0] stays 0.
  float daysbefore[14] = {};
  std::string Highdate;  // the last day of the window, YY/MM/DD
  int high_year = 0;     // the four-digit year of Highdate, which gives dates their century
  std::string Lowdate;   // the first day, or "00/00/00" for no lower bound
};

// The earliest and the latest call date the scan accepted, YY/MM/DD, and
// whether it accepted any call at all.
struct LogDates {
  std::string Mindate = "99/99/99";
  std::string Maxdate = "00/00/00";
  bool accepted = false;
};

// Loads slots 1 to 13 of `daysbefore` from the fixed list.
void LoadMonthTable(Calendar& cal);

// The two-digit text of a whole number 0 to 99: 7 gives "07", 12 gives "12".
std::string TwoDigit(double n);

// The bulletin form MM/DD/YY of a date text YY/MM/DD.
std::string BulletinForm(std::string_view date);

// The day number of a date text: YY*365 - 32120 + daysbefore(MM) + DD +
// INT((YY - 88) / 4). A month outside 0 to 13 counts as 0.
float daynumber(const Calendar& cal, std::string_view date);

}  // namespace quillmar

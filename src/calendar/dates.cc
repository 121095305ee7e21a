/*
 * Cuts date texts YY/MM/DD by position and turns them into day numbers whose difference counts
 * days. LoadMonthTable must run before daynumber, or every month adds 0.
 */
#include "calendar/dates.h"

#include <cmath>

#include "text/cut.h"
#include "text/number.h"
#include "text/search.h"

namespace quillmar {

void LoadMonthTable(Calendar& cal) {
  const std::string_view list = "0,31,59,90,120,151,181,212,243,273,304,334,365";
  long long start = 1;
  for (int m = 1; m <= 13; ++m) {
    const long long comma = Instr(Mid(list, start), ",");
    const std::string_view item = comma == 0 ? Mid(list, start) : Mid(list, start, comma - 1);
    cal.daysbefore[m] = ValSingle(item);
    // The last item has no comma after it, so `start` stays put, but the loop ends there.
    start += comma;
  }
}

std::string TwoDigit(double n) {
  // Drops the first character SingleText writes, ahead of the digits.
  std::string text = SingleText(ToSingle(n)).substr(1);
  return n <= 9 ? "0" + text : text;
}

std::string BulletinForm(std::string_view date) {
  return std::string(Mid(date, 4, 5)) + "/" + std::string(Left(date, 2));
}

// For 93/05/20: 33945 - 32120 + 120 + 20 + 1 = 1966.
float daynumber(const Calendar& cal, std::string_view date) {
  const double yy = ValSingle(Left(date, 2));
  const double mm = ValSingle(Mid(date, 4, 2));
  const double dd = ValSingle(Right(date, 2));
  const int m = WholeNumber(mm);
  const double before = m >= 0 && m <= 13 ? cal.daysbefore[m] : 0;
  // Every term is exact in double precision, so the sum narrowed once to
  // single is what 64-bit intermediates give.
  return ToSingle(yy * 365 - 32120 + before + dd + std::floor((yy - 88) / 4));
}

}  // namespace quillmar

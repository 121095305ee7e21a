/*
 * Turns one door's totals into the texts the bulletins print, dividing launches by the days
 * spanned and minutes by launches, and keeps the unformatted count and date beside them.
 */
#include "bulletin/listing.h"

#include "bulletin/columns.h"
#include "text/cut.h"
#include "text/extended.h"
#include "text/number.h"

namespace quillmar {

ListedRow ListRow(const Calendar& cal, const DoorRow& row) {
  const double times = row.times.value;
  const double minutes = row.minutes.value;
  // Both end days count, so equal first and last dates give 1 day, not 0.
  const float days = ToSingle(static_cast<double>(daynumber(cal, row.last_date)) -
                              daynumber(cal, row.first_date) + 1);
  // A figure that would divide by zero is shown as 0.0.
  const double per_day = days == 0 ? 0 : QuotientToDouble(times, days);
  const double average = times == 0 ? 0 : QuotientToSingle(minutes, times);
  return ListedRow{std::string(Left(row.name, 27)),
                   FiveColumnCount(times),
                   FiveColumnDecimal(per_day),
                   FiveColumnDecimal(average),
                   BulletinForm(row.last_date),
                   times,
                   row.last_date};
}

}  // namespace quillmar

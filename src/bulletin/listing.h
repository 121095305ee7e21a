#pragma once

#include <string>

#include "calendar/dates.h"
#include "doors/doors.h"

namespace quillmar {

// One listed door as every bulletin shows it.
struct ListedRow {
  std::string name;     // Door Name cut to 27 characters
  std::string times;    // Times as a five-column count
  std::string per_day;  // launches per day as a five-column decimal
  std::string average;  // average minutes as a five-column decimal
  std::string date;     // LastDate in bulletin form MM/DD/YY
  double launches = 0;  // Times as a number, for the chart
};

// The figures of `row` as the bulletins show them; a figure that would divide
// by zero is 0.0. Fails when a figure overflows single precision.
ListedRow ListRow(const Calendar& cal, const DoorRow& row);

}  // namespace quillmar

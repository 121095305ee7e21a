#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// The bulletins' five-column forms. The value is first expressed in 16
// significant digits, then cut after the last kept digit, a following digit
// of 5 or more rounding away from zero. A result wider than five columns is
// written in full after "%". A single-precision value is passed as the double
// it converts to exactly.

// Rounded to a whole number, right-aligned in 5 columns.
std::string FiveColumnCount(double v);

// Rounded to one decimal, with a 0 before the point below 1, right-aligned
// in 5 columns.
std::string FiveColumnDecimal(double v);

// A five-column figure without the blanks that align it.
std::string_view Unpadded(std::string_view five);

}  // namespace quillmar

#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// Whether `v` is a whole number smaller in size than `limit` (at most 2^63).
inline bool IsWholeBelow(double v, double limit) {
  return v > -limit && v < limit && static_cast<double>(static_cast<long long>(v)) == v;
}

// The number-to-text form of a single-precision value: a sign character
// (blank or "-") and at most 7 significant digits, plain or with E+nn.
std::string SingleText(float v);

// The number-to-text form of a double-precision value: 16 digits, D+nn.
std::string DoubleText(double v);

// A number printed as an item of a line: its text followed by one blank.
std::string PrintedSingle(float v);

// The text-to-number rule: blanks, tabs, CR and LF are ignored anywhere; an
// optional sign, digits with an optional point, an optional E or D exponent.
// Reading stops at the first character that cannot continue the number; no
// number gives 0. Fails with an overflow when the value exceeds double range.
double Val(std::string_view text);

// Val without the failure: false when the value exceeds double range.
bool ReadNumber(std::string_view text, double& value);

// Whether a double lies within single range, so narrowing it cannot overflow.
bool FitsSingle(double v);

// Narrows a double to single precision; fails with an overflow when the
// value lies beyond single range.
float ToSingle(double v);

// Val narrowed to single precision.
float ValSingle(std::string_view text);

// A number used as a position, length, count or index: the nearest 16-bit
// whole number, halves to even. Fails with an overflow outside -32768..32767.
int WholeNumber(double v);

// The value in 16 significant decimal digits, rounded to the nearest:
// `digits` holds exactly 16 digits, the value is d.ddd... x 10^exp10.
// Zero gives sixteen "0" and exp10 0.
struct Digits16 {
  std::string digits;
  int exp10 = 0;
  bool negative = false;
};
Digits16 SixteenDigits(double v);

}  // namespace quillmar

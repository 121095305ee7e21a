/*
 * Rounds in decimal text, not binary arithmetic: Rounded moves the point through a digit string
 * and carries by hand, then FitFive pads or marks the result for both public formatters.
 */
#include "bulletin/columns.h"

#include "text/number.h"

namespace quillmar {
namespace {

std::string Rounded(double v, int decimals) {
  const Digits16 d = SixteenDigits(v);
  std::string s = d.digits;
  long long point = d.exp10 + 1;  // digits before the decimal point
  if (point <= 0) {
    s.insert(0, static_cast<size_t>(-point), '0');
    point = 0;
  }
  const size_t cut = static_cast<size_t>(point + decimals);
  // The digit after the cut decides the rounding, so it must exist even for values with more
  // places than digits.
  if (s.size() < cut + 1) s.append(cut + 1 - s.size(), '0');
  const bool up = s[cut] >= '5';
  s.resize(cut);
  if (up) {
    size_t i = s.size();
    while (i > 0 && s[i - 1] == '9') s[--i] = '0';
    // All kept digits were nines, so the number gains a digit and the point shifts with it: 9.96
    // keeps 99, which becomes 00, then 100 with point 2, giving 10.0.
    if (i == 0) {
      s.insert(s.begin(), '1');
      ++point;
    } else {
      ++s[i - 1];
    }
  }
  std::string whole = s.substr(0, static_cast<size_t>(point));
  const size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "0" : whole.substr(first);
  std::string out = (d.negative ? "-" : "") + whole;
  if (decimals > 0) out += "." + s.substr(static_cast<size_t>(point));
  return out;
}

std::string FitFive(const std::string& text) {
  if (text.size() > 5) return "%" + text;
  return std::string(5 - text.size(), ' ') + text;
}

}  // namespace

std::string FiveColumnCount(double v) { return FitFive(Rounded(v, 0)); }

std::string FiveColumnDecimal(double v) { return FitFive(Rounded(v, 1)); }

std::string_view Unpadded(std::string_view five) {
  const size_t first = five.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : five.substr(first);
}

}  // namespace quillmar

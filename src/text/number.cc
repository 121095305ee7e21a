/*
 * Converts floating-point values to decimal text and back. Writing takes sixteen rounded digits
 * from SixteenDigits, cuts them to seven for a single, trims zeros and lets Format choose the
 * plain or the exponent form. Reading collects digits and a power of ten in ReadNumber, which
 * reports overflow by returning false; Val turns that into a failure. Narrowing to single or to a
 * 16-bit whole number starts from a finished double.
 */
#include "text/number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "text/failure.h"

namespace quillmar {
namespace {

[[noreturn]] void FailOverflow(std::string_view what) {
  std::string shown(what.substr(0, 40));
  if (what.size() > 40) shown += "...";
  Fail("Overflow: the number " + shown + " is too large");
}

// Writes sign, digits (no trailing zeros, at least one) and exponent in the
// plain form when it fits `places` digits on both sides of the point.
std::string Format(bool negative, const std::string& digits, int exp10, int places, char letter) {
  std::string out(1, negative ? '-' : ' ');
  const int k = static_cast<int>(digits.size());
  // Digits needed after the point: "15" with exp10 -7 needs 8, so a single goes to 1.5E-07. It is
  // zero or negative for whole numbers.
  const int after = k - 1 - exp10;
  if (exp10 + 1 <= places && after <= places) {
    if (exp10 >= 0) {
      // The trimmed zeros of a whole number come back here: "42" with exp10 3 gets two and gives
      // 4200.
      if (k <= exp10 + 1) {
        out += digits;
        out.append(static_cast<size_t>(exp10 + 1 - k), '0');
      } else {
        out.append(digits, 0, static_cast<size_t>(exp10) + 1);
        out += '.';
        out.append(digits, static_cast<size_t>(exp10) + 1, std::string::npos);
      }
    } else {
      out += '.';
      out.append(static_cast<size_t>(-exp10 - 1), '0');
      out += digits;
    }
    return out;
  }
  out += digits[0];
  if (k > 1) {
    out += '.';
    out.append(digits, 1, std::string::npos);
  }
  out += letter;
  out += exp10 < 0 ? '-' : '+';
  const int e = exp10 < 0 ? -exp10 : exp10;
  if (e < 10) out += '0';
  out += std::to_string(e);
  return out;
}

// Keeps one digit, since Format reads digits[0] unconditionally.
void DropTrailingZeros(std::string& digits) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

}  // namespace

Digits16 SixteenDigits(double v) {
  Digits16 d;
  d.negative = std::signbit(v) && v != 0;
  char buf[64];
  // Precision 15 means one digit, the point and 15 more; fabs keeps a sign out of the buffer, so
  // for a finite value the offsets below are fixed.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 15);
  // buf holds d.ddddddddddddddde[+-]xx
  d.digits.reserve(16);
  d.digits += buf[0];
  d.digits.append(buf + 2, 15);
  const char* e = buf + 17;  // the 'e'
  int exp = 0;
  // from_chars accepts a minus but not a plus, so a plus is stepped over.
  std::from_chars(e + (e[1] == '+' ? 2 : 1), res.ptr, exp);
  d.exp10 = exp;
  return d;
}

std::string SingleText(float v) {
  if (v == 0) return " 0";
  // A whole number of up to seven digits is its digits: the common minutes.
  if (IsWholeBelow(v, 1e7)) {
    char buf[9];
    char* p = buf + sizeof buf;
    for (auto m = static_cast<long>(std::fabs(v)); m != 0; m /= 10)
      *--p = static_cast<char>('0' + m % 10);
    *--p = v < 0 ? '-' : ' ';
    return std::string(p, static_cast<size_t>(buf + sizeof buf - p));
  }
  Digits16 d = SixteenDigits(static_cast<double>(v));
  std::string digits = d.digits.substr(0, 7);
  int exp10 = d.exp10;
  // Rounds half up by the eighth digit. For 0.13f, 1299999|9 turns the trailing nines to zeros and
  // raises the 2, giving 1300000.
  if (d.digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
    // All seven were nines: 0000000 becomes 1000000 and the exponent rises by one.
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exp10;
    } else {
      ++digits[static_cast<size_t>(i)];
    }
  }
  // Must follow the rounding, whose carry makes new zeros.
  DropTrailingZeros(digits);
  return Format(d.negative, digits, exp10, 7, 'E');
}

std::string DoubleText(double v) {
  if (v == 0) return " 0";
  Digits16 d = SixteenDigits(v);
  DropTrailingZeros(d.digits);
  return Format(d.negative, d.digits, d.exp10, 16, 'D');
}

std::string PrintedSingle(float v) { return SingleText(v) + ' '; }

bool ReadNumber(std::string_view text, double& result) {
  const size_t n = text.size();
  // Most numbers the program reads are a few plain digits.
  if (n > 0 && n <= 15) {
    std::uint64_t m = 0;
    size_t k = 0;
    while (k < n && text[k] >= '0' && text[k] <= '9')
      m = m * 10 + static_cast<std::uint64_t>(text[k++] - '0');
    // At most 15 digits stay below 2^53, so the conversion is exact. Otherwise the text is read
    // again from its start.
    if (k == n) {
      result = static_cast<double>(m);
      return true;
    }
  }
  size_t i = 0;
  auto skip = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  };
  skip();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Significant digits without leading zeros; `point` counts the digits that
  // stand before the decimal point, so the value is 0.digits x 10^point.
  constexpr size_t kKeep = 800;  // enough for correct rounding; the rest is a sticky digit
  std::string digits;
  long long point = 0;
  bool seen_point = false, sticky = false;
  for (;; ++i) {
    skip();
    if (i >= n) break;
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // Leading zeros are not stored, but after the point each lowers the scale: "0.05" gives
      // digits "5" and point -1.
      if (digits.empty() && c == '0') {
        if (seen_point) --point;
        continue;
      }
      // Counted even for digits beyond kKeep, or the magnitude would be wrong.
      if (!seen_point) ++point;
      if (digits.size() < kKeep) {
        digits += c;
      } else if (c != '0') {
        sticky = true;
      }
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  long long exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    skip();
    bool exp_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      exp_negative = text[i] == '-';
      ++i;
    }
    for (;; ++i) {
      skip();
      if (i >= n || text[i] < '0' || text[i] > '9') break;
      // Stops growing once past a million, so a long exponent cannot overflow; its remaining
      // digits are still consumed.
      if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  result = 0;
  // Comes before the range checks, so "0E99999999" is 0 and not an overflow.
  if (digits.empty()) return true;
  // Stands for the nonzero digits dropped, so a value just above a midpoint still rounds up.
  if (sticky) digits += '1';
  const long long magnitude = point + exponent;  // value = 0.digits x 10^magnitude
  // Beyond these bounds the result is certain: at least 1E+310, or below half the smallest
  // denormal. Closer cases are left to from_chars.
  if (magnitude > 310) return false;
  if (magnitude < -330) return true;
  const long long scale = magnitude - static_cast<long long>(digits.size());
  double value;
  if (digits.size() <= 15 && scale >= -22 && scale <= 22) {
    // Both operands are exact, so one rounding gives the correctly rounded value.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uint64_t m = 0;
    for (char c : digits) m = m * 10 + static_cast<std::uint64_t>(c - '0');
    value = static_cast<double>(m);
    // Divides because negative powers of ten are inexact: "0.25" is 25 / 100.
    value = scale >= 0 ? value * kPow10[scale] : value / kPow10[-scale];
  } else {
    std::string s = digits + 'e' + std::to_string(scale);
    auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::scientific);
    // The same error covers too large and too small; the sign of the magnitude tells them apart.
    if (res.ec == std::errc::result_out_of_range) {
      if (magnitude > 0) return false;
      value = 0;
    }
  }
  if (std::isinf(value)) return false;
  result = negative ? -value : value;
  return true;
}

double Val(std::string_view text) {
  double value;
  if (!ReadNumber(text, value)) FailOverflow(text);
  return value;
}

bool FitsSingle(double v) {
  // Values from halfway between FLT_MAX and 2^128 upward round to infinity.
  return std::fabs(v) < 0x1.ffffffp127;
}

float ToSingle(double v) {
  // substr(1) drops the sign column from the message.
  if (!FitsSingle(v)) FailOverflow(DoubleText(v).substr(1));
  return static_cast<float>(v);
}

float ValSingle(std::string_view text) { return ToSingle(Val(text)); }

int WholeNumber(double v) {
  const double r = std::nearbyint(v);
  // Tests the rounded value, so 32767.4 passes while 32767.5, rounded to 32768, fails.
  if (!(r >= -32768 && r <= 32767)) FailOverflow(DoubleText(v).substr(1));
  return static_cast<int>(r);
}

}  // namespace quillmar

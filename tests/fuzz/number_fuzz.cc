// Fuzz target: the number rules. The input is read as text by Val and checked
// against the C library's strtod; its first 8 and 4 bytes, and the value Val
// gives, are turned into text and back, and into the bulletins' five-column
// forms, and checked against the rules worked out independently:
// - number to text: the digits are those of printf's %.15e (16 digits,
//   rounded to the nearest), cut to 7 for single precision with a 5 or more
//   raising the last kept digit; the plain form whenever it fits P places;
// - text to number and back: a value shown in P digits need not come back as
//   itself (the single 1/3 shows .3333333, which reads back as another
//   single), but its text does come back unchanged (save next to a power of
//   ten, see CheckReadBack), and a value whose exact decimal has at most P
//   digits comes back as itself;
// - five columns: the 16-digit text rounded at the unit or the first decimal,
//   half away from zero, right-aligned in 5 columns or written after "%".

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bulletin/columns.h"
#include "fuzz_support.h"
#include "text/failure.h"
#include "text/number.h"

namespace quillmar::fuzz {
namespace {

// A number text taken apart: the value is d.ddd... x 10^exp10.
struct Decimal {
  bool negative = false;
  std::string digits = "0";  // no trailing zeros; "0" for zero
  int exp10 = 0;
};

std::string Show(const Decimal& d) {
  return std::string(d.negative ? "-" : "+") + d.digits + "e" + std::to_string(d.exp10);
}

bool operator==(const Decimal& a, const Decimal& b) {
  return a.negative == b.negative && a.digits == b.digits && a.exp10 == b.exp10;
}

void DropZeros(std::string& digits) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

bool AllDigits(std::string_view s) {
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The digits of printf's "%.{places-1}e" of |v|.
Decimal Printed(double v, int places) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, "%.*e", places - 1, std::fabs(v));
  Decimal d;
  d.negative = v < 0;
  const char* e = std::strchr(buf, 'e');
  d.digits = buf[0];
  if (places > 1) d.digits.append(buf + 2, static_cast<size_t>(e - (buf + 2)));
  d.exp10 = std::atoi(e + 1);
  DropZeros(d.digits);
  if (v == 0) d = Decimal{};
  return d;
}

// The 16 digits cut to 7, a following 5 or more raising the last kept digit.
Decimal CutToSeven(const Decimal& sixteen) {
  Decimal d = sixteen;
  std::string s = sixteen.digits + std::string(16 - sixteen.digits.size(), '0');
  const bool up = s[7] >= '5';
  s.resize(7);
  if (up) {
    int i = 6;
    while (i >= 0 && s[static_cast<size_t>(i)] == '9') s[static_cast<size_t>(i--)] = '0';
    if (i < 0) {
      s = "1";
      ++d.exp10;
    } else {
      ++s[static_cast<size_t>(i)];
    }
  }
  DropZeros(s);
  d.digits = s;
  return d;
}

// Takes apart a text of the number-to-text rule with P = `places` and the
// exponent letter `letter`; fails the run when its form breaks the rule.
Decimal ParseText(const std::string& t, int places, char letter) {
  const std::string what = "text " + Shown(t);
  QFUZZ_CHECK(t.size() >= 2 && (t[0] == ' ' || t[0] == '-'), what + ": no sign character");
  Decimal d;
  d.negative = t[0] == '-';
  const std::string body = t.substr(1);
  if (body == "0") {
    QFUZZ_CHECK(!d.negative, what + ": negative zero");
    return d;
  }
  const size_t e = body.find(letter);
  if (e != std::string::npos) {
    const std::string mant = body.substr(0, e), exp = body.substr(e + 1);
    QFUZZ_CHECK(exp.size() >= 3 && (exp[0] == '+' || exp[0] == '-') && AllDigits(exp.substr(1)) &&
                    (exp.size() == 3 || exp[1] != '0'),
                what + ": exponent");
    QFUZZ_CHECK(!mant.empty() && mant[0] >= '1' && mant[0] <= '9', what + ": first digit");
    d.digits = mant.substr(0, 1);
    if (mant.size() > 1) {
      QFUZZ_CHECK(
          mant[1] == '.' && mant.size() > 2 && AllDigits(mant.substr(2)) && mant.back() != '0',
          what + ": digits");
      d.digits += mant.substr(2);
    }
    d.exp10 = std::atoi(exp.c_str() + 1) * (exp[0] == '-' ? -1 : 1);
    const int k = static_cast<int>(d.digits.size());
    QFUZZ_CHECK(!(d.exp10 + 1 <= places && k - 1 - d.exp10 <= places),
                what + ": exponent form for a number that fits the plain form");
  } else {
    const size_t point = body.find('.');
    const std::string whole = body.substr(0, point);
    const std::string frac = point == std::string::npos ? "" : body.substr(point + 1);
    QFUZZ_CHECK(AllDigits(whole) && AllDigits(frac), what + ": not digits");
    QFUZZ_CHECK(whole.empty() || whole[0] != '0', what + ": a leading 0");
    QFUZZ_CHECK(point == std::string::npos || (!frac.empty() && frac.back() != '0'),
                what + ": a point without digits after it, or a trailing 0 after it");
    QFUZZ_CHECK(static_cast<int>(whole.size()) <= places &&
                    static_cast<int>(frac.size()) <= places && !(whole.empty() && frac.empty()),
                what + ": plain form past " + std::to_string(places) + " places");
    if (!whole.empty()) {
      d.digits = whole + frac;
      d.exp10 = static_cast<int>(whole.size()) - 1;
    } else {
      const size_t z = frac.find_first_not_of('0');
      d.digits = frac.substr(z);
      d.exp10 = -static_cast<int>(z) - 1;
    }
    DropZeros(d.digits);
  }
  QFUZZ_CHECK(static_cast<int>(d.digits.size()) <= places, what + ": too many digits");
  return d;
}

// The number of significant digits of the exact value of v.
size_t ExactDigits(double v) {
  char buf[1200];
  std::snprintf(buf, sizeof buf, "%.800e", std::fabs(v));
  std::string s(buf, std::strchr(buf, 'e'));
  s.erase(1, 1);
  DropZeros(s);
  return s.size();
}

// The text of a value read back from its text `t` is `t` again, but for one
// case: a power of ten that is not held exactly may be read back as the
// nearest number just below it, whose digits are finer there (the double
// nearest 1E39 is 9.999999999999999397...E38), so it shows P - 1 nines and
// one more digit of 5 or more in the decade below.
void CheckReadBack(const std::string& t, const Decimal& shown, const std::string& again, int places,
                   char letter) {
  if (again == t) return;
  const Decimal d = ParseText(again, places, letter);
  const std::string nines(static_cast<size_t>(places - 1), '9');
  QFUZZ_CHECK(shown.digits == "1" && d.negative == shown.negative && d.exp10 == shown.exp10 - 1 &&
                  d.digits.size() == static_cast<size_t>(places) &&
                  d.digits.compare(0, nines.size(), nines) == 0 && d.digits.back() >= '5',
              Shown(t) + " reads back as " + Shown(again));
}

void CheckDouble(double v) {
  const std::string t = DoubleText(v);
  const Decimal got = ParseText(t, 16, 'D');
  const Decimal want = Printed(v, 16);
  QFUZZ_CHECK(got == want, Shown(t) + " for " + Show(Printed(v, 17)) + ", want " + Show(want));
  double back;
  if (!ReadNumber(t, back)) {
    // Only the text of the largest doubles lies beyond the largest double.
    QFUZZ_CHECK(t.substr(1) == "1.797693134862316D+308", Shown(t) + " does not read back");
    return;
  }
  CheckReadBack(t, got, DoubleText(back), 16, 'D');
  if (ExactDigits(v) <= 16) QFUZZ_CHECK(back == v, Shown(t) + " reads back as another number");
}

void CheckSingle(float f) {
  const std::string t = SingleText(f);
  const Decimal got = ParseText(t, 7, 'E');
  const Decimal want = CutToSeven(Printed(f, 16));
  QFUZZ_CHECK(got == want, Shown(t) + " for " + Show(Printed(f, 16)) + ", want " + Show(want));
  const float back = ValSingle(t);
  CheckReadBack(t, got, SingleText(back), 7, 'E');
  if (ExactDigits(f) <= 7) QFUZZ_CHECK(back == f, Shown(t) + " reads back as another number");
}

// The 16-digit text of v rounded to `decimals` (0 or 1), half away from
// zero, worked out on the digits as a whole number.
std::string RoundedText(double v, int decimals) {
  const Decimal d = ParseText(DoubleText(v), 16, 'D');
  const std::string m16 = d.digits + std::string(16 - d.digits.size(), '0');
  const std::uint64_t m = std::strtoull(m16.c_str(), nullptr, 10);  // the value is m x 10^(e - 15)
  const int shift = d.exp10 - 15 + decimals;
  std::string units;
  if (shift >= 0) {
    units = std::to_string(m) + std::string(static_cast<size_t>(shift), '0');
  } else if (-shift >= 17) {
    units = "0";  // m < 10^16: below half a unit
  } else {
    std::uint64_t p = 1;
    for (int i = 0; i < -shift; ++i) p *= 10;
    units = std::to_string(m / p + (2 * (m % p) >= p ? 1 : 0));
  }
  if (decimals == 1) {
    if (units.size() < 2) units.insert(0, 2 - units.size(), '0');
    units.insert(units.size() - 1, ".");
  }
  return (d.negative ? "-" : "") + units;
}

void CheckColumns(double v) {
  for (int decimals = 0; decimals <= 1; ++decimals) {
    const std::string got = decimals == 0 ? FiveColumnCount(v) : FiveColumnDecimal(v);
    const std::string body = RoundedText(v, decimals);
    const std::string want =
        body.size() > 5 ? "%" + body : std::string(5 - body.size(), ' ') + body;
    QFUZZ_CHECK(got == want, "five columns of " + Shown(DoubleText(v)) + ": " + Shown(got) +
                                 ", want " + Shown(want));
    QFUZZ_CHECK(got.size() == 5 || (got[0] == '%' && got.size() > 6), "five columns " + Shown(got));
    if (got[0] != '%') {
      const double limit = (decimals == 0 ? 0.5 : 0.05) * (1 + 1e-9);
      QFUZZ_CHECK(std::fabs(Val(got) - v) <= limit,
                  "five columns " + Shown(got) + " stray from " + Shown(DoubleText(v)));
    }
  }
}

void CheckWholeNumber(double v) {
  // Nearest, halves to the even neighbour; v - floor(v) is exact.
  const double low = std::floor(v), frac = v - low;
  double want = frac > 0.5 ? low + 1 : frac < 0.5 ? low : (std::fmod(low, 2) == 0 ? low : low + 1);
  const bool fits = want >= -32768 && want <= 32767;
  try {
    const int got = WholeNumber(v);
    QFUZZ_CHECK(fits && got == want,
                "WholeNumber(" + Show(Printed(v, 17)) + ") gave " + std::to_string(got));
  } catch (const Failure&) {
    QFUZZ_CHECK(!fits, "WholeNumber(" + Show(Printed(v, 17)) + ") failed");
  }
}

void CheckNarrowing(double v) {
  const bool overflows = std::isinf(static_cast<float>(v));
  try {
    const float f = ToSingle(v);
    QFUZZ_CHECK(!overflows && f == static_cast<float>(v), "ToSingle of " + Show(Printed(v, 17)));
  } catch (const Failure&) {
    QFUZZ_CHECK(overflows, "ToSingle of " + Show(Printed(v, 17)) + " failed");
  }
}

// The text-to-number rule by hand: blanks, tabs, CR and LF go first, then
// the longest prefix of the number form is handed to strtod.
bool ReferenceVal(std::string_view text, double& value) {
  std::string s;
  for (const char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') s += c;
  size_t i = 0;
  std::string number;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
  bool point = false, digit = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      digit = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += s[i];
  }
  value = 0;
  if (!digit) return true;
  if (i < s.size() && std::string_view("EeDd").find(s[i]) != std::string_view::npos) {
    ++i;
    std::string exp = "e";
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp += s[i++];
    std::string digits;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
      if (!(digits.empty() && s[i] == '0')) digits += s[i];
    // Past a million the exponent decides alone, for inputs of fuzzing size.
    if (digits.size() > 6) digits = "999999";
    number += exp + (digits.empty() ? "0" : digits);
  }
  value = std::strtod(number.c_str(), nullptr);
  return !std::isinf(value);
}

void CheckVal(std::string_view text) {
  double want;
  const bool fits = ReferenceVal(text, want);
  double got;
  const bool read = ReadNumber(text, got);
  QFUZZ_CHECK(read == fits, "ReadNumber of " + Shown(text) + " gave " + std::to_string(read));
  try {
    const double v = Val(text);
    QFUZZ_CHECK(fits && v == want && got == want, "Val of " + Shown(text) + " gave " +
                                                      Show(Printed(v, 17)) + ", want " +
                                                      Show(Printed(want, 17)));
  } catch (const Failure& f) {
    QFUZZ_CHECK(!fits, "Val of " + Shown(text) + " failed: " + f.reason);
  }
}

void CheckValue(double v) {
  CheckDouble(v);
  CheckColumns(v);
  CheckWholeNumber(v);
  CheckNarrowing(v);
  if (FitsSingle(v)) {
    const float f = static_cast<float>(v);
    CheckSingle(f);
    CheckColumns(f);
  }
}

}  // namespace
}  // namespace quillmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace quillmar::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckVal(text);
  double v;
  if (quillmar::ReadNumber(text, v)) CheckValue(v);
  if (size >= sizeof(double)) {
    double d;
    std::memcpy(&d, data, sizeof d);
    if (std::isfinite(d)) CheckValue(d);
  }
  if (size >= sizeof(float)) {
    float f;
    std::memcpy(&f, data, sizeof f);
    if (std::isfinite(f)) {
      CheckSingle(f);
      CheckColumns(f);
    }
  }
  return 0;
}

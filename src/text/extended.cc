#include "text/extended.h"

#include <cfloat>
#include <cmath>

#include "text/failure.h"
#include "text/number.h"

namespace quillmar {
namespace {

#if LDBL_MANT_DIG == 64
// The x87 kind: the hardware rounds each step to 64 bits.
long double Add64(double a, double b) { return static_cast<long double>(a) + b; }
long double Divide64(double a, double b) { return static_cast<long double>(a) / b; }
#elif LDBL_MANT_DIG == 113
// A quad kind: compute in quad, then round to 64 bits by hand. A quad result
// that lands exactly on a midpoint of the 64-bit grid may be a rounded value;
// `above` tells on which side of it the exact result lies (0: exactly on it).
long double RoundTo64(long double x, int above) {
  if (x == 0 || !std::isfinite(x)) return x;
  int e = 0;
  const long double scaled = std::ldexp(std::frexp(std::fabs(x), &e), 64);
  const long double low = std::floor(scaled);
  const long double frac = scaled - low;
  long double r;
  if (frac == 0.5L) {
    const int side = x < 0 ? -above : above;
    r = side > 0 ? low + 1 : side < 0 ? low : (std::fmod(low, 2.0L) == 0 ? low : low + 1);
  } else {
    r = frac > 0.5L ? low + 1 : low;
  }
  r = std::ldexp(r, e - 64);
  return x < 0 ? -r : r;
}

long double Add64(double a, double b) {
  const long double x = a, y = b;
  const long double s = x + y;
  const long double yy = s - x;
  const long double err = (x - (s - yy)) + (y - yy);  // s + err == x + y exactly
  return RoundTo64(s, err > 0 ? 1 : err < 0 ? -1 : 0);
}

long double Divide64(double a, double b) {
  const long double q = static_cast<long double>(a) / b;
  // The residual a - q*b, correctly rounded by fma, has the sign of the exact one.
  const long double rem = std::fma(-q, static_cast<long double>(b), static_cast<long double>(a));
  const int above = rem == 0 ? 0 : ((rem > 0) == (b > 0) ? 1 : -1);
  return RoundTo64(q, above);
}
#else
#error "extended precision needs a long double of 64 or 113 mantissa bits"
#endif

void CheckDivisor(double b) {
  if (b == 0) Fail("Division by zero");
}

double NarrowToDouble(long double x) {
  const double d = static_cast<double>(x);
  if (std::isinf(d)) Fail("Overflow: a result is too large");
  return d;
}

}  // namespace

double AddTo64(double a, double b) { return NarrowToDouble(Add64(a, b)); }

double QuotientToDouble(double a, double b) {
  CheckDivisor(b);
  return NarrowToDouble(Divide64(a, b));
}

float QuotientToSingle(double a, double b) {
  CheckDivisor(b);
  const long double q = Divide64(a, b);
  // Narrowed straight from 64 bits: going through double would round twice.
  if (std::fabs(q) >= 0x1.ffffffp127L) Fail("Overflow: a result is too large");
  return static_cast<float>(q);
}

}  // namespace quillmar

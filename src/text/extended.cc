#include "text/extended.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "text/failure.h"
#include "text/number.h"

namespace quillmar {
namespace {

// The 64-bit mantissa is worked in whole numbers, so every host gives the
// x87's results bit for bit: its long double may be the x87 kind, a quad
// (ARM64) or a plain double (32-bit ARM, MSVC).

// A finite, non-zero double as m x 2^e, with 2^52 <= m < 2^53.
struct Parts {
  std::uint64_t m;
  int e;
  bool negative;
};

Parts Split(double x) {
  int e = 0;
  const double f = std::frexp(std::fabs(x), &e);  // exact, subnormals included
  return {static_cast<std::uint64_t>(std::ldexp(f, 53)), e - 53, std::signbit(x)};
}

// A value rounded to a 64-bit mantissa: q x 2^e with 2^63 <= q < 2^64.
struct Wide64 {
  std::uint64_t q;
  int e;
  bool negative;
};

// Rounds q x 2^e, whose bits below q are described by `rest` (0: none,
// 1: less than half a unit of q, 2: exactly half, 3: more), to the nearest,
// ties to even.
Wide64 RoundNearest(std::uint64_t q, int e, int rest, bool negative) {
  if (rest == 3 || (rest == 2 && (q & 1) != 0)) {
    if (++q == 0) {
      q = std::uint64_t{1} << 63;
      ++e;
    }
  }
  return {q, e, negative};
}

// x / y for finite x, y with y not zero and x not zero.
Wide64 Divide64(double x, double y) {
  Parts a = Split(x);
  const Parts b = Split(y);
  // With a.m >= b.m the quotient lies in [1, 2): its first bit is 1.
  if (a.m < b.m) {
    a.m <<= 1;
    --a.e;
  }
  std::uint64_t q = 1;
  std::uint64_t r = a.m - b.m;
  // 63 more bits, at most 11 at a time: r < b.m < 2^53 leaves room for them.
  for (int left = 63; left > 0;) {
    const int k = left < 11 ? left : 11;
    r <<= k;
    q = q << k | r / b.m;
    r %= b.m;
    left -= k;
  }
  const int rest = r == 0 ? 0 : 2 * r < b.m ? 1 : 2 * r == b.m ? 2 : 3;
  return RoundNearest(q, a.e - b.e - 63, rest, a.negative != b.negative);
}

// x + y for finite, non-zero x and y whose sum is not zero.
Wide64 Add64(double x, double y) {
  Parts a = Split(x), b = Split(y);
  if (a.e < b.e || (a.e == b.e && a.m < b.m)) std::swap(a, b);
  // Both in 128 bits, hi:lo, a's first bit at bit 126 so a sum cannot carry
  // out. b is moved to a's scale; the bits it loses are kept as a single 1
  // in bit 0 (a's bit 0 is 0), which cannot move a sum or a difference
  // across any rounding point of the 64 bits kept.
  std::uint64_t ah = a.m << 10, al = 0;
  std::uint64_t bh = b.m << 10, bl = 0;
  const int shift = a.e - b.e;
  if (shift >= 128) {
    bh = 0;
    bl = 1;
  } else if (shift >= 64) {
    const int s = shift - 64;
    const bool lost = s > 0 && (bh << (64 - s)) != 0;
    bl = bh >> s | (lost ? 1 : 0);
    bh = 0;
  } else if (shift > 0) {
    bl = bh << (64 - shift);
    bh >>= shift;
  }
  std::uint64_t hi, lo;
  if (a.negative == b.negative) {
    lo = al + bl;
    hi = ah + bh + (lo < al ? 1 : 0);
  } else {
    lo = al - bl;
    hi = ah - bh - (al < bl ? 1 : 0);
  }
  // Move the first bit to bit 127: hi is then the 64 bits kept.
  const int n = hi != 0 ? std::countl_zero(hi) : 64 + std::countl_zero(lo);
  if (n >= 64) {
    hi = lo << (n - 64);
    lo = 0;
  } else if (n > 0) {
    hi = hi << n | lo >> (64 - n);
    lo <<= n;
  }
  const std::uint64_t half = std::uint64_t{1} << 63;
  const int rest = lo == 0 ? 0 : lo < half ? 1 : lo == half ? 2 : 3;
  return RoundNearest(hi, a.e - 74 - n + 64, rest, a.negative);
}

// w rounded to `bits` significant bits, to the nearest, ties to even, with
// numbers below 2^min_exp losing bits as the subnormals of a kind whose
// smallest normal number is 2^min_exp do. The result is exact in double.
double Narrow(Wide64 w, int bits, int min_exp) {
  const int top = w.e + 63;  // w lies in [2^top, 2^(top+1))
  const int kept = top >= min_exp ? bits : bits - (min_exp - top);
  const int drop = 64 - kept;
  std::uint64_t m = 0;
  if (drop == 64) {
    m = w.q > std::uint64_t{1} << 63 ? 1 : 0;  // at most the smallest subnormal
  } else if (drop < 64) {
    m = w.q >> drop;
    const std::uint64_t rest = w.q & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    if (rest > half || (rest == half && (m & 1) != 0)) ++m;
  }
  const double magnitude = std::ldexp(static_cast<double>(m), w.e + drop);
  return w.negative ? -magnitude : magnitude;
}

void CheckDivisor(double b) {
  if (b == 0) Fail("Division by zero");
}

[[noreturn]] void FailOverflow() { Fail("Overflow: a result is too large"); }

double CheckedDouble(double d) {
  if (std::isinf(d)) FailOverflow();
  return d;
}

}  // namespace

double AddTo64(double a, double b) {
  // Zeros, infinities and NaNs give results that need no rounding.
  if (a == 0 || b == 0 || !std::isfinite(a) || !std::isfinite(b) || a == -b)
    return CheckedDouble(a + b);
  return CheckedDouble(Narrow(Add64(a, b), 53, -1022));
}

double QuotientToDouble(double a, double b) {
  CheckDivisor(b);
  if (a == 0 || !std::isfinite(a) || !std::isfinite(b)) return CheckedDouble(a / b);
  return CheckedDouble(Narrow(Divide64(a, b), 53, -1022));
}

float QuotientToSingle(double a, double b) {
  CheckDivisor(b);
  // Narrowed straight from 64 bits: going through double would round twice.
  const double q =
      a == 0 || !std::isfinite(a) || !std::isfinite(b) ? a / b : Narrow(Divide64(a, b), 24, -126);
  if (std::isinf(q) || std::fabs(q) >= 0x1p128) FailOverflow();
  return static_cast<float>(q);
}

}  // namespace quillmar

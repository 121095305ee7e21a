#pragma once

namespace quillmar {

// The arithmetic whose result is not exact in double precision is carried out
// with a 64-bit mantissa and narrowed once to the kind that stores it. These
// helpers hold every such step, so a host without the x87 kind gives the same
// rounding here and nowhere else. Each fails with an overflow or a division by
// zero, since floating point does not trap.

// Whether `v` is a whole number below 2^52 in size: such numbers add exactly
// in double precision, and the scan adds little else.
inline bool IsSmallWhole(double v) {
  return v > -0x1p52 && v < 0x1p52 && static_cast<double>(static_cast<long long>(v)) == v;
}

// a + b rounded to a 64-bit mantissa, then to double.
double AddTo64(double a, double b);
inline double AddToDouble(double a, double b) {
  return IsSmallWhole(a) && IsSmallWhole(b) ? a + b : AddTo64(a, b);
}

// a / b rounded to a 64-bit mantissa, then to double.
double QuotientToDouble(double a, double b);

// a / b rounded to a 64-bit mantissa, then to single.
float QuotientToSingle(double a, double b);

}  // namespace quillmar

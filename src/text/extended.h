#pragma once

#include "text/number.h"

namespace quillmar {

// The arithmetic whose result is not exact in double precision is carried out
// with a 64-bit mantissa, as the x87 does, and narrowed once to the kind that
// stores it. These helpers hold every such step and work it in whole numbers,
// so every host gives the same bits whatever its long double is. Each fails
// with an overflow or a division by zero, since floating point does not trap.

// a + b rounded to a 64-bit mantissa, then to double. Whole numbers below
// 2^52 add exactly in double precision, and the scan adds little else.
double AddTo64(double a, double b);
inline double AddToDouble(double a, double b) {
  return IsWholeBelow(a, 0x1p52) && IsWholeBelow(b, 0x1p52) ? a + b : AddTo64(a, b);
}

// a / b rounded to a 64-bit mantissa, then to double.
double QuotientToDouble(double a, double b);

// a / b rounded to a 64-bit mantissa, then to single.
float QuotientToSingle(double a, double b);

}  // namespace quillmar

#pragma once

namespace quillmar {

// The arithmetic whose result is not exact in double precision is carried out
// with a 64-bit mantissa and narrowed once to the kind that stores it. These
// helpers hold every such step, so a host without the x87 kind gives the same
// rounding here and nowhere else. Each fails with an overflow or a division by
// zero, since floating point does not trap.

// a + b rounded to a 64-bit mantissa, then to double.
double AddToDouble(double a, double b);

// a / b rounded to a 64-bit mantissa, then to double.
double QuotientToDouble(double a, double b);

// a / b rounded to a 64-bit mantissa, then to single.
float QuotientToSingle(double a, double b);

}  // namespace quillmar

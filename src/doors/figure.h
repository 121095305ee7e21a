#pragma once

#include <string>

#include "text/number.h"

namespace quillmar {

// A figure that the DOORS table holds as number text and reads back with the
// text-to-number rule each time. `value` is always that read-back value.
// Whole numbers whose text gives back exactly the same number keep only the
// value and make their text when it is shown: the bytes are the same, and the
// scan does not turn numbers into text at every launch.
struct Figure {
  std::string text;    // the stored text, unless `plain`
  double value = 0;    // the text read back; an empty text reads as 0
  bool plain = false;  // the text is DoubleText(value)
};

// The text the table holds.
std::string FigureText(const Figure& f);

// Stores a text as it is.
void SetText(Figure& f, std::string text);

// Whole numbers below this are held plain.
constexpr double kPlainBelow = 1e15;

// Stores the number text of `v` as a double-precision number.
inline void SetDouble(Figure& f, double v) {
  if (IsWholeBelow(v, kPlainBelow)) {
    f.value = v;
    f.plain = true;
    f.text.clear();
  } else {
    SetText(f, DoubleText(v));
  }
}

// Stores the number text of `v` as a single-precision number.
inline void SetSingle(Figure& f, float v) {
  // Up to seven digits a whole single has the same text as the same double.
  if (IsWholeBelow(v, 1e7)) {
    SetDouble(f, v);
  } else {
    SetText(f, SingleText(v));
  }
}

}  // namespace quillmar

#pragma once

#include <string>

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

// Stores the number text of `v` as a double-precision number.
void SetDouble(Figure& f, double v);

// Stores the number text of `v` as a single-precision number.
void SetSingle(Figure& f, float v);

// Stores a text as it is.
void SetText(Figure& f, std::string text);

}  // namespace quillmar

#include "doors/figure.h"

#include <cmath>

#include "text/number.h"

namespace quillmar {

std::string FigureText(const Figure& f) { return f.plain ? DoubleText(f.value) : f.text; }

void SetDouble(Figure& f, double v) {
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    f.value = v;
    f.plain = true;
    f.text.clear();
  } else {
    SetText(f, DoubleText(v));
  }
}

void SetSingle(Figure& f, float v) {
  // Up to seven digits a whole single has the same text as the same double.
  if (v == std::trunc(v) && std::fabs(v) < 1e7f) {
    SetDouble(f, v);
  } else {
    SetText(f, SingleText(v));
  }
}

void SetText(Figure& f, std::string text) {
  f.text = std::move(text);
  f.value = Val(f.text);
  f.plain = false;
}

}  // namespace quillmar

/*
 * Keeps a figure's text and value in step, making plain text on demand.
 */
#include "doors/figure.h"

#include "text/number.h"

namespace quillmar {

std::string FigureText(const Figure& f) { return f.plain ? DoubleText(f.value) : f.text; }

void SetText(Figure& f, std::string text) {
  f.text = std::move(text);
  f.value = Val(f.text);
  f.plain = false;
}

}  // namespace quillmar

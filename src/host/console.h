#pragma once

#include <cstdio>
#include <string_view>

namespace quillmar {

// The palette colours the program uses.
enum Colour { kGrey = 7, kGreen = 10, kCyan = 11, kRed = 12, kYellow = 14, kWhite = 15 };

// Standard output, with colours as SGR sequences only when it is a terminal.
struct Console {
  std::FILE* out = stdout;
  bool colour = false;
};

// Prints one line in `colour`, then sets the normal colour 7 again.
void PrintLine(Console& con, std::string_view text, Colour colour = kGrey);

}  // namespace quillmar

#pragma once

#include <cstdio>
#include <string_view>

namespace quillmar {

// The palette colours the program uses.
enum Colour { kGrey = 7, kGreen = 10, kCyan = 11, kRed = 12, kYellow = 14, kWhite = 15 };

// One of the console's streams, with colours as SGR sequences only when it
// is a terminal that shows them and colours are wanted.
struct ConsoleStream {
  std::FILE* file = nullptr;
  bool colour = false;
};

// Progress lines go to standard output, errors to standard error.
struct Console {
  ConsoleStream out{stdout};
  ConsoleStream err{stderr};
};

// Prints one line on standard output in `colour`, then sets the normal colour
// 7 again. Each line is written in one go and flushed, so that standard
// output and standard error joined in one file keep their order. A line the
// stream cannot take is dropped.
void PrintLine(Console& con, std::string_view text, Colour colour = kGrey);

// Prints one line on standard error, as PrintLine does.
void PrintError(Console& con, std::string_view text, Colour colour = kRed);

// Whether colours are wanted at all: not when NO_COLOR is set (to anything)
// or TERM is "dumb". Takes the two variables' values, null when unset.
bool ColoursWanted(const char* no_color, const char* term);

}  // namespace quillmar

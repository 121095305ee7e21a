/*
 * Builds each console line, with its colour sequences if any, as one string and sends it to the
 * stream in a single write.
 */
#include "host/console.h"

#include <string>

namespace quillmar {
namespace {

std::string_view Sgr(Colour c) {
  switch (c) {
    case kGreen:
      return "\x1b[1;32m";
    case kCyan:
      return "\x1b[1;36m";
    case kRed:
      return "\x1b[1;31m";
    case kYellow:
      return "\x1b[1;33m";
    case kWhite:
      return "\x1b[1;37m";
    case kGrey:
      break;
  }
  return "";
}

// The whole line goes out in one write, so that it reaches a shared file or
// terminal whole.
void WriteLine(ConsoleStream& s, std::string_view text, Colour colour) {
  // Grey is the normal colour, so such a line stays bare even on a colour stream.
  const bool sgr = s.colour && colour != kGrey;
  std::string line;
  // The extras take at most 12 bytes: 7 for the colour, 4 for the reset, 1 for the line end.
  line.reserve(text.size() + 16);
  if (sgr) line += Sgr(colour);
  line += text;
  if (sgr) line += "\x1b[0m";
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), s.file);
  std::fflush(s.file);
}

}  // namespace

void PrintLine(Console& con, std::string_view text, Colour colour) {
  WriteLine(con.out, text, colour);
}

void PrintError(Console& con, std::string_view text, Colour colour) {
  WriteLine(con.err, text, colour);
}

bool ColoursWanted(const char* no_color, const char* term) {
  // TERM may be null, which must be ruled out before a string_view is made from it.
  return no_color == nullptr && !(term != nullptr && std::string_view(term) == "dumb");
}

}  // namespace quillmar

#include "host/console.h"

namespace quillmar {
namespace {

const char* Sgr(Colour c) {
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

}  // namespace

void PrintLine(Console& con, std::string_view text, Colour colour) {
  const bool sgr = con.colour && colour != kGrey;
  if (sgr) std::fputs(Sgr(colour), con.out);
  std::fwrite(text.data(), 1, text.size(), con.out);
  if (sgr) std::fputs("\x1b[0m", con.out);
  std::fputc('\n', con.out);
}

}  // namespace quillmar

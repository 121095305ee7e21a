/*
 * Builds blank runs and upper-case copies, and words the failure for invalid cut arguments.
 */
#include "text/cut.h"

#include "text/failure.h"

namespace quillmar {

void FailCut(const char* what) {
  Fail(std::string("Illegal function call: ") + what + " in a text cut");
}

std::string Blanks(long long n) {
  // Must precede the cast, which would turn -1 into the largest size_t.
  if (n < 0) FailCut("negative count of blanks");
  return std::string(static_cast<size_t>(n), ' ');
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace quillmar

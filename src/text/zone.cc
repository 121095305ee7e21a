/*
 * Recounts columns from the whole line, then appends 1 to 14 blanks.
 */
#include "text/zone.h"

namespace quillmar {

void ZoneAdvance(std::string& line) {
  size_t column = 0;
  for (unsigned char c : line)
    if (c >= 32) ++column;
  line.append(14 - column % 14, ' ');
}

}  // namespace quillmar

#pragma once

#include <string>

namespace quillmar {

// The print-zone rule for a line written to a file: appends blanks up to the
// next column that is a multiple of 14 (14 blanks when the line already ends
// on one). Characters below code 32 take no column.
void ZoneAdvance(std::string& line);

}  // namespace quillmar

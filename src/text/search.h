#pragma once

#include <cstddef>
#include <string_view>

namespace quillmar {

// The position (from 1) of the first occurrence of `pattern` in `text`, or 0.
// Any pattern gives 0 in an empty text; the empty pattern gives 1 otherwise.
long long Instr(std::string_view text, std::string_view pattern);

// Whether `text` contains `pattern` (Instr is not 0).
bool Contains(std::string_view text, std::string_view pattern);

// Instr for a line followed by at least 64 readable bytes (a line of a text
// block) and a pattern of at most 32 bytes: it reads sixteen bytes at a time
// without minding the end of the line.
long long InstrLine(std::string_view line, std::string_view pattern);

}  // namespace quillmar

#pragma once

#include <cstddef>
#include <string_view>

#include "text/simd.h"

namespace quillmar {

// The position (from 1) of the first occurrence of `pattern` in `text`, or 0.
// Any pattern gives 0 in an empty text; the empty pattern gives 1 otherwise.
long long Instr(std::string_view text, std::string_view pattern);

// Whether `text` contains `pattern` (Instr is not 0).
bool Contains(std::string_view text, std::string_view pattern);

// A pattern of 1 to 32 bytes made ready for InstrLine, which compares its
// first, second and last bytes sixteen places at a time.
struct Needle {
  explicit Needle(std::string_view pattern);
  std::string_view text;
  Bytes first, second, last;
  Bytes whole;          // its first sixteen bytes, zeros after
  unsigned whole_bits;  // a bit for each byte of `whole` the pattern holds
};

// Instr for a line followed by at least 64 readable bytes (a line of a text
// block): it reads sixteen bytes at a time without minding the end of the
// line.
long long InstrLine(std::string_view line, const Needle& needle);

}  // namespace quillmar

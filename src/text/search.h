#pragma once

#include <cstddef>
#include <string_view>

namespace quillmar {

// The position (from 1) of the first occurrence of `pattern` in `text`, or 0.
// Any pattern gives 0 in an empty text; the empty pattern gives 1 otherwise.
long long Instr(std::string_view text, std::string_view pattern);

// Whether `text` contains `pattern` (Instr is not 0).
bool Contains(std::string_view text, std::string_view pattern);

// Instr for a text followed by at least 64 readable bytes (a line of a text
// block) and a pattern of at most 32 bytes: faster, as it reads sixteen bytes
// at a time without minding the end of the text.
long long InstrLine(std::string_view line, std::string_view pattern);

// Up to three markers searched for at once; none may hold CR or LF.
struct Needles {
  std::string_view n[3];
  int count = 0;
};

// InstrLine of each needle at once, in one pass over the line: at[k] is the
// position (from 1) of the first occurrence of needles.n[k], or 0.
void InstrEach(std::string_view line, const Needles& needles, long long at[3]);

// The offset of the first byte of the earliest occurrence of any needle in
// [p, p + size), or `size` when there is none.
size_t FindAny(const char* p, size_t size, const Needles& needles);

// The offset just past the last CR or LF in [p, p + size), or 0.
size_t AfterLastLineEnd(const char* p, size_t size);

}  // namespace quillmar

#pragma once

#include <cstddef>
#include <cstdint>

#include "text/simd.h"

namespace quillmar {

// The candidate search of the marking pass: for each 64-byte word w of
// [first, last) of `text`, the bits of the places where a probe of the
// marker table (kProbe) matches, into out[w], with vectors of width `w`
// (which the processor must have). Reads up to 64 + a probe's reach bytes
// from each word's start and a byte before it, which kTextPadding and
// kTextFront give.
void FindCandidates(const char* text, size_t first, size_t last, std::uint64_t* out,
                    VectorWidth width);

}  // namespace quillmar

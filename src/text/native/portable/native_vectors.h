#pragma once

// The vectors of a processor the build has no instruction set for (32-bit
// ARM, whose NEON Debian's armhf code may not assume): eight bytes in a word.

#include "text/simd.h"
#include "text/word_vector.h"

namespace quillmar {

// Whether this processor runs the vectors of width `w` (HasVectors).
inline bool ProcessorRuns(VectorWidth w) { return w == VectorWidth::k8; }

// Runs Pass::Run<WordVector>(args...): the only width there is.
template <class Pass, class... Args>
auto RunVectorPass(VectorWidth, Args... args) {
  return Pass::template Run<WordVector>(args...);
}

}  // namespace quillmar

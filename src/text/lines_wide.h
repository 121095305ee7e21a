#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmar {

// FindLineEnds's pass without `closed`, in vectors of 32 bytes (AVX2) and
// 64 bytes (AVX-512BW): only on x86-64, and only where HasVectors says the
// processor has them. Returns the line ends found.
size_t FindLineEnds32(const char* p, size_t n, std::uint64_t* ends);
size_t FindLineEnds64(const char* p, size_t n, std::uint64_t* ends);

}  // namespace quillmar

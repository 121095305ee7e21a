#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillmar {

// A text of at most 8 bytes held in place: the scan keeps a date and a time
// for every call and launch, and copying them by a library call costs more
// than the copy. A longer text is cut to 8 bytes, which never happens for
// the texts it holds (cuts of at most 8).
struct ShortText {
  char bytes[8] = {};
  std::uint8_t size = 0;

  ShortText& operator=(std::string_view s) {
    size = static_cast<std::uint8_t>(s.size() < 8 ? s.size() : 8);
    // The bytes gathered in a register and stored at once: stores of parts
    // that a load of the whole then reads cost the processor a stall.
    std::uint64_t word = 0;
    if (size >= 4 && std::endian::native == std::endian::little) {
      // Two loads of four bytes, which may overlap, instead of a loop.
      std::uint32_t head, tail;
      std::memcpy(&head, s.data(), 4);
      std::memcpy(&tail, s.data() + size - 4, 4);
      word = head | (std::uint64_t{tail} << (8 * (size - 4)));
    } else {
      for (std::uint8_t i = 0; i < size; ++i)
        word |= std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
      if (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
    }
    std::memcpy(bytes, &word, 8);
    return *this;
  }
  std::string_view view() const { return {bytes, size}; }
  operator std::string_view() const { return view(); }
};

// Whether `a` sorts before `b`, byte by byte as unsigned values, a prefix
// first: std::string's order, without a library call for short texts.
inline bool TextLess(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  size_t i = 0;
  if (n >= 8 && std::endian::native == std::endian::little) {
    // Dates are eight bytes: the first that differs, found in one step.
    std::uint64_t x, y;
    std::memcpy(&x, a.data(), 8);
    std::memcpy(&y, b.data(), 8);
    if (x != y) {
      const int first = __builtin_ctzll(x ^ y) / 8;
      return static_cast<unsigned char>(a[static_cast<size_t>(first)]) <
             static_cast<unsigned char>(b[static_cast<size_t>(first)]);
    }
    i = 8;
  }
  for (; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace quillmar

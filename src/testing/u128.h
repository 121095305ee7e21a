#pragma once

// Unsigned 128-bit whole numbers for tests that model binary rounding
// exactly. 32-bit hosts have no unsigned __int128, so it is built here from
// two 64-bit halves; arithmetic wraps modulo 2^128.

#include <bit>
#include <cmath>
#include <cstdint>

namespace quillmar {

struct U128 {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;

  constexpr U128() = default;
  constexpr U128(std::uint64_t v) : lo(v) {}  // NOLINT: converts like a built-in kind
  constexpr U128(std::uint64_t h, std::uint64_t l) : hi(h), lo(l) {}

  // Exact only for values of at most 53 significant bits.
  explicit operator double() const {
    return std::ldexp(static_cast<double>(hi), 64) + static_cast<double>(lo);
  }

  friend constexpr bool operator==(U128 a, U128 b) = default;
  friend constexpr bool operator<(U128 a, U128 b) {
    return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
  }
  friend constexpr bool operator>(U128 a, U128 b) { return b < a; }
  friend constexpr bool operator<=(U128 a, U128 b) { return !(b < a); }
  friend constexpr bool operator>=(U128 a, U128 b) { return !(a < b); }

  friend constexpr U128 operator+(U128 a, U128 b) {
    const std::uint64_t low = a.lo + b.lo;
    return {a.hi + b.hi + (low < a.lo ? 1 : 0), low};
  }
  friend constexpr U128 operator-(U128 a, U128 b) {
    return {a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo};
  }
  friend constexpr U128 operator&(U128 a, U128 b) { return {a.hi & b.hi, a.lo & b.lo}; }
  friend constexpr U128 operator<<(U128 a, int n) {
    if (n == 0) return a;
    if (n >= 64) return {a.lo << (n - 64), 0};
    return {a.hi << n | a.lo >> (64 - n), a.lo << n};
  }
  friend constexpr U128 operator>>(U128 a, int n) {
    if (n == 0) return a;
    if (n >= 64) return {0, a.hi >> (n - 64)};
    return {a.hi >> n, a.lo >> n | a.hi << (64 - n)};
  }
  friend constexpr U128 operator*(U128 a, U128 b) {
    // a.lo * b.lo in full from 32-bit pieces; the cross terms only reach hi.
    const std::uint64_t a0 = a.lo & 0xffffffff, a1 = a.lo >> 32;
    const std::uint64_t b0 = b.lo & 0xffffffff, b1 = b.lo >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t mid = (p00 >> 32) + (p01 & 0xffffffff) + (p10 & 0xffffffff);
    const std::uint64_t low = (mid << 32) | (p00 & 0xffffffff);
    const std::uint64_t high = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    return {high + a.hi * b.lo + a.lo * b.hi, low};
  }
  // Quotient and remainder, one bit at a time; `d` must not be 0.
  friend constexpr void DivMod(U128 n, U128 d, U128& q, U128& r) {
    q = 0;
    r = 0;
    const int bits = n.hi != 0 ? 128 - std::countl_zero(n.hi) : 64 - std::countl_zero(n.lo);
    for (int i = bits - 1; i >= 0; --i) {
      r = r << 1 | ((n >> i).lo & 1);
      if (r >= d) {
        r = r - d;
        q = q | (U128{1} << i);
      }
    }
  }
  friend constexpr U128 operator|(U128 a, U128 b) { return {a.hi | b.hi, a.lo | b.lo}; }
  friend constexpr U128 operator/(U128 n, U128 d) {
    U128 q, r;
    DivMod(n, d, q, r);
    return q;
  }
  friend constexpr U128 operator%(U128 n, U128 d) {
    U128 q, r;
    DivMod(n, d, q, r);
    return r;
  }

  U128& operator<<=(int n) { return *this = *this << n; }
  U128& operator++() { return *this = *this + 1; }
};

}  // namespace quillmar

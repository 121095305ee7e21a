#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// The text cuts. A cut that reaches past the end gives what the text holds; a
// negative length or count, or a position below 1, is an invalid-argument
// failure. Positions count from 1.

// Fails with the invalid argument `what`.
[[noreturn]] void FailCut(const char* what);

// The first n characters of s.
inline std::string_view Left(std::string_view s, long long n) {
  if (n < 0) FailCut("negative length");
  return s.substr(
      0, static_cast<unsigned long long>(n) < s.size() ? static_cast<size_t>(n) : s.size());
}

// The last n characters of s.
inline std::string_view Right(std::string_view s, long long n) {
  if (n < 0) FailCut("negative length");
  const size_t k =
      static_cast<unsigned long long>(n) < s.size() ? static_cast<size_t>(n) : s.size();
  return s.substr(s.size() - k);
}

// n characters of s from position p; empty when p lies beyond the end.
inline std::string_view Mid(std::string_view s, long long p, long long n) {
  if (p < 1) FailCut("position below 1");
  if (n < 0) FailCut("negative length");
  if (static_cast<unsigned long long>(p - 1) >= s.size()) return {};
  return Left(s.substr(static_cast<size_t>(p - 1)), n);
}

// The characters of s from position p to the end.
inline std::string_view Mid(std::string_view s, long long p) {
  if (p < 1) FailCut("position below 1");
  if (static_cast<unsigned long long>(p - 1) >= s.size()) return {};
  return s.substr(static_cast<size_t>(p - 1));
}

// n blanks.
std::string Blanks(long long n);

// Letters a to z turned into A to Z; every other byte unchanged.
std::string Upper(std::string_view s);

}  // namespace quillmar

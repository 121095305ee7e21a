#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// The text cuts. A cut that reaches past the end gives what the text holds; a
// negative length or count, or a position below 1, is an invalid-argument
// failure. Positions count from 1.

// The first n characters of s.
std::string_view Left(std::string_view s, long long n);

// The last n characters of s.
std::string_view Right(std::string_view s, long long n);

// n characters of s from position p; empty when p lies beyond the end.
std::string_view Mid(std::string_view s, long long p, long long n);

// The characters of s from position p to the end.
std::string_view Mid(std::string_view s, long long p);

// n blanks.
std::string Blanks(long long n);

// Letters a to z turned into A to Z; every other byte unchanged.
std::string Upper(std::string_view s);

}  // namespace quillmar

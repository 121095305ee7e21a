/*
 * Checks ShortText against the source bytes it should hold, and TextLess against std::string's own
 * operator<, over every pair of a fixed list and then over random pairs from a fixed seed, so
 * failures repeat.
 */
#include "text/short_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quillmar {
namespace {

// Every length up to past eight, each over what a longer or shorter text
// left before it.
TEST(ShortTextTest, HoldsTheFirstEightBytes) {
  const std::string source = "12/24/93 21:05 and more";
  ShortText t;
  for (const size_t before : {size_t{0}, size_t{3}, size_t{8}})
    for (size_t n = 0; n <= 10; ++n) {
      // Fills all eight bytes first, so a size left over from this value would show in the next
      // view.
      t = std::string_view(source).substr(before, 8);
      t = std::string_view(source.data() + 1, n);
      EXPECT_EQ(t.view(), std::string_view(source.data() + 1, n < 8 ? n : 8))
          << n << " bytes after " << before;
    }
  ShortText fresh;
  EXPECT_EQ(fresh.view(), "");
  // The literal is split because \xffa would read as one hex escape; the length 3 keeps the
  // leading NUL from ending the text.
  t = std::string_view(
      "\0\xff"
      "a",
      3);
  EXPECT_EQ(t.view(), std::string_view("\0\xff"
                                       "a",
                                       3));
}

// The order of std::string: bytes as unsigned values, a prefix first.
TEST(ShortTextTest, TextLessIsTheOrderOfStrings) {
  const std::string cases[] = {"",         "0",         "00/00/00",   "93/12/24", "93/12/25",
                               "93/12/2",  "93/12/24x", "\xff",       "a\xff",    "a\x01",
                               "abcdefgh", "abcdefgi",  "abcdefghij", "abcdefgg"};
  for (const std::string& a : cases)
    for (const std::string& b : cases) EXPECT_EQ(TextLess(a, b), a < b) << a << " | " << b;
  std::mt19937 rng(5);
  // Lengths 0 to 11 fall on both sides of TextLess's eight-byte step.
  for (int i = 0; i < 2000; ++i) {
    std::string a(rng() % 12, 'x'), b(rng() % 12, 'x');
    for (char& c : a) c = static_cast<char>("09/\xff"[rng() % 4]);
    for (char& c : b) c = static_cast<char>("09/\xff"[rng() % 4]);
    EXPECT_EQ(TextLess(a, b), a < b) << a << " | " << b;
  }
}

}  // namespace
}  // namespace quillmar

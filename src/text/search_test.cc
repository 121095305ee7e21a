#include "text/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar {
namespace {

struct InstrCase {
  const char* text;
  const char* pattern;
  long long position;
};

TEST(Search, InstrAndContains) {
  const InstrCase cases[] = {
      {"abc", "a", 1},
      {"abc", "b", 2},
      {"abc", "c", 3},
      {"abc", "abc", 1},
      {"abc", "bc", 2},
      {"abc", "d", 0},
      {"abc", "abcd", 0},
      // The first occurrence, also when a false start overlaps it.
      {"aXbX", "X", 2},
      {"aab", "ab", 2},
      {"ababac", "abac", 3},
      // Upper and lower case differ.
      {"abc", "B", 0},
      {"Executed door: X", "executed door:", 0},
      // Any pattern in an empty text gives 0, the empty one included; the
      // empty pattern gives 1 in any other text.
      {"", "", 0},
      {"", "a", 0},
      {"abc", "", 1},
      {" ", "", 1},
  };
  for (const InstrCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    EXPECT_EQ(Instr(c.text, c.pattern), c.position);
    EXPECT_EQ(Contains(c.text, c.pattern), c.position != 0);
  }
}

TEST(Search, InstrSeesBytesAfterNul) {
  const std::string text("a\0b", 3);
  EXPECT_EQ(Instr(text, "b"), 3);
  EXPECT_EQ(Instr(text, std::string_view("\0", 1)), 2);
}

// A line followed by 64 bytes of `padding` repeated, as a LineReader leaves
// them; InstrLine may read them but must not find anything there.
long long InstrPadded(std::string_view line, std::string_view pattern, std::string_view padding) {
  std::string buf(line);
  while (buf.size() < line.size() + 64) buf += padding;
  return InstrLine(std::string_view(buf.data(), line.size()), Needle(pattern));
}

struct InstrLineCase {
  std::string line;
  std::string pattern;
  const char* padding;
  long long position;
};

TEST(Search, InstrLine) {
  const InstrLineCase cases[] = {
      {"", "", "x", 0},
      {"", "a", "a", 0},
      {"abc", "", "x", 1},
      {"abc", "b", "x", 2},
      {"abc", "abcd", "d", 0},
      // A pattern that would continue into the bytes after the line.
      {"xxab", "abc", "c", 0},
      {"xxab", "b", "b", 4},
      {"logged o", "logged on", "n", 0},
      {std::string(15, '.') + "ab", "abc", "c", 0},
      // First and last byte match but a middle one does not; then a real match.
      {"aXb aab", "aab", "x", 5},
      // Matches on each side of the 16-byte steps.
      {std::string(15, '.') + "door:", "door:", "x", 16},
      {std::string(16, '.') + "door:", "door:", "x", 17},
      {std::string(17, '.') + "door:", "door:", "x", 18},
      {std::string(31, '.') + "d" + std::string(40, '.') + "door:", "door:", "x", 73},
      // ... and of the 32-byte steps, the match in the second half or past
      // the step's last start.
      {std::string(30, '.') + " at ", " at ", " at ", 31},
      {std::string(31, '.') + " at ", " at ", " at ", 32},
      {std::string(32, '.') + " at ", " at ", " at ", 33},
      {std::string(20, '.') + " a t" + std::string(40, '.') + " at ", " at ", "x", 65},
      {std::string(70, '.') + "door at" + std::string(20, '.'), "door at", "x", 71},
      {std::string(100, '.'), "door at", "door at", 0},
      // A 32-byte pattern, the longest the line search takes.
      {"<" + std::string(32, 'z') + ">", std::string(32, 'z'), "z", 2},
      {std::string(40, 'z') + ">", std::string(31, 'z') + ">", "z", 10},
      {"abc", "B", "x", 0},
  };
  for (const InstrLineCase& c : cases) {
    SCOPED_TRACE(c.line + " / " + c.pattern);
    EXPECT_EQ(InstrPadded(c.line, c.pattern, c.padding), c.position);
    std::string buf = c.line + std::string(64, '\0');
    const std::string_view line(buf.data(), c.line.size());
    // The same rule as Instr.
    EXPECT_EQ(Instr(c.line, c.pattern), c.position);
  }
}

// The substring position written out plainly.
long long Position(const std::string& text, const std::string& pattern) {
  if (text.empty()) return 0;
  for (size_t i = 0; i + pattern.size() <= text.size(); ++i)
    if (text.compare(i, pattern.size(), pattern) == 0) return static_cast<long long>(i) + 1;
  return 0;
}

std::string RandomText(std::mt19937& rng, size_t max_size, std::string_view alphabet) {
  std::string s(rng() % (max_size + 1), ' ');
  for (char& c : s) c = alphabet[rng() % alphabet.size()];
  return s;
}

TEST(Search, InstrAndInstrLineAgreeWithAPlainSearch) {
  // Texts on both sides of 64 bytes and patterns up to 32 bytes over two
  // letters, so that partial matches abound; the padding after the line may
  // complete a match that must not be found.
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = RandomText(rng, 150, "ab");
    std::string pattern = RandomText(rng, 8, "ab");
    if (rng() % 8 == 0) pattern = RandomText(rng, 32, "ab");
    if (rng() % 4 == 0 && !text.empty()) {
      // A pattern taken from the text, sometimes running past its end.
      const size_t at = rng() % text.size();
      pattern = text.substr(at, rng() % 33) + (rng() % 2 ? "b" : "");
      if (pattern.size() > 32) pattern.resize(32);
    }
    const std::string padding = RandomText(rng, 4, "ab") + "a";
    SCOPED_TRACE(text + " / " + pattern);
    const long long expected = Position(text, pattern);
    ASSERT_EQ(Instr(text, pattern), expected);
    ASSERT_EQ(InstrPadded(text, pattern, padding), expected);
  }
}

TEST(Search, InstrLineFindsEachPatternsOwnFirstOccurrence) {
  // Lines the cuts search for several patterns, one after another: each
  // pattern's first occurrence, also when another pattern's comes first or
  // holds it.
  struct Case {
    std::string line;
    std::string pattern;
    long long at;
  };
  const std::string pad = std::string(60, '.') + "door at" + std::string(30, '.') + " at ";
  const std::string stars = std::string(20, '*') + " logged on " + std::string(20, '*');
  const Case cases[] = {
      {"Call Number 12. Executed door: X at 21:05", "Number", 6},
      {"Call Number 12. Executed door: X at 21:05", ".", 15},
      {"Call Number 12. Executed door: X at 21:05", " at ", 33},
      {pad, " at ", 98},
      {pad, "door at", 61},
      {pad, "door", 61},
      {stars, "*************", 1},
      {stars, "************", 1},
      {stars, "logged on", 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " / " + c.pattern);
    std::string buf = c.line + "t" + std::string(63, '*');
    EXPECT_EQ(InstrLine(std::string_view(buf.data(), c.line.size()), Needle(c.pattern)), c.at);
  }
}

}  // namespace
}  // namespace quillmar

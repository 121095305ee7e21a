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
  return InstrLine(std::string_view(buf.data(), line.size()), pattern);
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

struct InstrEachCase {
  std::string line;
  std::vector<std::string> needles;
  std::vector<long long> at;
};

TEST(Search, InstrEach) {
  const InstrEachCase cases[] = {
      {"", {"a", "", "b"}, {0, 0, 0}},
      {"abc", {"c", "a"}, {3, 1}},
      // The empty needle is at 1; a needle longer than the line nowhere.
      {"abc", {"", "abcd", "b"}, {1, 0, 2}},
      // Each needle's own first occurrence, also when one needle is found
      // long before or after the others, or inside another's occurrence.
      {"Call Number 12. Executed door: X at 21:05", {"Number", ".", " at "}, {6, 15, 33}},
      {std::string(60, '.') + "door at" + std::string(30, '.') + " at ",
       {" at ", "door at", "door"},
       {98, 61, 61}},
      {std::string(20, '*') + " logged on " + std::string(20, '*'),
       {"*************", "************", "logged on"},
       {1, 1, 22}},
      // A needle that would run on into the bytes after the line.
      {std::string(30, '.') + "door a", {"door at", "door a", "."}, {0, 31, 1}},
  };
  for (const InstrEachCase& c : cases) {
    SCOPED_TRACE(c.line);
    Needles n;
    for (const std::string& needle : c.needles) n.n[n.count++] = needle;
    std::string buf = c.line + "t" + std::string(63, '*');
    long long at[3] = {-1, -1, -1};
    InstrEach(std::string_view(buf.data(), c.line.size()), n, at);
    for (int k = 0; k < n.count; ++k) EXPECT_EQ(at[k], c.at[static_cast<size_t>(k)]) << k;
  }
}

TEST(Search, InstrEachAgreesWithAPlainSearch) {
  std::mt19937 rng(17);
  for (int round = 0; round < 20000; ++round) {
    const std::string line = RandomText(rng, 120, "ab");
    std::string needles[3];
    Needles n;
    n.count = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < n.count; ++k) {
      needles[k] = RandomText(rng, rng() % 4 == 0 ? 32 : 6, "ab");
      if (rng() % 3 == 0 && !line.empty())
        needles[k] = line.substr(rng() % line.size(), rng() % 33);
      n.n[k] = needles[k];
    }
    std::string buf = line;
    const std::string padding = RandomText(rng, 4, "ab") + "b";
    while (buf.size() < line.size() + 64) buf += padding;
    SCOPED_TRACE(line + " / " + needles[0] + " " + needles[1] + " " + needles[2]);
    long long at[3] = {-1, -1, -1};
    InstrEach(std::string_view(buf.data(), line.size()), n, at);
    for (int k = 0; k < n.count; ++k) ASSERT_EQ(at[k], Position(line, needles[k])) << k;
  }
}

Needles Make(const std::vector<std::string_view>& list) {
  Needles n;
  for (std::string_view s : list) n.n[n.count++] = s;
  return n;
}

struct FindAnyCase {
  const char* text;
  std::vector<std::string_view> needles;
  size_t at;
};

TEST(Search, FindAny) {
  const FindAnyCase cases[] = {
      {"hello", {"l"}, 2},
      {"hello", {"z"}, 5},
      {"", {"a"}, 0},
      {"hello", {}, 5},
      // The earliest occurrence among the needles, whatever their order.
      {"aaXbb", {"bb", "X"}, 2},
      {"aaXbb", {"X", "bb"}, 2},
      {"abab", {"ba", "ab"}, 0},
      // A needle that starts before another's match but ends after it: it is
      // still the earlier one, in either order.
      {"xabcd", {"bc", "abcd"}, 1},
      {"xabcd", {"abcd", "bc"}, 1},
      {"zabcdef", {"cd", "bcd", "abcde"}, 1},
      {"zabcdef", {"abcde", "cd", "bcd"}, 1},
      {"zabcdef", {"cd", "abcde", "bcd"}, 1},
      // A later needle found only after the earlier match: the earlier stays.
      {"abXcdY", {"X", "Y", "cd"}, 2},
      // A needle at the very end, and one that runs past the end.
      {"xyz", {"yz"}, 1},
      {"xyz", {"yzw"}, 3},
      {"xyz", {"yzw", "z"}, 2},
  };
  for (const FindAnyCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string_view text(c.text);
    EXPECT_EQ(FindAny(text.data(), text.size(), Make(c.needles)), c.at);
  }
}

TEST(Search, FindAnyAgreesWithAPlainSearch) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20000; ++round) {
    const std::string hay = RandomText(rng, 120, "abc");
    std::string needles[3];
    Needles n;
    n.count = 1 + static_cast<int>(rng() % 3);
    size_t expected = hay.size();
    for (int k = 0; k < n.count; ++k) {
      needles[k] = RandomText(rng, 19, "abc") + "c";
      if (rng() % 3 == 0 && !hay.empty())
        needles[k] = hay.substr(rng() % hay.size(), 1 + rng() % 20);
      n.n[k] = needles[k];
      expected = std::min(expected, hay.find(needles[k]));
    }
    SCOPED_TRACE(hay + " / " + needles[0] + " " + needles[1] + " " + needles[2]);
    ASSERT_EQ(FindAny(hay.data(), hay.size(), n), expected);
  }
}

TEST(Search, AfterLastLineEnd) {
  struct Case {
    std::string_view bytes;
    size_t after_last;
  };
  const Case cases[] = {
      {"", 0},       {"abc", 0},  {"ab\rc", 3},    {"a\nb", 2},
      {"a\r\nb", 3}, {"ab\n", 3}, {"\r\nab\r", 5}, {"\n\r", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(AfterLastLineEnd(c.bytes.data(), c.bytes.size()), c.after_last);
  }
  std::mt19937 rng(13);
  for (int round = 0; round < 2000; ++round) {
    const std::string bytes = RandomText(rng, 100, "\r\na");
    const size_t last = bytes.find_last_of("\r\n");
    ASSERT_EQ(AfterLastLineEnd(bytes.data(), bytes.size()),
              last == std::string::npos ? 0 : last + 1);
  }
}

}  // namespace
}  // namespace quillmar

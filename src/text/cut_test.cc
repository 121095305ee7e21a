#include "text/cut.h"

#include <gtest/gtest.h>

#include <string>

#include "text/failure.h"

namespace quillmar {
namespace {

struct LeftRightCase {
  const char* text;
  long long n;
  const char* left;
  const char* right;
};

TEST(Cut, LeftAndRight) {
  const LeftRightCase cases[] = {
      {"abcde", 0, "", ""},
      {"abcde", 1, "a", "e"},
      {"abcde", 2, "ab", "de"},
      {"abcde", 4, "abcd", "bcde"},
      // The whole text when it is shorter than n, however large n is.
      {"abcde", 5, "abcde", "abcde"},
      {"abcde", 6, "abcde", "abcde"},
      {"abcde", 1LL << 40, "abcde", "abcde"},
      {"", 0, "", ""},
      {"", 3, "", ""},
  };
  for (const LeftRightCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.n));
    EXPECT_EQ(Left(c.text, c.n), c.left);
    EXPECT_EQ(Right(c.text, c.n), c.right);
  }
}

struct MidCase {
  const char* text;
  long long p;
  long long n;
  const char* mid;
};

TEST(Cut, MidWithLength) {
  const MidCase cases[] = {
      {"abcde", 1, 5, "abcde"},
      {"abcde", 2, 3, "bcd"},
      {"abcde", 1, 0, ""},
      {"abcde", 5, 1, "e"},
      // What the text holds from p when n reaches past the end.
      {"abcde", 4, 10, "de"},
      {"abcde", 1, 1LL << 40, "abcde"},
      // Empty when p lies beyond the end: one past it, far past it.
      {"abcde", 6, 1, ""},
      {"abcde", 100, 2, ""},
      {"abcde", 6, 0, ""},
      {"", 1, 1, ""},
      {"", 1, 0, ""},
  };
  for (const MidCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.p) + " " + std::to_string(c.n));
    EXPECT_EQ(Mid(c.text, c.p, c.n), c.mid);
  }
}

struct MidRestCase {
  const char* text;
  long long p;
  const char* mid;
};

TEST(Cut, MidToTheEnd) {
  const MidRestCase cases[] = {
      {"abcde", 1, "abcde"}, {"abcde", 3, "cde"}, {"abcde", 5, "e"},
      {"abcde", 6, ""},      {"abcde", 99, ""},   {"", 1, ""},
  };
  for (const MidRestCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.p));
    EXPECT_EQ(Mid(c.text, c.p), c.mid);
  }
}

TEST(Cut, Blanks) {
  EXPECT_EQ(Blanks(0), "");
  EXPECT_EQ(Blanks(1), " ");
  EXPECT_EQ(Blanks(14), std::string(14, ' '));
}

TEST(Cut, InvalidArgumentsFail) {
  // A negative length, a position below 1, a negative count of blanks; also
  // when the rest of the cut would be empty anyway.
  EXPECT_THROW(Left("abc", -1), Failure);
  EXPECT_THROW(Left("", -1), Failure);
  EXPECT_THROW(Right("abc", -1), Failure);
  EXPECT_THROW(Right("", -5), Failure);
  EXPECT_THROW(Mid("abc", 0, 1), Failure);
  EXPECT_THROW(Mid("abc", -3, 1), Failure);
  EXPECT_THROW(Mid("abc", 1, -1), Failure);
  EXPECT_THROW(Mid("abc", 10, -1), Failure);
  EXPECT_THROW(Mid("", 0, 0), Failure);
  EXPECT_THROW(Mid("abc", 0), Failure);
  EXPECT_THROW(Mid("", -1), Failure);
  EXPECT_THROW(Blanks(-1), Failure);
}

struct UpperCase {
  const char* text;
  const char* upper;
};

TEST(Cut, Upper) {
  const UpperCase cases[] = {
      {"", ""},
      {"abc", "ABC"},
      {"ABC xyz 123", "ABC XYZ 123"},
      // The neighbours of a-z ('`' and '{') and bytes above 127 stay as they are.
      {"`az{@", "`AZ{@"},
      {"\x84\xe4\xff", "\x84\xe4\xff"},
      {"\r\n\t", "\r\n\t"},
  };
  for (const UpperCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Upper(c.text), c.upper);
  }
}

}  // namespace
}  // namespace quillmar

#include "text/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmar {
namespace {

TEST(Utf8ToCp437, EveryHighByteComesBack) {
  // Each character of bytes 80h to FFh, written in UTF-8, is that byte again:
  // the page, which shows a byte as its character, then shows what was typed.
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    SCOPED_TRACE(b);
    std::string utf8;
    AppendUtf8(utf8, Cp437Glyph(static_cast<unsigned char>(b)));
    EXPECT_TRUE(IsUtf8(utf8));
    EXPECT_EQ(Utf8ToCp437(utf8), std::string(1, static_cast<char>(b)));
  }
}

TEST(Utf8ToCp437, TurnsTextIntoCodePage437) {
  const struct {
    std::string utf8, cp437;
  } cases[] = {
      {"", ""},
      {"Harbour Lights BBS", "Harbour Lights BBS"},
      {"Caf\xC3\xA9 \xC3\x9Cmlaut BBS", "Caf\x82 \x9Amlaut BBS"},
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "\xC9\xCD\xBB"},  // box corners
      {"\xCE\xB1\xC3\x9F\xCF\x80", "\xE0\xE1\xE3"},              // alpha, sharp s, pi
      {"\xC2\xA0", "\xFF"},                                      // no-break space
      // Bytes below 80h stay as they are, control bytes and DEL included:
      // an ASCII file reads as it always did.
      {"\t\x1B[5m\x7F", "\t\x1B[5m\x7F"},
      // Characters the code page lacks: one "?" each, whatever their length.
      {"\xE2\x82\xAC 5", "? 5"},    // euro sign
      {"\xF0\x9F\x98\x80!", "?!"},  // an emoji
      {"\xC3\x80", "?"},            // A grave: not in code page 437
      {"\xE2\x98\xBA", "?"},        // the smiling face of byte 01h
      {"\xE2\x8C\x82", "?"},        // the house of byte 7Fh
      // Bytes of no well-formed sequence: one "?" a byte.
      {"\x82", "?"},
      {"Caf\xC3", "Caf?"},
      {"\xC0\xAF", "??"},            // overlong "/"
      {"\xED\xA0\x80", "???"},       // a surrogate
      {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437);
  }
}

TEST(IsUtf8, TellsWellFormedText) {
  const struct {
    std::string text;
    bool utf8;
  } cases[] = {
      {"", true},
      {"plain ASCII \x01\x7F", true},
      {"Caf\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF, the last
      // What a DOS editor writes: code page 437 bytes on their own.
      {"Caf\x82", false},
      {"\xC9\xCD\xBB", false},
      {"\xC3", false},              // cut short
      {"\xC3\x28", false},          // not followed by a continuation byte
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xBF\xBF", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsUtf8(c.text), c.utf8);
  }
}

}  // namespace
}  // namespace quillmar

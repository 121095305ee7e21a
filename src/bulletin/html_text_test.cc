#include "bulletin/html_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillmar {
namespace {

TEST(HtmlText, ConvertsAndEscapes) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"Legend of the Red Dragon 4.07", "Legend of the Red Dragon 4.07"},
      // Markup characters become references, in attributes too.
      {"<b>Tom & \"Jerry's\"</b>", "&lt;b&gt;Tom &amp; &quot;Jerry&#39;s&quot;&lt;/b&gt;"},
      {"&amp;", "&amp;amp;"},
      // Accented letters and box drawing from the upper half of code page 437.
      {"Caf\x82 M\x81nchen", "Caf\u00e9 M\u00fcnchen"},
      {"\xc9\xcd\xbb \xb0\xb1\xb2\xdb", "\u2554\u2550\u2557 \u2591\u2592\u2593\u2588"},
      {"\xe1\xe3\xe6\xf8", "\u00df\u03c0\u00b5\u00b0"},
      // The ends of the half: Ç and the no-break space.
      {"\x80\xff", "\u00c7\u00a0"},
      // Control bytes show as the glyphs of a DOS screen, so an escape
      // sequence is plain text on the page.
      {"\x1b[31mRED\x1b[0m", "\u2190[31mRED\u2190[0m"},
      {"\x01\x07\x09\x0a\x0d\x1a\x1f\x7f", "\u263a\u2022\u25cb\u25d9\u266a\u2192\u25bc\u2302"},
      {std::string("a\0b", 3), "a b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(HtmlText(c.in), c.out);
  }
}

// Whatever the bytes, the result is UTF-8 without markup or control
// characters, and every byte but NUL gives a character of its own.
TEST(HtmlText, EveryByteGivesOneSafeCharacter) {
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string out = HtmlText(std::string(1, static_cast<char>(b)));
    ASSERT_FALSE(out.empty());
    seen.insert(out);
    if (out[0] == '&') {
      EXPECT_EQ(out.back(), ';');
      continue;
    }
    for (const char ch : out) {
      const auto u = static_cast<unsigned char>(ch);
      EXPECT_TRUE(u >= 0x20 && u != 0x7f && ch != '<' && ch != '>' && ch != '"' && ch != '\'');
    }
    const auto lead = static_cast<unsigned char>(out[0]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : 3;
    ASSERT_EQ(out.size(), length);
    unsigned code = length == 1 ? lead : lead & (length == 2 ? 0x1f : 0x0f);
    for (size_t i = 1; i < length; ++i) {
      EXPECT_EQ(static_cast<unsigned char>(out[i]) & 0xc0, 0x80);
      code = code << 6 | (static_cast<unsigned char>(out[i]) & 0x3f);
    }
    // The shortest form: no character is written with more bytes than it needs.
    EXPECT_GE(code, length == 1 ? 0u : length == 2 ? 0x80u : 0x800u);
    if (b >= 0x20 && b < 0x7f) {
      EXPECT_EQ(out, std::string(1, static_cast<char>(b)));
    }
  }
  EXPECT_EQ(seen.size(), 256u - 1);  // NUL and the blank share a character
}

}  // namespace
}  // namespace quillmar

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
      // Control characters show as their pictures, so an escape sequence is
      // plain text on the page.
      {"\x1b[31mRED\x1b[0m", "\u241b[31mRED\u241b[0m"},
      {"\x01\x09\x1f\x7f", "\u2401\u2409\u241f\u2421"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(HtmlText(c.in), c.out);
  }
}

// Whatever the bytes, the result is UTF-8 without markup or control
// characters, and the 128 upper bytes give 128 different characters.
TEST(HtmlText, EveryByteGivesOneSafeCharacter) {
  std::set<std::string> upper;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string out = HtmlText(std::string(1, static_cast<char>(b)));
    ASSERT_FALSE(out.empty());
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
    for (size_t i = 1; i < length; ++i) EXPECT_EQ(static_cast<unsigned char>(out[i]) & 0xc0, 0x80);
    if (length == 1) {
      EXPECT_EQ(out, std::string(1, static_cast<char>(b)));
    }
    if (b >= 0x80) upper.insert(out);
  }
  EXPECT_EQ(upper.size(), 128u);
}

}  // namespace
}  // namespace quillmar

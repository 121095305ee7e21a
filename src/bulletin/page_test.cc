/*
 * Calls HtmlPage on small hand-made rows and compares pieces of the returned string with literal
 * markup, so a change to the page's tags, attributes or line ends has to be made here as well.
 * Between cuts out the section a test looks at, and Row fills in the figures a test does not care
 * about. Each test builds its own pages and shares no state with the others, so they can run in
 * any order.
 */
#include "bulletin/page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmar {
namespace {

// The number `launches` and the text `times` are set separately, so a test can vary the one
// without the other.
ListedRow Row(const std::string& name, double launches, const std::string& times) {
  return ListedRow{name, times, "  1.5", " 12.5", "05/20/93", launches, "93/05/20"};
}

// The bytes of the page from the first `from` on, up to and including `to`.
std::string Between(const std::string& page, const std::string& from, const std::string& to) {
  const size_t a = page.find(from);
  // A missing marker gives an empty text, so the comparison fails with a readable message instead
  // of substr throwing.
  if (a == std::string::npos) return "";
  const size_t b = page.find(to, a);
  // The length counts `to` itself: in "<h1>Pine Hill BBS</h1>" with a = 0, b is 17 and `to` has 5
  // characters, giving 22.
  return b == std::string::npos ? "" : page.substr(a, b + to.size() - a);
}

TEST(HtmlPage, HoldsTheRowsInOrderWithTheirFigures) {
  const std::string page =
      HtmlPage("Pine Hill BBS", "Top Door Programs from 05/14/93 to 05/20/93",
               {ListedRow{"Quarry Run", "   12", "  1.7", " 12.5", "05/20/93", 12, "93/05/20"},
                ListedRow{"Castle of the Forgotten Kin", "    1", "  1.0", " 45.0", "05/17/93", 1,
                          "93/05/17"},
                ListedRow{"Big", "%123456", "%12345.7", "  0.0", "05/19/93", 123456, "93/05/19"}});
  EXPECT_EQ(Between(page, "<title>", "</title>"),
            "<title>Pine Hill BBS - Top Door Programs from 05/14/93 to 05/20/93</title>");
  EXPECT_EQ(Between(page, "<h1>", "</h1>"), "<h1>Pine Hill BBS</h1>");
  // The last row has the most launches, so a page that sorted its rows would fail. The cells lose
  // the padding of the column texts but keep a leading "%".
  EXPECT_EQ(Between(page, "<tbody>", "</tbody>"),
            "<tbody>\r\n"
            "<tr><th scope=\"row\">Quarry Run</th><td>12</td><td>1.7</td><td>12.5</td>"
            "<td>05/20/93</td></tr>\r\n"
            "<tr><th scope=\"row\">Castle of the Forgotten Kin</th><td>1</td><td>1.0</td>"
            "<td>45.0</td><td>05/17/93</td></tr>\r\n"
            "<tr><th scope=\"row\">Big</th><td>%123456</td><td>%12345.7</td><td>0.0</td>"
            "<td>05/19/93</td></tr>\r\n"
            "</tbody>");
  for (const char* header :
       {"Door Program", "# of Times", "Average Per Day", "Average Minutes", "Latest Date"})
    EXPECT_NE(page.find(std::string("<th scope=\"col\">") + header + "</th>"), std::string::npos)
        << header;
}

// A width is the row's launches as a share of the largest count. The pair 2000 and 2001 pins the
// rounding: 1/2000 is 0.05% and shows as 0.1, while 1/2001 is just below that and shows as 0.0.
// With a lone 0 the largest count is 0 too, and the page must still give 0.0% rather than the
// result of 0/0.
TEST(HtmlPage, BarsAreProportionalToTimes) {
  const struct {
    std::vector<double> launches;
    std::vector<std::string> widths;
  } cases[] = {
      {{12, 3}, {"100.0%", "25.0%"}},
      // To the nearest tenth of a percent.
      {{3, 2, 1}, {"100.0%", "66.7%", "33.3%"}},
      {{1000, 1}, {"100.0%", "0.1%"}},
      {{2000, 1}, {"100.0%", "0.1%"}},
      {{2001, 1}, {"100.0%", "0.0%"}},
      // A door never counted gets no bar, even when it is the only one.
      {{5, 0}, {"100.0%", "0.0%"}},
      {{0}, {"0.0%"}},
      // The longest bar is the most launched door wherever it stands.
      {{1, 4}, {"25.0%", "100.0%"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.launches));
    std::vector<ListedRow> rows;
    // Every row carries the same Times text, so the widths can only come from the number.
    for (double n : c.launches) rows.push_back(Row("Door", n, "    1"));
    std::string page = HtmlPage("BBS", "Title", rows);
    std::vector<std::string> widths;
    for (size_t at = 0; (at = page.find("style=\"width:", at)) != std::string::npos;) {
      // 13 is the length of `style="width:`, which puts `at` on the value and lets the next search
      // move past this bar.
      at += 13;
      widths.push_back(page.substr(at, page.find('"', at) - at));
    }
    // Comparing whole vectors also checks that there is one bar for each row, in row order.
    EXPECT_EQ(widths, c.widths);
  }
}

TEST(HtmlPage, TheChartNamesEachDoorWithItsTimes) {
  const std::string page = HtmlPage("BBS", "Title", {Row("Quarry Run", 12, "   12")});
  // The cut ends at the first "</div>", so this holds only while a bar has no div nested in it.
  EXPECT_EQ(Between(page, "<div class=\"bar\">", "</div>"),
            "<div class=\"bar\"><span class=\"door\">Quarry Run</span><span class=\"track\">"
            "<span class=\"fill\" style=\"width:100.0%\"></span></span>"
            "<span class=\"times\">12</span></div>");
}

TEST(HtmlPage, WithoutRowsHasAnEmptyTableAndNoChart) {
  const std::string page =
      HtmlPage("BBS", "Top Door Programs from 99/99/99 to 00/00/00", std::vector<ListedRow>{});
  // Looks for the attribute, not the bare word, so a style rule for the class would not count as a
  // chart.
  EXPECT_EQ(page.find("class=\"chart\""), std::string::npos);
  EXPECT_EQ(Between(page, "<tbody>", "</tbody>"), "<tbody>\r\n</tbody>");
  EXPECT_NE(page.find("<thead>"), std::string::npos);
}

// The input bytes are code page 437: 0x82 is e with acute, 0x1B shows as a left arrow and 0xB0 as
// light shade. The expected texts hold the same characters in Unicode.
TEST(HtmlPage, EveryTextFromTheBoardIsConvertedAndEscaped) {
  const std::string page =
      HtmlPage("<i>Caf\x82</i>", "Top & \"more\"", {Row("\x1b[5m<script>\xb0", 2, "    2")});
  EXPECT_EQ(Between(page, "<title>", "</title>"),
            "<title>&lt;i&gt;Caf\u00e9&lt;/i&gt; - Top &amp; &quot;more&quot;</title>");
  EXPECT_EQ(Between(page, "<h1>", "</h1>"), "<h1>&lt;i&gt;Caf\u00e9&lt;/i&gt;</h1>");
  EXPECT_EQ(Between(page, "<p class=\"title\">", "</p>"),
            "<p class=\"title\">Top &amp; &quot;more&quot;</p>");
  const std::string name = "\u2190[5m&lt;script&gt;\u2591";
  EXPECT_NE(page.find("<span class=\"door\">" + name + "</span>"), std::string::npos);
  EXPECT_NE(page.find("<th scope=\"row\">" + name + "</th>"), std::string::npos);
  // Searches the whole page, so a raw copy of the name outside the two places checked above would
  // be caught too.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find('\x1b'), std::string::npos);
}

// One file: nothing it would load, nothing it would run; CR LF line ends.
TEST(HtmlPage, IsOneSelfContainedFileWithDosLineEnds) {
  const std::string page = HtmlPage("BBS", "Title", {Row("A", 1, "    1"), Row("B", 2, "    2")});
  for (const char* word : {"<script", "src=", "href=", "url(", "@import", "<link", "<img"})
    EXPECT_EQ(page.find(word), std::string::npos) << word;
  // rfind with position 0 can match only at the very start, so this tests a prefix without
  // scanning the page.
  EXPECT_EQ(
      page.rfind("<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n",
                 0),
      0u);
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            std::string::npos);
  ASSERT_GE(page.size(), 2u);
  EXPECT_EQ(page.substr(page.size() - 9), "</html>\r\n");
  // Checks both directions, since a lone LF and a lone CR are each a broken line end.
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\n') {
      // ASSERT leaves the test here, before i - 1 could wrap round at the first byte.
      ASSERT_GT(i, 0u);
      EXPECT_EQ(page[i - 1], '\r') << "at byte " << i;
    } else if (page[i] == '\r') {
      ASSERT_LT(i + 1, page.size());
      EXPECT_EQ(page[i + 1], '\n') << "at byte " << i;
    }
  }
}

}  // namespace
}  // namespace quillmar

#include "bulletin/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bulletin/html_text.h"

namespace quillmar {
namespace {

// A report window as ReportWindow leaves it.
Calendar Window(const std::string& low, const std::string& high, int high_year) {
  Calendar cal;
  cal.Lowdate = low;
  cal.Highdate = high;
  cal.high_year = high_year;
  return cal;
}

LogDates Accepted(const std::string& min, const std::string& max) {
  return LogDates{min, max, true};
}

ListedRow Row(const std::string& name, const std::string& times, const std::string& per_day,
              const std::string& average, const std::string& last_date) {
  return ListedRow{name, times, per_day, average, "", 0, last_date};
}

Settings Board(const std::string& bbs, float days) {
  Settings cfg;
  cfg.BBS = bbs;
  cfg.DAYS = days;
  return cfg;
}

TEST(JsonDocument, TheCompleteExample) {
  Switches sw;
  sw.level = 100;
  EXPECT_EQ(
      JsonDocument(Board("Pine Hill BBS", 7), sw, Window("93/05/14", "93/05/20", 1993),
                   Accepted("93/05/14", "93/05/20"), TableCounts{3, 16},
                   {Row("Quarry Run", "   12", "  1.7", " 12.5", "93/05/20"),
                    Row("Letter Hunt", "    3", "  1.5", "  3.3", "93/05/19"),
                    Row("Castle of the Forgotten Kin", "    1", "  1.0", " 45.0", "93/05/17")}),
      "{\n"
      "  \"format\": 1,\n"
      "  \"board\": \"Pine Hill BBS\",\n"
      "  \"window\": {\"first\": \"1993-05-14\", \"last\": \"1993-05-20\", \"days\": 7},\n"
      "  \"calls\": {\"first\": \"1993-05-14\", \"last\": \"1993-05-20\"},\n"
      "  \"switches\": {\"local_logons\": false, \"exclusion_level\": 100, \"days\": 7},\n"
      "  \"totals\": {\"doors_seen\": 3, \"doors_listed\": 3, \"launches\": 16},\n"
      "  \"doors\": [\n"
      "    {\"rank\": 1, \"name\": \"Quarry Run\", \"times\": 12, \"per_day\": 1.7, "
      "\"average_minutes\": 12.5, \"latest_date\": \"1993-05-20\"},\n"
      "    {\"rank\": 2, \"name\": \"Letter Hunt\", \"times\": 3, \"per_day\": 1.5, "
      "\"average_minutes\": 3.3, \"latest_date\": \"1993-05-19\"},\n"
      "    {\"rank\": 3, \"name\": \"Castle of the Forgotten Kin\", \"times\": 1, \"per_day\": "
      "1.0, \"average_minutes\": 45.0, \"latest_date\": \"1993-05-17\"}\n"
      "  ]\n"
      "}\n");
}

// No call accepted and no lower bound: nulls, not the start values
// "99/99/99" and "00/00/00", and an empty list.
TEST(JsonDocument, AnEmptyWindowWithoutALowerBound) {
  Switches sw;
  sw.local = true;
  EXPECT_EQ(JsonDocument(Board("B", 0), sw, Window("00/00/00", "93/05/20", 1993), LogDates{},
                         TableCounts{}, {}),
            "{\n"
            "  \"format\": 1,\n"
            "  \"board\": \"B\",\n"
            "  \"window\": {\"first\": null, \"last\": \"1993-05-20\", \"days\": null},\n"
            "  \"calls\": {\"first\": null, \"last\": null},\n"
            "  \"switches\": {\"local_logons\": true, \"exclusion_level\": 0, \"days\": 0},\n"
            "  \"totals\": {\"doors_seen\": 0, \"doors_listed\": 0, \"launches\": 0},\n"
            "  \"doors\": []\n"
            "}\n");
}

// The part of the document from the first `from` on, up to its line end.
std::string LineOf(const std::string& doc, const std::string& from) {
  const size_t a = doc.find(from);
  if (a == std::string::npos) return "";
  return doc.substr(a, doc.find('\n', a) - a);
}

// Figures too wide for five columns are numbers all the same, with the
// bulletins' text beside them; so is a negative one. The total, which no
// bulletin shows, has no text.
TEST(JsonDocument, FiguresWiderThanTheirColumnsKeepTheBulletinsText) {
  const std::string doc =
      JsonDocument(Board("B", 7), Switches{}, Window("93/05/14", "93/05/20", 1993),
                   Accepted("93/05/14", "93/05/20"), TableCounts{251, 123456789},
                   {Row("Big", "%123456", "%17636.6", "  0.0", "93/05/20"),
                    Row("Odd", "    1", " -0.5", "%1000.0", "93/05/20")});
  EXPECT_EQ(LineOf(doc, "{\"rank\": 1"),
            "{\"rank\": 1, \"name\": \"Big\", \"times\": 123456, \"times_text\": \"%123456\", "
            "\"per_day\": 17636.6, \"per_day_text\": \"%17636.6\", \"average_minutes\": 0.0, "
            "\"latest_date\": \"1993-05-20\"},");
  EXPECT_EQ(LineOf(doc, "{\"rank\": 2"),
            "{\"rank\": 2, \"name\": \"Odd\", \"times\": 1, \"per_day\": -0.5, "
            "\"average_minutes\": 1000.0, \"average_minutes_text\": \"%1000.0\", "
            "\"latest_date\": \"1993-05-20\"}");
  EXPECT_EQ(LineOf(doc, "\"totals\""),
            "\"totals\": {\"doors_seen\": 251, \"doors_listed\": 2, \"launches\": 123456789},");
}

// A date text that is no day of the calendar (a log's date the scan took as
// text) is null, with the bulletins' text of it.
TEST(JsonDocument, DatesThatAreNoCalendarDays) {
  const std::string doc =
      JsonDocument(Board("B", 0), Switches{}, Window("00/00/00", "93/05/20", 1993),
                   Accepted("  /05/1x", "93/02/30"), TableCounts{1, 1},
                   {Row("Odd", "    1", "  1.0", "  1.0", "00/00/00")});
  EXPECT_EQ(LineOf(doc, "\"calls\""),
            "\"calls\": {\"first\": null, \"first_text\": \"05/1x/  \", \"last\": null, "
            "\"last_text\": \"02/30/93\"},");
  EXPECT_NE(LineOf(doc, "\"latest_date\"")
                .find("\"latest_date\": null, \"latest_date_text\": "
                      "\"00/00/00\"}"),
            std::string::npos);
}

// Two-digit years take the century of Highdate; at the turn of a century
// the window of a run on 5 January 2000 reaches back before year 00 and has
// no lower bound, and on 1 January 2000 it lies in 1999.
TEST(JsonDocument, DatesTakeTheCenturyOfTheWindow) {
  const std::string after =
      JsonDocument(Board("B", 10), Switches{}, Window("00/00/00", "00/01/04", 2000),
                   Accepted("00/01/01", "00/01/04"), TableCounts{1, 1},
                   {Row("Door", "    1", "  1.0", "  1.0", "00/01/03")});
  EXPECT_EQ(LineOf(after, "\"window\""),
            "\"window\": {\"first\": null, \"last\": \"2000-01-04\", \"days\": null},");
  EXPECT_EQ(LineOf(after, "\"calls\""),
            "\"calls\": {\"first\": \"2000-01-01\", \"last\": \"2000-01-04\"},");
  EXPECT_NE(after.find("\"latest_date\": \"2000-01-03\"}"), std::string::npos);

  const std::string before =
      JsonDocument(Board("B", 7), Switches{}, Window("99/12/25", "99/12/31", 1999),
                   Accepted("99/12/25", "99/12/31"), TableCounts{}, {});
  EXPECT_EQ(LineOf(before, "\"window\""),
            "\"window\": {\"first\": \"1999-12-25\", \"last\": \"1999-12-31\", \"days\": 7},");

  // The days of the window are the calendar's, 29 February included.
  const std::string leap =
      JsonDocument(Board("B", 10), Switches{}, Window("96/02/24", "96/03/05", 1996), LogDates{},
                   TableCounts{}, {});
  EXPECT_EQ(LineOf(leap, "\"window\""),
            "\"window\": {\"first\": \"1996-02-24\", \"last\": \"1996-03-05\", \"days\": 11},");
}

// The switches as numbers that read back as the values the run used.
TEST(JsonDocument, SwitchValuesAsShortestNumbers) {
  const struct {
    float level, days;
    const char* line;
  } cases[] = {
      {0, 0, "\"exclusion_level\": 0, \"days\": 0}"},
      {100, 30, "\"exclusion_level\": 100, \"days\": 30}"},
      {-5, 7.5f, "\"exclusion_level\": -5, \"days\": 7.5}"},
      {1e9f, 1e30f, "\"exclusion_level\": 1e+09, \"days\": 1e+30}"},
      {0.1f, -0.25f, "\"exclusion_level\": 0.1, \"days\": -0.25}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Switches sw;
    sw.level = c.level;
    const std::string doc =
        JsonDocument(Board("B", c.days), sw, Window("00/00/00", "93/05/20", 1993), LogDates{},
                     TableCounts{}, {});
    EXPECT_EQ(LineOf(doc, "\"exclusion_level\""), c.line + std::string(","));
  }
}

TEST(JsonString, DecodesAsThePageAndEscapesQuotesAndBackslashes) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", "\"\""},
      {"Pine Hill BBS", "\"Pine Hill BBS\""},
      {"Say \"hi\"", "\"Say \\\"hi\\\"\""},
      {"C:\\DOORS\\LORD", "\"C:\\\\DOORS\\\\LORD\""},
      {"\\\"", "\"\\\\\\\"\""},
      // Markup is no concern of JSON.
      {"<b>&'", "\"<b>&'\""},
      {"Caf\x82 \xc9\xcd\xbb", "\"Caf\u00e9 \u2554\u2550\u2557\""},
      // Control bytes are DOS glyphs, never JSON control characters.
      {"\x1b[31m\x0a\x0d\x09\x7f", "\"\u2190[31m\u25d9\u266a\u25cb\u2302\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(JsonString(c.in), c.out);
  }
}

// Every byte gives the character the page gives it; only '"' and '\' are
// escaped, and no character below U+0020 is left, which JSON forbids raw.
TEST(JsonString, EveryByteAsOnThePage) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string in(1, static_cast<char>(b));
    const std::string out = JsonString(in);
    ASSERT_GE(out.size(), 3u);
    const std::string inner = out.substr(1, out.size() - 2);
    if (b == '"' || b == '\\') {
      EXPECT_EQ(inner, "\\" + in);
      continue;
    }
    for (const char ch : inner) EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
    if (b != '&' && b != '<' && b != '>' && b != '\'') {
      EXPECT_EQ(inner, HtmlText(in));
    }
  }
}

TEST(CountTable, CountsEveryRowInUse) {
  Doors doors;
  EXPECT_EQ(CountTable(doors).seen, 0);
  EXPECT_EQ(CountTable(doors).launches, 0);
  for (double times : {12.0, 0.0, 3.0, 1.0}) {
    ++doors.last;
    SetDouble(doors.rows[static_cast<size_t>(doors.last)].times, times);
  }
  // A row beyond the last in use is not counted.
  SetDouble(doors.rows[4].times, 1000);
  const TableCounts counts = CountTable(doors);
  EXPECT_EQ(counts.seen, 4);
  EXPECT_EQ(counts.launches, 16);
}

}  // namespace
}  // namespace quillmar

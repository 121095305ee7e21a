#include "log/marks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "doors/doors.h"
#include "testing/temp_dir.h"
#include "text/cut.h"
#include "text/number.h"
#include "text/search.h"

namespace quillmar {
namespace {

// The marks of a line written out plainly, one search per text.
std::uint8_t PlainMarks(const std::string& line) {
  const auto has = [&](const char* text) { return line.find(text) != std::string::npos; };
  std::uint8_t m = 0;
  if (has("*************")) m |= kHoldsCallHeader;
  if (has("************")) m |= kHoldsCallEnd;
  if (has("********")) m |= kHoldsCallerEnd;
  if (has("Returned")) m |= kHoldsReturned;
  if (has("logged on")) m |= kHoldsLoggedOn;
  if (has("Call Number")) m |= kHoldsCallNumber;
  if (has("Executed door:")) m |= kHoldsLaunch;
  return m;
}

// `line` followed by the padding every line of a block has.
std::uint8_t MarksOfPadded(const std::string& line) {
  std::string padded = line + std::string(kLinePadding, '\0');
  return MarksOf(std::string_view(padded.data(), line.size()));
}

TEST(Marks, MarksOfALine) {
  struct Case {
    const char* line;
    std::uint8_t marks;
  };
  const Case cases[] = {
      {"", 0},
      {"Read message #50878 in conference Ham Radio", 0},
      {"*************************", kHoldsCallHeader | kHoldsCallEnd | kHoldsCallerEnd},
      // Runs of asterisks mark by their length, and only a run counts.
      {"*******", 0},
      {"********", kHoldsCallerEnd},
      {"***********", kHoldsCallerEnd},
      {"************", kHoldsCallEnd | kHoldsCallerEnd},
      {"*************", kHoldsCallHeader | kHoldsCallEnd | kHoldsCallerEnd},
      {"******* ******", 0},
      {"x******** ************", kHoldsCallEnd | kHoldsCallerEnd},
      {"Rose A. Harris logged on at 12/23/23 00:01", kHoldsLoggedOn},
      {"Call Number 10001.", kHoldsCallNumber},
      {"Executed door: Legend of the Red Dragon at 00:03", kHoldsLaunch},
      {"Returned from door at 00:03", kHoldsReturned},
      // Near misses, and markers at the very end of the line.
      {"Call Numbe", 0},
      {"Executed door", 0},
      {"Executed door :", 0},
      {"Returne", 0},
      {"logged o", 0},
      {"xx Executed door:", kHoldsLaunch},
      {"RReturned", kHoldsReturned},
      {"lologged on", kHoldsLoggedOn},
      {"CCall Number", kHoldsCallNumber},
      {"EExecuted door:", kHoldsLaunch},
      // Several markers on one line, far apart in a long line.
      {"Executed door: A at 1 Call Number 7. Returned logged on ********",
       kHoldsLaunch | kHoldsCallNumber | kHoldsReturned | kHoldsLoggedOn | kHoldsCallerEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(MarksOfPadded(c.line), c.marks);
    EXPECT_EQ(PlainMarks(c.line), c.marks);
  }
  const std::string far = std::string(300, '.') + "Call Number" + std::string(40, '*');
  EXPECT_EQ(MarksOfPadded(far), PlainMarks(far));
}

// Random log-like text: pieces of markers, near misses and line ends.
std::string RandomText(std::mt19937& rng, size_t pieces) {
  static const char* const kPieces[] = {"*",         "****",        "*************",
                                        "Returned",  "Returne",     "logged on",
                                        "logged o",  "Call Number", "Call Numbe",
                                        "Number",    ".",           "Executed door:",
                                        "Executed ", "door:",       " at ",
                                        "door at ",  " 0 baud",     "12/23/23",
                                        " 00:03",    "01:1",        "Name",
                                        " ",         "x",           "\r\n",
                                        "\r\n",      "\r\n",        "\n",
                                        "\r",        "\r\r\n",      "E",
                                        "R",         "l",           "C",
                                        "12345",     "1E39",        "at"};
  std::string s;
  for (size_t i = 0; i < pieces; ++i) s += kPieces[rng() % std::size(kPieces)];
  return s;
}

TEST(Marks, MarksOfAgreesWithAPlainSearch) {
  std::mt19937 rng(8);
  for (int round = 0; round < 20000; ++round) {
    std::string line = RandomText(rng, rng() % 12);
    for (char& c : line)
      if (c == '\r' || c == '\n') c = '-';
    SCOPED_TRACE(line);
    ASSERT_EQ(MarksOfPadded(line), PlainMarks(line));
  }
}

// A text block holding `text` whole.
TextBlock BlockOf(const std::string& text) {
  TempFile f(text);
  TextSource src;
  StartSource(src, f.get(), "TEST.LOG", text.size() + 1);
  TextBlock b;
  ReadBlock(src, b);
  SplitLines(b);
  EXPECT_TRUE(b.last);
  return b;
}

TEST(Marks, MarkLinesGivesEveryLineItsMarksAndFacts) {
  std::mt19937 rng(1994);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(rng, rng() % 80);
    SCOPED_TRACE(testing::PrintToString(text));
    const TextBlock b = BlockOf(text);
    BlockMarks m;
    MarkLines(b, m, CallerLookup{});
    ASSERT_EQ(m.marks.size(), b.lines.size());
    for (size_t i = 0; i < b.lines.size(); ++i) {
      const std::string line(LineText(b, i));
      SCOPED_TRACE("line " + std::to_string(i) + ": " + line);
      std::uint8_t want = PlainMarks(line);
      // The first line may follow a launch in the block before.
      if (i == 0 || (m.marks[i - 1] & kHoldsLaunch)) want |= kFollowsLaunch;
      ASSERT_EQ(m.marks[i], want);
      if (want & kHoldsLoggedOn) {
        const LogonFacts& f = FactOf(m, i, kHoldsLoggedOn).logon;
        EXPECT_EQ(f.baud, Instr(line, " 0 baud"));
        EXPECT_EQ(f.logged_on, Instr(line, "logged on"));
        EXPECT_EQ(f.call_date.view(), Mid(line, f.logged_on + 13LL, 8));
      }
      if (want & kHoldsCallNumber) {
        const NumberFacts& f = FactOf(m, i, kHoldsCallNumber).number;
        EXPECT_EQ(f.number, Instr(line, "Number"));
        EXPECT_EQ(f.dot, Instr(line, "."));
        double value = 0;
        const bool fits = f.dot >= f.number + 7LL &&
                          ReadNumber(Mid(line, f.number + 7LL, f.dot - f.number - 7LL), value) &&
                          FitsSingle(value);
        EXPECT_EQ(f.fault == NumberFault::None, f.dot != 0 && fits);
        if (f.fault == NumberFault::None) {
          EXPECT_EQ(f.call_number, static_cast<float>(value));
        }
      }
      if (want & kHoldsLaunch) {
        const LaunchFacts& f = FactOf(m, i, kHoldsLaunch).launch;
        EXPECT_EQ(f.door, Instr(line, "door:"));
        EXPECT_EQ(f.at, Instr(line, " at "));
        if (f.at != 0 && f.at - f.door - 6LL >= 0) {
          const std::string_view name = Mid(line, f.door + 6LL, f.at - f.door - 6LL);
          EXPECT_EQ(NameIn(m, f.name_at, f.name_size), name);
          EXPECT_EQ(f.name_hash, NameHash(name));
          EXPECT_EQ(f.start.view(), Mid(line, f.at + 4LL, 5));
        }
      }
      if (want & kFollowsLaunch) {
        const ReturnFacts& f = FactOf(m, i, kFollowsLaunch).back;
        EXPECT_EQ(f.door_at, Instr(line, "door at"));
        if (f.door_at != 0) {
          EXPECT_EQ(f.ret.view(), Mid(line, f.door_at + 8LL, 5));
        }
        EXPECT_EQ(f.minutes_known, i > 0);
        if (i > 0) {
          const ShortText& start = FactOf(m, i - 1, kHoldsLaunch).launch.start;
          EXPECT_EQ(f.minutes, LaunchMinutes(start, f.door_at != 0 ? f.ret.view() : start.view()));
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillmar

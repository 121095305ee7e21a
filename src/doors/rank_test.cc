/*
 * Checks the ranking on small tables built from pairs of name and Times text. One test compares
 * the order of the names after ranking; the other checks that an exchange carries the other fields
 * of a row along with its name.
 */
#include "doors/rank.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillmar {
namespace {

// A table of rows named by `rows`, each with the Times text given.
Doors Table(const std::vector<std::pair<std::string, std::string>>& rows) {
  Doors doors;
  for (const auto& [name, times] : rows) {
    // `last` is the index of the last row in use, so it is stepped before the row is taken.
    DoorRow& row = doors.rows[static_cast<size_t>(++doors.last)];
    row.name = name;
    // An empty text stores nothing: the row keeps the Times a new table gives it, which must rank
    // as 0.
    if (!times.empty()) SetText(row.times, times);
  }
  return doors;
}

std::vector<std::string> Names(const Doors& doors) {
  std::vector<std::string> names;
  for (int i = 0; i <= doors.last; ++i) names.push_back(doors.rows[static_cast<size_t>(i)].name);
  return names;
}

TEST(RankDoors, OrdersByTimesHighestFirst) {
  const struct {
    const char* why;
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<std::string> ranked;
  } cases[] = {
      {"empty table", {}, {}},
      {"single row", {{"A", " 3"}}, {"A"}},
      {"numeric, not text, order", {{"NINE", " 9"}, {"TEN", " 10"}}, {"TEN", "NINE"}},
      {"exponent form read as a number", {{"A", " 99"}, {"B", " 1D+16"}}, {"B", "A"}},
      {"equal Times keep their order",
       {{"A", " 3"}, {"B", " 5"}, {"C", " 3"}, {"D", " 5"}},
       {"B", "D", "A", "C"}},
      {"empty Times ranks as 0",
       {{"NONE", ""}, {"ONE", " 1"}, {"ZERO", " 0"}},
       {"ONE", "NONE", "ZERO"}},
      {"already sorted", {{"A", " 9"}, {"B", " 4"}, {"C", " 4"}, {"D", ""}}, {"A", "B", "C", "D"}},
      // The highest row moves up one place per pass until it reaches row 0.
      {"reversed",
       {{"A", " 1"}, {"B", " 2"}, {"C", " 3"}, {"D", " 4"}, {"E", " 5"}},
       {"E", "D", "C", "B", "A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Doors doors = Table(c.rows);
    // Taken before ranking, since ranking may move rows but must not change how many are in use.
    const int last = doors.last;
    RankDoors(doors);
    EXPECT_EQ(doors.last, last);
    EXPECT_EQ(Names(doors), c.ranked);
  }
}

TEST(RankDoors, MovesWholeRows) {
  // B has the higher Times, so a single exchange brings it to row 0.
  Doors doors = Table({{"A", " 1"}, {"B", " 2"}});
  DoorRow& b = doors.rows[1];
  b.last_date = "93/05/20";
  b.first_date = "93/05/01";
  // 17 is held plain, while 12345678 has more than seven digits and is held as text, so both forms
  // of a figure take part in the move.
  SetDouble(b.minutes, 17);
  SetSingle(b.last_call, 12345678);
  RankDoors(doors);
  const DoorRow& top = doors.rows[0];
  EXPECT_EQ(top.name, "B");
  EXPECT_EQ(top.last_date, "93/05/20");
  EXPECT_EQ(FigureText(top.times), " 2");
  EXPECT_EQ(FigureText(top.minutes), " 17");
  EXPECT_EQ(top.first_date, "93/05/01");
  EXPECT_EQ(FigureText(top.last_call), " 1.234568E+07");
  const DoorRow& second = doors.rows[1];
  EXPECT_EQ(second.name, "A");
  // A was given no dates or minutes; B's must not stay behind in the row it left.
  EXPECT_EQ(second.last_date, "00/00/00");
  EXPECT_EQ(FigureText(second.minutes), "");
}

}  // namespace
}  // namespace quillmar

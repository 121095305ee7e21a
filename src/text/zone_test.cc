#include "text/zone.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmar {
namespace {

struct ZoneCase {
  std::string line;
  size_t blanks;  // added by the zone advance
};

TEST(Zone, ZoneAdvance) {
  const ZoneCase cases[] = {
      // An empty line stands on column 0, a zone boundary: a whole zone.
      {"", 14},
      {"a", 13},
      {std::string(13, 'x'), 1},
      // Ending exactly on a boundary gives 14 blanks, not 0.
      {std::string(14, 'x'), 14},
      {std::string(17, 'x'), 11},
      {std::string(28, 'x'), 14},
      {std::string(41, 'x'), 1},
      {std::string(42, 'x'), 14},
      // Characters below code 32 take no column: ESC in a colour sequence,
      // tab, CR. The rest of the sequence ("[1;33m", 6 characters) does.
      {"\x1b", 14},
      {"\x1b[1;33m", 8},
      {"\x1b[1;33m" + std::string(8, 'x'), 14},
      {"\t\r" + std::string(3, 'x'), 11},
      // DEL and bytes above 127 (line-drawing characters) take a column.
      {"\x7f", 13},
      {"\xc4\xc4\xb3", 11},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    ZoneAdvance(line);
    EXPECT_EQ(line, c.line + std::string(c.blanks, ' '));
  }
}

TEST(Zone, RepeatedAdvancesMoveOneZoneEach) {
  std::string line = "abc";
  ZoneAdvance(line);
  EXPECT_EQ(line.size(), 14u);
  ZoneAdvance(line);
  EXPECT_EQ(line.size(), 28u);
  line += "xyz";
  ZoneAdvance(line);
  EXPECT_EQ(line, "abc" + std::string(25, ' ') + "xyz" + std::string(11, ' '));
}

}  // namespace
}  // namespace quillmar

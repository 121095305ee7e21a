#include "log/name_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmar {
namespace {

// IdOf of `name` under `hash`, the name followed by readable bytes that
// differ from any name's, as a line of a text block is.
std::uint32_t IdUnder(NameIds& ids, const std::string& name, std::uint32_t hash) {
  const std::string padded = name + std::string(kShortName, '\x7f');
  return IdOf(ids, std::string_view(padded.data(), name.size()), hash);
}
std::uint32_t Id(NameIds& ids, const std::string& name) {
  return IdUnder(ids, name, NameHash(name));
}

TEST(NameIdsTest, OneNumberPerName) {
  NameIds ids(64, 1024);
  const std::vector<std::string> names = {"CHESS",  "chess", "",  "TRADEWARS 2002",
                                          "CHESS ", "A",     "B", "TRADEWARS 2003"};
  std::vector<std::uint32_t> got;
  got.reserve(names.size());
  for (const std::string& n : names) got.push_back(Id(ids, n));
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(got[i], i) << names[i];  // numbered in the order met
    EXPECT_EQ(Id(ids, names[i]), got[i]) << names[i];
    EXPECT_EQ(std::string(ids.bytes.data() + ids.at[got[i]], ids.size[got[i]]), names[i]);
  }
}

// Names whose hashes collide in the table are told apart by their bytes.
TEST(NameIdsTest, SameHashDifferentNames) {
  NameIds ids(8, 1024);
  EXPECT_EQ(IdUnder(ids, "ONE", 7), 0u);
  EXPECT_EQ(IdUnder(ids, "TWO", 7), 1u);
  EXPECT_EQ(IdUnder(ids, "ONE", 7), 0u);
  EXPECT_EQ(IdUnder(ids, "TWO", 7), 1u);
  // Names that differ only past their first eight bytes, or in their last.
  EXPECT_EQ(IdUnder(ids, "TRADEWARS 2002", 7), 2u);
  EXPECT_EQ(IdUnder(ids, "TRADEWARS 2003", 7), 3u);
  // Longer than a short name, differing in the last byte or past 24 bytes.
  EXPECT_EQ(IdUnder(ids, "LEGEND OF THE RED DRAGON II", 7), 4u);
  EXPECT_EQ(IdUnder(ids, "LEGEND OF THE RED DRAGON IV", 7), 5u);
  EXPECT_EQ(IdUnder(ids, "LEGEND OF THE RED DRAGON", 7), 6u);
  EXPECT_EQ(IdUnder(ids, "LEGEND OF THE RED DRAGON II", 7), 4u);
  EXPECT_EQ(IdUnder(ids, "LEGEND OF THE RED DRAGON IV", 7), 5u);
  EXPECT_EQ(IdUnder(ids, "TRADEWARS 2002", 7), 2u);
  EXPECT_EQ(IdUnder(ids, "TRADEWAR", 7), 7u);
  EXPECT_EQ(IdUnder(ids, "TRADEWARS 2003", 7), 3u);
}

// A full table gives no new numbers, and keeps the numbers it gave.
TEST(NameIdsTest, FullTable) {
  struct Case {
    const char* why;
    size_t names, bytes;
    std::vector<std::string> fill;  // all get numbers
    std::string refused;
  };
  const Case cases[] = {
      {"as many names as it may", 2, 100, {"AB", "CD"}, "E"},
      {"as many bytes as it may", 100, 5, {"AB", "CDE"}, "F"},
      {"a name longer than the bytes left", 100, 5, {"ABCD"}, "EF"},
  };
  for (const Case& c : cases) {
    NameIds ids(c.names, c.bytes);
    for (size_t i = 0; i < c.fill.size(); ++i) EXPECT_EQ(Id(ids, c.fill[i]), i) << c.why;
    EXPECT_EQ(Id(ids, c.refused), kNoId) << c.why;
    for (size_t i = 0; i < c.fill.size(); ++i) EXPECT_EQ(Id(ids, c.fill[i]), i) << c.why;
  }
}

// The hash of a name read with the bytes after it is the hash of the name:
// those bytes never count, whatever they are.
TEST(NameHashTest, BytesAfterTheNameDoNotCount) {
  // Short names and long ones, on each side of every word.
  const std::string text =
      "Legend of the Red Dragon, the Tradewars 2002 and the Usurper of Durunghins Keep";
  for (size_t size = 0; size + kShortName <= text.size(); ++size) {
    SCOPED_TRACE(size);
    const std::string_view name(text.data(), size);
    const std::string copy(name);  // nothing after it but the string's end
    EXPECT_EQ(NameHashOf<true>(name), NameHash(copy));
    if (size > 0) {
      EXPECT_NE(NameHash(name), NameHash(name.substr(0, size - 1)));
    }
  }
}

}  // namespace
}  // namespace quillmar

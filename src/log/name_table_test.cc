#include "log/name_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmar {
namespace {

std::uint32_t Id(NameIds& ids, const std::string& name) { return IdOf(ids, name, NameHash(name)); }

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
  EXPECT_EQ(IdOf(ids, "ONE", 7), 0u);
  EXPECT_EQ(IdOf(ids, "TWO", 7), 1u);
  EXPECT_EQ(IdOf(ids, "ONE", 7), 0u);
  EXPECT_EQ(IdOf(ids, "TWO", 7), 1u);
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

}  // namespace
}  // namespace quillmar

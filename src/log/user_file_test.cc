/*
 * Runs lookups against small user files written to a temporary folder and compares both the level
 * returned and the exact trace text. The expected trace is assembled from the same record bytes
 * that were written, so a wrong stopping record shows even when its level happens to be right.
 * Small tests state their levels by hand; those over random or large files take them from
 * ReferenceLookup, a plain linear scan asked the same names. A UserFile and the reference both
 * keep a cache that grows as callers are found, so the two must be asked the same names in the
 * same order for their traces to agree.
 */
#include "log/user_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/capture.h"
#include "testing/temp_dir.h"
#include "text/failure.h"

namespace quillmar {
namespace {

// One 256-byte user record: rname at 0 and alias at 200, each padded with
// blanks to 31 bytes, sec at 133 low byte first. The fields that are not
// read hold '#', so reading them by mistake shows.
std::string Record(std::string_view rname, int lo, int hi, std::string_view alias = "") {
  std::string r(256, '#');
  // Names must fit in 31 characters: for a longer one the unsigned subtraction would wrap to a
  // huge count of blanks.
  r.replace(0, 31, std::string(rname).append(31 - rname.size(), ' '));
  // The level read back is lo + 256 * hi taken as a signed 16-bit number, so both are byte values
  // from 0 to 255; 200, 0 gives 200 although the char holding it may be negative.
  r[133] = static_cast<char>(lo);
  r[134] = static_cast<char>(hi);
  r.replace(200, 31, std::string(alias).append(31 - alias.size(), ' '));
  return r;
}

// Both name fields as traced when a search runs off the end of the whole records: the failed read
// counts as a record of zeros. The length is given because a plain literal would end at its first
// zero byte.
const std::string kZeros(31, '\0');

// The level of `name` as the scan asks for it: the search, then the level.
int Level(UserFile& users, const std::string& name, Trace& trace) {
  // The memo starts empty on each call, so a repeated name is searched again here and the one
  // thing that can answer it early is the `seccache` of `users`.
  CallerMemo memo;
  return CallerLevel(users, name, SearchCaller(users, name, memo), trace);
}

// The trace lines of a lookup, built from the record bytes it stopped at.
std::string Getting(const std::string& name) { return "Getting seclvl for " + name + "\r\n"; }
std::string Shown(const std::string& rname, const std::string& name, const std::string& alias) {
  return "rname$=" + rname + " !fxnam$=" + name + " !alias=" + alias + "\r\n";
}
// Cuts the two name fields out of a whole 256-byte record, padding included, since the trace shows
// all 31 bytes of each.
std::string Shown(const std::string& record, const std::string& name) {
  return Shown(record.substr(0, 31), name, record.substr(200, 31));
}
std::string NotFound(const std::string& name) {
  return "Couldn't find " + name + " in USERS.DAT\r\n";
}
std::string Cached(const std::string& name) { return "Using sec$ for seclvl for " + name + "\r\n"; }

class ThreadedUserFileTest : public ::testing::Test {
 protected:
  // Makes the folder but not the file, so a test that skips WriteUsers starts from the case of a
  // missing file.
  ThreadedUserFileTest() { std::filesystem::create_directory(dir.File("MWORK")); }

  void WriteUsers(const std::string& bytes) {
    WriteFileBytes(dir.File("MWORK/USERS.DAT"), bytes);
    // OpenUserFile also waits for the index, so a test that goes through here searches a finished
    // one; the tests of a building still under way call StartUserFile themselves.
    OpenUserFile(users, dir.path());
  }

  // Declared before `users` and so destroyed after it: any building still running has ended before
  // the folder object goes.
  TempDir dir;
  UserFile users;
  TraceFile file;
};

TEST_F(ThreadedUserFileTest, FindsCachesAndExcludesAsInTheExample) {
  const std::string john = Record("John Doe", 10, 0);
  const std::string bad = Record("Bad Guy", 200, 0);
  WriteUsers(john + bad);
  Trace& t = file.trace;

  EXPECT_EQ(Level(users, "John Doe", t), 10);
  EXPECT_FALSE(IsExcludedLevel("John Doe", 10, 100, t));
  EXPECT_EQ(Level(users, "John Doe", t), 10);
  EXPECT_EQ(Level(users, "Bad Guy", t), 200);
  EXPECT_TRUE(IsExcludedLevel("Bad Guy", 200, 100, t));
  EXPECT_EQ(Level(users, "Nobody", t), 1);
  EXPECT_FALSE(IsExcludedLevel("Nobody", 1, 100, t));
  // Not found is not cached: the file is searched again.
  EXPECT_EQ(Level(users, "Nobody", t), 1);

  // The search for Nobody passes both whole records, 512 bytes, and stops at the empty read after
  // them. The trace therefore shows zeros and not the fields of Bad Guy, the last record in the
  // file.
  EXPECT_EQ(file.Close(),
            Getting("John Doe") + Shown(john, "John Doe") +  //
                Cached("John Doe") +                         //
                Getting("Bad Guy") + Shown(bad, "Bad Guy") +
                "Excluding Bad Guy - sec level at or above  100 \r\n" + Getting("Nobody") +
                Shown(kZeros, "Nobody", kZeros) + NotFound("Nobody") +  //
                Getting("Nobody") + Shown(kZeros, "Nobody", kZeros) + NotFound("Nobody"));
}

TEST_F(ThreadedUserFileTest, MatchesTheFirstRecordWhoseNameOrAliasBeginsWithTheCaller) {
  // The levels 5 to 9 number the records in file order, so the level returned tells which record
  // the search stopped at, and 1 stays free to mean not found. For "Johna", record 1 fails at the
  // fifth letter, record 2 has a blank there, and record 3 matches by its alias, giving 7.
  WriteUsers(Record("Johnny Smith", 5, 0, "Ace") + Record("John", 6, 0) +
             Record("Zed", 7, 0, "Johnathan") + Record("Real Name", 8, 0, "Ghost") +
             Record(std::string(31, 'L'), 9, 0));
  const struct {
    const char* why;
    std::string name;
    int level;
  } cases[] = {
      {"prefix of rname", "John", 5},
      {"rname padded", "Johnny Smith", 5},
      {"padding is part of the field", "Johnny Smith ", 5},
      {"alias", "Ghost", 8},
      {"alias prefix", "Gh", 8},
      {"first record wins over a later exact rname", "Johna", 7},
      {"an earlier alias wins over a later rname", "Ace", 5},
      {"empty name matches record 1", "", 5},
      {"case counts", "JOHN", 1},
      {"not there", "Johnx", 1},
      {"31 characters fit the field", std::string(31, 'L'), 9},
      {"a longer name never matches", std::string(32, 'L'), 1},
  };
  // The cases share one cache, but no name occurs twice, so each is really searched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Level(users, c.name, file.trace), c.level);
  }
}

TEST_F(ThreadedUserFileTest, ReadsSecAsSigned16BitLowByteFirst) {
  // B is 0 + 256 * 1 = 256; C is 0xFFFF, which reads as -1; D is 0x8000, the lowest value, and E
  // is 0x7FFF, the highest. F shows that a caller found with level 0 is not mistaken for one not
  // found, whose level is 1.
  WriteUsers(Record("A", 10, 0) + Record("B", 0, 1) + Record("C", 255, 255) + Record("D", 0, 128) +
             Record("E", 255, 127) + Record("F", 0, 0));
  const struct {
    const char* name;
    int level;
  } cases[] = {
      {"A", 10}, {"B", 256}, {"C", -1}, {"D", -32768}, {"E", 32767}, {"F", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Level(users, c.name, file.trace), c.level);
  }
}

TEST_F(ThreadedUserFileTest, KeepsNoMoreThan250CallersInTheCache) {
  std::string data;
  std::vector<std::string> names;
  for (int i = 0; i <= 250; ++i) {
    // The names U1000 to U1250 have the same length, so none is a prefix of another and each finds
    // its own record.
    names.push_back("U" + std::to_string(1000 + i));
    data += Record(names.back(), i, 0);
  }
  WriteUsers(data);
  // The first pass finds 251 callers. The first 250 fill the cache, and the last, names[250],
  // finds no room and pushes nobody out.
  for (int i = 0; i <= 250; ++i) ASSERT_EQ(Level(users, names[i], file.trace), i);
  EXPECT_EQ(Level(users, names[249], file.trace), 249);
  EXPECT_EQ(Level(users, names[250], file.trace), 250);
  const std::string trace = file.Close();
  // Asked again, names[249] comes from the cache while names[250] is searched once more. Its
  // record starts at byte 250 * 256 = 64000.
  const std::string tail = Cached(names[249]) + Getting(names[250]) +
                           Shown(data.substr(size_t{250} * 256, 256), names[250]);
  // Stops the test before the subtraction below could wrap on a trace that is too short.
  ASSERT_GE(trace.size(), tail.size());
  EXPECT_EQ(trace.substr(trace.size() - tail.size()), tail);
}

TEST_F(ThreadedUserFileTest, CompletesAPartialLastRecordWithZeros) {
  // 205 bytes keep sec, at 133 and 134, and the first five bytes of the alias at 200, so the alias
  // reads as "Alias" followed by zeros. "Alias" still matches, but "AliasName" meets a zero at its
  // sixth byte.
  std::string partial = Record("Part", 44, 0, "AliasName").substr(0, 205);
  WriteUsers(Record("Whole", 3, 0) + partial);
  std::string completed = partial + std::string(256 - 205, '\0');
  EXPECT_EQ(Level(users, "Part", file.trace), 44);
  EXPECT_EQ(Level(users, "Alias", file.trace), 44);
  EXPECT_EQ(Level(users, "AliasName", file.trace), 1);
  // The partial record is the last one read, so the failed search for "AliasName" shows its
  // completed bytes and not a record of zeros.
  EXPECT_EQ(file.Close(), Getting("Part") + Shown(completed, "Part") +        //
                              Getting("Alias") + Shown(completed, "Alias") +  //
                              Getting("AliasName") + Shown(completed, "AliasName") +
                              NotFound("AliasName"));
}

TEST_F(ThreadedUserFileTest, PartialRecordCutBeforeSecReadsLevelZero) {
  // The cut at 100 leaves rname whole but drops sec, which is filled with zeros. The caller is
  // found, so the result is 0 and not the 1 of a caller not found.
  WriteUsers(Record("Short", 44, 0).substr(0, 100));
  EXPECT_EQ(Level(users, "Short", file.trace), 0);
}

TEST_F(ThreadedUserFileTest, EmptyFileFindsNobody) {
  // Record 1 is itself the read that cannot be filled, so one record of zeros is searched and
  // shown.
  WriteUsers("");
  EXPECT_EQ(Level(users, "John Doe", file.trace), 1);
  EXPECT_EQ(file.Close(),
            Getting("John Doe") + Shown(kZeros, "John Doe", kZeros) + NotFound("John Doe"));
}

TEST_F(ThreadedUserFileTest, MissingFileReadsAsEmptyAndIsNotCreated) {
  OpenUserFile(users, dir.path());
  EXPECT_EQ(Level(users, "John Doe", file.trace), 1);
  // Checked after the lookup, so that neither opening nor searching may have created the file.
  EXPECT_FALSE(std::filesystem::exists(dir.File("MWORK/USERS.DAT")));
  EXPECT_EQ(file.Close(),
            Getting("John Doe") + Shown(kZeros, "John Doe", kZeros) + NotFound("John Doe"));
}

TEST_F(ThreadedUserFileTest, MissingFolderFails) {
  // The folder is still empty here, which a plain remove requires.
  std::filesystem::remove(dir.File("MWORK"));
  EXPECT_THROW(OpenUserFile(users, dir.path()), Failure);
  EXPECT_FALSE(std::filesystem::exists(dir.File("MWORK")));
}

TEST_F(ThreadedUserFileTest, ReopeningEmptiesTheCache) {
  const std::string john = Record("John Doe", 10, 0);
  WriteUsers(john);
  EXPECT_EQ(Level(users, "John Doe", file.trace), 10);
  // The same UserFile is opened again. Had the cache outlived the close, the second lookup would
  // trace the "Using sec$" line in place of a fresh search.
  CloseUserFile(users);
  OpenUserFile(users, dir.path());
  EXPECT_EQ(Level(users, "John Doe", file.trace), 10);
  EXPECT_EQ(file.Close(), Getting("John Doe") + Shown(john, "John Doe") + Getting("John Doe") +
                              Shown(john, "John Doe"));
}

TEST_F(ThreadedUserFileTest, WritesNoTraceWhenTracingIsOff) {
  WriteUsers(Record("John Doe", 200, 0));
  // Switching the trace off must change no result: the levels and the exclusion below are those a
  // traced run gives, and just the text is missing.
  file.trace.on = false;
  EXPECT_EQ(Level(users, "John Doe", file.trace), 200);
  EXPECT_EQ(Level(users, "John Doe", file.trace), 200);
  EXPECT_EQ(Level(users, "Nobody", file.trace), 1);
  EXPECT_TRUE(IsExcludedLevel("John Doe", 200, 100, file.trace));
  EXPECT_EQ(file.Close(), "");
}

TEST(IsExcludedLevel, ExcludesAtOrAboveALevelAboveZero) {
  const struct {
    float level;
    float at_or_above;
    bool excluded;
  } cases[] = {
      {99, 100, false},
      {100, 100, true},
      {200, 100, true},
      // A caller that is not found has level 1.
      {1, 1, true},
      // A negative level is never excluded.
      {-1, 100, false},
      {-32768, 1, false},
      // Without a level above 0 nobody is excluded.
      {5, 0, false},
      {5, -5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " at " + std::to_string(c.at_or_above));
    // A trace of its own for each case, so Close returns the text of that case alone.
    TraceFile file;
    EXPECT_EQ(IsExcludedLevel("Joe", c.level, c.at_or_above, file.trace), c.excluded);
    // The exclusion level is printed as a number: its text and one blank.
    const std::string line = "Excluding Joe - sec level at or above " +
                             std::string(c.at_or_above == 100 ? " 100 " : " 1 ") + "\r\n";
    EXPECT_EQ(file.Close(), c.excluded ? line : "");
  }
}

// A straight reading of the lookup: the cache in order, then records from
// record 1 until one matches or a read cannot fill a whole record.
class ReferenceLookup {
 public:
  explicit ReferenceLookup(std::string data) : data_(std::move(data)) {}

  // Appends to `trace` what the lookup should write, so one string can gather a whole run of
  // lookups. It also fills the cache, so asking a name twice may give different text the second
  // time.
  int Level(const std::string& name, std::string& trace) {
    for (const auto& [cached, sec] : cache_)
      if (cached == name) {
        trace += Cached(name);
        return sec;
      }
    trace += Getting(name);
    std::string record;
    bool matched = false;
    // Needs no bound: reading past the data gives an empty record, which is not filled and ends
    // the loop. For 512 bytes it reads at 0, at 256 and, empty, at 512.
    for (size_t at = 0;; at += 256) {
      record = at < data_.size() ? data_.substr(at, 256) : "";
      // Taken before the resize, which would make a short record look whole.
      const bool filled = record.size() == 256;
      record.resize(256, '\0');
      const std::string rname = record.substr(0, 31), alias = record.substr(200, 31);
      // A name longer than 31 bytes can never equal the shorter piece cut from a field, and an
      // empty name equals the empty piece of record 1.
      matched = rname.substr(0, name.size()) == name || alias.substr(0, name.size()) == name;
      // A record that could not be filled is still compared before it ends the search, so a caller
      // in a partial last record is found.
      if (matched || !filled) break;
    }
    trace += Shown(record, name);
    if (!matched) {
      trace += NotFound(name);
      return 1;
    }
    // The bytes go through unsigned char so that a low byte above 127 does not spread its sign
    // over the high byte: 200, 0 must give 200 and not -56.
    const auto sec = static_cast<std::int16_t>(static_cast<unsigned char>(record[133]) |
                                               static_cast<unsigned char>(record[134]) << 8);
    if (cache_.size() < 250) cache_.emplace_back(name, sec);
    return sec;
  }

 private:
  std::string data_;
  std::vector<std::pair<std::string, std::int16_t>> cache_;
};

TEST_F(ThreadedUserFileTest, AgreesWithAStraightSearchOverRandomFiles) {
  // The fixed seed and the plain remainders, in place of library distributions, let a failing
  // round be repeated.
  std::mt19937 rng(1993);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  // Five characters, among them a blank and a byte above 127, make shared prefixes, duplicates and
  // clashes with the padding frequent.
  const std::string letters = "AB b\xe9";
  auto word = [&](size_t max) {
    std::string w(pick(max + 1), ' ');
    for (char& c : w) c = letters[pick(letters.size())];
    return w;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string data;
    std::vector<std::string> fields;
    const size_t records = pick(7);
    for (size_t i = 0; i < records; ++i) {
      std::string r(256, '\0');
      for (char& c : r) c = static_cast<char>(rng());
      for (size_t at : {size_t{0}, size_t{200}}) {
        // About one field in eight is a single letter repeated over all 31 bytes, which leaves no
        // padding; the others have 0 to 6 characters.
        std::string f = pick(8) == 0 ? std::string(31, letters[pick(2)]) : word(6);
        // Kept before the padding is added, so the names drawn from it below are the bare texts.
        fields.push_back(f);
        f.resize(31, pick(2) == 0 ? ' ' : '\0');
        r.replace(at, 31, f);
      }
      data += r;
    }
    // Takes 1 to 255 bytes off the end, so the last record becomes partial but keeps at least one
    // byte.
    if (pick(3) == 0 && !data.empty()) data.resize(data.size() - 1 - pick(255));

    TempDir round_dir;
    std::filesystem::create_directory(round_dir.File("MWORK"));
    WriteFileBytes(round_dir.File("MWORK/USERS.DAT"), data);
    UserFile round_users;
    OpenUserFile(round_users, round_dir.path());
    // The same lookups with the search made beforehand, as the scan's
    // workers make it, through a memo of one slot that every name contends for.
    UserFile ahead_users;
    OpenUserFile(ahead_users, round_dir.path());
    CallerMemo memo;
    memo.slots.resize(1);
    TraceFile ahead_file;
    // And untraced: the levels come without the cache.
    UserFile quiet_users;
    OpenUserFile(quiet_users, round_dir.path());
    Trace quiet;
    ReferenceLookup reference(data);
    TraceFile round_file;
    std::string expected;
    std::vector<std::string> asked;
    for (int q = 0; q < 12; ++q) {
      std::string name;
      // Of ten draws, four take a prefix of a stored field, one a field with a letter added, two a
      // name asked before and three a random word; a draw whose list is empty falls through to the
      // random word. Repeats are what reach the cache.
      const size_t kind = pick(10);
      if (kind < 4 && !fields.empty()) {
        const std::string& f = fields[pick(fields.size())];
        // The length may exceed the field by one, which gives the whole field; an empty field
        // gives the empty name.
        name = f.substr(0, 1 + pick(f.size() + 1));
      } else if (kind < 5 && !fields.empty()) {
        // A full field of 31 bytes becomes a name of 32, which must not be found.
        name = fields[pick(fields.size())] + letters[pick(letters.size())];
      } else if (kind < 7 && !asked.empty()) {
        name = asked[pick(asked.size())];
      } else {
        name = word(4);
        if (name.empty()) name = "A";
      }
      asked.push_back(name);
      SCOPED_TRACE("name \"" + name + "\"");
      // Asked once per name, as the traced user files are, because its cache decides whether a
      // repeat is expected as a cached line or as a new search.
      const int level = reference.Level(name, expected);
      EXPECT_EQ(Level(round_users, name, round_file.trace), level);
      const CallerSearch search = SearchCaller(ahead_users, name, memo);
      EXPECT_EQ(CallerLevel(ahead_users, name, search, ahead_file.trace), level);
      EXPECT_EQ(Level(quiet_users, name, quiet), level);
    }
    EXPECT_EQ(round_file.Close(), expected);
    EXPECT_EQ(ahead_file.Close(), expected);
  }
}

TEST_F(ThreadedUserFileTest, AnIndexOfSeveralRunsFindsTheFirstMatch) {
  // A file large enough to be indexed in parts, each over its own records:
  // the first record that matches may lie in any of them, and a name may
  // match records in several.
  std::mt19937 rng(404);
  std::string data;
  std::vector<std::string> names;
  // Names that share their first 8, 16 or 24 bytes, which the index's keys
  // hold, and names that differ only past them.
  const char* const first[] = {"Ann",
                               "Bob",
                               "Cy",
                               "Dee",
                               "Eve",
                               "Al",
                               "Stephanie A.",
                               "Christine A. Gonzales",
                               "Christine A. Gonzales Jr."};
  for (int i = 0; i < 40000; ++i) {
    names.push_back(std::string(first[rng() % 9]) + " " + std::to_string(rng() % 5000));
    if (names.back().size() > 31) names.back().resize(31);
    // The two bytes spell i modulo 32768, so the level nearly identifies the record: i = 1000
    // gives 232 and 3, and 232 + 3 * 256 = 1000.
    data += Record(names.back(), i % 256, i / 256 % 128, "a" + std::to_string(rng() % 3000));
  }
  WriteUsers(data);
  // Without this a change in how files are divided could leave the test passing over a single
  // part.
  ASSERT_GT(users.parts, 1u);
  ReferenceLookup reference(data);
  std::string expected;
  Trace quiet;
  for (int q = 0; q < 300; ++q) {
    std::string name = names[rng() % names.size()];
    if (q % 3 == 1) name = name.substr(0, 1 + rng() % name.size());
    // Stored aliases stop at a2999, so a name from a3000 to a3999 is a miss, while a short one
    // such as "a12" may also match a120 or a1234.
    if (q % 5 == 2) name = "a" + std::to_string(rng() % 4000);
    // No stored field contains an x, so these names match in none of the parts.
    if (q % 7 == 3) name += "x";
    SCOPED_TRACE(name);
    const int level = reference.Level(name, expected);
    ASSERT_EQ(Level(users, name, file.trace), level);
    ASSERT_EQ(Level(users, name, quiet), level);
  }
  EXPECT_EQ(file.Close(), expected);
}

TEST_F(ThreadedUserFileTest, NamesThatDifferAtEachByteOfTheKeysAreTold) {
  // The keys hold a field's first bytes as numbers and the index compares
  // the rest from the records: names alike up to any byte of a field, and
  // differing there by a byte above 127 or by the padding, are each found
  // by every prefix, in a file large enough to be indexed in parts.
  const std::string base = "Abcdefghijklmnopqrstuvwxyz01234";
  std::vector<std::string> names;
  for (size_t at = 0; at < 31; ++at)
    for (const char c : {'\x01', ' ', 'Z', '\xe9', '\xff'}) {
      // For each of the 31 positions and five bytes there are two names: the base with that byte
      // changed, and the same cut just after it. With Z at position 3 these are "AbcZefgh..." and
      // "AbcZ", the second going on with padding in its record.
      std::string n = base;
      n[at] = c;
      names.push_back(n);
      names.push_back(n.substr(0, at + 1));
    }
  std::string data;
  std::mt19937 rng(31);
  for (int i = 0; i < 20000; ++i) {
    const std::string& n = names[rng() % names.size()];
    data += Record(n, i % 200, 0, names[rng() % names.size()].substr(0, 1 + rng() % 31));
  }
  WriteUsers(data);
  ASSERT_GT(users.parts, 1u);
  ReferenceLookup reference(data);
  std::string expected;
  Trace quiet;
  for (const std::string& n : names)
    for (size_t size = 1; size <= n.size(); size += 1 + rng() % 3) {
      const std::string name = n.substr(0, size);
      SCOPED_TRACE(name);
      const int level = reference.Level(name, expected);
      ASSERT_EQ(Level(users, name, file.trace), level);
      ASSERT_EQ(Level(users, name, quiet), level);
    }
  // Levels repeat after 200 records, so an equal level proves little here; the trace also shows
  // the fields of the record each search stopped at.
  EXPECT_EQ(file.Close(), expected);
}

TEST_F(ThreadedUserFileTest, SearchesMadeWhileTheIndexIsBuiltWaitForIt) {
  // A file indexed in parts, searched from several threads as soon as its
  // building begins, as the scan's threads search it: each search waits for
  // the whole index and finds what a search of the finished index finds.
  std::mt19937 rng(2211);
  std::string data;
  std::vector<std::string> names;
  for (int i = 0; i < 60000; ++i) {
    names.push_back("Caller " + std::to_string(rng() % 20000));
    data += Record(names.back(), i % 256, 0, "x" + std::to_string(rng() % 9000));
  }
  WriteFileBytes(dir.File("MWORK/USERS.DAT"), data);
  UserFile finished;
  OpenUserFile(finished, dir.path());
  ASSERT_GT(finished.parts, 1u);
  std::vector<std::string> asked;
  for (int q = 0; q < 400; ++q) {
    std::string name = names[rng() % names.size()];
    if (q % 4 == 1) name = name.substr(0, 1 + rng() % name.size());
    if (q % 4 == 2) name = "x" + std::to_string(rng() % 12000);
    if (q % 8 == 3) name = "Nobody " + std::to_string(q);
    asked.push_back(name);
  }
  std::vector<CallerSearch> expected;
  expected.reserve(asked.size());
  CallerMemo memo;
  // Searches the finished index to get the answers that the threads below must reproduce.
  for (const std::string& name : asked) expected.push_back(SearchCaller(finished, name, memo));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // May return while the index is still being built, so the threads started next can begin their
    // searches before it is ready.
    StartUserFile(users, dir.path());
    constexpr int kThreads = 4;
    std::vector<std::vector<CallerSearch>> got(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        CallerMemo own;
        for (const std::string& name : asked) got[t].push_back(SearchCaller(users, name, own));
      });
    // Waits here while the other threads may be waiting inside their searches, so the end of the
    // building has to release them all.
    FinishUserFile(users);
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t)
      for (size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(asked[i]);
        EXPECT_EQ(got[t][i].stop, expected[i].stop);
        EXPECT_EQ(got[t][i].found, expected[i].found);
        EXPECT_EQ(got[t][i].sec, expected[i].sec);
      }
    // The levels under the trace, asked once the index is built, are those
    // of the finished index.
    TraceFile traced, reference;
    // Back on one thread, since CallerLevel, unlike SearchCaller, may add to `seccache`.
    for (size_t i = 0; i < 40; ++i) {
      EXPECT_EQ(CallerLevel(users, asked[i], got[0][i], traced.trace),
                CallerLevel(finished, asked[i], expected[i], reference.trace));
    }
    EXPECT_EQ(traced.Close(), reference.Close());
    // Opened afresh so that its cache is empty when the next round compares its trace with that of
    // `users`, which is started anew.
    CloseUserFile(finished);
    OpenUserFile(finished, dir.path());
  }
}

TEST_F(ThreadedUserFileTest, ClosingWhileTheIndexIsBuiltWaitsForIt) {
  // A run that fails elsewhere drops the user file while it is being built.
  std::string data;
  for (int i = 0; i < 50000; ++i) data += Record("Caller " + std::to_string(i), 7, 0);
  WriteFileBytes(dir.File("MWORK/USERS.DAT"), data);
  StartUserFile(users, dir.path());
  EXPECT_TRUE(users.open);
  CloseUserFile(users);
  EXPECT_FALSE(users.open);
  EXPECT_EQ(users.records.size(), 0u);
  // And again, left to the destructor.
  UserFile dropped;
  // Neither finished nor closed: the test ends at once, and the destructor has to wait for the
  // threads, which hold the object's address.
  StartUserFile(dropped, dir.path());
}

TEST_F(ThreadedUserFileTest, ADeviceForAUserFileIsRefused) {
  if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero here";
  // /dev/zero never reaches an end, so it has to be refused by its kind; reading it to the end
  // would never finish.
  std::filesystem::create_symlink("/dev/zero", dir.File("MWORK/USERS.DAT"));
  try {
    OpenUserFile(users, dir.path());
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(Describe(f), "Cannot read " + dir.path() +
                               "\\MWORK\\USERS.DAT: not a plain file (a device or a pipe)");
  }
}

}  // namespace
}  // namespace quillmar

// benchgen: synthetic inputs for the QUILLMAR benchmarks.
//
//   benchgen log   --out FILE (--size BYTES | --calls N) [options]
//   benchgen users --out FILE [--records N] [--seed S]
//
// The log is a TriBBS caller activity log with DOS line ends: each call opens
// with a header of 25 asterisks, a few lines before the logon, the logon line,
// the call number line, door launches each followed by its return line, and
// plenty of ordinary lines the scanner passes over. Calls run in date order
// over a span of days that ends before the day of the run, so a run without
// DAYS= counts them all.
//
// USERS.DAT is a file of 256-byte records: rname at 0 (31 bytes, blank
// padded), sec at 133 (16-bit little-endian), alias at 200 (31 bytes). The
// caller names of the log come from the same name space as the records, so
// a log can hold a chosen share of calls by callers that are not in the file.
//
// Output depends only on the options and the seed (and, for the default last
// day, on the date of the run).

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------- random

struct Rng {
  // The words must not all be zero, since xoshiro256** would then return zero for good. The
  // constructor takes care of that: splitmix64 maps different inputs to different outputs, so at
  // most one of the four can be zero.
  std::uint64_t s[4];
  explicit Rng(std::uint64_t seed) {
    for (auto& x : s) {  // splitmix64
      seed += 0x9E3779B97F4A7C15ull;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      x = z ^ (z >> 31);
    }
  }
  // k has to lie in 1 to 63, because a shift by 64 bits is undefined. The callers use 7 and 45.
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  // The step order matters: r and t are taken from s[1] before it changes, and s[1] and s[0] use
  // the s[2] and s[3] just updated. A reordered line gives a different sequence, and with it
  // different files for the same seed.
  std::uint64_t next() {  // xoshiro256**
    const std::uint64_t r = rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return r;
  }
  // Uniform in [0, n).
  std::uint32_t below(std::uint32_t n) {
    // Scales the upper 32 bits by n and keeps the high half of the product, which needs no
    // division. With n = 100 and an upper word of 0x80000000 the result is 50. The product fits 64
    // bits because both factors are below 2^32.
    return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
  }
  // Uses 53 bits, as many as a double holds exactly, so the result is at least 0 and below 1, and
  // never rounds up to 1.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // As unit() stays below 1, p = 0 is never true and p = 1 is always true. A number is drawn in
  // both cases, so the sequence moves on by one.
  bool chance(double p) { return unit() < p; }
  // Index in [0, n) skewed towards 0: a few items are picked much more often.
  std::uint32_t skewed(std::uint32_t n) {
    // Squaring pulls the value towards 0: with n = 600 a u of 0.5 gives 150, so half the draws
    // fall in the first quarter. The min keeps the index in range if the product rounds up to n. n
    // must be at least 1.
    const double u = unit();
    return std::min(n - 1, static_cast<std::uint32_t>(u * u * n));
  }
};

// ---------------------------------------------------------------- names

const char* const kFirst[] = {
    "John",      "Mary",     "James",     "Linda",     "Robert",    "Susan",     "Michael",
    "Karen",     "William",  "Nancy",     "David",     "Betty",     "Richard",   "Helen",
    "Joseph",    "Sandra",   "Thomas",    "Donna",     "Charles",   "Carol",     "Daniel",
    "Ruth",      "Matthew",  "Sharon",    "Mark",      "Laura",     "Steven",    "Sarah",
    "Paul",      "Kimberly", "Andrew",    "Deborah",   "Kenneth",   "Jessica",   "Kevin",
    "Shirley",   "Brian",    "Cynthia",   "George",    "Angela",    "Edward",    "Melissa",
    "Ronald",    "Brenda",   "Timothy",   "Amy",       "Jason",     "Anna",      "Jeffrey",
    "Rebecca",   "Ryan",     "Virginia",  "Gary",      "Kathleen",  "Jacob",     "Pamela",
    "Nicholas",  "Martha",   "Eric",      "Debra",     "Stephen",   "Amanda",    "Jonathan",
    "Stephanie", "Larry",    "Carolyn",   "Justin",    "Christine", "Scott",     "Marie",
    "Frank",     "Janet",    "Brandon",   "Catherine", "Raymond",   "Frances",   "Gregory",
    "Ann",       "Samuel",   "Joyce",     "Benjamin",  "Diane",     "Patrick",   "Alice",
    "Jack",      "Julie",    "Dennis",    "Heather",   "Jerry",     "Teresa",    "Alexander",
    "Doris",     "Tyler",    "Gloria",    "Henry",     "Evelyn",    "Douglas",   "Jean",
    "Peter",     "Cheryl",   "Walter",    "Mildred",   "Harold",    "Katherine", "Carl",
    "Joan",      "Arthur",   "Ashley",    "Roger",     "Judith",    "Keith",     "Rose",
    "Lawrence",  "Janice",   "Terry",     "Kelly",     "Sean",      "Nicole",    "Albert",
    "Judy",      "Joe",      "Christina", "Ralph",     "Kathy",     "Roy",       "Theresa",
    "Eugene",    "Beverly",
};

// Position counts as much as content here: NameOf turns an index into a name by position, so an
// entry inserted in the middle shifts the surnames behind it.
const char* const kLast[] = {
    "Smith",    "Johnson",   "Williams",   "Brown",     "Jones",     "Garcia",    "Miller",
    "Davis",    "Rodriguez", "Martinez",   "Hernandez", "Lopez",     "Gonzalez",  "Wilson",
    "Anderson", "Thomas",    "Taylor",     "Moore",     "Jackson",   "Marshall",  "Lee",
    "Perez",    "Thompson",  "White",      "Harris",    "Sanchez",   "Clark",     "Ramirez",
    "Lewis",    "Robinson",  "Walker",     "Young",     "Allen",     "King",      "Wright",
    "Scott",    "Torres",    "Nguyen",     "Hill",      "Flores",    "Green",     "Adams",
    "Nelson",   "Baker",     "Hall",       "Rivera",    "Campbell",  "Mitchell",  "Carter",
    "Roberts",  "Gomez",     "Phillips",   "Evans",     "Turner",    "Diaz",      "Parker",
    "Cruz",     "Edwards",   "Collins",    "Reyes",     "Stewart",   "Morris",    "Morales",
    "Murphy",   "Cook",      "Rogers",     "Gutierrez", "Ortiz",     "Morgan",    "Cooper",
    "Peterson", "Bailey",    "Reed",       "Kelly",     "Howard",    "Ramos",     "Kim",
    "Cox",      "Ward",      "Richardson", "Watson",    "Brooks",    "Chavez",    "Wood",
    "James",    "Bennett",   "Gray",       "Mendoza",   "Ruiz",      "Hughes",    "Price",
    "Alvarez",  "Castillo",  "Sanders",    "Patel",     "Myers",     "Long",      "Ross",
    "Foster",   "Jimenez",   "Powell",     "Jenkins",   "Perry",     "Russell",   "Sullivan",
    "Bell",     "Coleman",   "Butler",     "Henderson", "Barnes",    "Gonzales",  "Fisher",
    "Vasquez",  "Simmons",   "Romero",     "Jordan",    "Patterson", "Alexander", "Hamilton",
    "Graham",   "Reynolds",  "Griffin",    "Wallace",   "Moreno",    "West",      "Coates",
    "Hayes",    "Bryant",
};

// Surnames of callers that have no record in the user file. None of them is
// the beginning of a surname above, so a lookup by prefix cannot find them.
const char* const kStranger[] = {
    "Quixley",    "Vantreese",   "Oakhurst",    "Pennywhistle",  "Zabrowski",    "Yarbrough",
    "Ulbricht",   "Thistlewood", "Sprocket",    "Rutabaga",      "Quenneville",  "Pomeroy",
    "Okonkwo",    "Nettlebed",   "Marchbanks",  "Lindqvist",     "Kowalczyk",    "Jablonski",
    "Ingersoll",  "Hollowell",   "Gingrich",    "Fairweather",   "Eckhardt",     "Drummond",
    "Crumpacker", "Blackwood",   "Abernathy",   "Zimmerli",      "Wigglesworth", "Vinterberg",
    "Tolliver",   "Stroud",      "Ravensworth", "Quackenbush",   "Pettibone",    "Ogletree",
    "Nakamura",   "Mulrooney",   "Lockhart",    "Knickerbocker",
};

const char* const kAliasHead[] = {
    "Dark",  "Night", "Iron",  "Ghost", "Silver", "Shadow", "Steel", "Cyber", "Lone",  "Red",
    "Blue",  "Storm", "Frost", "Fire",  "Wild",   "Mad",    "Dead",  "Black", "White", "Neon",
    "Rogue", "Grim",  "Star",  "Moon",  "Sky",    "Zero",   "Byte",  "Hex",   "Acid",  "Chrome",
};
const char* const kAliasTail[] = {
    "Wolf",   "Rider", "Hawk",   "Blade",  "Knight", "Dragon", "Phreak", "Hacker", "Viper",
    "Raven",  "Lord",  "Wizard", "Ranger", "Hunter", "Runner", "Walker", "Zapper", "Master",
    "Pirate", "Fox",   "Storm",  "Demon",  "Angel",  "Coder",  "Jammer", "Sniper", "Surfer",
};

// These counts enter the arithmetic of NameOf: 128 first names, 128 surnames and 40 stranger
// surnames. A longer or shorter table therefore renames records, and a log no longer matches a
// user file made before the change.
constexpr std::uint32_t kFirstN = sizeof kFirst / sizeof *kFirst;
constexpr std::uint32_t kLastN = sizeof kLast / sizeof *kLast;
constexpr std::uint32_t kStrangerN = sizeof kStranger / sizeof *kStranger;

// Name `i` of the first names and the `n` last names `last`: after every
// pairing, the pairings again with a middle initial.
std::string NameOf(std::uint32_t i, const char* const* last, std::uint32_t n) {
  // The first name changes fastest, then the surname, then the initial. With the 128 surnames of
  // kLast, 1 is Mary Smith, 128 is John Johnson and 16384, the first index of round 1, is John A.
  // Smith.
  std::string name = kFirst[i % kFirstN];
  name += ' ';
  const std::uint32_t round = i / (kFirstN * n);
  if (round > 0) {
    // Rounds 1 to 26 give the initials A to Z. Round 27 starts again at A, so names are distinct
    // only for indexes below 27 * kFirstN * n, which is 442368 for kLast.
    name += static_cast<char>('A' + (round - 1) % 26);
    name += ". ";
  }
  name += last[(i / kFirstN) % n];
  return name;
}

// The caller name of user file record `i` (0-based). Record 0 is the sysop.
std::string UserName(std::uint32_t i) { return i == 0 ? "Sysop" : NameOf(i, kLast, kLastN); }

// The name of stranger `i`: a caller that no record of the user file has.
std::string StrangerName(std::uint32_t i) { return NameOf(i, kStranger, kStrangerN); }

// Joins head, tail and a number that each follow from the index, so no random draw is spent. Index
// 1000 takes head 10, tail 33 % 27 = 6 and number 1000 % 997 = 3, which makes BluePhreak3.
std::string AliasOf(std::uint32_t i) {
  const std::uint32_t a = static_cast<std::uint32_t>(sizeof kAliasHead / sizeof *kAliasHead);
  const std::uint32_t b = static_cast<std::uint32_t>(sizeof kAliasTail / sizeof *kAliasTail);
  std::string s = kAliasHead[i % a];
  s += kAliasTail[(i / a) % b];
  s += std::to_string(i % 997);
  return s;
}

// Guards the rule stated above kStranger whenever a table is edited. Both generators call it
// before they create their output, so a bad table ends the run with no file touched. A stranger
// surname Gonzal, for example, would be refused because Gonzalez begins with it.
void CheckNameSpaces() {
  for (auto s : kStranger)
    for (auto l : kLast)
      if (std::string_view(l).substr(0, std::strlen(s)) == s) {
        std::fprintf(stderr, "benchgen: stranger surname %s begins %s\n", s, l);
        std::exit(2);
      }
}

// ---------------------------------------------------------------- doors

struct Door {
  const char* name;
  // Only the ratio to the sum of the weights counts, so a new door lowers the share of the others
  // without their numbers being changed.
  unsigned weight;   // relative popularity
  unsigned minutes;  // typical minutes spent in it
};

const Door kDoors[] = {
    {"Legend of the Red Dragon", 40, 25},
    {"TradeWars 2002", 34, 30},
    {"Barren Realms Elite", 22, 12},
    {"Usurper", 18, 20},
    {"Solar Realms Elite", 16, 15},
    {"Operation: Overkill II", 14, 25},
    {"Global War", 12, 18},
    {"Pimp Wars", 11, 10},
    {"LORD II: New World", 10, 30},
    {"Yankee Trader", 9, 20},
    {"Land of Devastation", 8, 25},
    {"The Pit", 8, 15},
    {"Exitilus", 7, 20},
    {"Falcon's Eye", 7, 15},
    {"Space Dynasty", 6, 20},
    {"Arrowbridge", 6, 25},
    {"Mutants!", 5, 15},
    {"Food Fight!", 5, 5},
    {"Darkness", 5, 20},
    {"Clans", 5, 20},
    {"BlackJack", 9, 8},
    {"Video Poker", 7, 6},
    {"Casino Royale Slots", 5, 7},
    {"Trivia Master", 8, 10},
    {"Word Hunt", 6, 8},
    {"Chess Challenge", 5, 35},
    {"Checkers by Mail", 3, 6},
    {"Galactic Empire Adventure Game", 4, 30},
    {"QWK Mail Door", 20, 4},
    {"Offline Reader Packer", 6, 3},
    {"Teleconference", 9, 35},
    {"Sysop Chat Request", 3, 5},
    {"BBS List", 4, 3},
    {"File Mirror", 3, 6},
    {"Callback Verifier", 2, 2},
    {"Horoscope", 4, 2},
    {"Weather Report", 4, 2},
    {"Top Ten Callers", 3, 1},
};
constexpr std::uint32_t kDoorN = sizeof kDoors / sizeof *kDoors;

// Holds the running sums of the weights, beginning 40, 74, 96, so that a weighted choice becomes a
// binary search. The entries stand in the order of kDoors, and the index found is valid in both.
struct DoorPicker {
  std::vector<std::uint32_t> cumulative;
  DoorPicker() {
    std::uint32_t sum = 0;
    for (const auto& d : kDoors) cumulative.push_back(sum += d.weight);
  }
  std::uint32_t pick(Rng& rng) const {
    // The last sum is the total weight, so r runs from 0 to the total less 1.
    const std::uint32_t r = rng.below(cumulative.back());
    // The first sum greater than r marks the door: r = 39 gives door 0 and r = 40 gives door 1. It
    // has to be upper_bound, since lower_bound would give r = 40 to door 0 and shift the shares by
    // one.
    return static_cast<std::uint32_t>(std::upper_bound(cumulative.begin(), cumulative.end(), r) -
                                      cumulative.begin());
  }
};

// ---------------------------------------------------------------- calendar

// Days since 1970-01-01 of a civil date, and back.
long DaysFromCivil(int y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before. The leap
  // day then falls at the end of the year and doesn't disturb the month lengths before it.
  y -= m <= 2;
  // Integer division truncates towards zero, so 399 is taken off a negative year to round down:
  // year -1 gives era -1 and not 0.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The month counts from March = 0. The fraction gives the days before it: 0 for March, 31 for
  // April, 61 for May. The -3 wraps as an unsigned value, but the sum with m comes out right.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01.
  // For 1970-01-01 itself the era is 4 and doe is 135080, so 584388 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// Reverses DaysFromCivil step by step, first the era, then the year in it, the day in that year
// and the month. The three results come back through the reference parameters.
void CivilFromDays(long z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters on the final day of an
  // era: doe 146096 becomes 145999, which gives year 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the next calendar year. This reads m, so m has to be set
  // first.
  y = static_cast<int>(yoe + era * 400) + (m <= 2);
}

// The date is taken in local time, so the default last day follows the clock of the machine and
// not UTC. tm_year counts from 1900 and tm_mon from 0, hence the two additions.
long Today() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return DaysFromCivil(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1),
                       static_cast<unsigned>(t.tm_mday));
}

// ---------------------------------------------------------------- output

class Out {
 public:
  // Binary mode keeps the bytes as they are appended, including the line ends that End() writes
  // itself. If the file can't be created the process ends, so the other methods can count on an
  // open file until close().
  explicit Out(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
    if (!f_) {
      std::fprintf(stderr, "benchgen: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
      std::exit(1);
    }
    // The extra 64 KB leaves room for the call or record that carries the buffer past kBlock, so
    // the string seldom has to grow.
    buf_.reserve(kBlock + 65536);
  }
  ~Out() { close(); }
  // Callers keep this reference for the whole run. It stays good across flush(), which empties the
  // string but doesn't replace it.
  std::string& buf() { return buf_; }
  // Includes bytes still waiting in the buffer, so a size limit can be checked at any point
  // without flushing.
  std::uint64_t written() const { return written_ + buf_.size(); }
  void maybe_flush() {
    if (buf_.size() >= kBlock) flush();
  }
  void flush() {
    if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) {
      std::perror("benchgen: write");
      std::exit(1);
    }
    // The size has to be added before the clear, or written() would lose this block.
    written_ += buf_.size();
    buf_.clear();
  }
  void close() {
    // Makes a second call harmless: the generators close explicitly, and the destructor then finds
    // no file.
    if (!f_) return;
    flush();
    // stdio may hold back data until the file is closed, so a full disk can show up only here.
    if (std::fclose(f_) != 0) {
      std::perror("benchgen: close");
      std::exit(1);
    }
    f_ = nullptr;
  }

 private:
  static constexpr size_t kBlock = 4u << 20;
  std::FILE* f_;
  std::string buf_;
  std::uint64_t written_ = 0;
};

// Keeps the last two digits only: 5 becomes 05 and 123 becomes 23.
void Put2(std::string& b, unsigned v) {
  b += static_cast<char>('0' + v / 10 % 10);
  b += static_cast<char>('0' + v % 10);
}

void PutNum(std::string& b, std::uint64_t v) {
  char tmp[24];
  int n = 0;
  // Digits come out lowest first and are then copied backwards. The test stands at the end so that
  // 0 still gives one digit. A 64-bit number has at most 20 digits, which fits tmp.
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) b += tmp[--n];
}

void PutClock(std::string& b, unsigned minute_of_day) {
  // Minutes past midnight wrap, so 1450 prints as 00:10. WriteCall relies on this, as its running
  // minute isn't reduced.
  minute_of_day %= 1440;
  Put2(b, minute_of_day / 60);
  b += ':';
  Put2(b, minute_of_day % 60);
}

void End(std::string& b) { b += "\r\n"; }

// ---------------------------------------------------------------- log

struct LogOptions {
  // main accepts a log run only when exactly one of size and calls is non-zero.
  std::uint64_t size = 0;   // bytes, when calls is 0
  std::uint64_t calls = 0;  // number of calls, or 0 for a size
  std::uint64_t seed = 1;
  std::uint32_t callers = 600;    // distinct caller names
  double unknown = 0;             // share of calls by callers not in the user file
  // Names depend on the record index and not on the seed, so a user file of at least this many
  // records holds the known callers whatever seed it was made with.
  std::uint32_t records = 50000;  // records of the user file the callers come from
  long span_days = 3 * 365;       // days covered by the log
  long last_day = 0;              // day of the last call (days since 1970); 0: two days ago
  double local = 0.04;            // share of console logons by the sysop
  bool dense = false;             // calls of launches alone: about half the lines a logon,
                                  // launch or return line
};

const char* const kConnect[] = {
    "Connect 2400",          "Connect 9600",          "Connect 14400",
    "Connect 14400/ARQ",     "Connect 19200/ARQ/V32", "Connect 28800/ARQ/V34/LAPM/V42BIS",
    "Connect 33600/ARQ/V34", "Connect 57600",         "Connect 38400/ARQ/V32/LAPM",
};
const char* const kConference[] = {"Main Board", "General", "Programming", "Games",
                                   "For Sale",   "Sysops",  "Humor",       "Ham Radio"};
const char* const kFileName[] = {
    "PKZ204G.EXE",  "ARJ241A.EXE", "QMODEM45.ZIP", "TELIX322.ZIP", "LORDFAQ.ZIP",
    "TWHELP.ZIP",   "DOOM19S.ZIP", "MODEMINI.TXT", "NEWFILES.ZIP", "ALLFILES.ZIP",
    "BLUEWAVE.ZIP", "4DOS60.ZIP",  "SCANV112.ZIP", "GIFVIEW.ZIP",  "WOLF3D14.ZIP",
};
const char* const kProtocol[] = {"Zmodem", "Ymodem", "Xmodem-1K", "Ymodem-G", "Kermit"};

// Order matters in both lists: WriteCall picks with skewed(), so names near the front call far
// more often than those at the end.
struct CallerPools {
  std::vector<std::string> known, strangers;
};

// Splits the callers by the unknown share: 600 callers at 0.25 give 150 strangers and 450 known
// names. It draws from the generator that later writes the calls, so a changed draw here alters
// the whole log.
CallerPools MakePools(const LogOptions& o, Rng& rng) {
  CallerPools p;
  std::uint32_t strangers = static_cast<std::uint32_t>(std::lround(o.callers * o.unknown));
  // A small share may round to nobody: 10 callers at 0.01 give 0. One stranger is kept so that the
  // share can still be met.
  if (o.unknown > 0 && strangers == 0) strangers = 1;
  std::uint32_t known = o.callers > strangers ? o.callers - strangers : 0;
  // The same for known callers: 10 callers at 0.99 round to 10 strangers, and one known name is
  // added, which makes 11 names in all.
  if (o.unknown < 1 && known == 0) known = 1;
  if (o.records < 2) known = 0;
  // Record 0 isn't available, so there are records - 1 names to choose from. Asking for more would
  // keep the loop below from ending, because it redraws records already used.
  known = std::min(known, o.records - 1);
  // Distinct records spread over the whole file (record 0, the sysop, excluded).
  std::vector<std::uint32_t> picked;
  std::vector<bool> used(o.records, false);
  while (picked.size() < known) {
    const std::uint32_t r = 1 + rng.below(o.records - 1);
    if (!used[r]) {
      used[r] = true;
      picked.push_back(r);
    }
  }
  for (auto r : picked) p.known.push_back(UserName(r));
  // 128 first names by 40 surnames by 27 forms, one without an initial and 26 with, give 138240
  // names. NameOf repeats beyond that.
  const std::uint32_t space = kFirstN * kStrangerN * 27;
  std::vector<bool> taken(space, false);
  // The second condition ends the loop once the name space is used up, when more strangers are
  // asked for than there are names.
  while (p.strangers.size() < strangers && p.strangers.size() < space) {
    const std::uint32_t s = rng.below(space);
    if (!taken[s]) {
      taken[s] = true;
      p.strangers.push_back(StrangerName(s));
    }
  }
  return p;
}

// Appends one call to `b`. `clock` is minutes since day 0 of the calendar.
void WriteCall(std::string& b, Rng& rng, const LogOptions& o, const CallerPools& pools,
               const DoorPicker& doors, long day, unsigned minute, std::uint64_t call_number) {
  int y;
  unsigned m, d;
  CivilFromDays(day, y, m, d);
  unsigned now = minute;  // minute of the day; may run past midnight

  b += "*************************";
  End(b);

  const bool local = rng.chance(o.local);
  if (local) {
    b += "Local logon requested";
    End(b);
  } else {
    // The dense case makes no draw here, so the same seed gives a different sequence with and
    // without it.
    const unsigned pre = o.dense ? 1 : 1 + rng.below(3);
    for (unsigned i = 0; i < pre; ++i) {
      // The first line is a connect line and the later ones choose among the other three kinds, so
      // a call has exactly one connect line.
      switch (i == 0 ? 0 : 1 + rng.below(3)) {
        case 0:
          b += kConnect[rng.below(sizeof kConnect / sizeof *kConnect)];
          break;
        case 1:
          b += "Ring detected on node ";
          PutNum(b, 1 + rng.below(4));
          break;
        case 2:
          b += "Caller ID: 555-";
          Put2(b, rng.below(100));
          Put2(b, rng.below(100));
          break;
        default:
          b += "Error correcting connection established";
          break;
      }
      End(b);
    }
  }

  // Logon line.
  if (local) {
    b += "Sysop";
  } else {
    // The share is applied per call, not per name, and only to calls that aren't local: with local
    // 0.04 and unknown 0.25 about 0.96 * 0.25 = 24% of the calls come from strangers. An empty
    // pool settles the choice without a draw.
    const bool stranger =
        !pools.strangers.empty() && (pools.known.empty() || rng.chance(o.unknown));
    const auto& pool = stranger ? pools.strangers : pools.known;
    b += pool[rng.skewed(static_cast<std::uint32_t>(pool.size()))];
  }
  // The date is month, day and two-digit year, so 7 March 1995 reads 03/07/95.
  b += " logged on at ";
  Put2(b, m);
  b += '/';
  Put2(b, d);
  b += '/';
  Put2(b, static_cast<unsigned>(y % 100));
  b += ' ';
  PutClock(b, now);
  if (local) b += " 0 baud";
  End(b);

  b += "Call Number ";
  PutNum(b, call_number);
  b += '.';
  End(b);

  // The body: ordinary lines and door launches in random order.
  unsigned launches;
  const unsigned r = rng.below(100);
  // The limits are cumulative: 25% of calls launch nothing, 25% one door, 20% two, 15% three, 10%
  // four and 5% five or six, about 1.8 on average.
  launches = r < 25 ? 0 : r < 50 ? 1 : r < 70 ? 2 : r < 85 ? 3 : r < 95 ? 4 : 5 + rng.below(2);
  unsigned ordinary = 3 + rng.below(8);
  // Replaces both counts after they were drawn: one to five launches and at most one ordinary
  // line.
  if (o.dense) {
    launches = 1 + rng.below(5);
    ordinary = rng.below(2);
  }
  std::uint32_t launched[8];
  unsigned n_launched = 0;
  while (launches + ordinary > 0) {
    // Picks a launch with the probability of its share in what is left, which makes each order
    // equally likely: 2 launches and 6 ordinary lines give 1 in 4. Each pass uses up one item, so
    // both counts reach 0.
    const bool door = launches > 0 && rng.below(launches + ordinary) < launches;
    if (door) {
      --launches;
      std::uint32_t which;
      if (n_launched > 0 && rng.chance(0.2))
        which = launched[rng.below(n_launched)];  // back into a door of this call
      else
        which = doors.pick(rng);
      // A repeated door is stored again, so it becomes likelier to be chosen once more. A call has
      // at most six launches, so the array has room for them.
      if (n_launched < 8) launched[n_launched++] = which;
      now += rng.below(3);
      b += "Executed door: ";
      b += kDoors[which].name;
      b += " at ";
      PutClock(b, now);
      End(b);
      const unsigned typical = kDoors[which].minutes;
      // The stay is uniform from 0 to twice the typical time, so its mean is the typical time: 25
      // gives 0 to 50 minutes. A return in the minute of the launch is possible.
      now += rng.below(2 * typical + 1);
      b += "Returned from door at ";
      PutClock(b, now);
      End(b);
      continue;
    }
    --ordinary;
    now += rng.below(4);
    // Two of the ten values read a message, so that line comes twice as often as each of the
    // others.
    switch (rng.below(10)) {
      case 0:
      case 1:
        b += "Read message #";
        PutNum(b, 1000 + rng.below(60000));
        b += " in conference ";
        b += kConference[rng.below(sizeof kConference / sizeof *kConference)];
        break;
      case 2:
        b += "Entered message #";
        PutNum(b, 1000 + rng.below(60000));
        b += " to All in conference ";
        b += kConference[rng.below(sizeof kConference / sizeof *kConference)];
        break;
      case 3:
        b += "Scanned ";
        PutNum(b, 1 + rng.below(9));
        b += " conferences for new mail";
        break;
      case 4:
        b += "Downloaded file ";
        b += kFileName[rng.below(sizeof kFileName / sizeof *kFileName)];
        b += " (";
        PutNum(b, 8 + rng.below(1500));
        b += "K) using ";
        b += kProtocol[rng.below(sizeof kProtocol / sizeof *kProtocol)];
        break;
      case 5:
        b += "Uploaded file ";
        b += kFileName[rng.below(sizeof kFileName / sizeof *kFileName)];
        b += " (";
        PutNum(b, 8 + rng.below(900));
        b += "K) using Zmodem, ";
        PutNum(b, 1200 + rng.below(2400));
        b += " cps";
        break;
      case 6:
        b += "Listed files in area ";
        PutNum(b, 1 + rng.below(30));
        break;
      case 7:
        b += "Viewed bulletin ";
        PutNum(b, 1 + rng.below(12));
        break;
      case 8:
        b += "Paged sysop at ";
        PutClock(b, now);
        break;
      default:
        b += "Changed to conference ";
        PutNum(b, 1 + rng.below(8));
        break;
    }
    End(b);
  }
  // About 3 calls in 100 end without a logoff time, so the last known time of such a call is in an
  // earlier line.
  if (rng.chance(0.03)) {
    b += "Carrier lost";
  } else {
    b += "Logged off at ";
    PutClock(b, now + 1 + rng.below(3));
  }
  End(b);
}

void GenerateLog(const LogOptions& o, const std::string& path) {
  CheckNameSpaces();
  Rng rng(o.seed);
  const CallerPools pools = MakePools(o, rng);
  const DoorPicker doors;
  // Two days back keeps the log before the day of the run, as does any earlier date given.
  const long last_day = o.last_day ? o.last_day : Today() - 2;
  // Both ends count: a span of 1 makes the first and last day the same.
  const long first_day = last_day - o.span_days + 1;

  // How many calls the log will hold: given, or estimated from a sample.
  double calls = static_cast<double>(o.calls);
  if (calls == 0) {
    // A generator of its own keeps the sample from using up numbers of the main sequence. The
    // sample sets only the spacing of the calls, not their content.
    Rng probe(o.seed ^ 0x5A5A5A5Aull);
    std::string sample;
    const int n = 4096;
    for (int i = 0; i < n; ++i) WriteCall(sample, probe, o, pools, doors, first_day, 600, 123456);
    // Size divided by the mean length of a sampled call. At 500 bytes a call, 10,000,000 bytes
    // would give 20000 calls. An estimate is enough, as the size check in the main loop decides
    // where to stop.
    calls = static_cast<double>(o.size) / (static_cast<double>(sample.size()) / n);
  }
  const double span_minutes = static_cast<double>(o.span_days) * 1440.0;
  // The mean gap between calls: 1095 days are 1,576,800 minutes, so 20000 calls stand 78.84
  // minutes apart. The max prevents a division by zero or by a tiny estimate.
  const double step = span_minutes / std::max(1.0, calls);

  Out out(path);
  std::string& b = out.buf();
  b += "Log opened ";
  {
    int y;
    unsigned m, d;
    CivilFromDays(first_day, y, m, d);
    Put2(b, m);
    b += '/';
    Put2(b, d);
    b += '/';
    Put2(b, static_cast<unsigned>(y % 100));
  }
  b += " 00:00";
  End(b);

  double clock = 0;  // minutes since the start of first_day
  std::uint64_t number = 10001;
  std::uint64_t made = 0;
  std::string call;
  for (;;) {
    if (o.calls && made >= o.calls) break;
    // Each gap is uniform from 0 to twice the step, so the mean is the step and the clock never
    // runs back.
    clock += step * 2 * rng.unit();
    long day = first_day + static_cast<long>(clock / 1440.0);
    unsigned minute = static_cast<unsigned>(std::fmod(clock, 1440.0));
    // Random gaps can add up to more than the span. The calls left over go into the last hour of
    // the last day, 23:00 to 23:59, which keeps the dates in order though not the minutes among
    // those calls.
    if (day > last_day) {
      day = last_day;
      minute = 1439 - rng.below(60);
    }
    call.clear();
    WriteCall(call, rng, o, pools, doors, day, minute, number);
    // The call is built in a string of its own, so one that would pass the size can be dropped
    // whole before it reaches the buffer.
    if (!o.calls && out.written() + call.size() > o.size) break;
    b += call;
    out.maybe_flush();
    ++number;
    ++made;
  }
  // Idle lines after the last call bring the log to the exact size asked for.
  if (!o.calls) {
    std::uint64_t rest = o.size - out.written();
    // An idle line is 18 characters and a line end, 20 bytes. Stopping below 40 leaves at least
    // 20, enough for the closing line: 95 goes to 75, 55 and 35.
    while (rest >= 40) {
      b += "Waiting for caller";
      End(b);
      rest -= 20;
    }
    if (rest >= 12) {
      b += "Log closed";
      // The closing line takes 12 bytes with its line end, and blanks fill the rest: 35 left means
      // 23 blanks.
      b.append(rest - 12, ' ');
      End(b);
    } else if (rest >= 2) {
      b.append(rest - 2, ' ');
      End(b);
    } else if (rest == 1) {
      b += ' ';
    }
  }
  // Closing first means the report is printed only after the data was written without error, and
  // written() still gives the full count.
  out.close();
  std::fprintf(stderr, "benchgen: %s: %llu calls, %llu bytes\n", path.c_str(),
               static_cast<unsigned long long>(made),
               static_cast<unsigned long long>(out.written()));
}

// ---------------------------------------------------------------- users

void Field(char* rec, size_t at, size_t width, std::string_view text, char pad = ' ') {
  // Fills the whole field first, then lays the text over it. A longer text is cut at the width and
  // gets no terminator, so a reader has to go by the width. The caller must keep at + width within
  // the record.
  std::memset(rec + at, pad, width);
  std::memcpy(rec + at, text.data(), std::min(width, text.size()));
}

void GenerateUsers(std::uint32_t records, std::uint64_t seed, const std::string& path) {
  CheckNameSpaces();
  // The seed affects only city, phone and level. Names and aliases follow from the record number,
  // which is what lets a log of another seed match the file.
  Rng rng(seed ^ 0xC0FFEEull);
  const char* const cities[] = {"Springfield, IL", "Portland, OR", "Austin, TX",
                                "Dayton, OH",      "Tampa, FL",    "Boise, ID",
                                "Albany, NY",      "Fresno, CA",   "Omaha, NE"};
  Out out(path);
  std::string& b = out.buf();
  char rec[256];
  for (std::uint32_t i = 0; i < records; ++i) {
    // Clears the record each time, so the bytes between the fields are zero and nothing stays over
    // from the record before.
    std::memset(rec, 0, sizeof rec);
    Field(rec, 0, 31, UserName(i));  // rname
    Field(rec, 31, 16, "PASSWORD");  // password
    Field(rec, 47, 31, cities[rng.below(sizeof cities / sizeof *cities)]);
    std::string phone = "555-";
    Put2(phone, rng.below(100));
    phone += '-';
    Put2(phone, rng.below(100));
    Put2(phone, rng.below(100));
    Field(rec, 78, 13, phone);
    int level;
    if (i == 0) {
      level = 255;
    } else {
      // Tenths of a percent: 55% get level 10, 25% get 20, 10% get 30, 5% get 50, and the last 5%
      // spread over 100 to 255. Record 0 makes no draw.
      const unsigned r = rng.below(1000);
      level = r < 550   ? 10
              : r < 800 ? 20
              : r < 900 ? 30
              : r < 950 ? 50
              : r < 975 ? 100
              : r < 990 ? 150
              : r < 997 ? 200
                        : 255;
    }
    // Low byte first, written by hand so that the byte order of the machine doesn't matter: 255 is
    // stored as FF 00.
    rec[133] = static_cast<char>(level & 0xFF);
    rec[134] = static_cast<char>((level >> 8) & 0xFF);
    Field(rec, 200, 31, i == 0 ? std::string("The Sysop") : AliasOf(i));  // alias
    // The length is passed because the record contains zero bytes, at which a plain C string would
    // end.
    b.append(rec, sizeof rec);
    out.maybe_flush();
  }
  out.close();
  std::fprintf(stderr, "benchgen: %s: %u records\n", path.c_str(), records);
}

// ---------------------------------------------------------------- options

[[noreturn]] void Usage() {
  std::fputs(
      "usage: benchgen log --out FILE (--size BYTES[K|M|G] | --calls N) [--seed S]\n"
      "                    [--callers N] [--unknown FRACTION] [--records N]\n"
      "                    [--span-days N] [--last-day YYYY-MM-DD] [--local FRACTION]\n"
      "                    [--dense]\n"
      "       benchgen users --out FILE [--records N] [--seed S]\n",
      stderr);
  // Status 2 stands for a wrong command line or a bad name table, 1 for a failed file operation.
  std::exit(2);
}

std::uint64_t Bytes(const char* s) {
  char* end;
  // Read as a floating-point number so that fractions work with a suffix: 1.5M is 1572864 bytes.
  const double v = std::strtod(s, &end);
  double unit = 1;
  switch (*end) {
    case 'k':
    case 'K':
      unit = 1024.0;
      break;
    case 'm':
    case 'M':
      unit = 1024.0 * 1024;
      break;
    case 'g':
    case 'G':
      unit = 1024.0 * 1024 * 1024;
      break;
    case '\0':
      break;
    default:
      Usage();
  }
  if (v < 0) Usage();
  return static_cast<std::uint64_t>(v * unit);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Usage();
  const std::string mode = argv[1];
  LogOptions o;
  std::string out;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Handled before the check for a following value, because it is the one option that takes none
    // and may stand last.
    if (a == "--dense") {
      o.dense = true;
      continue;
    }
    if (i + 1 >= argc) Usage();
    const char* v = argv[++i];
    if (a == "--out")
      out = v;
    else if (a == "--size")
      o.size = Bytes(v);
    else if (a == "--calls")
      o.calls = std::strtoull(v, nullptr, 10);
    else if (a == "--seed")
      o.seed = std::strtoull(v, nullptr, 10);
    else if (a == "--callers")
      o.callers = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
    else if (a == "--unknown")
      o.unknown = std::strtod(v, nullptr);
    else if (a == "--records")
      o.records = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
    else if (a == "--span-days")
      o.span_days = std::strtol(v, nullptr, 10);
    else if (a == "--local")
      o.local = std::strtod(v, nullptr);
    else if (a == "--last-day") {
      int y;
      unsigned m, d;
      if (std::sscanf(v, "%d-%u-%u", &y, &m, &d) != 3) Usage();
      o.last_day = DaysFromCivil(y, m, d);
    } else
      Usage();
  }
  if (out.empty()) Usage();
  if (mode == "log") {
    // True when both are zero or both are given, so exactly one is required. A size or count of 0
    // counts as not given.
    if ((o.size == 0) == (o.calls == 0)) Usage();
    if (o.callers == 0 || o.unknown < 0 || o.unknown > 1 || o.span_days < 1) Usage();
    GenerateLog(o, out);
  } else if (mode == "users") {
    if (o.records == 0) Usage();
    GenerateUsers(o.records, o.seed, out);
  } else {
    Usage();
  }
  return 0;
}

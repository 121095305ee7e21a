#include "log/security.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#include "host/files.h"
#include "text/number.h"

namespace quillmar {
namespace {

constexpr size_t kNameWidth = 31;
constexpr size_t kRname = 0, kSec = 133, kAlias = 200;

std::string_view Field(const UserFile& users, size_t record, size_t at) {
  return std::string_view(users.data).substr(record * kUserRecord + at, kNameWidth);
}

std::int16_t SecAt(const UserFile& users, size_t record) {
  const auto* p =
      reinterpret_cast<const unsigned char*>(users.data.data()) + record * kUserRecord + kSec;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

bool Matches(const UserFile& users, size_t record, std::string_view name) {
  if (name.size() > kNameWidth) return false;
  return Field(users, record, kRname).substr(0, name.size()) == name ||
         Field(users, record, kAlias).substr(0, name.size()) == name;
}

// The search for `name` that stops at `stop`.
CallerSearch SearchAt(const UserFile& users, std::string_view name, size_t stop) {
  CallerSearch s;
  s.stop = static_cast<std::uint32_t>(stop);
  s.found = Matches(users, stop, name);
  if (s.found) s.sec = SecAt(users, stop);
  return s;
}

std::string_view KeyText(const UserFile& users, const UserKey& k) {
  return std::string_view(users.data).substr(k.offset, kNameWidth);
}

// The first eight bytes of `text` as a number, the first as the highest and
// zeros past its end: numbers that differ order their texts the same way, so
// most comparisons of the index read no record.
std::uint64_t Head(std::string_view text) {
  if (text.size() >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data(), 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
  }
  std::uint64_t head = 0;
  for (size_t i = 0; i < 8; ++i)
    head = (head << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  return head;
}

// Sorts the name fields of every record but the last (which ends every
// search anyway) and builds a segment tree of their lowest record numbers.
void BuildIndex(UserFile& users) {
  const size_t n = users.records - 1;
  users.keys.clear();
  users.keys.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const auto rec = static_cast<std::uint32_t>(i);
    users.keys.push_back({0, rec, static_cast<std::uint32_t>(i * kUserRecord + kRname)});
    users.keys.push_back({0, rec, static_cast<std::uint32_t>(i * kUserRecord + kAlias)});
  }
  // Sorted as four numbers of eight bytes each, built beside the keys for the
  // sort: the same order as the texts, without reading a record.
  struct Sorting {
    std::uint64_t words[4];
    UserKey key;
  };
  std::vector<Sorting> sorting(users.keys.size());
  for (size_t i = 0; i < sorting.size(); ++i) {
    const std::string_view text = KeyText(users, users.keys[i]);
    for (size_t w = 0; w < 4; ++w) sorting[i].words[w] = Head(text.substr(8 * w));
    sorting[i].key = users.keys[i];
    sorting[i].key.head = sorting[i].words[0];
  }
  std::sort(sorting.begin(), sorting.end(), [](const Sorting& a, const Sorting& b) {
    for (size_t w = 0; w < 4; ++w)
      if (a.words[w] != b.words[w]) return a.words[w] < b.words[w];
    return a.key.record < b.key.record;
  });
  for (size_t i = 0; i < sorting.size(); ++i) users.keys[i] = sorting[i].key;
  const size_t m = users.keys.size();
  users.first.assign(2 * m, UINT32_MAX);
  for (size_t i = 0; i < m; ++i) users.first[m + i] = users.keys[i].record;
  for (size_t i = m; i-- > 1;)
    users.first[i] = std::min(users.first[2 * i], users.first[2 * i + 1]);
}

// CallerLevel, with `search_for()` giving the search for the name and
// `hash` its NameHash.
template <typename SearchFor>
int CallerLevel(UserFile& users, const std::string& name, std::uint32_t hash, Trace& trace,
                SearchFor search_for) {
  auto& cached = EntryOf(users.seccache, name, hash);
  if (cached.used) {
    WriteTrace(trace, {"Using sec$ for seclvl for ", name});
    return cached.value;
  }
  WriteTrace(trace, {"Getting seclvl for ", name});
  const CallerSearch found = search_for();
  if (trace.on)
    WriteTrace(trace, {"rname$=", Field(users, found.stop, kRname), " !fxnam$=", name,
                       " !alias=", Field(users, found.stop, kAlias)});
  if (!found.found) {
    WriteTrace(trace, {"Couldn't find ", name, " in USERS.DAT"});
    return 1;
  }
  Remember(users.seccache, cached, name, hash, found.sec);
  return found.sec;
}

// The record at which a search from record 1 stops for `name`.
size_t SearchStop(const UserFile& users, std::string_view name) {
  const size_t last = users.records - 1;
  if (name.size() > kNameWidth) return last;
  const auto& keys = users.keys;
  const std::uint64_t head = Head(name);
  const auto lo = std::lower_bound(keys.begin(), keys.end(), name, [&](const UserKey& k, auto v) {
    return k.head != head ? k.head < head : KeyText(users, k) < v;
  });
  // Keys that begin with the name: their first bytes, as far as the name
  // goes, are its bytes.
  const std::uint64_t mask =
      name.size() >= 8 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> (8 * name.size()));
  const auto hi = std::upper_bound(lo, keys.end(), name, [&](auto v, const UserKey& k) {
    const std::uint64_t begins = k.head & mask;
    if (begins != head) return head < begins;
    return v.size() > 8 && v.substr(8) < KeyText(users, k).substr(8, v.size() - 8);
  });
  std::uint32_t best = UINT32_MAX;
  const size_t m = keys.size();
  for (size_t l = static_cast<size_t>(lo - keys.begin()) + m,
              r = static_cast<size_t>(hi - keys.begin()) + m;
       l < r; l /= 2, r /= 2) {
    if (l & 1) best = std::min(best, users.first[l++]);
    if (r & 1) best = std::min(best, users.first[--r]);
  }
  return best == UINT32_MAX ? last : std::min<size_t>(best, last);
}

}  // namespace

CallerSearch SearchCaller(const UserFile& users, std::string_view name, CallerMemo& memo) {
  const std::uint32_t hash = NameHash(name);
  CallerMemo::Entry& e = memo.slots[hash % memo.slots.size()];
  if (!e.used || e.hash != hash || e.name != name) {
    e.used = true;
    e.hash = hash;
    e.name = name;
    e.search = SearchAt(users, name, SearchStop(users, name));
    e.search.hash = hash;
  }
  return e.search;
}

void OpenUserFile(UserFile& users, const std::string& dir) {
  users = UserFile{};
  if (!ReadWholeFile(dir + "\\MWORK\\USERS.DAT", users.data)) users.data.clear();
  // A read that reaches past the end is completed with zero bytes: the
  // records are the whole ones, then one partial or all-zero record.
  users.records = users.data.size() / kUserRecord + 1;
  users.data.resize(users.records * kUserRecord, '\0');
  BuildIndex(users);
  users.open = true;
}

int CallerLevel(UserFile& users, const std::string& name, Trace& trace) {
  return CallerLevel(users, name, NameHash(name), trace,
                     [&] { return SearchAt(users, name, SearchStop(users, name)); });
}

int CallerLevelAt(UserFile& users, const std::string& name, const CallerSearch& search,
                  Trace& trace) {
  return CallerLevel(users, name, search.hash, trace, [&search] { return search; });
}

bool IsExcludedLevel(const std::string& name, float level, float at_or_above, Trace& trace) {
  if (!(at_or_above > 0 && level >= at_or_above)) return false;
  if (trace.on)
    WriteTrace(trace,
               {"Excluding ", name, " - sec level at or above ", PrintedSingle(at_or_above)});
  return true;
}

void CloseUserFile(UserFile& users) { users = UserFile{}; }

}  // namespace quillmar

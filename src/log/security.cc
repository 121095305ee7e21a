#include "log/security.h"

#include <algorithm>
#include <cstring>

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

std::string_view KeyText(const UserFile& users, const UserKey& k) {
  return std::string_view(users.data).substr(k.offset, kNameWidth);
}

// Sorts the name fields of every record but the last (which ends every
// search anyway) and builds a segment tree of their lowest record numbers.
void BuildIndex(UserFile& users) {
  const size_t n = users.records - 1;
  users.keys.clear();
  users.keys.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const auto rec = static_cast<std::uint32_t>(i);
    users.keys.push_back({rec, static_cast<std::uint32_t>(i * kUserRecord + kRname)});
    users.keys.push_back({rec, static_cast<std::uint32_t>(i * kUserRecord + kAlias)});
  }
  std::sort(users.keys.begin(), users.keys.end(), [&](const UserKey& a, const UserKey& b) {
    const int c = KeyText(users, a).compare(KeyText(users, b));
    return c != 0 ? c < 0 : a.record < b.record;
  });
  const size_t m = users.keys.size();
  users.first.assign(2 * m, UINT32_MAX);
  for (size_t i = 0; i < m; ++i) users.first[m + i] = users.keys[i].record;
  for (size_t i = m; i-- > 1;)
    users.first[i] = std::min(users.first[2 * i], users.first[2 * i + 1]);
}

// The record at which a search from record 1 stops for `name`: the first
// that matches, or the last record when none before it does.
size_t SearchStop(const UserFile& users, std::string_view name) {
  const size_t last = users.records - 1;
  if (name.size() > kNameWidth) return last;
  const auto& keys = users.keys;
  const auto lo = std::lower_bound(keys.begin(), keys.end(), name,
                                   [&](const UserKey& k, auto v) { return KeyText(users, k) < v; });
  const auto hi = std::upper_bound(lo, keys.end(), name, [&](auto v, const UserKey& k) {
    return v < KeyText(users, k).substr(0, v.size());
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
  if (auto hit = users.seccache.find(name); hit != users.seccache.end()) {
    WriteTrace(trace, {"Using sec$ for seclvl for ", name});
    return hit->second;
  }
  WriteTrace(trace, {"Getting seclvl for ", name});
  size_t stop;
  if (auto known = users.stops.find(name); known != users.stops.end()) {
    stop = known->second;
  } else {
    stop = SearchStop(users, name);
    if (users.stops.size() < kRememberedSearches)
      users.stops.emplace(name, static_cast<std::uint32_t>(stop));
  }
  WriteTrace(trace, {"rname$=", Field(users, stop, kRname), " !fxnam$=", name,
                     " !alias=", Field(users, stop, kAlias)});
  if (!Matches(users, stop, name)) {
    WriteTrace(trace, {"Couldn't find ", name, " in USERS.DAT"});
    return 1;
  }
  const std::int16_t sec = SecAt(users, stop);
  if (users.seccache.size() < kSecCacheEntries) users.seccache.emplace(name, sec);
  return sec;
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

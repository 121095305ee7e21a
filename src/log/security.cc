#include "log/security.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "host/error_text.h"
#include "host/files.h"
#include "host/threads.h"
#include "text/failure.h"
#include "text/number.h"

namespace quillmar {
namespace {

constexpr size_t kRname = 0, kSec = 133, kAlias = 200;

std::string_view Rname(const UserFile& users, size_t record) {
  return {users.records[record].rname, kNameWidth};
}
std::string_view Alias(const UserFile& users, size_t record) {
  return {users.records[record].alias, kNameWidth};
}
std::string_view KeyText(const UserFile& users, const UserKey& k) {
  return k.field & 1 ? Alias(users, k.field / 2) : Rname(users, k.field / 2);
}

std::int16_t SecAt(const UserFile& users, size_t record) {
  const unsigned char* p = users.records[record].sec;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

bool Matches(const UserFile& users, size_t record, std::string_view name) {
  if (name.size() > kNameWidth) return false;
  return Rname(users, record).substr(0, name.size()) == name ||
         Alias(users, record).substr(0, name.size()) == name;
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

// One thread's share of the building: records [first, last) to read, and
// the run over those of them a search can stop at before the last record.
struct Builder {
  UserFile* users = nullptr;
  std::FILE* file = nullptr;
  std::uint64_t size = 0;  // of the file
  size_t first = 0, last = 0;
  UserRun* run = nullptr;
  std::vector<char> buffer;
  int error = 0;
  Thread thread;
};

constexpr size_t kRecordsAtOnce = 1024;

void ReadFields(Builder& b) {
  UserFile& users = *b.users;
  for (size_t r = b.first; r < b.last && b.error == 0; r += kRecordsAtOnce) {
    const size_t n = std::min(kRecordsAtOnce, b.last - r);
    const std::uint64_t at = static_cast<std::uint64_t>(r) * kUserRecord;
    const size_t want = static_cast<size_t>(
        std::min<std::uint64_t>(n * kUserRecord, b.size > at ? b.size - at : 0));
    const size_t got = want == 0 ? 0 : ReadAt(b.file, b.buffer.data(), want, at, b.error);
    // A read that reaches past the end is completed with zero bytes.
    std::memset(b.buffer.data() + got, 0, n * kUserRecord - got);
    for (size_t i = 0; i < n; ++i) {
      const char* rec = b.buffer.data() + i * kUserRecord;
      UserFields& f = users.records[r + i];
      std::memcpy(f.rname, rec + kRname, kNameWidth);
      std::memcpy(f.alias, rec + kAlias, kNameWidth);
      std::memcpy(f.sec, rec + kSec, 2);
    }
  }
}

void BuildRun(Builder& b) {
  const UserFile& users = *b.users;
  UserRun& run = *b.run;
  const size_t last = std::min(b.last, users.records.size() - 1);
  for (size_t r = b.first; r < last; ++r)
    for (std::uint32_t alias = 0; alias < 2; ++alias) {
      const std::uint32_t field = static_cast<std::uint32_t>(2 * r) + alias;
      run.keys.push_back({0, field});
      run.keys.back().head = Head(KeyText(users, run.keys.back()));
    }
  std::sort(run.keys.begin(), run.keys.end(), [&](const UserKey& x, const UserKey& y) {
    if (x.head != y.head) return x.head < y.head;
    const int c =
        std::memcmp(KeyText(users, x).data() + 8, KeyText(users, y).data() + 8, kNameWidth - 8);
    return c != 0 ? c < 0 : x.field < y.field;
  });
  for (size_t i = 0; i < run.keys.size(); i += 64) {
    std::uint32_t low = UINT32_MAX;
    for (size_t j = i; j < std::min(i + 64, run.keys.size()); ++j)
      low = std::min(low, run.keys[j].field / 2);
    run.lowest.push_back(low);
  }
}

void Build(void* p) {
  Builder& b = *static_cast<Builder*>(p);
  ReadFields(b);
  if (b.error == 0) BuildRun(b);
}

// The lowest record of the keys of `run` whose field begins with `name`, or
// UINT32_MAX when none does.
std::uint32_t LowestBeginning(const UserFile& users, const UserRun& run, std::string_view name) {
  const auto& keys = run.keys;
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
  size_t i = static_cast<size_t>(lo - keys.begin());
  const size_t end = static_cast<size_t>(hi - keys.begin());
  for (; i < end && i % 64 != 0; ++i) best = std::min(best, keys[i].field / 2);
  for (; i + 64 <= end; i += 64) best = std::min(best, run.lowest[i / 64]);
  for (; i < end; ++i) best = std::min(best, keys[i].field / 2);
  return best;
}

// The search for `name`: the runs are in file order, so the first that holds
// a match holds the first match.
CallerSearch Search(const UserFile& users, std::string_view name) {
  std::uint32_t stop = static_cast<std::uint32_t>(users.records.size() - 1);
  if (name.size() <= kNameWidth)
    for (const UserRun& run : users.runs) {
      const std::uint32_t low = LowestBeginning(users, run, name);
      if (low != UINT32_MAX) {
        stop = low;
        break;
      }
    }
  CallerSearch s;
  s.stop = stop;
  s.found = Matches(users, stop, name);
  if (s.found) s.sec = SecAt(users, stop);
  s.hash = NameHash(name);
  return s;
}

}  // namespace

void OpenUserFile(UserFile& users, const std::string& dir) {
  users = UserFile{};
  const std::string path = dir + "\\MWORK\\USERS.DAT";
  FileHandle file = OpenIfPresent(path);
  std::uint64_t size = 0;
  if (file) {
    // Records are read where they lie, as far as the file's size: a device
    // or a pipe has none, and may never end. A folder fails its first read,
    // with the system's reason.
    if (!IsPlainFile(file.get())) {
      char byte;
      int error = 0;
      ReadOn(file.get(), &byte, 1, error);
      Fail(Failure{"read", path,
                   error != 0 ? ErrorText(error) : "not a plain file (a device or a pipe)", 0});
    }
    size = FileSize(file.get());
  }
  // A read that reaches past the end is completed with zero bytes: the
  // records are the whole ones, then one partial or all-zero record.
  const size_t records = static_cast<size_t>(size / kUserRecord) + 1;
  users.records.resize(records);
  const size_t parts = std::clamp<size_t>(records / 8192, 1, 8);
  users.runs.resize(parts);
  std::vector<Builder> builders(parts);
  for (size_t i = 0; i < parts; ++i) {
    Builder& b = builders[i];
    b.users = &users;
    b.file = file.get();
    b.size = size;
    b.first = records * i / parts;
    b.last = records * (i + 1) / parts;
    b.run = &users.runs[i];
    b.buffer.resize(kRecordsAtOnce * kUserRecord);
    b.run->keys.reserve(2 * (b.last - b.first));
    b.run->lowest.reserve(2 * (b.last - b.first) / 64 + 1);
  }
  // The first part is this thread's; the others get a thread each when the
  // system gives one.
  for (size_t i = 1; i < parts; ++i)
    if (!StartThread(builders[i].thread, Build, &builders[i])) Build(&builders[i]);
  Build(&builders[0]);
  for (Builder& b : builders) JoinThread(b.thread);
  for (const Builder& b : builders)
    if (b.error != 0) Fail(Failure{"read", path, ErrorText(b.error), 0});
  users.open = true;
}

CallerSearch SearchCaller(const UserFile& users, std::string_view name, CallerMemo& memo) {
  if (name.size() > kNameWidth) return Search(users, name);
  const std::uint32_t hash = NameHash(name);
  CallerMemo::Entry& e = memo.slots[hash & (memo.slots.size() - 1)];
  if (e.used && e.hash == hash && e.size == name.size() &&
      std::memcmp(e.name, name.data(), name.size()) == 0)
    return e.search;
  e.used = true;
  e.hash = hash;
  e.size = static_cast<std::uint8_t>(name.size());
  std::memcpy(e.name, name.data(), name.size());
  e.search = Search(users, name);
  return e.search;
}

int CallerLevel(UserFile& users, const std::string& name, const CallerSearch& found, Trace& trace) {
  auto& cached = EntryOf(users.seccache, name, found.hash);
  if (cached.used) {
    WriteTrace(trace, {"Using sec$ for seclvl for ", name});
    return cached.value;
  }
  WriteTrace(trace, {"Getting seclvl for ", name});
  if (trace.on)
    WriteTrace(trace, {"rname$=", Rname(users, found.stop), " !fxnam$=", name,
                       " !alias=", Alias(users, found.stop)});
  if (!found.found) {
    WriteTrace(trace, {"Couldn't find ", name, " in USERS.DAT"});
    return 1;
  }
  Remember(users.seccache, cached, name, found.hash, found.sec);
  return found.sec;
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

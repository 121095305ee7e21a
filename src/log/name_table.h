#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar {

// Masks of the first n bytes of a word, for n from 0 to 8.
constexpr std::uint64_t kFirstBytes[9] = {0,
                                          0xff,
                                          0xffff,
                                          0xffffff,
                                          0xffffffff,
                                          0xffffffffffULL,
                                          0xffffffffffffULL,
                                          0xffffffffffffffULL,
                                          ~std::uint64_t{0}};

// How many of the eight bytes of word `i` of a name of `n` bytes it holds.
inline size_t BytesInWord(size_t n, size_t i) {
  const size_t from = 8 * i;
  const size_t left = n > from ? n - from : 0;
  return left < 8 ? left : 8;
}

// The eight bytes at `p`, of which only the first `n` (0 to 8) count: the
// rest read as zeros. `readable`: eight bytes may be read at `p`.
inline std::uint64_t WordOf(const char* p, size_t n, bool readable) {
  std::uint64_t w = 0;
  if (readable && std::endian::native == std::endian::little) {
    std::memcpy(&w, p, 8);
    return w & kFirstBytes[n];
  }
  for (size_t k = 0; k < n; ++k) w |= std::uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
  return w;
}

// Most names are at most this long, and are hashed and compared as three
// words whatever their length, with no branch on it: the length of the
// names of a log changes from line to line, which no predictor learns.
constexpr size_t kShortName = 24;

inline std::uint64_t MixWord(std::uint64_t h, std::uint64_t w) {
  h = (h ^ w) * 0xff51afd7ed558ccdULL;
  return h ^ (h >> 29);
}

// NameHash, for a name followed by at least kShortName readable bytes (a
// name in a line of a text block) when `readable`.
template <bool readable>
inline std::uint32_t NameHashOf(std::string_view name) {
  const size_t n = name.size();
  const char* p = name.data();
  std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ n;
  // The words of the name, and at least three (zeros past the name).
  const size_t words = n <= kShortName ? kShortName / 8 : (n + 7) / 8;
  if (readable && n <= kShortName) {
    h = MixWord(h, WordOf(p, BytesInWord(n, 0), true));
    h = MixWord(h, WordOf(p + 8, BytesInWord(n, 1), true));
    h = MixWord(h, WordOf(p + 16, BytesInWord(n, 2), true));
  } else {
    for (size_t i = 0; i < words; ++i)
      h = MixWord(h, WordOf(p + 8 * i, BytesInWord(n, i), readable || BytesInWord(n, i) == 8));
  }
  h *= 0xc4ceb9fe1a85ec53ULL;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// The hash under which door and caller names are remembered and looked up:
// eight bytes at a time, as names are short and many.
inline std::uint32_t NameHash(std::string_view name) { return NameHashOf<false>(name); }

// Values remembered by name in an open table keyed by the name's hash, for
// at most `most` names: the names come from the log, so the table is bounded,
// and it is never more than half full, so a look-up never runs on for long.
template <typename Value>
struct NameTable {
  struct Entry {
    bool used = false;
    std::uint32_t hash = 0;
    std::string name;
    Value value{};
  };
  // Slots are a power of two, so that a hash finds its slot by a mask.
  explicit NameTable(size_t names) : slots(std::bit_ceil(2 * names)), most(names) {}
  std::vector<Entry> slots;
  size_t most;
  size_t size = 0;
};

// The entry of `name` (whose NameHash is `hash`): its own when it is used,
// or the free one it would take.
template <typename Value>
typename NameTable<Value>::Entry& EntryOf(NameTable<Value>& t, std::string_view name,
                                          std::uint32_t hash) {
  const size_t mask = t.slots.size() - 1;
  size_t i = hash & mask;
  while (t.slots[i].used && !(t.slots[i].hash == hash && t.slots[i].name == name))
    i = (i + 1) & mask;
  return t.slots[i];
}

// Remembers `value` for `name` in `entry` (from EntryOf), unless the table
// holds as many names as it may.
template <typename Value>
void Remember(NameTable<Value>& t, typename NameTable<Value>::Entry& entry, std::string_view name,
              std::uint32_t hash, const Value& value) {
  if (t.size == t.most) return;
  entry = {true, hash, std::string(name), value};
  ++t.size;
}

// Short numbers for the names one thread meets, given without allocating:
// the thread that marks the lines of a chunk numbers each door name in them,
// so that the scan, which reads them later from another processor, needs the
// bytes of a name only the first time.
struct NameIds {
  std::vector<std::uint32_t> slots;           // open table by hash: a name's number + 1, 0 for none
  std::vector<std::uint32_t> hash, at, size;  // per number: the name's hash, where its bytes are
  std::vector<char> bytes;                    // the names, one after another, then kNamePad zeros
  size_t names, room;                         // the most names, and bytes, it holds
  // Zeros after the last name, so that any name is compared a word at a
  // time, and a short one as kShortName bytes.
  static constexpr size_t kNamePad = kShortName;
  // Room is reserved, not filled, so that memory is taken only as names come.
  explicit NameIds(size_t most_names = 4096, size_t most_bytes = 1 << 18)
      : slots(std::bit_ceil(2 * most_names)), names(most_names), room(most_bytes) {
    hash.reserve(names);
    at.reserve(names);
    size.reserve(names);
    bytes.reserve(room + kNamePad);
    bytes.assign(kNamePad, '\0');
  }
};

constexpr std::uint32_t kNoId = 0xffffffffu;

// Whether the `n` bytes at `a` and at `b` are the same; kShortName bytes
// are readable after each.
inline bool SameName(const char* a, const char* b, size_t n) {
  if (n <= kShortName) {
    std::uint64_t differ = 0;
    for (size_t i = 0; i < kShortName / 8; ++i)
      differ |=
          WordOf(a + 8 * i, BytesInWord(n, i), true) ^ WordOf(b + 8 * i, BytesInWord(n, i), true);
    return differ == 0;
  }
  for (size_t i = 0; i < n; i += 8)
    if (WordOf(a + i, BytesInWord(n, i / 8), true) != WordOf(b + i, BytesInWord(n, i / 8), true))
      return false;
  return true;
}

// The number of `name` (whose NameHash is `hash`, and which kShortName
// readable bytes follow), given when it is new; kNoId once the table holds as many
// names, or bytes, as it may.
inline std::uint32_t IdOf(NameIds& ids, std::string_view name, std::uint32_t hash) {
  const size_t mask = ids.slots.size() - 1;
  size_t i = hash & mask;
  for (; ids.slots[i] != 0; i = (i + 1) & mask) {
    const std::uint32_t id = ids.slots[i] - 1;
    if (ids.hash[id] == hash && ids.size[id] == name.size() &&
        SameName(ids.bytes.data() + ids.at[id], name.data(), name.size()))
      return id;
  }
  const size_t used = ids.bytes.size() - NameIds::kNamePad;
  if (ids.hash.size() == ids.names || name.size() > ids.room - used) return kNoId;
  const auto id = static_cast<std::uint32_t>(ids.hash.size());
  ids.hash.push_back(hash);
  ids.at.push_back(static_cast<std::uint32_t>(used));
  ids.size.push_back(static_cast<std::uint32_t>(name.size()));
  ids.bytes.insert(ids.bytes.end() - NameIds::kNamePad, name.begin(), name.end());
  ids.slots[i] = id + 1;
  return id;
}

}  // namespace quillmar

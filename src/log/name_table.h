#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar {

// The hash under which door and caller names are remembered and looked up:
// eight bytes at a time, as names are short and many.
inline std::uint32_t NameHash(std::string_view name) {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ name.size();
  size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdULL;
    h ^= h >> 29;
  }
  std::uint64_t w = 0;
  for (size_t k = 0; i + k < name.size(); ++k)
    w |= std::uint64_t{static_cast<unsigned char>(name[i + k])} << (8 * k);
  h = (h ^ w) * 0xc4ceb9fe1a85ec53ULL;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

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
  std::vector<char> bytes;                    // the names, one after another
  size_t names, room;                         // the most names, and bytes, it holds
  // Room is reserved, not filled, so that memory is taken only as names come.
  explicit NameIds(size_t most_names = 4096, size_t most_bytes = 1 << 18)
      : slots(std::bit_ceil(2 * most_names)), names(most_names), room(most_bytes) {
    hash.reserve(names);
    at.reserve(names);
    size.reserve(names);
    bytes.reserve(room);
  }
};

constexpr std::uint32_t kNoId = 0xffffffffu;

// The number of `name` (whose NameHash is `hash`), given when it is new;
// kNoId once the table holds as many names, or bytes, as it may.
inline std::uint32_t IdOf(NameIds& ids, std::string_view name, std::uint32_t hash) {
  const size_t mask = ids.slots.size() - 1;
  size_t i = hash & mask;
  for (; ids.slots[i] != 0; i = (i + 1) & mask) {
    const std::uint32_t id = ids.slots[i] - 1;
    if (ids.hash[id] == hash && ids.size[id] == name.size() &&
        std::string_view(ids.bytes.data() + ids.at[id], name.size()) == name)
      return id;
  }
  if (ids.hash.size() == ids.names || name.size() > ids.room - ids.bytes.size()) return kNoId;
  const auto id = static_cast<std::uint32_t>(ids.hash.size());
  ids.hash.push_back(hash);
  ids.at.push_back(static_cast<std::uint32_t>(ids.bytes.size()));
  ids.size.push_back(static_cast<std::uint32_t>(name.size()));
  ids.bytes.insert(ids.bytes.end(), name.begin(), name.end());
  ids.slots[i] = id + 1;
  return id;
}

}  // namespace quillmar

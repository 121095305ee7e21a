#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar {

// The hash under which door and caller names are remembered and looked up.
inline std::uint32_t NameHash(std::string_view name) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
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
  explicit NameTable(size_t names) : slots(2 * names), most(names) {}
  std::vector<Entry> slots;
  size_t most;
  size_t size = 0;
};

// The entry of `name` (whose NameHash is `hash`): its own when it is used,
// or the free one it would take.
template <typename Value>
typename NameTable<Value>::Entry& EntryOf(NameTable<Value>& t, std::string_view name,
                                          std::uint32_t hash) {
  size_t i = hash % t.slots.size();
  while (t.slots[i].used && !(t.slots[i].hash == hash && t.slots[i].name == name))
    i = (i + 1) % t.slots.size();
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

}  // namespace quillmar

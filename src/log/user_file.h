#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/trace.h"
#include "log/name_table.h"

namespace quillmar {

constexpr size_t kUserRecord = 256;
constexpr size_t kSecCacheEntries = 250;
constexpr size_t kNameWidth = 31;  // of rname and alias

// What a search reads of a record: rname, alias and sec, in 64 bytes.
struct UserFields {
  char rname[kNameWidth];
  char alias[kNameWidth];
  unsigned char sec[2];
};
static_assert(sizeof(UserFields) == 64);

// A key of the index: one name field of one record, with its first twelve
// bytes (the first as the highest) to settle most comparisons, in 16 bytes.
struct UserKey {
  std::uint64_t head;   // bytes 0 to 7
  std::uint32_t next;   // bytes 8 to 11
  std::uint32_t field;  // record * 2, plus 1 for the alias
};
static_assert(sizeof(UserKey) == 16);

// Room for values that are all written before any is read, taken without
// filling it: each thread that writes a part brings in only its pages.
template <typename T>
struct Slab {
  std::unique_ptr<T[]> values;
  size_t count = 0;

  void Resize(size_t n) {
    values.reset(new T[n]);  // T has no initializer: nothing is written
    count = n;
  }
  size_t size() const { return count; }
  T* data() { return values.get(); }
  const T* data() const { return values.get(); }
  T& operator[](size_t i) { return values[i]; }
  const T& operator[](size_t i) const { return values[i]; }
  const T* begin() const { return values.get(); }
  const T* end() const { return values.get() + count; }
};

// The keys of every record but the last, in byte order of their fields; the
// first key of each block of 64, which a search looks through first; and the
// lowest record of each block.
constexpr size_t kKeyBlock = 64;
struct UserIndex {
  Slab<UserKey> keys;
  std::vector<UserKey> tops;
  std::vector<std::uint32_t> lowest;
};

// The threads and state of the building of an index, private to the file.
struct UserBuild;

// The user file MWORK\USERS.DAT as the searches read it: the fields of every
// record, an index over them, and the cache `seccache`.
struct UserFile {
  bool open = false;
  Slab<UserFields> records;  // every record a search can read; the last ends the file
  UserIndex index;
  size_t parts = 0;  // the parts of the file read and sorted apart
  NameTable<std::int16_t> seccache{kSecCacheEntries};  // security levels by caller
  std::unique_ptr<UserBuild> build;                    // the building of the index, once begun

  // Its threads hold its address: it is neither copied nor moved, and it
  // is dropped once its building has ended.
  UserFile();
  UserFile(const UserFile&) = delete;
  UserFile& operator=(const UserFile&) = delete;
  ~UserFile();
};

// Opens DIR + "\MWORK\USERS.DAT" and begins to read its fields and build the
// index, in threads of their own where the machine has them, while the run
// goes on; a search made meanwhile waits until the index is built. A missing
// file in an existing folder reads as an empty one and is not created; a
// missing folder, and a device or pipe in its place, fail at once.
void StartUserFile(UserFile& users, const std::string& dir);

// Waits until the index StartUserFile began is built; fails as a read of
// the file failed. Nothing happens when no file was opened.
void FinishUserFile(UserFile& users);

// StartUserFile, then FinishUserFile.
void OpenUserFile(UserFile& users, const std::string& dir);

// Where a search from record 1 for a caller stops: the first record whose
// rname or alias begins with the name, or the last record when none before it
// does; whether that record is the caller's, and if so its security level.
struct CallerSearch {
  std::uint32_t stop = 0;
  bool found = false;
  std::int16_t sec = 0;
  std::uint32_t hash = 0;  // NameHash of the name
};

// The searches made most lately, one per slot by the name's hash (the
// slots are a power of two): callers come back again and again. Names
// longer than a field are never found and need no memo. Filled without
// allocating, by one thread.
struct CallerMemo {
  struct Entry {
    std::uint32_t hash = 0;
    std::uint8_t size = 0;  // of the name; 0 for an unused entry but for the empty name
    bool used = false;
    char name[kNameWidth] = {};
    CallerSearch search;
  };
  std::vector<Entry> slots = std::vector<Entry>(1024);
};

// The search for `name`, from `memo` when it was made lately; waits for the
// index while it is being built. Reads only what StartUserFile made, so
// several threads may search at once, each with its own memo.
CallerSearch SearchCaller(const UserFile& users, std::string_view name, CallerMemo& memo);

// The security level of the caller `name`, whose search `found` was made:
// from `seccache` when it holds the name, else from the search (cached when
// it found the caller; 1 when it did not). Writes the lookup's trace lines.
// Untraced, the search alone gives it: a cached level is always the level
// of the record the search stops at.
int CallerLevel(UserFile& users, const std::string& name, const CallerSearch& found, Trace& trace);

// Whether `level` is at or above the exclusion level `at_or_above` (which
// must be above 0); writes the "Excluding " trace line when it is.
bool IsExcludedLevel(const std::string& name, float level, float at_or_above, Trace& trace);

// Drops the user file, once its building has ended; nothing happens when it
// was never opened.
void CloseUserFile(UserFile& users);

}  // namespace quillmar

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/trace.h"
#include "log/name_table.h"

namespace quillmar {

constexpr size_t kUserRecord = 256;
constexpr size_t kSecCacheEntries = 250;

// A key of the index over the user file: one name field of one record.
struct UserKey {
  std::uint64_t head;    // its first eight bytes, the first as the highest
  std::uint32_t record;  // from 0
  std::uint32_t offset;  // of the field in the file
};

// The user file MWORK\USERS.DAT, held in memory: its records, each search's
// answer found through a sorted index, and the cache `seccache`.
struct UserFile {
  bool open = false;
  std::string data;                  // the file, completed with zero bytes to end on a record
  size_t records = 0;                // records a search can read; the last one ends the file
  std::vector<UserKey> keys;         // rname and alias fields, in byte order
  std::vector<std::uint32_t> first;  // segment tree: lowest record over keys
  NameTable<std::int16_t> seccache{kSecCacheEntries};  // security levels by caller
};

// Reads DIR + "\MWORK\USERS.DAT" into memory. A missing file in an existing
// folder reads as an empty one and is not created; a missing folder, or a
// file that cannot be read, fails.
void OpenUserFile(UserFile& users, const std::string& dir);

// The security level of the caller `name`, from `seccache` or from the first
// record whose rname or alias begins with it; 1 when none does. Writes the
// lookup's trace lines.
int CallerLevel(UserFile& users, const std::string& name, Trace& trace);

// Whether `level` is at or above the exclusion level `at_or_above` (which
// must be above 0); writes the "Excluding " trace line when it is.
bool IsExcludedLevel(const std::string& name, float level, float at_or_above, Trace& trace);

// Where a search from record 1 for a caller stops: the first record whose
// rname or alias begins with the name, or the last record when none before it
// does; whether that record is the caller's, and if so its security level.
struct CallerSearch {
  std::uint32_t stop = 0;
  bool found = false;
  std::int16_t sec = 0;
  std::uint32_t hash = 0;  // NameHash of the name
};

// The searches made most lately, one per slot by the name's hash: callers
// come back again and again, and each search reads the index all over.
struct CallerMemo {
  struct Entry {
    bool used = false;
    std::uint32_t hash = 0;
    std::string name;
    CallerSearch search;
  };
  std::vector<Entry> slots = std::vector<Entry>(1024);
};

// The search for `name`, from `memo` when it was made lately. Reads only what
// OpenUserFile made, so other threads may search at the same time, each with
// its own memo.
CallerSearch SearchCaller(const UserFile& users, std::string_view name, CallerMemo& memo);

// CallerLevel with the search for `name` already made.
int CallerLevelAt(UserFile& users, const std::string& name, const CallerSearch& search,
                  Trace& trace);

// Drops the user file; nothing happens when it was never opened.
void CloseUserFile(UserFile& users);

}  // namespace quillmar

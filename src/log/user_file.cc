#include "log/user_file.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

#include "host/error_text.h"
#include "host/files.h"
#include "host/threads.h"
#include "text/failure.h"
#include "text/number.h"

namespace quillmar {
namespace {

constexpr size_t kRname = 0, kSec = 133, kAlias = 200;
constexpr size_t kKeyBytes = 12;  // of a field, held in its key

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

// Up to eight bytes of `text` from `at` as a number, the first as the
// highest and zeros past its end: numbers that differ order their texts the
// same way, so most comparisons of the index read no record.
std::uint64_t Word(std::string_view text, size_t at, size_t bytes) {
  if (at + 8 <= text.size() && bytes == 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
  }
  if (at + 4 <= text.size() && bytes == 4) {
    std::uint32_t word;
    std::memcpy(&word, text.data() + at, 4);
    return std::endian::native == std::endian::little ? __builtin_bswap32(word) : word;
  }
  std::uint64_t w = 0;
  for (size_t i = 0; i < bytes; ++i)
    w = (w << 8) | (at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u);
  return w;
}

UserKey KeyOf(std::string_view text, std::uint32_t field) {
  return {Word(text, 0, 8), static_cast<std::uint32_t>(Word(text, 8, 4)), field};
}

// The bytes of a field past its key, as numbers in the order of their
// texts (the last two words overlap by a byte), and its field.
struct Rest {
  std::uint64_t first, second;
  std::uint32_t last, field;
};
static_assert(kNameWidth - kKeyBytes == 8 + 8 + 4 - 1);

Rest RestOf(const UserFile& users, const UserKey& k) {
  const std::string_view t = KeyText(users, k);
  return {Word(t, kKeyBytes, 8), Word(t, kKeyBytes + 8, 8),
          static_cast<std::uint32_t>(Word(t, kNameWidth - 4, 4)), k.field};
}

bool RestBefore(const Rest& x, const Rest& y) {
  if (x.first != y.first) return x.first < y.first;
  if (x.second != y.second) return x.second < y.second;
  if (x.last != y.last) return x.last < y.last;
  return x.field < y.field;
}

// The order of the keys: by their fields' bytes, then by field.
bool Before(const UserFile& users, const UserKey& x, const UserKey& y) {
  if (x.head != y.head) return x.head < y.head;
  if (x.next != y.next) return x.next < y.next;
  return RestBefore(RestOf(users, x), RestOf(users, y));
}

// Whether the field of `k` sorts before `name` (whose KeyOf is `n`).
bool FieldBefore(const UserFile& users, const UserKey& k, const UserKey& n, std::string_view name) {
  if (k.head != n.head) return k.head < n.head;
  if (k.next != n.next) return k.next < n.next;
  return KeyText(users, k) < name;
}

// The first `bytes` of a word of `width` bytes from Word, the rest zero.
std::uint64_t FirstBytes(std::uint64_t word, size_t bytes, size_t width) {
  if (bytes >= width) return word;
  return bytes == 0 ? 0 : word & ~(~std::uint64_t{0} >> (8 * (bytes + 8 - width)));
}

// Whether the field of `k` begins with `name` (whose KeyOf is `n`).
bool Begins(const UserFile& users, const UserKey& k, const UserKey& n, std::string_view name) {
  const size_t size = name.size();
  if (FirstBytes(k.head, size, 8) != n.head) return false;
  if (size <= 8) return true;
  if (FirstBytes(k.next, size - 8, 4) != n.next) return false;
  return size <= kKeyBytes || std::memcmp(KeyText(users, k).data() + kKeyBytes,
                                          name.data() + kKeyBytes, size - kKeyBytes) == 0;
}

constexpr size_t kRecordsAtOnce = 256;

// The reads of records the builders claim in turn.
struct Claims {
  std::atomic<size_t> next{0};  // the next kRecordsAtOnce records to read
  std::atomic<bool> failed{false};
};

// One thread's share of the building: records to read and their keys to
// make, claimed in turn; then the keys of records [first, last) put in
// their buckets; then one bucket to sort, and some blocks of the index.
struct Builder {
  UserFile* users = nullptr;
  std::FILE* file = nullptr;
  std::uint64_t size = 0;                    // of the file
  size_t first = 0, last = 0;                // the records of its keys
  size_t key_first = 0, key_last = 0;        // its keys, in users->index.keys
  const std::vector<UserKey>* splitters;     // the first key of each bucket but the first
  std::vector<std::uint8_t> bucket;          // of each of its keys
  std::vector<size_t> put;                   // per bucket: where its next key goes in `sorted`
  UserKey* sorted = nullptr;                 // the keys by bucket
  size_t bucket_first = 0, bucket_last = 0;  // its bucket, in `sorted`
  size_t block_first = 0, block_last = 0;    // its blocks of the index
  std::vector<char> buffer;
  std::vector<Rest> rest;  // of keys alike in their first bytes, to sort
  Claims* claims = nullptr;
  int error = 0;
  size_t error_at = 0;         // the read that failed, in kRecordsAtOnce records
  std::exception_ptr failure;  // what a step threw, short of memory say
};

// The keys of the records a search can stop at before the last.
size_t KeyedRecords(const UserFile& users) { return users.records.size() - 1; }

// Reads records, kRecordsAtOnce at a time, claimed in turn with the other
// builders (a builder slowed by another program holds up the others by one
// read at most), and makes their keys while they are at hand.
void ReadFields(Builder& b) {
  UserFile& users = *b.users;
  UserKey* keys = users.index.keys.data();
  const size_t key_count = users.index.keys.size(), records = users.records.size();
  for (;;) {
    const size_t chunk = b.claims->next.fetch_add(1, std::memory_order_relaxed);
    const size_t r = chunk * kRecordsAtOnce;
    if (r >= records || b.claims->failed.load(std::memory_order_relaxed)) break;
    const size_t n = std::min(kRecordsAtOnce, records - r);
    const std::uint64_t at = static_cast<std::uint64_t>(r) * kUserRecord;
    const size_t want = static_cast<size_t>(
        std::min<std::uint64_t>(n * kUserRecord, b.size > at ? b.size - at : 0));
    const size_t got = want == 0 ? 0 : ReadAt(b.file, b.buffer.data(), want, at, b.error);
    if (b.error != 0) {
      b.error_at = chunk;
      b.claims->failed.store(true, std::memory_order_relaxed);
      break;
    }
    // A read that reaches past the end is completed with zero bytes.
    std::memset(b.buffer.data() + got, 0, n * kUserRecord - got);
    for (size_t i = 0; i < n; ++i) {
      const char* rec = b.buffer.data() + i * kUserRecord;
      UserFields& f = users.records[r + i];
      std::memcpy(f.rname, rec + kRname, kNameWidth);
      std::memcpy(f.alias, rec + kAlias, kNameWidth);
      std::memcpy(f.sec, rec + kSec, 2);
    }
    for (size_t k = 2 * r; k < std::min(2 * (r + n), key_count); ++k) {
      const auto field = static_cast<std::uint32_t>(k);
      keys[k] = KeyOf(KeyText(users, UserKey{0, 0, field}), field);
    }
  }
  b.buffer = {};
}

size_t BucketOf(const Builder& b, const UserKey& k) {
  const std::vector<UserKey>& s = *b.splitters;
  return static_cast<size_t>(
      std::upper_bound(s.begin(), s.end(), k,
                       [&](const UserKey& x, const UserKey& y) { return Before(*b.users, x, y); }) -
      s.begin());
}

void CountBuckets(Builder& b) {
  const UserKey* keys = b.users->index.keys.data();
  b.put.assign(b.splitters->size() + 1, 0);
  for (size_t k = b.key_first; k < b.key_last; ++k) {
    const size_t i = BucketOf(b, keys[k]);
    b.bucket[k - b.key_first] = static_cast<std::uint8_t>(i);
    ++b.put[i];
  }
}

void PutInBuckets(Builder& b) {
  const UserKey* keys = b.users->index.keys.data();
  for (size_t k = b.key_first; k < b.key_last; ++k)
    b.sorted[b.put[b.bucket[k - b.key_first]]++] = keys[k];
  b.bucket = {};
}

// Bits [shift, shift + bits) of the 96-bit number whose high 64 bits are
// the key's head and whose low 32 are its next.
inline size_t Digit(const UserKey& k, unsigned shift, unsigned bits) {
  std::uint64_t v;
  if (shift >= 32)
    v = k.head >> (shift - 32);
  else if (shift + bits <= 32)
    v = k.next >> shift;
  else
    v = (std::uint64_t{k.next} >> shift) | (k.head << (32 - shift));
  return static_cast<size_t>(v & ((std::uint64_t{1} << bits) - 1));
}

// Sorts the bucket by the keys' first twelve bytes, a digit at a time from
// the last (which keeps the order of keys alike, by field), with `spare`
// room for as many keys; then the keys whose first twelve bytes are alike
// by the rest.
void SortBucket(Builder& b) {
  const UserFile& users = *b.users;
  const size_t n = b.bucket_last - b.bucket_first;
  UserKey* at = b.sorted + b.bucket_first;
  UserKey* other = b.users->index.keys.data() + b.bucket_first;  // free once bucketed
  constexpr unsigned kBits = 11;
  std::vector<size_t> count(size_t{1} << kBits);
  for (unsigned shift = 0; shift < 96; shift += kBits) {
    const unsigned bits = std::min(kBits, 96 - shift);
    std::fill(count.begin(), count.end(), 0);
    for (size_t i = 0; i < n; ++i) ++count[Digit(at[i], shift, bits)];
    // A digit that all keys share orders nothing.
    if (n == 0 || count[Digit(at[0], shift, bits)] == n) continue;
    size_t sum = 0;
    for (size_t& c : count) sum += std::exchange(c, sum);
    for (size_t i = 0; i < n; ++i) other[count[Digit(at[i], shift, bits)]++] = at[i];
    std::swap(at, other);
  }
  if (at != b.sorted + b.bucket_first) std::copy(at, at + n, other);
  at = b.sorted + b.bucket_first;
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && at[j].head == at[i].head && at[j].next == at[i].next) ++j;
    // Keys alike in their first bytes are sorted by the rest of their
    // fields, read once from the records.
    if (j - i > 1) {
      b.rest.clear();
      for (size_t k = i; k < j; ++k) b.rest.push_back(RestOf(users, at[k]));
      std::sort(b.rest.begin(), b.rest.end(), RestBefore);
      for (size_t k = i; k < j; ++k) at[k].field = b.rest[k - i].field;
    }
    i = j;
  }
}

// The threads that run the steps of the building, started once: each step
// runs once for every builder, the builders claimed in turn by the threads
// and by the thread that runs the steps, which waits for them all. A thread
// that cannot be had leaves its claims to the others.
struct Crew {
  std::vector<Builder>& builders;
  void (*step)(Builder&) = nullptr;  // while a step runs
  size_t next = 0;                   // the next builder to claim
  size_t done = 0;                   // builders whose step has ended
  bool end = false;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Thread> threads;

  explicit Crew(std::vector<Builder>& b) : builders(b) {}
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew() {
    {
      std::lock_guard<std::mutex> hold(lock);
      end = true;
    }
    changed.notify_all();
    for (Thread& t : threads) JoinThread(t);
  }
};

void RunClaims(Crew& c, std::unique_lock<std::mutex>& hold) {
  while (c.step != nullptr && c.next < c.builders.size()) {
    Builder& b = c.builders[c.next++];
    void (*step)(Builder&) = c.step;
    hold.unlock();
    try {
      step(b);
    } catch (...) {
      b.failure = std::current_exception();
    }
    hold.lock();
    if (++c.done == c.builders.size()) c.changed.notify_all();
  }
}

void Serve(void* p) {
  Crew& c = *static_cast<Crew*>(p);
  std::unique_lock<std::mutex> hold(c.lock);
  for (;;) {
    c.changed.wait(hold,
                   [&] { return c.end || (c.step != nullptr && c.next < c.builders.size()); });
    if (c.end) return;
    RunClaims(c, hold);
  }
}

// Starts a thread for each builder but one, while the system gives them.
void StartCrew(Crew& c) {
  c.threads = std::vector<Thread>(c.builders.size() - 1);
  for (Thread& t : c.threads)
    if (!StartThread(t, Serve, &c)) break;
}

// Runs `step` for every builder and waits for them all.
void InParts(Crew& c, void (*step)(Builder&)) {
  std::unique_lock<std::mutex> hold(c.lock);
  c.step = step;
  c.next = 0;
  c.done = 0;
  c.changed.notify_all();
  RunClaims(c, hold);
  c.changed.wait(hold, [&] { return c.done == c.builders.size(); });
  c.step = nullptr;
}

// Keys spread evenly over the whole index, sorted: the first key of each
// bucket is taken from them, so that the buckets hold about as many keys.
std::vector<UserKey> Splitters(const UserFile& users, size_t buckets) {
  const Slab<UserKey>& keys = users.index.keys;
  std::vector<UserKey> sample;
  const size_t want = std::min(keys.size(), 64 * buckets);
  for (size_t i = 0; i < want; ++i) sample.push_back(keys[i * keys.size() / want]);
  std::sort(sample.begin(), sample.end(),
            [&](const UserKey& x, const UserKey& y) { return Before(users, x, y); });
  std::vector<UserKey> splitters;
  for (size_t i = 1; i < buckets && !sample.empty(); ++i)
    splitters.push_back(sample[i * sample.size() / buckets]);
  return splitters;
}

// The top and lowest record of the builder's blocks of the sorted keys.
void MakeBlocks(Builder& b) {
  UserIndex& index = b.users->index;
  const Slab<UserKey>& keys = index.keys;
  for (size_t block = b.block_first; block < b.block_last; ++block) {
    const size_t i = block * kKeyBlock;
    index.tops[block] = keys[i];
    std::uint32_t low = UINT32_MAX;
    for (size_t j = i; j < std::min(i + kKeyBlock, keys.size()); ++j)
      low = std::min(low, keys[j].field / 2);
    index.lowest[block] = low;
  }
}

// The lowest record whose rname or alias begins with `name`, or UINT32_MAX
// when none does.
std::uint32_t LowestBeginning(const UserFile& users, std::string_view name) {
  const UserIndex& index = users.index;
  const Slab<UserKey>& keys = index.keys;
  const UserKey n = KeyOf(name, 0);
  auto before = [&](const UserKey& k, std::string_view v) { return FieldBefore(users, k, n, v); };
  // The first key at or after the name lies in the block before the first
  // whose top is at or after it, or at that top.
  const size_t block = static_cast<size_t>(
      std::lower_bound(index.tops.begin(), index.tops.end(), name, before) - index.tops.begin());
  size_t i = block == 0 ? 0 : (block - 1) * kKeyBlock;
  const size_t stop = std::min(block * kKeyBlock, keys.size());
  i = static_cast<size_t>(std::lower_bound(keys.begin() + static_cast<std::ptrdiff_t>(i),
                                           keys.begin() + static_cast<std::ptrdiff_t>(stop), name,
                                           before) -
                          keys.begin());
  // The keys that begin with the name follow one another; a whole block of
  // them gives its lowest record at once.
  std::uint32_t best = UINT32_MAX;
  for (; i < keys.size() && Begins(users, keys[i], n, name); ++i) {
    if (i % kKeyBlock == 0) {
      const size_t end = std::min(i + kKeyBlock, keys.size());
      if (Begins(users, keys[end - 1], n, name)) {
        best = std::min(best, index.lowest[i / kKeyBlock]);
        i = end - 1;
        continue;
      }
    }
    best = std::min(best, keys[i].field / 2);
  }
  return best;
}

// The search for `name`.
CallerSearch Search(const UserFile& users, std::string_view name) {
  std::uint32_t stop = static_cast<std::uint32_t>(KeyedRecords(users));
  if (name.size() <= kNameWidth) stop = std::min(stop, LowestBeginning(users, name));
  CallerSearch s;
  s.stop = stop;
  s.found = Matches(users, stop, name);
  if (s.found) s.sec = SecAt(users, stop);
  s.hash = NameHash(name);
  return s;
}

}  // namespace

// The building of the index, which ends when `ready` is set.
struct UserBuild {
  std::string path;
  FileHandle file;
  std::vector<Builder> builders;
  Slab<UserKey> sorted;  // the keys, put in their buckets
  Claims claims;
  int error = 0;               // of the first part whose read failed
  std::exception_ptr failure;  // what else stopped the building
  std::atomic<bool> ready{false};
  std::mutex lock;
  std::condition_variable built;
  Thread thread;
};

namespace {

// Whether a step failed any builder; the failure is kept in `build`: the
// first read that failed, else what a builder threw.
bool Failed(UserBuild& build) {
  const Builder* first = nullptr;
  for (const Builder& b : build.builders)
    if (b.error != 0 && (first == nullptr || b.error_at < first->error_at)) first = &b;
  if (first != nullptr && build.error == 0 && !build.failure) build.error = first->error;
  for (const Builder& b : build.builders)
    if (b.failure && build.error == 0 && !build.failure) build.failure = b.failure;
  return build.error != 0 || build.failure;
}

// The records are read and their keys made in parts; the keys are put in
// buckets by value, each bucket sorted apart, and the blocks of the sorted
// keys summed up in parts.
void BuildIndex(UserFile& users, UserBuild& build) {
  std::vector<Builder>& builders = build.builders;
  Crew crew(builders);
  StartCrew(crew);
  InParts(crew, ReadFields);
  if (Failed(build)) return;
  const size_t parts = builders.size();
  const std::vector<UserKey> splitters = Splitters(users, parts);
  for (Builder& b : builders) b.splitters = &splitters;
  InParts(crew, CountBuckets);
  if (Failed(build)) return;
  Slab<UserKey>& sorted = build.sorted;
  size_t at = 0;
  for (size_t j = 0; j <= splitters.size(); ++j) {
    builders[j].bucket_first = at;
    for (Builder& b : builders) {
      const size_t n = b.put[j];
      b.put[j] = at;
      at += n;
    }
    builders[j].bucket_last = at;
  }
  for (Builder& b : builders) b.sorted = sorted.data();
  InParts(crew, PutInBuckets);
  if (Failed(build)) return;
  InParts(crew, SortBucket);
  if (Failed(build)) return;
  users.index.keys = std::move(sorted);
  const size_t blocks = users.index.tops.size();
  for (size_t i = 0; i < parts; ++i) {
    builders[i].block_first = blocks * i / parts;
    builders[i].block_last = blocks * (i + 1) / parts;
  }
  InParts(crew, MakeBlocks);
  Failed(build);
}

void Build(void* p) {
  UserFile& users = *static_cast<UserFile*>(p);
  UserBuild& build = *users.build;
  try {
    BuildIndex(users, build);
  } catch (...) {
    if (build.error == 0 && !build.failure) build.failure = std::current_exception();
  }
  build.builders = {};
  build.file.reset();
  {
    std::lock_guard<std::mutex> hold(build.lock);
    build.ready.store(true, std::memory_order_release);
  }
  build.built.notify_all();
}

// Waits until the index is built; false when its building failed.
bool AwaitIndex(const UserFile& users) {
  UserBuild& build = *users.build;
  if (!build.ready.load(std::memory_order_acquire)) {
    std::unique_lock<std::mutex> hold(build.lock);
    build.built.wait(hold, [&] { return build.ready.load(std::memory_order_acquire); });
  }
  return build.error == 0 && !build.failure;
}

// Parts enough for every processor, as the searches wait for them all, and
// never fewer than eight, which cost a few threads more where processors are
// few; a part is worth a thread from some thousands of records.
size_t PartsFor(size_t records) {
  constexpr size_t kFewestParts = 8, kMostParts = 16;  // a bucket's number fits a byte
  const size_t most = std::clamp(static_cast<size_t>(Processors()), kFewestParts, kMostParts);
  return std::clamp<size_t>(records / 8192, 1, most);
}

}  // namespace

UserFile::UserFile() = default;
UserFile::~UserFile() { CloseUserFile(*this); }

void StartUserFile(UserFile& users, const std::string& dir) {
  CloseUserFile(users);
  auto build = std::make_unique<UserBuild>();
  build->path = dir + "\\MWORK\\USERS.DAT";
  const std::string& path = build->path;
  build->file = OpenIfPresent(path);
  std::FILE* file = build->file.get();
  std::uint64_t size = 0;
  if (file) {
    // Records are read where they lie, as far as the file's size: a device
    // or a pipe has none, and may never end. A folder fails its first read,
    // with the system's reason.
    const FileFacts facts = FileFactsOf(file);
    if (!facts.plain) {
      char byte;
      int error = 0;
      ReadOn(file, &byte, 1, error);
      Fail(Failure{"read", path,
                   error != 0 ? ErrorText(error) : "not a plain file (a device or a pipe)", 0});
    }
    size = facts.size;
  }
  // A read that reaches past the end is completed with zero bytes: the
  // records are the whole ones, then one partial or all-zero record.
  const size_t records = static_cast<size_t>(size / kUserRecord) + 1;
  const size_t parts = PartsFor(records);
  users.records.Resize(records);
  const size_t keys = 2 * KeyedRecords(users);
  users.index.keys.Resize(keys);
  build->builders = std::vector<Builder>(parts);
  for (size_t i = 0; i < parts; ++i) {
    Builder& b = build->builders[i];
    b.users = &users;
    b.claims = &build->claims;
    b.file = file;
    b.size = size;
    b.first = records * i / parts;
    b.last = records * (i + 1) / parts;
    b.key_first = std::min(2 * b.first, keys);
    b.key_last = std::min(2 * b.last, keys);
    // What the building takes is taken here, before the run's threads take
    // theirs, so that a run short of memory fails or has fewer of them
    // rather than failing in the middle of the building.
    b.buffer.resize(kRecordsAtOnce * kUserRecord);
    b.bucket.resize(b.key_last - b.key_first);
    b.put.reserve(parts);
    b.rest.reserve(kRecordsAtOnce);
  }
  build->sorted.Resize(keys);
  const size_t blocks = (keys + kKeyBlock - 1) / kKeyBlock;
  users.index.tops.resize(blocks);
  users.index.lowest.resize(blocks);
  users.parts = parts;
  users.build = std::move(build);
  users.open = true;
  // Without a thread of its own the index is built at once.
  if (!StartThread(users.build->thread, Build, &users)) Build(&users);
}

void FinishUserFile(UserFile& users) {
  if (!users.build) return;
  JoinThread(users.build->thread);
  const UserBuild& build = *users.build;
  if (build.error != 0) Fail(Failure{"read", build.path, ErrorText(build.error), 0});
  if (build.failure) std::rethrow_exception(build.failure);
}

void OpenUserFile(UserFile& users, const std::string& dir) {
  StartUserFile(users, dir);
  FinishUserFile(users);
}

CallerSearch SearchCaller(const UserFile& users, std::string_view name, CallerMemo& memo) {
  if (users.build && !AwaitIndex(users)) return CallerSearch{};  // the run fails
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
  // A cached level is that of the record where the name's search stopped,
  // which the search `found` stopped at again: the cache shapes only the
  // trace, and an untraced run needs neither it nor the name.
  if (!trace.on) return found.found ? found.sec : 1;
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

void CloseUserFile(UserFile& users) {
  if (users.build) JoinThread(users.build->thread);
  users.build.reset();
  users.open = false;
  users.records = {};
  users.index = {};
  users.parts = 0;
  users.seccache = NameTable<std::int16_t>{kSecCacheEntries};
}

}  // namespace quillmar

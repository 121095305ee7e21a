#include "log/ahead.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <utility>

#include "host/error_text.h"
#include "host/files.h"
#include "text/failure.h"

namespace quillmar {
namespace {

// What a slot holds.
enum SlotState {
  kFree,       // nothing
  kFilling,    // a thread reads and marks a chunk into it
  kReady,      // a chunk the scan has not taken yet
  kTaken,      // a chunk the scan holds
  kAbandoned,  // a worker still fills it with a chunk the scan read itself
};

// The scan holds at most two chunks at a time (the one its lines are in and
// the next); a third slot of its own lets it read one ahead while it waits.
constexpr size_t kScanSlots = 3;

// Each worker's slots, and how many of them must be free before it is
// woken: waking a thread costs the scan a system call (and, on a virtual
// machine, more), so a worker fills all its slots one after another.
constexpr size_t kWorkerSlots = 3;
constexpr size_t kWakeAt = kWorkerSlots;

// Marking a chunk takes about three times as long as scanning it, so four
// workers keep the scan fed; more only wake and wait (eight took a quarter
// more processor time and were no faster).
constexpr int kMostWorkers = 4;

using Clock = std::chrono::steady_clock;

// Reads and marks chunk `k` of `log` into `c`.
void Process(LogAhead& a, LogChunk& c, const AheadLog& log, long long k, size_t marker) {
  // c.log and c.index, which the scan looks at under the lock, were set there.
  const Clock::time_point began = Clock::now();
  c.error = 0;
  // Marker 0 is the scan's: any other thread fills a slot the scan read last.
  if (marker != 0) ClaimMarks(c.marks);
  const size_t room = ChunkRoomSize(c.text);
  const size_t got = log.at_offsets ? ReadAt(log.file, ChunkRoom(c.text), room,
                                             static_cast<std::uint64_t>(k) * a.chunk, c.error)
                                    : ReadOn(log.file, ChunkRoom(c.text), room, c.error);
  PrepareChunk(c.text, c.error != 0 ? 0 : got, c.error != 0 || got < room);
  ChunkMarker& with = a.markers[marker];
  c.marker = marker;
  MarkLines(ChunkLines(c.text), Marking{a.users, &with.callers, &with.doors}, c.marks);
  const double took = std::chrono::duration<double>(Clock::now() - began).count();
  std::lock_guard<std::mutex> hold(a.lock);
  a.chunk_seconds = a.chunk_seconds == 0 ? took : 0.9 * a.chunk_seconds + 0.1 * took;
}

size_t SlotOf(const LogAhead& a, const LogChunk* c) {
  return static_cast<size_t>(c - a.slots.data());
}

// A free slot of `owner`, taken for filling chunk `k` of `log`, or nullptr.
LogChunk* TakeFreeSlot(LogAhead& a, size_t owner, size_t log, long long k) {
  for (size_t s = 0; s < a.slots.size(); ++s)
    if (a.slots[s].owner == owner && a.state[s] == kFree) {
      a.state[s] = kFilling;
      a.slots[s].log = log;
      a.slots[s].index = k;
      if (owner > 0) --a.workers[owner - 1].free;
      return &a.slots[s];
    }
  return nullptr;
}

size_t FreeSlots(const LogAhead& a, size_t owner) {
  size_t n = 0;
  for (size_t s = 0; s < a.slots.size(); ++s) n += a.slots[s].owner == owner && a.state[s] == kFree;
  return n;
}

// Log number `i` of the run, added and not yet ended.
const AheadLog& LogAt(const LogAhead& a, size_t i) { return a.logs[i - a.first]; }

// Whether a chunk is left for the workers to claim.
bool MoreToRead(const LogAhead& a) { return a.claim_log < a.first + a.logs.size(); }

// Moves the claim on past the chunks the workers may not read.
void SettleClaim(LogAhead& a) {
  while (MoreToRead(a) && a.claimed >= LogAt(a, a.claim_log).chunks) {
    ++a.claim_log;
    a.claimed = 0;
  }
}

// Claims the next chunk for a thread to read: its log and its index.
std::pair<size_t, long long> Claim(LogAhead& a) {
  const std::pair<size_t, long long> got{a.claim_log, a.claimed++};
  SettleClaim(a);
  return got;
}

// Whether nobody has claimed chunk `k` of the current log: the next to
// claim, or one past those the workers may read.
bool Unclaimed(const LogAhead& a, long long k) {
  if (a.claim_log == a.current) return k >= a.claimed;
  return a.claim_log > a.current && k >= LogAt(a, a.current).chunks;
}

void Free(LogAhead& a, size_t s) {
  a.state[s] = kFree;
  const size_t owner = a.slots[s].owner;
  if (owner == 0) return;
  AheadWorker& w = a.workers[owner - 1];
  if (++w.free >= kWakeAt && w.idle) w.wake.notify_one();
}

void Work(void* p) {
  AheadWorker& w = *static_cast<AheadWorker*>(p);
  LogAhead& a = *w.ahead;
  const size_t owner = static_cast<size_t>(&w - a.workers.data()) + 1;
  std::unique_lock<std::mutex> hold(a.lock);
  for (;;) {
    w.idle = true;
    w.wake.wait(hold, [&] { return a.stop || (MoreToRead(a) && w.free > 0); });
    w.idle = false;
    if (a.stop) return;
    const auto [log, k] = Claim(a);
    LogChunk* c = TakeFreeSlot(a, owner, log, k);
    const AheadLog& from = LogAt(a, log);
    hold.unlock();
    Process(a, *c, from, k, w.marker);
    hold.lock();
    const size_t s = SlotOf(a, c);
    if (a.state[s] == kAbandoned) {
      Free(a, s);
    } else {
      a.state[s] = kReady;
      a.ready.notify_all();
    }
  }
}

void Stop(LogAhead& a) {
  {
    std::lock_guard<std::mutex> hold(a.lock);
    a.stop = true;
  }
  for (size_t i = 0; i < a.started; ++i) a.workers[i].wake.notify_all();
  for (size_t i = 0; i < a.started; ++i) JoinThread(a.workers[i].thread);
}

// The slot that holds or is filled with chunk `k` of the current log in
// `state`, if any.
LogChunk* SlotWith(LogAhead& a, long long k, int state) {
  for (size_t s = 0; s < a.slots.size(); ++s)
    if (a.state[s] == state && a.slots[s].log == a.current && a.slots[s].index == k)
      return &a.slots[s];
  return nullptr;
}

// The scan reads and marks chunk `k` of `log` itself into a slot of its own
// (free), in state `then` afterwards.
LogChunk* ReadItself(LogAhead& a, std::unique_lock<std::mutex>& hold, LogChunk* c, size_t log,
                     long long k, int then) {
  c->log = log;
  c->index = k;
  a.state[SlotOf(a, c)] = kFilling;
  const AheadLog& from = LogAt(a, log);
  hold.unlock();
  Process(a, *c, from, k, 0);
  hold.lock();
  a.state[SlotOf(a, c)] = then;
  return c;
}

void SizeSlot(LogChunk& c, size_t chunk) {
  SizeChunk(c.text, chunk);
  SizeMarks(c.marks, chunk);
}

// What the run may still need once the workers have their memory: the
// bulletins, the door rows, the trace.
constexpr size_t kSpare = 16 << 20;

// Gives the first of `n` workers their slots and markers while the memory
// allows, keeping kSpare bytes free meanwhile. Returns how many got them.
size_t WorkersWithRoom(LogAhead& a, size_t n) {
  // Only the address space is taken: the bytes are never touched.
  void* volatile spare = std::malloc(kSpare);
  if (spare == nullptr) return 0;
  size_t got = 0;
  try {
    for (; got < n; ++got) {
      a.markers.emplace_back();
      for (size_t k = 0; k < kWorkerSlots; ++k)
        SizeSlot(a.slots[kScanSlots + got * kWorkerSlots + k], a.chunk);
    }
  } catch (const std::bad_alloc&) {
    a.markers.resize(got + 1);
  }
  std::free(spare);
  return got;
}

LogChunk* FreeScanSlot(LogAhead& a) {
  for (size_t s = 0; s < kScanSlots; ++s)
    if (a.state[s] == kFree) return &a.slots[s];
  return nullptr;
}

}  // namespace

LogAhead::~LogAhead() { Stop(*this); }

bool WorkersPay(std::uint64_t bytes, size_t chunk) {
  // A few chunks are read faster than threads start.
  return bytes >= 4 * static_cast<std::uint64_t>(chunk);
}

int WorkersFor(std::uint64_t bytes, size_t chunk) {
  return WorkersPay(bytes, chunk) ? std::min(Processors() - 1, kMostWorkers) : 0;
}

void StartAhead(LogAhead& a, std::FILE* file, std::string name, const ReadAhead& how,
                const UserFile* users) {
  a.chunk = std::max<size_t>(how.chunk, 1);
  a.users = users;
  const FileFacts facts = FileFactsOf(file);
  int workers = how.workers < 0 ? WorkersFor(facts.size, a.chunk) : how.workers;
  // A pipe is read in order, by the scan alone.
  if (!facts.plain) workers = 0;
  size_t n = static_cast<size_t>(std::max(workers, 0));
  a.slots = std::vector<LogChunk>(kScanSlots + n * kWorkerSlots);
  for (size_t s = 0; s < a.slots.size(); ++s)
    a.slots[s].owner = s < kScanSlots ? 0 : (s - kScanSlots) / kWorkerSlots + 1;
  a.markers.reserve(n + 1);
  a.markers.emplace_back();
  for (size_t s = 0; s < kScanSlots; ++s) SizeSlot(a.slots[s], a.chunk);
  // Under an address-space limit (ulimit -v) the workers get only what is
  // left once the rest of the run has room; the scan reads what they cannot.
  n = WorkersWithRoom(a, n);
  a.state.assign(a.slots.size(), kFree);
  a.logs.clear();
  a.first = 0;
  a.current = 0;
  a.claim_log = 0;
  a.claimed = 0;
  AddLog(a, file, std::move(name));
  a.workers = std::vector<AheadWorker>(n);
  a.started = 0;
  for (AheadWorker& w : a.workers) {
    w.ahead = &a;
    w.marker = a.started + 1;
    w.free = kWorkerSlots;
    if (!StartThread(w.thread, Work, &w)) break;
    ++a.started;
  }
  // Without a thread to spare, fewer do. The slots of workers that did not
  // start are never used, and give their memory back.
  for (LogChunk& c : a.slots)
    if (c.owner > a.started) {
      a.state[SlotOf(a, &c)] = kTaken;
      c.text = TextChunk{};
      c.marks = MarkedLines{};
    }
}

long long AddLog(LogAhead& a, std::FILE* file, std::string name) {
  const FileFacts facts = FileFactsOf(file);
  AheadLog log{file, std::move(name), facts.plain, 0};
  if (log.at_offsets) log.chunks = static_cast<long long>(facts.size / a.chunk) + 1;
  std::lock_guard<std::mutex> hold(a.lock);
  a.logs.push_back(std::move(log));
  SettleClaim(a);
  // Woken as when their slots are given back: a wake-up costs the scan more
  // than a worker with a slot or two free would save it.
  for (size_t i = 0; i < a.started; ++i)
    if (AheadWorker& w = a.workers[i]; w.idle && w.free >= kWakeAt && MoreToRead(a))
      w.wake.notify_one();
  return a.logs.back().chunks;
}

void EndLog(LogAhead& a) {
  std::unique_lock<std::mutex> hold(a.lock);
  // A worker may still read a chunk past the end the scan found (the log
  // was cut meanwhile), or one the scan read again itself.
  const auto busy = [&] {
    for (size_t s = 0; s < a.slots.size(); ++s)
      if (a.slots[s].log <= a.current && (a.state[s] == kFilling || a.state[s] == kAbandoned))
        return true;
    return false;
  };
  while (busy()) a.ready.wait_for(hold, std::chrono::milliseconds(1));
  for (size_t s = 0; s < a.slots.size(); ++s)
    if (a.slots[s].log <= a.current && a.state[s] == kReady) Free(a, s);
  // Nobody reads it any more: a run of many logs keeps only those ahead.
  if (!a.logs.empty()) {
    a.logs.pop_front();
    ++a.first;
  }
  ++a.current;
  if (a.claim_log < a.current) {
    a.claim_log = a.current;
    a.claimed = 0;
    SettleClaim(a);
  }
}

const LogChunk* TakeChunk(LogAhead& a, long long k) {
  std::unique_lock<std::mutex> hold(a.lock);
  LogChunk* got = nullptr;
  for (;;) {
    if ((got = SlotWith(a, k, kReady)) != nullptr) {
      a.state[SlotOf(a, got)] = kTaken;
      break;
    }
    LogChunk* own = FreeScanSlot(a);
    if (own != nullptr && Unclaimed(a, k)) {
      // Nobody has begun chunk k: the scan reads it itself.
      if (a.claim_log == a.current) Claim(a);
      got = ReadItself(a, hold, own, a.current, k, kTaken);
      break;
    }
    // A worker has chunk k. Sleeping workers with free slots are woken; when
    // none can go on, the scan reads a later chunk meanwhile, keeping a slot
    // for itself; else it waits a little for the worker.
    bool woken = false;
    for (size_t i = 0; i < a.started; ++i)
      if (AheadWorker& w = a.workers[i]; w.idle && w.free > 0 && MoreToRead(a)) {
        w.wake.notify_one();
        woken = true;
      }
    // Only a chunk of the current log: the scan takes it before it needs its
    // slots for the next log.
    if (!woken && a.claim_log == a.current && FreeSlots(a, 0) > 1) {
      const auto [log, later] = Claim(a);
      ReadItself(a, hold, own, log, later, kReady);
      continue;
    }
    const auto patience = std::chrono::duration<double>(std::max(1e-4, 4 * a.chunk_seconds));
    if (a.ready.wait_for(hold, patience, [&] { return SlotWith(a, k, kReady) != nullptr; }))
      continue;
    // The worker is slow, most likely because another program has its
    // processor: read the chunk again in a slot of the scan's.
    LogChunk* slow = SlotWith(a, k, kFilling);
    own = FreeScanSlot(a);
    if (slow == nullptr || own == nullptr) continue;
    a.state[SlotOf(a, slow)] = kAbandoned;
    got = ReadItself(a, hold, own, a.current, k, kTaken);
    break;
  }
  const std::string& name = LogAt(a, a.current).name;
  hold.unlock();
  if (got->error != 0) Fail(Failure{"read", name, ErrorText(got->error), 0});
  return got;
}

void GiveBack(LogAhead& a, const LogChunk* c) {
  std::lock_guard<std::mutex> hold(a.lock);
  Free(a, SlotOf(a, c));
}

}  // namespace quillmar

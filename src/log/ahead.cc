#include "log/ahead.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>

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

using Clock = std::chrono::steady_clock;

void Process(LogAhead& a, LogChunk& c, long long k, size_t marker) {
  // c.index, which the scan looks at under the lock, was set there.
  const Clock::time_point began = Clock::now();
  c.error = 0;
  const size_t room = ChunkRoomSize(c.text);
  const size_t got = a.at_offsets ? ReadAt(a.file, ChunkRoom(c.text), room,
                                           static_cast<std::uint64_t>(k) * a.chunk, c.error)
                                  : ReadOn(a.file, ChunkRoom(c.text), room, c.error);
  PrepareChunk(c.text, c.error != 0 ? 0 : got, c.error != 0 || got < room);
  ChunkMarker& with = a.markers[marker];
  c.marker = marker;
  MarkLines(ChunkLines(c.text), Marking{a.users, &with.callers, &with.doors}, c.marks);
  const double took = std::chrono::duration<double>(Clock::now() - began).count();
  std::lock_guard<std::mutex> hold(a.lock);
  a.chunk_seconds = a.chunk_seconds == 0 ? took : 0.9 * a.chunk_seconds + 0.1 * took;
  if (c.text.last && (a.end < 0 || k + 1 < a.end)) a.end = k + 1;
}

size_t SlotOf(const LogAhead& a, const LogChunk* c) {
  return static_cast<size_t>(c - a.slots.data());
}

// A free slot of `owner`, taken for filling chunk `k`, or nullptr.
LogChunk* TakeFreeSlot(LogAhead& a, size_t owner, long long k) {
  for (size_t s = 0; s < a.slots.size(); ++s)
    if (a.slots[s].owner == owner && a.state[s] == kFree) {
      a.state[s] = kFilling;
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

// Whether the next chunk may exist.
bool MoreToRead(const LogAhead& a) { return a.end < 0 || a.claimed < a.end; }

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
    w.wake.wait(hold, [&] { return a.stop || (a.at_offsets && MoreToRead(a) && w.free > 0); });
    w.idle = false;
    if (a.stop) return;
    const long long k = a.claimed++;
    LogChunk* c = TakeFreeSlot(a, owner, k);
    hold.unlock();
    Process(a, *c, k, w.marker);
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

// The slot that holds or is filled with chunk `k` in `state`, if any.
LogChunk* SlotWith(LogAhead& a, long long k, int state) {
  for (size_t s = 0; s < a.slots.size(); ++s)
    if (a.state[s] == state && a.slots[s].index == k) return &a.slots[s];
  return nullptr;
}

// The scan reads and marks chunk `k` itself into a slot of its own (free),
// in state `then` afterwards.
LogChunk* ReadItself(LogAhead& a, std::unique_lock<std::mutex>& hold, LogChunk* c, long long k,
                     int then) {
  c->index = k;
  a.state[SlotOf(a, c)] = kFilling;
  hold.unlock();
  Process(a, *c, k, 0);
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

int WorkersFor(std::uint64_t bytes, size_t chunk) {
  // A few chunks are read faster than threads start.
  if (bytes < 4 * static_cast<std::uint64_t>(chunk)) return 0;
  return std::min(Processors() - 1, 8);
}

void StartAhead(LogAhead& a, std::FILE* file, std::string name, const ReadAhead& how,
                const UserFile* users) {
  a.file = file;
  a.name = std::move(name);
  a.chunk = std::max<size_t>(how.chunk, 1);
  a.users = users;
  a.at_offsets = IsPlainFile(file);
  int workers = how.workers < 0 ? WorkersFor(FileSize(file), a.chunk) : how.workers;
  if (!a.at_offsets) workers = 0;  // a pipe is read in order, by the scan alone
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
  a.claimed = 0;
  a.end = -1;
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

void ReadNextLog(LogAhead& a, std::FILE* file, std::string name) {
  std::unique_lock<std::mutex> hold(a.lock);
  // Workers may still read chunks past the end of the log before, or one the
  // scan has read again itself; the slot of the one is not waited for.
  const auto busy = [&] {
    for (const int state : a.state)
      if (state == kFilling || state == kAbandoned) return true;
    return false;
  };
  while (busy()) a.ready.wait_for(hold, std::chrono::milliseconds(1));
  // Chunks past the end; their workers are not woken for them (Free would):
  // only a file of enough chunks is worth it.
  for (size_t s = 0; s < a.slots.size(); ++s)
    if (a.state[s] == kReady) {
      a.state[s] = kFree;
      if (const size_t owner = a.slots[s].owner; owner > 0) ++a.workers[owner - 1].free;
    }
  a.file = file;
  a.name = std::move(name);
  a.at_offsets = IsPlainFile(file);
  a.claimed = 0;
  a.end = -1;
  if (!a.at_offsets || WorkersFor(FileSize(file), a.chunk) == 0) return;
  for (size_t i = 0; i < a.started; ++i)
    if (a.workers[i].idle) a.workers[i].wake.notify_one();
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
    if (a.claimed == k && own != nullptr) {
      // Nobody has begun chunk k: the scan reads it itself.
      ++a.claimed;
      got = ReadItself(a, hold, own, k, kTaken);
      break;
    }
    // A worker has chunk k. Sleeping workers with free slots are woken; when
    // none can go on, the scan reads a later chunk meanwhile, keeping a slot
    // for itself; else it waits a little for the worker.
    bool woken = false;
    for (size_t i = 0; i < a.started; ++i)
      if (AheadWorker& w = a.workers[i]; w.idle && w.free > 0 && a.at_offsets && MoreToRead(a)) {
        w.wake.notify_one();
        woken = true;
      }
    if (!woken && MoreToRead(a) && a.claimed > k && FreeSlots(a, 0) > 1) {
      ReadItself(a, hold, own, a.claimed++, kReady);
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
    got = ReadItself(a, hold, own, k, kTaken);
    break;
  }
  hold.unlock();
  if (got->error != 0) Fail(Failure{"read", a.name, ErrorText(got->error), 0});
  return got;
}

void GiveBack(LogAhead& a, const LogChunk* c) {
  std::lock_guard<std::mutex> hold(a.lock);
  Free(a, SlotOf(a, c));
}

}  // namespace quillmar

#include "log/ahead.h"

#include <algorithm>
#include <chrono>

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
// the next), so two free slots kept from the workers let it read a chunk
// itself whenever it must.
constexpr size_t kKeptForTheScan = 2;

// The slots given back before a sleeping worker is woken to fill them.
constexpr size_t kWakeBatch = 4;

using Clock = std::chrono::steady_clock;

void Process(LogAhead& a, LogChunk& c, long long k, size_t marker) {
  const Clock::time_point began = Clock::now();
  c.index = k;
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

// A free slot, taken for filling, or nullptr.
LogChunk* TakeFreeSlot(LogAhead& a, long long k) {
  for (size_t s = 0; s < a.slots.size(); ++s)
    if (a.state[s] == kFree) {
      a.state[s] = kFilling;
      a.slots[s].index = k;
      --a.free;
      return &a.slots[s];
    }
  return nullptr;
}

size_t SlotOf(const LogAhead& a, const LogChunk* c) {
  return static_cast<size_t>(c - a.slots.data());
}

// Whether the next chunk may exist and a worker may read it.
bool Claimable(const LogAhead& a) {
  return (a.end < 0 || a.claimed < a.end) && a.free > kKeptForTheScan;
}

void Work(void* p) {
  AheadWorker& w = *static_cast<AheadWorker*>(p);
  LogAhead& a = *w.ahead;
  std::unique_lock<std::mutex> hold(a.lock);
  for (;;) {
    ++a.idle;
    a.work.wait(hold, [&] { return a.stop || Claimable(a); });
    --a.idle;
    if (a.stop) return;
    const long long k = a.claimed++;
    LogChunk* c = TakeFreeSlot(a, k);
    hold.unlock();
    Process(a, *c, k, w.marker);
    hold.lock();
    const size_t s = SlotOf(a, c);
    if (a.state[s] == kAbandoned) {
      a.state[s] = kFree;
      ++a.free;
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
  a.work.notify_all();
  for (AheadWorker& w : a.workers) JoinThread(w.thread);
}

// The slot that holds or is filled with chunk `k`, if any.
LogChunk* SlotWith(LogAhead& a, long long k, int state) {
  for (size_t s = 0; s < a.slots.size(); ++s)
    if (a.state[s] == state && a.slots[s].index == k) return &a.slots[s];
  return nullptr;
}

// The scan reads and marks chunk `k` itself into a free slot, which it then
// holds.
LogChunk* ReadItself(LogAhead& a, std::unique_lock<std::mutex>& hold, long long k) {
  LogChunk* c = TakeFreeSlot(a, k);
  hold.unlock();
  Process(a, *c, k, 0);
  hold.lock();
  a.state[SlotOf(a, c)] = kTaken;
  return c;
}

}  // namespace

LogAhead::~LogAhead() { Stop(*this); }

int WorkersFor(std::FILE* file, size_t chunk) {
  if (!IsPlainFile(file)) return 0;
  // A few chunks are read faster than threads start.
  if (FileSize(file) < 4 * static_cast<std::uint64_t>(chunk)) return 0;
  return std::min(Processors() - 1, 8);
}

void StartAhead(LogAhead& a, std::FILE* file, std::string name, const ReadAhead& how,
                const UserFile* users) {
  a.file = file;
  a.name = std::move(name);
  a.chunk = std::max<size_t>(how.chunk, 1);
  a.users = users;
  int workers = how.workers < 0 ? WorkersFor(file, a.chunk) : how.workers;
  a.at_offsets = IsPlainFile(file);
  if (!a.at_offsets) workers = 0;  // a pipe is read in order, by the scan alone
  // Room for every worker's chunk, a batch read ahead, and the scan's.
  const size_t slots =
      workers > 0 ? static_cast<size_t>(workers) + kWakeBatch + kKeptForTheScan : kKeptForTheScan;
  a.slots = std::vector<LogChunk>(slots);
  for (LogChunk& c : a.slots) {
    SizeChunk(c.text, a.chunk);
    SizeMarks(c.marks, a.chunk);
  }
  a.state.assign(slots, kFree);
  a.free = slots;
  a.claimed = 0;
  a.end = -1;
  a.markers = std::vector<ChunkMarker>(static_cast<size_t>(workers) + 1);
  a.workers = std::vector<AheadWorker>(static_cast<size_t>(workers));
  size_t started = 0;
  for (AheadWorker& w : a.workers) {
    w.ahead = &a;
    w.marker = started + 1;
    if (!StartThread(w.thread, Work, &w)) break;
    ++started;
  }
  // Without a thread to spare, fewer do: the scan reads what is left itself.
  a.workers.resize(started);
}

const LogChunk* TakeChunk(LogAhead& a, long long k) {
  std::unique_lock<std::mutex> hold(a.lock);
  LogChunk* got = nullptr;
  for (;;) {
    if ((got = SlotWith(a, k, kReady)) != nullptr) {
      a.state[SlotOf(a, got)] = kTaken;
      break;
    }
    if (a.claimed == k) {
      // Nobody has begun chunk k: the scan reads it itself.
      ++a.claimed;
      got = ReadItself(a, hold, k);
      break;
    }
    // A worker has chunk k. When every worker is busy, read a later chunk
    // meanwhile; else wait a little for the worker.
    if (!a.workers.empty() && a.idle == 0 && Claimable(a)) {
      const long long later = a.claimed++;
      LogChunk* c = TakeFreeSlot(a, later);
      hold.unlock();
      Process(a, *c, later, 0);
      hold.lock();
      a.state[SlotOf(a, c)] = kReady;
      continue;
    }
    // Sleeping workers are woken before the scan waits.
    if (a.idle > 0 && Claimable(a)) {
      a.freed = 0;
      a.work.notify_all();
    }
    const auto patience = std::chrono::duration<double>(std::max(1e-4, 4 * a.chunk_seconds));
    if (a.ready.wait_for(hold, patience, [&] { return SlotWith(a, k, kReady) != nullptr; }))
      continue;
    // The worker is slow, most likely because another program has its
    // processor: read the chunk again in a slot of its own.
    LogChunk* slow = SlotWith(a, k, kFilling);
    if (slow == nullptr || a.free == 0) continue;
    a.state[SlotOf(a, slow)] = kAbandoned;
    got = ReadItself(a, hold, k);
    break;
  }
  hold.unlock();
  if (got->error != 0) Fail(Failure{"read", a.name, ErrorText(got->error), 0});
  return got;
}

void GiveBack(LogAhead& a, const LogChunk* c) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(a.lock);
    a.state[SlotOf(a, c)] = kFree;
    ++a.free;
    // Waking a thread costs the scan a system call: one worker is woken for
    // a few free slots, which it then fills one after another.
    wake = a.idle > 0 && ++a.freed >= kWakeBatch;
    if (wake) a.freed = 0;
  }
  if (wake) a.work.notify_one();
}

}  // namespace quillmar

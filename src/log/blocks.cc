#include "log/blocks.h"

#include <algorithm>

#include "host/files.h"

namespace quillmar {
namespace {

void Fill(LogBlocks& lb, LogBlock& b) {
  b.failure = nullptr;
  try {
    ReadBlock(lb.source, b.text);
  } catch (...) {
    b.failure = std::current_exception();
  }
}

// Gives `v` the room `usual` entries need, and back what an unusual block
// made it hold far beyond that; its entries are no longer needed.
template <typename V>
void Fit(V& v, size_t usual) {
  if (v.capacity() > 4 * usual) {
    v.clear();
    v.shrink_to_fit();
  }
  v.reserve(usual);
}

// Gives a slot the room a block of log lines usually needs, taken once when
// the read-ahead starts: grown by one worker and freed by another, the slots
// would spread over every thread's heap. Only the pages a block uses are
// ever touched.
void FitSlot(LogBlock& b, size_t block) {
  Fit(b.text.lines, block / 8 + 64);
  Fit(b.marks.marks, block / 8 + 64);
  Fit(b.marks.fact, block / 8 + 64);
  Fit(b.marks.facts, block / 16 + 64);
  Fit(b.marks.names, block / 4);
}

void MarkBlock(LogBlock& b, const CallerLookup& callers, size_t block) {
  if (b.failure) return;
  try {
    // What the block before in this slot held is no longer needed.
    FitSlot(b, block);
    SplitLines(b.text);
    MarkLines(b.text, b.marks, callers);
  } catch (...) {
    b.failure = std::current_exception();
  }
}

void Work(LogBlocks& lb) {
  const long long slots = static_cast<long long>(lb.slots.size());
  CallerMemo memo;
  const CallerLookup callers{lb.users, &memo};
  std::unique_lock<std::mutex> hold(lb.lock);
  for (;;) {
    // The block being scanned and those waiting for the scan keep their slots.
    lb.may_read.wait(hold, [&] {
      return lb.stop || lb.source_done || (!lb.reading && lb.read < lb.taken - 1 + slots);
    });
    if (lb.stop || lb.source_done) return;
    const long long k = lb.read++;
    LogBlock& b = lb.slots[static_cast<size_t>(k % slots)];
    lb.reading = true;
    hold.unlock();
    Fill(lb, b);
    hold.lock();
    lb.reading = false;
    if (b.failure || b.text.last) lb.source_done = true;
    const bool ended = lb.source_done;
    hold.unlock();
    // The next reader, or with the source done, every waiting worker to leave.
    if (ended) {
      lb.may_read.notify_all();
    } else {
      lb.may_read.notify_one();
    }
    MarkBlock(b, callers, lb.source.block);
    hold.lock();
    lb.done[static_cast<size_t>(k % slots)] = k + 1;
    if (lb.taken == k + 1) lb.marked.notify_one();  // the scan waits for this block
  }
}

}  // namespace

LogBlocks::~LogBlocks() {
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  may_read.notify_all();
  for (std::thread& t : workers) t.join();
}

int WorkersFor(std::FILE* file) {
  if (!IsPlainFile(file)) return 0;
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 2u, 9u)) - 1;
}

void StartLogBlocks(LogBlocks& lb, std::FILE* file, std::string name, int workers, size_t block,
                    const UserFile* users) {
  StartSource(lb.source, file, std::move(name), block);
  lb.users = users;
  const size_t slots = workers > 0 ? static_cast<size_t>(workers) + 4 : 1;
  lb.slots.assign(slots, LogBlock{});
  lb.done.assign(slots, 0);
  for (LogBlock& b : lb.slots) FitSlot(b, block);
  for (int i = 0; i < workers; ++i) {
    try {
      lb.workers.emplace_back(Work, std::ref(lb));
    } catch (const std::system_error&) {
      break;  // no more threads: fewer workers do
    }
  }
}

const LogBlock* TakeBlock(LogBlocks& lb) {
  if (lb.finished) return nullptr;
  if (lb.workers.empty()) {
    LogBlock& b = lb.slots[0];
    Fill(lb, b);
    MarkBlock(b, CallerLookup{lb.users, &lb.memo}, lb.source.block);
    if (b.failure) std::rethrow_exception(b.failure);
    lb.finished = b.text.last;
    return &b;
  }
  const long long slots = static_cast<long long>(lb.slots.size());
  const long long k = lb.taken;
  std::unique_lock<std::mutex> hold(lb.lock);
  ++lb.taken;  // gives back block k - 1, whose slot a worker may fill
  // A reader is woken once four slots are free, or when the scan must wait;
  // each reader wakes the next. A wake for every block would cost the scan a
  // system call each time.
  const bool ready = lb.done[static_cast<size_t>(k % slots)] == k + 1;
  if (!ready || lb.taken - 1 + slots - lb.read >= 4) lb.may_read.notify_one();
  lb.marked.wait(hold, [&] { return lb.done[static_cast<size_t>(k % slots)] == k + 1; });
  LogBlock& b = lb.slots[static_cast<size_t>(k % slots)];
  if (b.failure) std::rethrow_exception(b.failure);
  lb.finished = b.text.last;
  return &b;
}

}  // namespace quillmar

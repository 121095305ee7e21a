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

// What a block of log lines usually needs, taken once for each slot: grown
// by one worker and freed by another, the slots would spread over every
// thread's heap. Only the pages a block uses are ever touched.
size_t UsualLines(size_t block) { return block / 8 + 64; }
size_t UsualFacts(size_t block) { return block / 16 + 64; }
size_t UsualNames(size_t block) { return block / 4; }

void Reserve(LogBlock& b, size_t block) {
  b.text.lines.reserve(UsualLines(block));
  b.marks.marks.reserve(UsualLines(block));
  b.marks.fact.reserve(UsualLines(block));
  b.marks.facts.reserve(UsualFacts(block));
  b.marks.names.reserve(UsualNames(block));
}

// Gives back what an unusual block made a slot hold, far beyond the usual,
// before the slot takes its next block.
template <typename V>
void Trim(V& v, size_t usual) {
  if (v.capacity() > 4 * usual) {
    v.clear();
    v.shrink_to_fit();
    v.reserve(usual);
  }
}

void MarkBlock(LogBlock& b, const CallerLookup& callers, size_t block) {
  if (b.failure) return;
  try {
    // What the block before in this slot held is no longer needed.
    Trim(b.text.lines, UsualLines(block));
    Trim(b.marks.marks, UsualLines(block));
    Trim(b.marks.fact, UsualLines(block));
    Trim(b.marks.facts, UsualFacts(block));
    Trim(b.marks.names, UsualNames(block));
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
  for (LogBlock& b : lb.slots) Reserve(b, block);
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

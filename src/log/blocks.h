#pragma once

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/marks.h"
#include "text/lines.h"

namespace quillmar {

// One block of the log with the marks of its lines; a slot of its own in the
// cache, as each is written by another thread.
struct alignas(64) LogBlock {
  TextBlock text;
  BlockMarks marks;
  std::exception_ptr failure;  // why reading or marking it failed
};

// The log, read and marked block by block ahead of the scan by worker
// threads, and taken by the scan in order. A block is read by one worker at a
// time, in order; the marking runs in parallel.
struct LogBlocks {
  TextSource source;
  const UserFile* users = nullptr;  // callers are searched for in it while marking
  CallerMemo memo;                  // the searches made when there are no workers
  std::vector<LogBlock> slots;      // block k is in slots[k % slots.size()]
  std::vector<long long> done;      // per slot: k + 1 once block k is marked
  long long read = 0;               // blocks whose reading has begun
  long long taken = 0;              // blocks taken by the scan
  bool reading = false;             // a worker is reading
  bool source_done = false;         // the last block, or a failure, has been read
  bool finished = false;            // the scan has taken the last block
  bool stop = false;
  std::mutex lock;
  std::condition_variable may_read;  // workers wait here for a slot or their turn to read
  std::condition_variable marked;    // the scan waits here for its block
  std::vector<std::thread> workers;

  LogBlocks() = default;
  LogBlocks(const LogBlocks&) = delete;
  LogBlocks& operator=(const LogBlocks&) = delete;
  ~LogBlocks();
};

// The workers worth starting on this machine for a regular file; none for a
// pipe or device, whose reads may wait for ever.
int WorkersFor(std::FILE* file);

// Starts reading `file` (`name` is used in failures) with `workers` threads;
// with none, each block is read and marked when it is taken. Callers are
// searched for in `users` unless it is null; it must not change meanwhile.
void StartLogBlocks(LogBlocks& lb, std::FILE* file, std::string name, int workers, size_t block,
                    const UserFile* users);

// The next block, giving back the one taken before; nullptr when the last has
// been taken. Throws what reading or marking the block threw.
const LogBlock* TakeBlock(LogBlocks& lb);

}  // namespace quillmar

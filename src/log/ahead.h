#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host/threads.h"
#include "log/marks.h"
#include "text/lines.h"

namespace quillmar {

// The logs of a run read in chunks and the lines of each chunk marked
// (MarkLines), ahead of the scan: plain files by worker threads, each chunk
// read at its own offset, so that the system's copy and the marking spread
// over the processors; a pipe or device by the scan's thread alone, in order.
// The workers go on from one log to the next, so that many small logs are
// read as fast as one large one. The scan takes the chunks of one log after
// the other, in order. It never waits on a worker for long: a chunk nobody
// has begun it reads itself, and one a worker is slow with (its processor
// taken by another program) it reads again on its own.

// One chunk of the log and the marks of its lines.
struct LogChunk {
  TextChunk text;
  MarkedLines marks;
  int error = 0;         // the errno of a read that failed
  size_t log = 0;        // which of LogAhead::logs it comes from
  long long index = -1;  // which chunk of that log it holds
  size_t marker = 0;     // which of LogAhead::markers marked it
  size_t owner = 0;      // whose slot it is: 0 the scan's, w + 1 worker w's
};

// What one thread marks chunks with (see Marking): the memo of its caller
// searches and the numbers it gives door names.
struct ChunkMarker {
  CallerMemo callers;
  NameIds doors;
};

// How the log is read: the threads (below 0: as many as pay here) and the
// bytes of a chunk.
struct ReadAhead {
  int workers = -1;
  size_t chunk = 1 << 17;
};

// One log of a run as the read-ahead reads it.
struct AheadLog {
  std::FILE* file = nullptr;  // not owned
  std::string name;           // the log as written, for failures
  bool at_offsets = false;    // a plain file, read at each chunk's offset
  // The chunks the workers may read: those of its size when it was added
  // (one more when that ends on a chunk's end, the empty last one); none for
  // a pipe or device. The scan reads any chunk past them itself.
  long long chunks = 0;
};

struct LogAhead;

// A worker thread; it marks with LogAhead::markers[marker] and reads into
// slots of its own, which stay in its processor's cache.
struct AheadWorker {
  LogAhead* ahead = nullptr;
  size_t marker = 0;
  size_t free = 0;    // its slots that are free
  bool idle = false;  // it waits for a slot to fill
  std::condition_variable wake;
  Thread thread;
};

struct LogAhead {
  // The logs added and not yet ended, in the order they are scanned: the
  // first is log number `first` of the run. A deque, so that a worker may
  // hold one while another is added or an ended one let go.
  std::deque<AheadLog> logs;
  size_t first = 0;
  size_t current = 0;  // the number of the log the scan takes chunks of
  size_t chunk = 0;
  const UserFile* users = nullptr;   // callers are searched for in it while marking
  std::vector<ChunkMarker> markers;  // the scan's own first, then one per worker
  // Any free slot takes the next chunk to read; workers leave the last free
  // ones to the scan.
  std::vector<LogChunk> slots;
  std::vector<int> state;  // per slot, see ahead.cc
  size_t free = 0;         // slots free
  // The next chunk a thread may claim: chunk `claimed` of log number
  // claim_log; claim_log is the number of the next log to add while no log
  // added holds one.
  size_t claim_log = 0;
  long long claimed = 0;
  size_t freed = 0;          // slots given back since a worker was last woken
  double chunk_seconds = 0;  // how long a chunk takes, lately
  bool stop = false;
  std::mutex lock;
  std::condition_variable ready;     // the scan waits here for its chunk
  std::vector<AheadWorker> workers;  // the first `started` of them run
  size_t started = 0;

  LogAhead() = default;
  LogAhead(const LogAhead&) = delete;
  LogAhead& operator=(const LogAhead&) = delete;
  ~LogAhead();  // stops the workers
};

// Whether workers pay for plain files of `bytes` bytes in all, read in
// chunks of `chunk`: not for a few chunks.
bool WorkersPay(std::uint64_t bytes, size_t chunk);

// The workers that pay on this machine for plain files of `bytes` bytes in
// all, read in chunks of `chunk`.
int WorkersFor(std::uint64_t bytes, size_t chunk);

// Starts reading the first log of a run, `file` (`name` is used in
// failures), as `how` says (workers below 0: WorkersFor the file, none for a
// pipe or a device, whose reads may wait); callers are searched for in
// `users` unless it is null, which must not change meanwhile. Fewer workers
// start when the system cannot give more.
void StartAhead(LogAhead& a, std::FILE* file, std::string name, const ReadAhead& how,
                const UserFile* users);

// Adds the next log of the run, `file`, for the workers to read once they
// have read the logs before; `file` must stay open until the scan has ended
// it (EndLog). Returns the chunks the workers may read of it (AheadLog).
long long AddLog(LogAhead& a, std::FILE* file, std::string name);

// Ends the scan of the current log, once the scan has taken its last chunk
// and given back every chunk: the next TakeChunk takes the chunks of the next
// log added. Waits for a worker still reading a chunk of it, so that the log
// may be closed on return. Never fails.
void EndLog(LogAhead& a);

// Chunk `k` of the current log, read and marked; chunks are taken in order,
// and each is given back. Fails when it could not be read.
const LogChunk* TakeChunk(LogAhead& a, long long k);

// Gives back a chunk taken, whose slot may then be filled again.
void GiveBack(LogAhead& a, const LogChunk* c);

}  // namespace quillmar

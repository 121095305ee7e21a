#pragma once

#include <mutex>
#include <vector>

#include "host/console.h"
#include "host/replace.h"
#include "host/threads.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace quillmar {

// The signals that stop a run (SIGTERM, SIGINT, SIGHUP), caught by a thread
// of their own while the run goes on. Windows has none of them. The thread
// has a small stack, so that it costs a run under an address-space limit
// (ulimit -v) little of its room.
struct SignalWatch {
  Thread thread;
  ReplacementSet* set = nullptr;  // what a stop signal removes
  Console* con = nullptr;         // where it says so
  std::mutex lock;
  bool done = false;  // the run has ended: the next signal only ends the watch
#ifndef _WIN32
  sigset_t stops{};     // the stop signals the run was not started ignoring
  sigset_t old_mask{};  // the signals blocked before
  struct sigaction old_file_size {};
#endif
  SignalWatch() = default;
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  ~SignalWatch();  // ends the watch and gives the signals back as they were
};

// Starts watching for the stop signals on behalf of `set` (call it before any
// other thread starts, so that every thread leaves them to the watch): on
// one, the temporaries of `set` are removed, a line on `con` says why the run
// stopped, and the process ends by that signal, as its parent expects. A
// signal that comes while the set is being moved waits for the moves, and
// once they are done the run is let end. Signals the run was started ignoring
// (nohup) stay ignored. SIGXFSZ is ignored meanwhile, so that a file that
// would grow past the size limit fails its write instead of killing the run.
void WatchSignals(SignalWatch& watch, ReplacementSet& set, Console& con);

// What a stop signal does to the run, but for ending the process: unless
// `set` is in place already, removes its temporaries' names (leaving every
// file open to the thread that may be writing it) and prints the line for
// `signal` on `con`. Returns set.lock held in that case, so that nothing is
// made or moved again before the process ends; not held when the run is let
// end.
std::unique_lock<std::mutex> StopRun(ReplacementSet& set, Console& con, int signal);

}  // namespace quillmar

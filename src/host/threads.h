#pragma once

#include <pthread.h>

namespace quillmar {

// A thread of the program's own, with a small stack: the threads that read
// ahead need little, and a run under an address-space limit (ulimit -v)
// cannot spare the megabytes a thread reserves by default. The struct must
// outlive the thread.
struct Thread {
  void (*run)(void*) = nullptr;
  void* arg = nullptr;
  pthread_t id{};
  bool started = false;
};

// Starts `run(arg)` in a thread of its own. Returns false, starting nothing,
// when the system cannot give a thread or its stack: the caller goes on
// with fewer.
bool StartThread(Thread& t, void (*run)(void*), void* arg);

// Waits for the thread to end; nothing happens when it was never started.
void JoinThread(Thread& t);

// The number of processors the program may run on (those of its affinity
// mask where the system has one), at least 1.
int Processors();

}  // namespace quillmar

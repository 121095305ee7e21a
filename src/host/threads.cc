#include "host/threads.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quillmar {
namespace {

constexpr size_t kStack = size_t{256} * 1024;

// Nothing here allocates: a thread that never calls malloc gets no heap of
// its own, which would reserve much address space.
void* Enter(void* p) {
  Thread* t = static_cast<Thread*>(p);
  t->run(t->arg);
  return nullptr;
}

}  // namespace

bool StartThread(Thread& t, void (*run)(void*), void* arg) {
  t.run = run;
  t.arg = arg;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, kStack);
  t.started = pthread_create(&t.id, &attr, Enter, &t) == 0;
  pthread_attr_destroy(&attr);
  return t.started;
}

void JoinThread(Thread& t) {
  if (!t.started) return;
  pthread_join(t.id, nullptr);
  t.started = false;
}

int Processors() {
#if defined(__linux__)
  // The processors this process may use, which taskset or a container may
  // hold to fewer than the machine has.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace quillmar

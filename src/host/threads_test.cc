#include "host/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quillmar {
namespace {

void Count(void* arg) { static_cast<std::atomic<int>*>(arg)->fetch_add(1); }

TEST(Threaded, StartedThreadsRunAndAreJoined) {
  std::atomic<int> ran{0};
  Thread t[4];
  for (Thread& one : t) ASSERT_TRUE(StartThread(one, Count, &ran));
  for (Thread& one : t) JoinThread(one);
  EXPECT_EQ(ran.load(), 4);
  for (Thread& one : t) EXPECT_FALSE(one.started);
  JoinThread(t[0]);  // joining again does nothing
}

#if defined(__linux__)
// A process held to one processor (taskset, a container) has one to use,
// however many the machine has: threads beyond it only take turns.
TEST(Threaded, ProcessorsAreThoseOfTheAffinityMask) {
  int seen = 0;
  std::thread held([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    int first = 0;
    while (!CPU_ISSET(first, &set)) ++first;
    CPU_ZERO(&set);
    CPU_SET(first, &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    seen = Processors();
  });
  held.join();
  EXPECT_EQ(seen, 1);
  EXPECT_GE(Processors(), 1);
}
#endif

}  // namespace
}  // namespace quillmar

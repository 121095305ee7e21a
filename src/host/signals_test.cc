#include "host/signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <string>

#include "testing/address_space.h"
#include "testing/capture.h"
#include "testing/temp_dir.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

size_t Entries(const std::string& folder) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.exists() ? 1 : 0;
  return n;
}

struct ThreadedStopRunTest : ::testing::Test {
  TempDir dir;
  CapturedConsole console;
  ReplacementSet set;

  void SetUp() override {
    WriteFileBytes(dir.File("DOORS.ANS"), "old");
    WriteLine(AddReplacement(set, dir.File("DOORS.ANS"), console.con), "new");
    WriteLine(AddReplacement(set, dir.File("DOORS.ASC"), console.con), "new");
  }
};

TEST_F(ThreadedStopRunTest, RemovesTheTemporariesOfASetNotInPlace) {
#ifdef _WIN32
  // Windows has no stop signals to watch, and keeps the name of a file open.
  GTEST_SKIP() << "the files stay open, and Windows does not remove an open file's name";
#endif
  ASSERT_EQ(Entries(dir.path()), 3u);
  const std::unique_lock<std::mutex> hold = StopRun(set, console.con, SIGTERM);
  // Held, so that nothing is made or moved before the process ends.
  EXPECT_TRUE(hold.owns_lock());
  EXPECT_EQ(Entries(dir.path()), 1u);
  EXPECT_EQ(ReadFileBytes(dir.File("DOORS.ANS")), "old");
  EXPECT_EQ(console.Err(), "Stopped by SIGTERM: the earlier bulletins are kept.\n");
  EXPECT_EQ(console.Out(), "");
}

TEST_F(ThreadedStopRunTest, WaitsForTheMovesAndThenLetsTheRunEnd) {
  std::future<bool> stopped;
  {
    // The commit holds the set's lock while it moves the files.
    std::lock_guard<std::mutex> moving(set.lock);
    stopped = std::async(std::launch::async,
                         [&] { return StopRun(set, console.con, SIGINT).owns_lock(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    set.committed = true;
  }
  EXPECT_FALSE(stopped.get());
  EXPECT_EQ(console.Err(), "");
  // What the set made is left to it.
  EXPECT_EQ(Entries(dir.path()), 3u);
}

#if defined(QUILLMAR_ADDRESS_SPACE_TESTS)
// Under an address-space limit (ulimit -v) of a few megabytes the watch still
// starts: a thread with the usual 8 MB stack could not, and one that fitted
// left the run too little room for its buffers.
[[noreturn]] void WatchUnderLimit(size_t above) {
  LimitAddressSpace(above);
  CapturedConsole console;
  ReplacementSet set;
  SignalWatch watch;
  WatchSignals(watch, set, console.con);
  std::_Exit(watch.thread.started ? 0 : 5);
}

TEST(WatchSignals, StartsUnderATightAddressSpaceLimit) {
  if (!CanRunItself()) GTEST_SKIP() << "the test program cannot start itself here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WatchUnderLimit(4u << 20), EndedWell, "") << "4 MiB left";
}
#endif

}  // namespace
}  // namespace quillmar

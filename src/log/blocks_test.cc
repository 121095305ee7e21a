/*
 * Runs the block reader with and without worker threads and checks that the scan sees the same
 * thing either way. One helper drains a reader into copied lines, and its output without workers
 * is the reference for the threaded runs. The other tests cover a failing read and a reader
 * destroyed while blocks remain.
 */
#include "log/blocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "text/failure.h"

namespace quillmar {
namespace {

// Every line the blocks of `bytes` give, taken in order.
std::vector<std::string> TakeAll(const std::string& bytes, int workers, size_t block) {
  TempFile f(bytes);
  // Declared after the file so that it is destroyed first: its destructor joins the workers before
  // the file goes.
  LogBlocks lb;
  StartLogBlocks(lb, f.get(), "TEST.LOG", workers, block, nullptr);
  std::vector<std::string> lines;
  for (const LogBlock* b; (b = TakeBlock(lb)) != nullptr;) {
    EXPECT_EQ(b->marks.marks.size(), b->text.lines.size());
    for (size_t i = 0; i < b->text.lines.size(); ++i) lines.emplace_back(LineText(b->text, i));
  }
  EXPECT_EQ(TakeBlock(lb), nullptr);
  return lines;
}

TEST(LogBlocks, WorkersGiveTheLinesInOrder) {
  std::mt19937 rng(77);
  std::string bytes;
  for (int i = 0; i < 20000; ++i) {
    bytes += "line " + std::to_string(i) + std::string(rng() % 40, 'x');
    bytes += i % 7 == 0 ? "\n" : i % 11 == 0 ? "\r" : "\r\n";
  }
  bytes += "Executed door: LAST at 12:00";
  // At most 51 bytes a line make about 1,020,000 bytes, below the block size of 1,048,576.
  const std::vector<std::string> want = TakeAll(bytes, 0, 1 << 20);
  ASSERT_EQ(want.size(), 20001u);
  for (int workers : {0, 1, 3})
    for (size_t block : {size_t{1}, size_t{100}, size_t{4096}}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, blocks of " + std::to_string(block));
      EXPECT_EQ(TakeAll(bytes, workers, block), want);
    }
  EXPECT_TRUE(TakeAll("", 2, 64).empty());
}

TEST(LogBlocks, AReadFailureComesWithItsBlock) {
  // A folder opens for reading here, but cannot be read.
  TempDir dir;
  for (int workers : {0, 2}) {
    std::FILE* f = std::fopen(dir.path().c_str(), "rb");
    if (f == nullptr) GTEST_SKIP() << "folders do not open as files here";
    {
      // The inner scope joins the workers before fclose.
      LogBlocks lb;
      StartLogBlocks(lb, f, "C:\\TRIBBS\\TRIBBS.LOG", workers, 64, nullptr);
      try {
        TakeBlock(lb);
        ADD_FAILURE() << "no failure with " << workers << " workers";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.operation, "read");
        EXPECT_EQ(failure.file, "C:\\TRIBBS\\TRIBBS.LOG");
      }
    }
    std::fclose(f);
  }
}

TEST(LogBlocks, StopsWhenTheScanLeavesEarly) {
  // The workers are still reading ahead when the scan gives up.
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += "a line of the log\r\n";
  TempFile f(bytes);
  LogBlocks lb;
  // Three workers get seven slots, so after two takes at most eight blocks have been begun.
  StartLogBlocks(lb, f.get(), "TEST.LOG", 3, 128, nullptr);
  ASSERT_NE(TakeBlock(lb), nullptr);
  ASSERT_NE(TakeBlock(lb), nullptr);
}

}  // namespace
}  // namespace quillmar

#include "log/ahead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "testing/address_space.h"
#include "testing/temp_dir.h"
#include "text/failure.h"

namespace quillmar {
namespace {

// The text of every chunk of `bytes`, taken in order, and each chunk's
// marked lines checked against its lines.
std::vector<std::string> TakeAll(const std::string& bytes, const ReadAhead& how) {
  TempFile f(bytes);
  LogAhead a;
  StartAhead(a, f.get(), "TEST.LOG", how, nullptr);
  std::vector<std::string> chunks;
  for (long long k = 0;; ++k) {
    const LogChunk* c = TakeChunk(a, k);
    EXPECT_EQ(c->index, k);
    chunks.emplace_back(ChunkText(c->text), c->text.size);
    const TextBlock b = ChunkLines(c->text);
    for (const MarkedLine& l : c->marks.lines) EXPECT_LT(l.line, b.lines);
    const bool last = c->text.last;
    GiveBack(a, c);
    if (last) break;
  }
  return chunks;
}

TEST(LogAhead, ChunksComeInOrderWhoeverReadsThem) {
  std::mt19937 rng(77);
  std::string bytes;
  for (int i = 0; i < 20000; ++i) {
    bytes += "line " + std::to_string(i) + std::string(rng() % 40, 'x');
    bytes += i % 7 == 0 ? "\n" : i % 11 == 0 ? "\r" : "\r\n";
    if (i % 50 == 0) bytes += "Executed door: D at 10:00\r\nReturned from door at 10:05\r\n";
  }
  const std::vector<std::string> want = TakeAll(bytes, ReadAhead{0, 1 << 22});
  ASSERT_EQ(want.size(), 1u);
  for (const int workers : {0, 1, 3, 8})
    for (const size_t chunk : {size_t{1000}, size_t{4096}, size_t{65536}}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, chunks of " + std::to_string(chunk));
      std::string joined;
      for (const std::string& c : TakeAll(bytes, ReadAhead{workers, chunk})) joined += c;
      EXPECT_TRUE(joined == want[0]);
    }
  EXPECT_EQ(TakeAll("", ReadAhead{2, 64}), std::vector<std::string>{""});
}

TEST(LogAhead, AReadFailureComesWithItsChunk) {
  // A folder opens for reading here, but cannot be read.
  TempDir dir;
  for (const int workers : {0, 2}) {
    std::FILE* f = std::fopen(dir.path().c_str(), "rb");
    if (f == nullptr) GTEST_SKIP() << "folders do not open as files here";
    {
      LogAhead a;
      StartAhead(a, f, "C:\\TRIBBS\\TRIBBS.LOG", ReadAhead{workers, 64}, nullptr);
      try {
        TakeChunk(a, 0);
        ADD_FAILURE() << "no failure with " << workers << " workers";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.operation, "read");
        EXPECT_EQ(failure.file, "C:\\TRIBBS\\TRIBBS.LOG");
      }
    }
    std::fclose(f);
  }
}

TEST(LogAhead, StopsWhenTheScanLeavesEarly) {
  // The workers are still reading ahead when the scan gives up.
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += "a line of the log\r\n";
  TempFile f(bytes);
  LogAhead a;
  StartAhead(a, f.get(), "TEST.LOG", ReadAhead{3, 128}, nullptr);
  const LogChunk* first = TakeChunk(a, 0);
  ASSERT_NE(first, nullptr);
  GiveBack(a, first);
  ASSERT_NE(TakeChunk(a, 1), nullptr);
}

TEST(LogAhead, APipeIsReadInOrderByTheScanAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "no POSIX pipe here";
#else
  std::FILE* pipe =
      ::popen("i=0; while [ $i -lt 2000 ]; do echo \"line $i\"; i=$((i+1)); done", "r");
  ASSERT_NE(pipe, nullptr);
  LogAhead a;
  StartAhead(a, pipe, "PIPE", ReadAhead{4, 100}, nullptr);
  EXPECT_EQ(a.started, 0u);
  std::string text;
  for (long long k = 0;; ++k) {
    const LogChunk* c = TakeChunk(a, k);
    text.append(ChunkText(c->text), c->text.size);
    const bool last = c->text.last;
    GiveBack(a, c);
    if (last) break;
  }
  ::pclose(pipe);
  std::string want;
  for (int i = 0; i < 2000; ++i) want += "line " + std::to_string(i) + "\n";
  EXPECT_TRUE(text == want);
#endif
}

#if defined(QUILLMAR_ADDRESS_SPACE_TESTS)
// Under an address-space limit of what is mapped now plus `above` bytes:
// starts 8 workers, reads `bytes` from `f` to the end and exits: 0 when the
// text came whole and `workers_ok` holds for the workers started.
[[noreturn]] void ReadAllUnderLimit(const std::string& bytes, std::FILE* f, size_t above,
                                    bool (*workers_ok)(size_t)) {
  LimitAddressSpace(above);
  try {
    LogAhead a;
    StartAhead(a, f, "TEST.LOG", ReadAhead{8, 1 << 17}, nullptr);
    size_t at = 0;
    for (long long k = 0;; ++k) {
      const LogChunk* c = TakeChunk(a, k);
      if (bytes.compare(at, c->text.size, ChunkText(c->text), c->text.size) != 0) {
        std::fprintf(stderr, "chunk %lld differs\n", k);
        std::_Exit(3);
      }
      at += c->text.size;
      const bool last = c->text.last;
      GiveBack(a, c);
      if (last) break;
    }
    if (at != bytes.size()) std::_Exit(4);
    std::fprintf(stderr, "%zu workers\n", a.started);
    std::_Exit(workers_ok(a.started) ? 0 : 5);
  } catch (...) {
    std::fprintf(stderr, "the run failed\n");
    std::_Exit(6);
  }
}

// Under an address-space limit (ulimit -v) workers start only while memory
// is left for them and for the rest of the run; the scan reads the others'
// chunks itself, and the run never fails for want of a worker.
TEST(LogAhead, WorkersTakeOnlyTheMemoryLeft) {
  // A fresh process for each limit, whose mapped bytes are all in use: a
  // process that earlier tests ran in has freed memory mapped, which the
  // limit does not count.
  if (!CanRunItself()) GTEST_SKIP() << "the test program cannot start itself here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string bytes;
  for (int i = 0; bytes.size() < (4u << 20); ++i)
    bytes += "Executed door: DOOR" + std::to_string(i % 97) + " at 10:00\r\n";
  TempFile f(bytes);
  EXPECT_EXIT(ReadAllUnderLimit(bytes, f.get(), 8u << 20, [](size_t n) { return n == 0; }),
              EndedWell, "")
      << "8 MiB left: no worker";
  EXPECT_EXIT(
      ReadAllUnderLimit(bytes, f.get(), 48u << 20, [](size_t n) { return n >= 1 && n <= 8; }),
      EndedWell, "")
      << "48 MiB left: some workers";
}
#endif

}  // namespace
}  // namespace quillmar

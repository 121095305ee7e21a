#include "log/ahead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "host/files.h"
#include "testing/address_space.h"
#include "testing/temp_dir.h"
#include "text/failure.h"

namespace quillmar {
namespace {

// The text of every chunk of the current log of `a`, taken in order, and
// each chunk's marked lines checked against its lines.
std::vector<std::string> TakeLog(LogAhead& a) {
  std::vector<std::string> chunks;
  for (long long k = 0;; ++k) {
    const LogChunk* c = TakeChunk(a, k);
    EXPECT_EQ(c->log, a.current);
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

std::string Joined(const std::vector<std::string>& chunks) {
  std::string all;
  for (const std::string& c : chunks) all += c;
  return all;
}

// The text of every chunk of `bytes`, taken in order.
std::vector<std::string> TakeAll(const std::string& bytes, const ReadAhead& how) {
  TempFile f(bytes);
  LogAhead a;
  StartAhead(a, f.get(), "TEST.LOG", how, nullptr);
  return TakeLog(a);
}

// Changes the log `f` as a node writing it would, at offsets of its own: the
// workers read the same handle meanwhile, and on Windows a read at an offset
// moves the handle's file pointer, which fseek and _chsize go by.
void AppendToLog(std::FILE* f, const std::string& bytes) {
  const std::uint64_t end = FileFactsOf(f).size;
#ifdef _WIN32
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(end);
  at.OffsetHigh = static_cast<DWORD>(end >> 32);
  DWORD wrote = 0;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, &at));
  EXPECT_EQ(wrote, bytes.size());
#else
  EXPECT_EQ(::pwrite(::fileno(f), bytes.data(), bytes.size(), static_cast<off_t>(end)),
            static_cast<ssize_t>(bytes.size()));
#endif
}

void CutLog(std::FILE* f, std::uint64_t size) {
#ifdef _WIN32
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  EXPECT_TRUE(SetFileInformationByHandle(h, FileEndOfFileInfo, &info, sizeof info));
#else
  EXPECT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(size)), 0);
#endif
}

// The logs of a run: every log's text as the scan takes it, each log added
// before the scan begins (the workers read on into the next ones), and
// `change` applied to each file once it is added.
std::vector<std::string> TakeLogs(const std::vector<std::string>& texts, const ReadAhead& how,
                                  void (*change)(std::FILE*) = nullptr) {
  std::vector<std::unique_ptr<TempFile>> files;
  files.reserve(texts.size());
  for (const std::string& t : texts) files.push_back(std::make_unique<TempFile>(t));
  LogAhead a;
  StartAhead(a, files[0]->get(), "NODE0.LOG", how, nullptr);
  for (size_t i = 1; i < files.size(); ++i)
    AddLog(a, files[i]->get(), "NODE" + std::to_string(i) + ".LOG");
  if (change != nullptr)
    for (const auto& f : files) change(f->get());
  std::vector<std::string> seen;
  for (size_t i = 0; i < files.size(); ++i) {
    seen.push_back(Joined(TakeLog(a)));
    EndLog(a);
  }
  return seen;
}

TEST(ThreadedLogAhead, ChunksComeInOrderWhoeverReadsThem) {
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
      EXPECT_TRUE(Joined(TakeAll(bytes, ReadAhead{workers, chunk})) == want[0]);
    }
  EXPECT_EQ(TakeAll("", ReadAhead{2, 64}), std::vector<std::string>{""});
}

TEST(ThreadedLogAhead, TheWorkersReadOnFromOneLogIntoTheNext) {
  // Logs of no byte, of one, of exactly two chunks (and the empty one after
  // them), of a part of one, and of many, among many small ones.
  std::vector<std::string> texts = {"", "x", std::string(size_t{2} * 512, 'y'), "line\r\n"};
  std::string many;
  for (int i = 0; i < 3000; ++i)
    many += "Executed door: D" + std::to_string(i % 13) + " at 10:00\r\n";
  texts.push_back(many);
  for (int i = 0; i < 40; ++i) texts.push_back(many.substr(0, 100 * static_cast<size_t>(i)));
  texts.push_back("");
  for (const int workers : {0, 1, 3, 8})
    for (const size_t chunk : {size_t{512}, size_t{4096}}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, chunks of " + std::to_string(chunk));
      const std::vector<std::string> seen = TakeLogs(texts, ReadAhead{workers, chunk});
      ASSERT_EQ(seen.size(), texts.size());
      for (size_t i = 0; i < texts.size(); ++i) EXPECT_TRUE(seen[i] == texts[i]) << "log " << i;
    }
}

TEST(ThreadedLogAhead, ALogThatChangesWhileItIsReadNeverStopsTheScan) {
  // A node still writes its log, or it is rotated, after it was added: the
  // workers read the chunks of its size then, the scan any after them, and
  // chunks past a new end are dropped before the next log.
  std::string text;
  for (int i = 0; i < 400; ++i) text += "a line of a node's log " + std::to_string(i) + "\r\n";
  const std::vector<std::string> texts = {text, text, text};
  static const std::string more(5000, 'z');
  for (const int workers : {0, 3}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    const std::vector<std::string> grown =
        TakeLogs(texts, ReadAhead{workers, 512}, [](std::FILE* f) { AppendToLog(f, more); });
    for (const std::string& seen : grown) {
      // What was there when each chunk was read: the log, then some or all
      // of the bytes that came.
      EXPECT_GE(seen.size(), text.size());
      EXPECT_TRUE((text + more).compare(0, seen.size(), seen) == 0);
      if (workers == 0) {
        EXPECT_TRUE(seen == text + more);
      }
    }
    const std::vector<std::string> cut =
        TakeLogs(texts, ReadAhead{workers, 512}, [](std::FILE* f) { CutLog(f, 1000); });
    for (const std::string& seen : cut) {
      // What was read before the cut, then nothing.
      EXPECT_GE(seen.size(), 1000u);
      EXPECT_TRUE(text.compare(0, seen.size(), seen) == 0);
      if (workers == 0) {
        EXPECT_EQ(seen.size(), 1000u);
      }
    }
  }
}

TEST(ThreadedLogAhead, AReadFailureComesWithItsChunk) {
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

TEST(ThreadedLogAhead, StopsWhenTheScanLeavesEarly) {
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

TEST(ThreadedLogAhead, APipeIsReadInOrderByTheScanAlone) {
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
TEST(ThreadedLogAhead, WorkersTakeOnlyTheMemoryLeft) {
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

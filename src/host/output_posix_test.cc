// How the trace's writer ends under an address-space limit, which Windows
// does not have.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "host/output.h"
#include "testing/temp_dir.h"

namespace quillmar {
namespace {

// The exit status of a child whose allocations the address-space limit did
// not bound: an emulator such as qemu-user reserves the program's address
// space at its start.
constexpr int kUnbounded = 77;

// Takes every allocation the address space still allows, up to a limit a
// little above what the process has now; exits with kUnbounded when more
// than that was given.
void TakeAllMemory() {
  long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  if (pages == 0) std::_Exit(4);
  const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  constexpr rlim_t kAbove = 4 << 20;
  const rlimit limit{now + kAbove, now + kAbove};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(4);
  // Kept in a volatile, or the compiler may drop allocations never used.
  void* volatile taken = nullptr;
  rlim_t total = 0;
  for (size_t size : {size_t{64} << 10, size_t{64}}) do {
      taken = std::malloc(size);
      total += size;
      if (total > 4 * kAbove) std::_Exit(kUnbounded);
    } while (taken != nullptr);
}

TEST(ThreadedBlockWriter, FinishingWithoutMemoryToJoinWritesTheWaitingBytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator does not run out under an address-space limit";
#endif
  // A handed block that waits for its output block to fill, and bytes
  // pending after it: a run ending on a failure finishes the writer with no
  // memory left, and must neither fail for want of it nor lose the bytes.
  TempDir dir;
  const std::string path = dir.File("QUILLMAR.TMP");
  const std::string handed(kOutputBlock / 2, 'h');
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OutputFile out;
    CreateOutput(out, path);
    BlockWriter w;
    StartBlockWriter(w, out);
    PendingBytes block;
    GrowPending(block, handed.size());
    std::memcpy(block.bytes.get(), handed.data(), handed.size());
    block.used = handed.size();
    AppendBlock(out, block);
    Write(out, "pending");
    TakeAllMemory();
    try {
      FinishBlockWriter(w);
      CloseOutput(out);
    } catch (const std::bad_alloc&) {
      std::_Exit(3);
    }
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  if (WEXITSTATUS(status) == kUnbounded)
    GTEST_SKIP() << "an address-space limit does not bound allocations here (an emulator)";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(ReadFileBytes(path) == handed + "pending");
}

}  // namespace
}  // namespace quillmar

#pragma once

// Helpers for tests that run a piece of the program under an address-space
// limit (ulimit -v), each in a fresh process started by a death test.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLMAR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLMAR_SANITIZED 1
#endif
#endif

// Sanitizers reserve far more address space than any limit here allows.
#if defined(__linux__) && !defined(QUILLMAR_SANITIZED)
#define QUILLMAR_ADDRESS_SPACE_TESTS 1

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>

namespace quillmar {

// The exit status of a child in which the limit does not hold: an emulator
// (qemu-user) does not keep it.
constexpr int kLimitNotKept = 96;

// The address space this process has mapped.
inline size_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  size_t kb = 0;
  while (status >> key)
    if (key == "VmSize:" && status >> kb) break;
  return kb * 1024;
}

// Limits this process to what it has mapped now plus `above` bytes; exits
// with kLimitNotKept when the limit does not hold, 2 when it cannot be set.
inline void LimitAddressSpace(size_t above) {
  const rlimit limit{MappedBytes() + above, MappedBytes() + above};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  if (void* volatile probe = std::malloc(above + (64u << 20)); probe != nullptr) {
    std::free(probe);
    std::_Exit(kLimitNotKept);
  }
}

// Whether the test program can start itself again, as death tests do; an
// emulator that runs it (qemu-user) may not run the programs it starts.
inline bool CanRunItself() {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/proc/self/exe", "/proc/self/exe", "--gtest_list_tests", "--gtest_filter=-*",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A child that exited with 0, or in which the limit did not hold.
inline bool EndedWell(int status) {
  return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kLimitNotKept);
}

}  // namespace quillmar

#endif

#include "host/system.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <exception>
#include <initializer_list>

namespace quillmar {
namespace {

#ifndef _WIN32
// Whether descriptor `fd` is open on the null device.
bool IsNullDevice(int fd) {
  struct stat open {
  }, null{};
  return ::fstat(fd, &open) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(open.st_mode) &&
         open.st_rdev == null.st_rdev;
}

// In a child process: closes the descriptors of `closed`, takes the standard
// streams and opens a file; ends with 0 when each of them is the null device
// and the file got a descriptor past them.
void TakeAndOpen(std::initializer_list<int> closed) {
  for (int fd : closed) ::close(fd);
  TakeStandardStreams();
  const int file = ::open("/dev/zero", O_RDONLY);
  bool ok = file > 2;
  for (int fd : closed) ok = ok && IsNullDevice(fd);
  std::_Exit(ok ? 0 : 1);
}

TEST(StandardStreams, ClosedOnesAreTakenByTheNullDevice) {
  // Standard output alone (quillmar >&-), all three, and a gap below one
  // that is open.
  EXPECT_EXIT(TakeAndOpen({1}), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(TakeAndOpen({0, 1, 2}), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(TakeAndOpen({0, 2}), ::testing::ExitedWithCode(0), "");
}

TEST(StandardStreams, OpenOnesAreLeftAlone) {
  struct stat before {};
  ASSERT_EQ(::fstat(2, &before), 0);
  TakeStandardStreams();
  struct stat after {};
  ASSERT_EQ(::fstat(2, &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_dev, after.st_dev);
}
#endif

TEST(Aborts, AnAbortEndsWithTheFatalReport) {
  // What the runtime does when an exception cannot be allocated or escapes.
  EXPECT_EXIT(
      {
        EndAbortsAsFatal();
        std::terminate();
      },
      ::testing::ExitedWithCode(3), "^Fatal error: Out of memory\n$");
}

}  // namespace
}  // namespace quillmar

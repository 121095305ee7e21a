// Files past 2 GiB: a log kept for years, and the trace of one, outgrow what
// a 32-bit file offset reaches, which is what 32-bit Linux (armhf) has unless
// the build asks for 64-bit offsets.

#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/files.h"
#include "testing/temp_dir.h"

namespace quillmar {
namespace {

static_assert(sizeof(off_t) >= 8, "logs past 2 GiB need 64-bit file offsets");

constexpr off_t kFar = (off_t{1} << 31) + 4096;

// Makes `path` a sparse file with `text` at kFar; false when the file system
// cannot hold one.
bool WriteFar(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = ::pwrite(fd, text.data(), text.size(), kFar) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

TEST(LargeFiles, InputIsReadPastTwoGiB) {
  TempDir dir;
  const std::string path = dir.File("NODE1.LOG");
  if (!WriteFar(path, "END")) GTEST_SKIP() << "this file system holds no sparse file past 2 GiB";
  FileHandle in = OpenInput(path);
  const FileFacts facts = FileFactsOf(in.get());
  EXPECT_TRUE(facts.plain);
  EXPECT_EQ(facts.size, static_cast<std::uint64_t>(kFar) + 3);
  ASSERT_EQ(::fseeko(in.get(), kFar, SEEK_SET), 0);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, in.get()), 3u);
  EXPECT_EQ(std::string(buf, 3), "END");
}

TEST(LargeFiles, OutputIsWrittenPastTwoGiB) {
  TempDir dir;
  const std::string path = dir.File("QUILLMAR.TMP");
  OutputFile out;
  CreateOutput(out, path);
  if (::ftruncate(::fileno(out.file.get()), kFar) != 0)
    GTEST_SKIP() << "this file system holds no sparse file past 2 GiB";
  ASSERT_EQ(::fseeko(out.file.get(), 0, SEEK_END), 0);
  WriteLine(out, "END");
  CloseOutput(out);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kFar + 5);
}

}  // namespace
}  // namespace quillmar

#endif

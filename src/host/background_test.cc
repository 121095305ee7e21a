/*
 * Compares a file written through the thread with one written directly, then drives the failure
 * path with /dev/full, a device that refuses every write for lack of space.
 */
#include "host/background.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/temp_dir.h"
#include "text/failure.h"

namespace quillmar {
namespace {

// Lines of every length up to a few kilobytes, several blocks in all.
void WriteMany(OutputFile& out) {
  // Lengths run from 0 to 2999 twice, then from 0 to 1999: 10,996,000 bytes before line ends.
  for (int i = 0; i < 8000; ++i) {
    const std::string line(static_cast<size_t>(i % 3000), static_cast<char>('a' + i % 26));
    if (i % 3 == 0) {
      WriteLine(out, line);
    } else {
      Write(out, line);
      Write(out, "\r\n");
    }
  }
}

TEST(BackgroundWriter, WritesTheSameBytes) {
  TempDir dir;
  OutputFile plain;
  CreateOutput(plain, dir.File("PLAIN.TMP"));
  WriteMany(plain);
  CloseOutput(plain);

  OutputFile out;
  CreateOutput(out, dir.File("QUILLMAR.TMP"));
  {
    BackgroundWriter w;
    StartBackground(w, out);
    WriteMany(out);
    FinishBackground(w);
    EXPECT_EQ(out.background, nullptr);
  }
  // The file must still take writes by itself once the thread is gone.
  Write(out, "after\r\n");
  CloseOutput(out);
  const std::string want = ReadFileBytes(dir.File("PLAIN.TMP")) + "after\r\n";
  EXPECT_GT(want.size(), 4 * kOutputBlock);
  // Compared inside EXPECT_TRUE, so that a mismatch does not print both texts in full.
  EXPECT_TRUE(ReadFileBytes(dir.File("QUILLMAR.TMP")) == want);
}

TEST(BackgroundWriter, AFailedBlockFailsWhatComesAfter) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  OutputFile out;
  CreateOutput(out, "/dev/full");
  BackgroundWriter w;
  StartBackground(w, out);
  try {
    // The failure may come out of a later hand-over in here or only out of FinishBackground, so
    // both stand in the try.
    WriteMany(out);
    FinishBackground(w);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.operation, "write");
    EXPECT_EQ(f.file, "/dev/full");
    EXPECT_EQ(f.reason, "No space left on device");
  }
  // The failure stays for whoever asks next.
  EXPECT_THROW(FinishBackground(w), Failure);
}

}  // namespace
}  // namespace quillmar

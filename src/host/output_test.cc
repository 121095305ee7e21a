#include "host/output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"
#include "text/failure.h"

namespace quillmar {
namespace {

// Lines of every length up to a few kilobytes, several blocks in all.
void WriteMany(OutputFile& out) {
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

TEST(ThreadedBlockWriter, WritesTheSameBytes) {
  TempDir dir;
  OutputFile plain;
  CreateOutput(plain, dir.File("PLAIN.TMP"));
  WriteMany(plain);
  CloseOutput(plain);

  OutputFile out;
  CreateOutput(out, dir.File("QUILLMAR.TMP"));
  {
    BlockWriter w;
    StartBlockWriter(w, out);
    WriteMany(out);
    FinishBlockWriter(w);
    EXPECT_EQ(out.writer, nullptr);
  }
  Write(out, "after\r\n");
  CloseOutput(out);
  const std::string want = ReadFileBytes(dir.File("PLAIN.TMP")) + "after\r\n";
  EXPECT_GT(want.size(), 4 * kOutputBlock);
  EXPECT_TRUE(ReadFileBytes(dir.File("QUILLMAR.TMP")) == want);
}

TEST(ThreadedBlockWriter, AFailedBlockFailsWhatComesAfter) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  OutputFile out;
  CreateOutput(out, "/dev/full");
  BlockWriter w;
  StartBlockWriter(w, out);
  try {
    WriteMany(out);
    FinishBlockWriter(w);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.operation, "write");
    EXPECT_EQ(f.file, "/dev/full");
    EXPECT_EQ(f.reason, "No space left on device");
  }
  // The failure stays for whoever asks next.
  EXPECT_THROW(FinishBlockWriter(w), Failure);
}

TEST(OutputFile, EveryWayOfAppendingGivesTheSameBytes) {
  // Pieces, lines and the pieces of trace lines, across block boundaries,
  // against the bytes put together in memory.
  TempDir dir;
  OutputFile out;
  CreateOutput(out, dir.File("OUT.TMP"));
  std::string want;
  for (int i = 0; i < 30000; ++i) {
    const std::string piece(static_cast<size_t>(i % 97), static_cast<char>('A' + i % 26));
    switch (i % 3) {
      case 0:
        Write(out, piece);
        want += piece;
        break;
      case 1:
        WriteLine(out, piece);
        want += piece + "\r\n";
        break;
      default: {
        char* d = Room(out, piece.size() + 1);
        std::memcpy(d, piece.data(), piece.size());
        d[piece.size()] = '|';
        Commit(out, piece.size() + 1);
        want += piece + "|";
      }
    }
  }
  CloseOutput(out);
  EXPECT_GT(want.size(), kOutputBlock);
  EXPECT_TRUE(ReadFileBytes(dir.File("OUT.TMP")) == want);
}

TEST(OutputFile, AnExistingFileIsEmptiedAndWrittenInPlace) {
  // The file keeps its other names: what is written goes to the file that
  // was there, emptied as soon as it is created.
  TempDir dir;
  const std::string old(3 * kOutputBlock, 'o');
  WriteFileBytes(dir.File("OUT.TMP"), old);
  std::filesystem::create_hard_link(dir.File("OUT.TMP"), dir.File("OTHER.TMP"));
  OutputFile out;
  CreateOutput(out, dir.File("OUT.TMP"));
  EXPECT_EQ(ReadFileBytes(dir.File("OTHER.TMP")), "");
  WriteLine(out, "new");
  CloseOutput(out);
  EXPECT_EQ(ReadFileBytes(dir.File("OUT.TMP")), "new\r\n");
  EXPECT_EQ(ReadFileBytes(dir.File("OTHER.TMP")), "new\r\n");
}

}  // namespace
}  // namespace quillmar

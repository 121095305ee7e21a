#include "host/output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "text/failure.h"

namespace quillmar {
namespace {

// Lines of every length up to a few kilobytes, several blocks in all.
void WriteMany(OutputFile& out) {
  for (int i = 0; i < 8000; ++i) {
    // Lengths run from 0 to 2999 and start over, so empty lines are among them; 8000 of them come
    // to about 11 MB.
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

// What a run of appends left: where it failed, the bytes written when its
// writer finished, those still pending then, and the file's bytes.
struct Appended {
  int failed_at = -1;
  std::string written;
  std::string pending;
  std::string file;
};

// Appends, with a writer running, a line of `n` bytes for each n below 1000
// and a block of `n` bytes for each other, the blocks handed over whole when
// `whole`, else copied in pieces; then finishes the writer and closes.
Appended AppendWithWriter(const std::string& path, const std::vector<size_t>& sizes, bool whole) {
  Appended got;
  OutputFile out;
  CreateOutput(out, path);
  PendingBytes block;
  {
    BlockWriter w;
    StartBlockWriter(w, out);
    try {
      for (size_t i = 0; i < sizes.size(); ++i) {
        got.failed_at = static_cast<int>(i);
        const char c = static_cast<char>('a' + i % 26);
        if (sizes[i] < 1000) {
          WriteLine(out, std::string(sizes[i], c));
          continue;
        }
        GrowPending(block, sizes[i]);
        std::memset(block.bytes.get(), c, sizes[i]);
        block.used = sizes[i];
        if (whole) {
          AppendBlock(out, block);
          EXPECT_EQ(block.used, 0u);
        } else {
          WritePieces(out, std::string_view(block.bytes.get(), block.used));
        }
      }
      got.failed_at = -1;
    } catch (const Failure&) {
    }
    try {
      FinishBlockWriter(w);
    } catch (const Failure&) {
      if (got.failed_at < 0) got.failed_at = static_cast<int>(sizes.size());
    }
  }
  got.pending = std::string(out.pending.bytes.get(), out.pending.used);
  if (path != "/dev/full") {
    got.written = ReadFileBytes(path);
    CloseOutput(out);
    got.file = ReadFileBytes(path);
  }
  return got;
}

// Runs of appends that fill output blocks inside handed blocks, on their
// edges, many times over, and with more small pieces than the writer holds.
std::vector<std::vector<size_t>> AppendRuns() {
  std::vector<std::vector<size_t>> runs = {
      {},
      {5000},
      {10, 300000, 20, 300000, 300000, 300000, 300000, 40},
      {3 * kOutputBlock + 17, 1, 2 * kOutputBlock},
      {kOutputBlock, kOutputBlock / 4, kOutputBlock / 4 - 2, 0, kOutputBlock / 2},
      {999, 1000, 998, 1001, 250000, 997, 260000, 996, 270000, 995, 280000, 994, 290000},
  };
  std::vector<size_t> small;
  small.reserve(300);
  for (int i = 0; i < 300; ++i) small.push_back(i % 2 == 0 ? 1000 + 37 * i : 3);
  runs.push_back(small);
  std::vector<size_t> blocks;
  blocks.reserve(40);
  for (int i = 0; i < 40; ++i) blocks.push_back(1000 + 61 * i * i);
  runs.push_back(blocks);
  return runs;
}

TEST(ThreadedBlockWriter, HandedBlocksGoOutAsCopiesWould) {
  // The same bytes, in the same blocks: as much is written when the writer
  // finishes, the rest pending, whether the blocks were copied or handed.
  TempDir dir;
  const std::vector<std::vector<size_t>> runs = AppendRuns();
  for (size_t r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE("run " + std::to_string(r));
    const Appended copied = AppendWithWriter(dir.File("COPIED.TMP"), runs[r], false);
    const Appended handed = AppendWithWriter(dir.File("HANDED.TMP"), runs[r], true);
    EXPECT_EQ(handed.failed_at, -1);
    EXPECT_EQ(copied.failed_at, -1);
    EXPECT_EQ(handed.written.size(), copied.written.size());
    EXPECT_TRUE(handed.written == copied.written);
    EXPECT_TRUE(handed.pending == copied.pending);
    EXPECT_TRUE(handed.file == copied.file);
    EXPECT_EQ(handed.file.size(), handed.written.size() + handed.pending.size());
  }
}

TEST(ThreadedBlockWriter, AHandedBlockThatCannotBeWrittenFailsWhereACopyWould) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::vector<std::vector<size_t>> runs = AppendRuns();
  for (size_t r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE("run " + std::to_string(r));
    const Appended copied = AppendWithWriter("/dev/full", runs[r], false);
    const Appended handed = AppendWithWriter("/dev/full", runs[r], true);
    EXPECT_EQ(handed.failed_at, copied.failed_at);
    EXPECT_TRUE(handed.pending == copied.pending);
  }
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
        // Room hands out space to fill directly and Commit counts it as written: for i = 2 that is
        // 3 bytes, "CC|".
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

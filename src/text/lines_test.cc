#include "text/lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "testing/line_blocks.h"
#include "testing/temp_dir.h"
#include "text/failure.h"
#include "text/search.h"

namespace quillmar {
namespace {

using std::string_literals::operator""s;

// Block sizes small enough that lines, CR LF pairs and needles straddle the
// block boundaries, and one that holds every test file whole.
constexpr size_t kBlocks[] = {1, 2, 3, 4, 5, 7, 1 << 20};

// Every vector width there are passes for; a test runs those this processor has.
constexpr VectorWidth kWidths[] = {VectorWidth::k8, VectorWidth::k16, VectorWidth::k32,
                                   VectorWidth::k64};

// Every line of `bytes`, read while the file is not exhausted; checks the
// line number after each line.
std::vector<std::string> ReadAll(std::string_view bytes, size_t block) {
  TempFile f(bytes);
  LineReader r;
  StartReading(r, f.get(), "TEST.LOG", block);
  std::vector<std::string> lines;
  while (!Exhausted(r)) {
    const std::string_view line = ReadLine(r);
    EXPECT_EQ(line, r.line);
    lines.emplace_back(line);
    EXPECT_EQ(LineNumber(r), static_cast<long long>(lines.size()));
  }
  EXPECT_THROW(ReadLine(r), Failure);
  return lines;
}

struct LinesCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(Lines, ReadLine) {
  const LinesCase cases[] = {
      {"", {}},
      {"abc", {"abc"}},
      // Nothing but the end follows the last line end: one line, not two.
      {"abc\r\n", {"abc"}},
      {"abc\r\n\r\n", {"abc", ""}},
      {"one\r\ntwo\r\nthree", {"one", "two", "three"}},
      {"one\r\n\r\nthree\r\n", {"one", "", "three"}},
      // A lone CR ends the line and the next byte begins the next one.
      {"a\rb", {"a", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\r", {"a"}},
      {"\r", {""}},
      {"\r\r", {"", ""}},
      {"\r\n", {""}},
      // A lone LF ends the line too, for files edited on the host.
      {"a\nb", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\n", {""}},
      {"a\n\nb\n", {"a", "", "b"}},
      // NUL bytes are dropped everywhere, also between CR and LF.
      {"a\0b\0\r\0\nc"s, {"ab", "c"}},
      {"\0\0\0"s, {}},
      {"\0\0\0\0\0\0\0\0\0\0\0\0\r\n\0\0\0\0\0\0"s, {""}},
      {"\0ab\0\0\0\0\0\0\0\0\0cd\0"s, {"abcd"}},
      // Ctrl-Z ends the file: nothing after it is read, even more lines.
      {"ab\x1a"
       "cd\r\nef\r\n",
       {"ab"}},
      {"ab\r\n\x1a"
       "cd\r\n",
       {"ab"}},
      {"ab\r\x1a\n", {"ab"}},
      {"\x1a"
       "abc",
       {}},
      {"ab\r\n\0\0\x1a\0\r\n"s, {"ab"}},
      // A line much longer than any block: the buffer grows.
      {std::string(1000, 'x') + "\r\n" + std::string(300, 'y'),
       {std::string(1000, 'x'), std::string(300, 'y')}},
  };
  for (const LinesCase& c : cases) {
    for (size_t block : kBlocks) {
      SCOPED_TRACE(testing::PrintToString(c.bytes) + " block " + std::to_string(block));
      EXPECT_EQ(ReadAll(c.bytes, block), c.lines);
    }
  }
}

TEST(Lines, ExhaustedOnlyAtTheEnd) {
  for (size_t block : kBlocks) {
    SCOPED_TRACE(block);
    TempFile f("abc\r\n\r\n\x1a\r\n");
    LineReader r;
    StartReading(r, f.get(), "TEST.LOG", block);
    EXPECT_FALSE(Exhausted(r));
    EXPECT_EQ(ReadLine(r), "abc");
    // An empty line still follows.
    EXPECT_FALSE(Exhausted(r));
    EXPECT_EQ(ReadLine(r), "");
    EXPECT_TRUE(Exhausted(r));
    EXPECT_TRUE(Exhausted(r));
    EXPECT_EQ(LineNumber(r), 2);
  }
}

TEST(Lines, ReadingPastTheEndFails) {
  TempFile f("abc\r\n");
  LineReader r;
  StartReading(r, f.get(), "C:\\TRIBBS\\TRIBBS.LOG", 4);
  ReadLine(r);
  try {
    ReadLine(r);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.operation, "read");
    EXPECT_EQ(failure.file, "C:\\TRIBBS\\TRIBBS.LOG");
  }
  EXPECT_EQ(LineNumber(r), 1);
}

TEST(Lines, TheLineLastReadStaysWhileTheReaderLooksAhead) {
  // Exhausted never gives up the block that holds the line last read: the
  // line and its number survive, and 64 readable bytes follow it for the line
  // searches.
  for (size_t block : kBlocks) {
    SCOPED_TRACE(block);
    TempFile f("first line\r\nsecond line is longer\r\nDOOR: x\r\nlast");
    LineReader r;
    StartReading(r, f.get(), "TEST.LOG", block);
    EXPECT_EQ(ReadLine(r), "first line");
    EXPECT_FALSE(Exhausted(r));
    EXPECT_EQ(r.line, "first line");
    EXPECT_EQ(LineNumber(r), 1);
    EXPECT_EQ(InstrLine(r.line, Needle("line")), 7);
    EXPECT_EQ(ReadLine(r), "second line is longer");
    EXPECT_FALSE(Exhausted(r));
    EXPECT_EQ(r.line, "second line is longer");
    EXPECT_EQ(InstrLine(r.line, Needle("longer")), 16);
    EXPECT_EQ(InstrLine(r.line, Needle("longer\r")), 0);
    EXPECT_EQ(LineNumber(r), 2);
    EXPECT_EQ(ReadLine(r), "DOOR: x");
    EXPECT_FALSE(Exhausted(r));
    EXPECT_EQ(r.line, "DOOR: x");
    EXPECT_EQ(InstrLine(r.line, Needle("x")), 7);
    EXPECT_EQ(LineNumber(r), 3);
    EXPECT_EQ(ReadLine(r), "last");
    EXPECT_TRUE(Exhausted(r));
    EXPECT_EQ(r.line, "last");
    EXPECT_EQ(InstrLine(r.line, Needle("lastx")), 0);
    EXPECT_EQ(LineNumber(r), 4);
  }
}

TEST(Lines, NulBytesCountTowardTheLengthOfALine) {
  // An endless run of NUL bytes (a log that is /dev/zero) holds no line end,
  // and no text either: it fails as a line longer than kMostLine would, once
  // that many bytes were read, whether it comes first or after a line.
  for (const bool after_a_line : {false, true}) {
    SCOPED_TRACE(after_a_line);
    LineBlocks lb;
    StartBlocks(lb, "NODE1.LOG");
    TextChunk first, nuls;
    SizeChunk(first, 8);
    SizeChunk(nuls, 1 << 20);
    std::memcpy(ChunkRoom(first), "abc\r\n\0\0\0", 8);
    PrepareChunk(first, 8, false);
    std::uint64_t read = 0;
    try {
      bool given_first = !after_a_line;
      for (;;) {
        TextBlock b;
        BlockNeed need = NextBlock(lb, b);
        bool follows = false;
        if (need == BlockNeed::Ready) {
          EXPECT_EQ(b.lines, 1u);
          need = LineFollows(lb, follows);
        }
        ASSERT_EQ(need, BlockNeed::Chunk);
        if (!given_first) {
          given_first = true;
          GiveChunk(lb, &first);
          continue;
        }
        lb.nfreed = 0;
        std::memset(ChunkRoom(nuls), 0, 1 << 20);
        PrepareChunk(nuls, 1 << 20, false);
        read += 1 << 20;
        ASSERT_LE(read, kMostLine + (1 << 20)) << "no failure";
        GiveChunk(lb, &nuls);
      }
    } catch (const Failure& f) {
      EXPECT_EQ(f.reason, "a line is longer than 4294967167 bytes");
      EXPECT_GT(read + 3, kMostLine);
    }
  }
}

// Checks each width this processor has against the rule, on the `n` bytes
// at `p`: an LF, or a CR that no LF follows (a last CR only when `closed`,
// nothing follows).
void CheckLineEndsOfEveryWidth(const char* p, size_t n, bool closed) {
  std::vector<std::uint64_t> want(n / 64 + 1, 0);
  size_t count = 0;
  for (size_t i = 0; i < n; ++i)
    if (p[i] == '\n' || (p[i] == '\r' && (i + 1 < n ? p[i + 1] != '\n' : closed))) {
      want[i / 64] |= std::uint64_t{1} << (i % 64);
      ++count;
    }
  for (const VectorWidth w : kWidths) {
    if (!HasVectors(w)) continue;
    SCOPED_TRACE("width " + std::to_string(static_cast<int>(w)) + ", " + std::to_string(n) +
                 " bytes");
    std::vector<std::uint64_t> ends(n / 64 + 1, ~std::uint64_t{0});
    ASSERT_EQ(FindLineEnds(p, n, closed, ends.data(), w), count);
    ASSERT_EQ(ends, want);
  }
}

TEST(Lines, EveryVectorWidthFindsTheLineEndsThePlainWay) {
  std::mt19937 rng(61);
  const char alphabet[] = {'a', '\r', '\n', ' ', '\r', '\n'};
  for (int round = 0; round < 3000; ++round) {
    const size_t n = rng() % 300;
    std::vector<char> text(kTextFront + n + kTextPadding, '\0');
    char* p = text.data() + kTextFront;
    for (size_t i = 0; i < n; ++i) p[i] = alphabet[rng() % std::size(alphabet)];
    CheckLineEndsOfEveryWidth(p, n, rng() % 2 == 0);
    if (HasFatalFailure()) return;
  }
}

TEST(Lines, EveryVectorWidthFindsTheLineEndsAtEveryAlignmentAndWordEdge) {
  // Every start within a 64-byte line of memory and every length around
  // the 64-byte words of the result, in bytes that differ from CR or LF in
  // one bit only (the high bit most of all), with such bytes before the text
  // too; zero padding follows it, as the callers give.
  const char hostile[] = {'\r',   '\n',   '\r',   '\n',   '\x8d', '\x8a', '\x0c',
                          '\x0b', '\x0e', '\x09', '\xff', '\x80', '\x7f', 'a'};
  std::vector<size_t> lengths;
  for (size_t edge = 0; edge <= 256; edge += 64)
    for (size_t n = edge < 2 ? 0 : edge - 2; n <= edge + 2; ++n) lengths.push_back(n);
  std::mt19937 rng(2027);
  std::vector<char> buf(64 + kTextFront + 64 + 260 + kTextPadding);
  const size_t base = (64 - reinterpret_cast<std::uintptr_t>(buf.data()) % 64) % 64 + kTextFront;
  for (size_t align = 0; align < 64; ++align)
    for (const size_t n : lengths)
      for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("start " + std::to_string(align));
        char* p = buf.data() + base + align;
        for (char* q = buf.data(); q < p + n; ++q) *q = hostile[rng() % std::size(hostile)];
        std::memset(p + n, 0, kTextPadding);
        CheckLineEndsOfEveryWidth(p, n, round % 2 == 0);
        if (HasFatalFailure()) return;
      }
}

// The line rule written out plainly, for the property test below.
std::vector<std::string> Split(std::string_view bytes) {
  std::string s;
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c != '\0') s += c;
  }
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < s.size()) {
    const size_t j = s.find_first_of("\r\n", i);
    if (j == std::string::npos) {
      lines.push_back(s.substr(i));
      break;
    }
    lines.push_back(s.substr(i, j - i));
    i = j + (s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// Every line of the blocks of `bytes` read in chunks of `chunk` bytes,
// checking what each block promises: at least one line but for the last,
// lines numbered on from the blocks before, zero padding after the text.
std::vector<std::string> ReadBlocks(std::string_view bytes, size_t chunk) {
  std::vector<std::string> lines;
  ForEachBlock(bytes, chunk, [&](const TextBlock& b, bool last) {
    EXPECT_EQ(b.before, static_cast<long long>(lines.size()));
    // Zero bytes follow the whole text: the chunk's, or the joined lines'.
    const char* text_end = b.chunk != nullptr  ? ChunkText(*b.chunk) + b.chunk->size
                           : b.text == nullptr ? nullptr
                                               : b.text + b.end;
    for (size_t k = 0; text_end != nullptr && k < kTextPadding; ++k) EXPECT_EQ(text_end[k], '\0');
    size_t at = b.begin;
    for (size_t i = 0; i < b.lines; ++i) {
      const LineAt line = LineFrom(b, at);
      lines.emplace_back(line.text);
      at = line.next;
    }
    EXPECT_EQ(at, b.end);
    if (!last) {
      EXPECT_GT(b.lines, 0u) << "a block without lines before the end";
    }
  });
  return lines;
}

TEST(Lines, AgreesWithAPlainSplitter) {
  std::mt19937 rng(20240601);
  const char alphabet[] = {'a', '*', '\r', '\n', '\0', '\x1a'};
  const size_t blocks[] = {1, 2, 3, 4, 5, 7, 64, 100, 1 << 20};
  for (int round = 0; round < 4000; ++round) {
    // Now and then a file long enough for the line ends found 64 bytes at a
    // time.
    std::string bytes(rng() % (round % 5 == 0 ? 300 : 24), ' ');
    // Mostly letters, so that lines are not all empty.
    for (char& c : bytes) c = alphabet[rng() % 10 < 4 ? rng() % 2 : rng() % 6];
    const std::vector<std::string> expected = Split(bytes);
    const size_t block = blocks[rng() % std::size(blocks)];
    const unsigned pattern = rng();  // bit k: ask whether the file is exhausted before line k
    SCOPED_TRACE(testing::PrintToString(bytes) + " block " + std::to_string(block) + " pattern " +
                 std::to_string(pattern));
    ASSERT_EQ(ReadBlocks(bytes, block), expected);

    TempFile f(bytes);
    LineReader r;
    StartReading(r, f.get(), "TEST.LOG", block);
    for (size_t next = 0; next < expected.size(); ++next) {
      if ((pattern >> (next % 32)) & 1) {
        ASSERT_FALSE(Exhausted(r));
      }
      ASSERT_EQ(ReadLine(r), expected[next]);
      ASSERT_EQ(LineNumber(r), static_cast<long long>(next + 1));
    }
    EXPECT_TRUE(Exhausted(r));
  }
}

}  // namespace
}  // namespace quillmar

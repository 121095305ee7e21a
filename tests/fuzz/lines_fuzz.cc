// Fuzz target: the line reader against the line rule written the plain way.
//
// Input: byte 0 picks the chunk size (1 to 64 bytes, so that lines, CR LF
// pairs and NUL runs straddle chunks); bytes 1 and 2 give sixteen operations
// of one bit each, applied in turn: read one line, with or without asking
// first whether the file is exhausted. The rest is the file, which is also
// read in chunks of that size, block by block: every block but the last
// must hold whole lines, numbered on from the blocks before.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "testing/line_blocks.h"
#include "text/failure.h"
#include "text/lines.h"

namespace quillmar::fuzz {
namespace {

struct Input {
  size_t block = 1;
  unsigned ops = 0;
  std::string_view file;
};

Input Split(const std::uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto take = [&bytes]() -> unsigned char {
    if (bytes.empty()) return 0;
    const auto c = static_cast<unsigned char>(bytes[0]);
    bytes.remove_prefix(1);
    return c;
  };
  Input in;
  in.block = 1 + take() % 64;
  in.ops = take();
  in.ops |= static_cast<unsigned>(take()) << 8;
  in.file = bytes;
  return in;
}

void CheckBlocks(const Input& in, const std::vector<std::string>& want) {
  size_t next = 0;
  int k = 0;
  ForEachBlock(in.file, in.block, [&](const TextBlock& b, bool last) {
    const std::string where = "block " + std::to_string(k++);
    QFUZZ_CHECK(last || b.lines > 0, where + ": no whole line");
    QFUZZ_CHECK(b.before == static_cast<long long>(next),
                where + ": numbered from " + std::to_string(b.before));
    const char* end = b.chunk != nullptr  ? ChunkText(*b.chunk) + b.chunk->size
                      : b.text == nullptr ? nullptr
                                          : b.text + b.end;
    for (size_t i = 0; end != nullptr && i < kTextPadding; ++i)
      QFUZZ_CHECK(end[i] == '\0', where + ": padding not zero");
    size_t at = b.begin;
    for (size_t i = 0; i < b.lines; ++i, ++next) {
      const LineAt line = LineFrom(b, at);
      at = line.next;
      QFUZZ_CHECK(next < want.size(), where + ": a line past the last");
      QFUZZ_CHECK(line.text == want[next],
                  where + ": got " + Shown(line.text) + ", want " + Shown(want[next]));
    }
  });
  QFUZZ_CHECK(next == want.size(), "blocks gave " + std::to_string(next) + " lines");
}

void CheckReader(const Input& in) {
  const std::string path = ScratchDir().File("LINES.TXT");
  WriteBytes(path, in.file);
  const std::vector<std::string> want = ReferenceLines(in.file);
  CheckBlocks(in, want);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) Stop("fopen", path);
  LineReader r;
  StartReading(r, f, "LINES.TXT", in.block);
  for (size_t next = 0; next <= want.size(); ++next) {
    const std::string where = "line " + std::to_string(next + 1);
    if ((in.ops >> (next % 16)) & 1) {
      const bool exhausted = Exhausted(r);
      QFUZZ_CHECK(exhausted == (next == want.size()),
                  where + ": Exhausted gave " + std::to_string(exhausted));
      // The line last read and its number must survive the question.
      if (next > 0) {
        QFUZZ_CHECK(r.line == want[next - 1], where + ": line changed to " + Shown(r.line));
        QFUZZ_CHECK(LineNumber(r) == static_cast<long long>(next),
                    where + ": renumbered " + std::to_string(LineNumber(r)));
      }
    }
    try {
      const std::string_view line = ReadLine(r);
      QFUZZ_CHECK(next < want.size(), where + ": read " + Shown(line) + " past the last line");
      QFUZZ_CHECK(line == want[next] && r.line == want[next],
                  where + ": got " + Shown(line) + ", want " + Shown(want[next]));
      QFUZZ_CHECK(LineNumber(r) == static_cast<long long>(next + 1),
                  where + ": numbered " + std::to_string(LineNumber(r)));
    } catch (const Failure& e) {
      QFUZZ_CHECK(next == want.size(), where + ": failed with " + e.reason);
    }
  }
  std::fclose(f);
}

}  // namespace
}  // namespace quillmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace quillmar::fuzz;
  try {
    CheckReader(Split(data, size));
  } catch (const quillmar::Failure& e) {
    // Reading a file can fail in an orderly way; the checks above expect
    // only the failure of a read past the end.
    Stop("unexpected Failure", e.reason);
  }
  return 0;
}

// Fuzz target: the line reader against the line rule written the plain way.
//
// Input: byte 0 picks the block size (1 to 64 bytes, so that lines, CR LF
// pairs and NUL runs straddle blocks); bytes 1 and 2 give sixteen operations
// of one bit each, applied in turn: read one line, with or without asking
// first whether the file is exhausted. The rest is the file, which is also
// read block by block: every block but the last must hold whole lines and be
// followed by more text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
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

void CheckBlocks(const std::string& path, const Input& in, const std::vector<std::string>& want) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) Stop("fopen", path);
  TextSource src;
  StartSource(src, f, "LINES.TXT", in.block);
  TextBlock b;
  size_t next = 0;
  for (int k = 0;; ++k) {
    ReadBlock(src, b);
    SplitLines(b);
    const std::string where = "block " + std::to_string(k);
    QFUZZ_CHECK(b.last || !b.lines.empty(), where + ": no whole line");
    for (size_t i = 0; i < kLinePadding; ++i)
      QFUZZ_CHECK(b.bytes.at(b.size + i) == '\0', where + ": padding not zero");
    for (size_t i = 0; i < b.lines.size(); ++i, ++next) {
      QFUZZ_CHECK(next < want.size(), where + ": a line past the last");
      QFUZZ_CHECK(LineText(b, i) == want[next],
                  where + ": got " + Shown(LineText(b, i)) + ", want " + Shown(want[next]));
    }
    if (b.last) break;
  }
  QFUZZ_CHECK(next == want.size(), "blocks gave " + std::to_string(next) + " lines");
  std::fclose(f);
}

void CheckReader(const Input& in) {
  const std::string path = ScratchDir().File("LINES.TXT");
  WriteBytes(path, in.file);
  const std::vector<std::string> want = ReferenceLines(in.file);
  CheckBlocks(path, in, want);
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

// Fuzz target: the line reader against the line rule written the plain way.
//
// Input: byte 0 picks the block size (1 to 64 bytes, so that lines, CR LF
// pairs and NUL runs straddle refills); bytes 1 and 2 give eight operations of
// two bits each, applied in turn: read one line, or read up to a line holding
// a needle, each with or without asking whether the file is exhausted after
// it; byte 3 gives the number of needles and their lengths, their bytes follow
// it. The rest is the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "text/failure.h"
#include "text/lines.h"
#include "text/search.h"

namespace quillmar::fuzz {
namespace {

struct Input {
  size_t block = 1;
  unsigned ops = 0;
  std::vector<std::string> needles;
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
  const unsigned char shape = take();  // how many needles, and their lengths
  const int count = 1 + shape % 3;
  for (int i = 0; i < count; ++i) {
    const size_t len = 1 + ((shape >> (2 + 2 * i)) & 3);
    std::string n(bytes.substr(0, len));
    bytes.remove_prefix(n.size());
    if (n.empty()) n = "*";
    // A needle never holds a line end: lines hold none.
    for (char& c : n)
      if (c == '\r' || c == '\n') c = '*';
    in.needles.push_back(n);
  }
  in.file = bytes;
  return in;
}

bool HoldsAny(const std::string& line, const std::vector<std::string>& needles) {
  for (const std::string& n : needles)
    if (line.find(n) != std::string::npos) return true;
  return false;
}

void CheckReader(const Input& in) {
  const std::string path = ScratchDir().File("LINES.TXT");
  WriteBytes(path, in.file);
  const std::vector<std::string> want = ReferenceLines(in.file);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) Stop("fopen", path);
  LineReader r;
  StartReading(r, f, "LINES.TXT", in.block);
  Needles needles;
  for (const std::string& n : in.needles) needles.n[needles.count++] = n;

  size_t next = 0;  // the reference line the reader should give next
  for (int step = 0;; ++step) {
    const unsigned op = (in.ops >> (2 * (step % 8))) & 3;
    const bool with = (op & 1) != 0;
    const std::string where = "step " + std::to_string(step) + " at line " + std::to_string(next);
    std::string expected;
    if (with) {
      size_t j = next;
      while (j < want.size() && !HoldsAny(want[j], in.needles)) ++j;
      const bool found = ReadLineWith(r, needles);
      QFUZZ_CHECK(found == (j < want.size()),
                  where + ": ReadLineWith gave " + std::to_string(found));
      next = found ? j + 1 : want.size();
      if (found) {
        expected = want[j];
        QFUZZ_CHECK(r.line == expected,
                    where + ": got " + Shown(r.line) + ", want " + Shown(expected));
      }
    } else {
      try {
        const std::string_view line = ReadLine(r);
        QFUZZ_CHECK(next < want.size(), where + ": read " + Shown(line) + " past the last line");
        expected = want[next];
        QFUZZ_CHECK(line == expected && r.line == expected,
                    where + ": got " + Shown(line) + ", want " + Shown(expected));
        ++next;
      } catch (const Failure& e) {
        QFUZZ_CHECK(next == want.size(), where + ": failed with " + e.reason);
      }
    }
    // The number of the line last read: a read that finds nothing has read
    // every line, a read past the end leaves the number as it was.
    if (next > 0) {
      const long long number = LineNumber(r);
      QFUZZ_CHECK(number == static_cast<long long>(next),
                  where + ": numbered " + std::to_string(number));
    }
    if (op & 2) {
      const bool exhausted = Exhausted(r);
      QFUZZ_CHECK(exhausted == (next == want.size()),
                  where + ": Exhausted gave " + std::to_string(exhausted));
      // The line last read and its number must survive the look-ahead.
      QFUZZ_CHECK(r.line == expected, where + ": line changed to " + Shown(r.line));
      if (next > 0)
        QFUZZ_CHECK(LineNumber(r) == static_cast<long long>(next),
                    where + ": renumbered " + std::to_string(LineNumber(r)) + " by Exhausted");
    }
    if (next == want.size() && step >= 8) break;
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

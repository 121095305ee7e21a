#include "text/lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "text/failure.h"
#include "text/search.h"
#include "text/simd.h"

namespace quillmar {
namespace {

// Larger reads make the kernel's copy several times slower here, and the
// copied bytes would leave the cache before they are looked at.
constexpr size_t kReadSize = 1 << 16;

// The bytes the buffer holds for the text; kLinePadding more follow them.
size_t Room(const TextBlock& b) { return b.bytes.size() - kLinePadding; }

// Reads once after the text of `b`, growing it when full, removing NUL bytes
// and stopping at a Ctrl-Z.
void ReadMore(TextSource& s, TextBlock& b) {
  if (b.size == Room(b)) {
    if (Room(b) >= kMostText)
      Fail(Failure{"read", s.name, "a line is longer than " + std::to_string(kMostText) + " bytes",
                   0});
    b.bytes.resize(std::min(Room(b) * 2, kMostText) + kLinePadding);
  }
  char* fresh = b.bytes.data() + b.size;
  const size_t got = std::fread(fresh, 1, std::min(kReadSize, Room(b) - b.size), s.file);
  if (got == 0) {
    if (std::ferror(s.file)) Fail(Failure{"read", s.name, std::strerror(errno), 0});
    s.at_end = true;
    return;
  }
  size_t n = got;
  if (char* z = static_cast<char*>(std::memchr(fresh, 0x1a, n))) {
    n = static_cast<size_t>(z - fresh);
    s.at_end = true;
  }
  if (std::memchr(fresh, 0, n))
    n = static_cast<size_t>(std::remove(fresh, fresh + n, '\0') - fresh);
  b.size += n;
}

}  // namespace

void StartSource(TextSource& s, std::FILE* file, std::string name, size_t block) {
  s.file = file;
  s.name = std::move(name);
  s.block = std::max<size_t>(block, 1);
  s.carry.clear();
  s.at_end = false;
}

void ReadBlock(TextSource& s, TextBlock& b) {
  // Room for one read more than the block, which a block that ends on a line
  // end needs to learn that text follows; a buffer that grew for a long line
  // is given back.
  const size_t room = s.block + kReadSize + kLinePadding;
  if (b.bytes.size() < room || b.bytes.size() > 4 * room) std::vector<char>(room).swap(b.bytes);
  b.lines.clear();
  b.size = 0;
  if (s.carry.size() > Room(b)) b.bytes.resize(s.carry.size() + kLinePadding);
  std::copy(s.carry.begin(), s.carry.end(), b.bytes.begin());
  b.size = s.carry.size();
  s.carry.clear();
  // [0, seen) has been searched for line ends; `cut` is just past the last
  // one. A CR at the very end waits for the byte after it.
  size_t seen = 0, cut = 0;
  for (;;) {
    if (s.at_end) {
      b.last = true;
      break;
    }
    if (b.size >= s.block) {
      const char* p = b.bytes.data();
      const size_t upto = b.size - (p[b.size - 1] == '\r' ? 1 : 0);
      if (upto > seen) {
        const size_t after = AfterLastLineEnd(p + seen, upto - seen);
        if (after != 0) cut = seen + after;
        seen = upto;
      }
      // Whole lines, and at least one byte after them.
      if (cut > 0 && cut < b.size) {
        s.carry.assign(p + cut, p + b.size);
        b.size = cut;
        b.last = false;
        break;
      }
    }
    ReadMore(s, b);
  }
  std::memset(b.bytes.data() + b.size, 0, kLinePadding);
}

void SplitLines(TextBlock& b) {
  b.lines.clear();
  const char* p = b.bytes.data();
  const size_t n = b.size;
  std::uint32_t start = 0;  // where the next line starts
  for (size_t i = 0; i < n; i += 64) {
    // Line ends: each LF, and each CR that no LF follows. A CR LF is taken
    // at its LF, and its CR left out of the line.
    std::uint64_t ends = Bits64(p + i, n - i, [](const char* q) {
      const Bytes v = Load(q);
      return Bits(Is(v, '\n') | (Is(v, '\r') & ~Is(Load(q + 1), '\n')));
    });
    for (; ends != 0; ends &= ends - 1) {
      const auto t = static_cast<std::uint32_t>(i + static_cast<size_t>(__builtin_ctzll(ends)));
      const std::uint32_t cr = (p[t] == '\n' && t > start && p[t - 1] == '\r') ? 1 : 0;
      b.lines.push_back(Line{start, t - start - cr});
      start = t + 1;
    }
  }
  if (start < n) b.lines.push_back(Line{start, static_cast<std::uint32_t>(n - start)});
}

void StartReading(LineReader& r, std::FILE* file, std::string name, size_t block) {
  StartSource(r.source, file, std::move(name), block);
  r.block = TextBlock{};
  r.started = false;
  r.next = 0;
  r.before = 0;
  r.line = {};
}

namespace {

// Makes the block hold the next line unless the file is exhausted; the line
// last read stays where it is when the block holds more.
bool HaveLine(LineReader& r) {
  if (r.started && r.next < r.block.lines.size()) return true;
  if (r.started && r.block.last) return false;
  r.before += static_cast<long long>(r.block.lines.size());
  ReadBlock(r.source, r.block);
  SplitLines(r.block);
  r.started = true;
  r.next = 0;
  return !r.block.lines.empty();
}

}  // namespace

bool Exhausted(LineReader& r) {
  // A block that is not the last is followed by more text, so this never
  // reads while a line is held.
  if (r.started && r.next == r.block.lines.size()) return r.block.last;
  return !HaveLine(r);
}

std::string_view ReadLine(LineReader& r) {
  if (!HaveLine(r)) Fail(Failure{"read", r.source.name, "read past the end of the file", 0});
  r.line = LineText(r.block, r.next++);
  return r.line;
}

long long LineNumber(const LineReader& r) { return r.before + static_cast<long long>(r.next); }

}  // namespace quillmar

#include "text/lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/failure.h"

namespace quillmar {
namespace {

// Drops the consumed bytes, grows the buffer when one line fills it, and reads
// the next block, removing NUL bytes and stopping at a Ctrl-Z. Returns false
// when no byte was added because the file has ended.
bool Refill(LineReader& r) {
  if (r.at_end) return false;
  // The line last read stays where the caller can see it until the next read.
  const size_t line_off =
      r.line.empty() ? r.pos : static_cast<size_t>(r.line.data() - r.buf.data());
  const size_t keep = std::min(r.pos, line_off);
  if (keep > 0) {
    std::memmove(r.buf.data(), r.buf.data() + keep, r.end - keep);
    r.end -= keep;
    r.pos -= keep;
  }
  if (r.end == r.buf.size()) r.buf.resize(r.buf.size() * 2);
  r.line = r.line.empty() ? std::string_view()
                          : std::string_view(r.buf.data() + (line_off - keep), r.line.size());
  for (;;) {
    const size_t got = std::fread(r.buf.data() + r.end, 1, r.buf.size() - r.end, r.file);
    if (got == 0) {
      if (std::ferror(r.file)) Fail(Failure{"read", r.name, std::strerror(errno), 0});
      r.at_end = true;
      return false;
    }
    char* fresh = r.buf.data() + r.end;
    size_t n = got;
    if (char* z = static_cast<char*>(std::memchr(fresh, 0x1a, n))) {
      n = static_cast<size_t>(z - fresh);
      r.at_end = true;
    }
    if (std::memchr(fresh, 0, n))
      n = static_cast<size_t>(std::remove(fresh, fresh + n, '\0') - fresh);
    r.end += n;
    if (n > 0 || r.at_end) return n > 0;
  }
}

// Makes at least one unread byte available unless the file has ended.
bool HaveByte(LineReader& r) { return r.pos < r.end || (Refill(r), r.pos < r.end); }

}  // namespace

void StartReading(LineReader& r, std::FILE* file, std::string name, size_t block) {
  r.file = file;
  r.name = std::move(name);
  r.buf.assign(block, 0);
  r.pos = r.end = r.scanned = 0;
  r.at_end = false;
  r.lines = 0;
  r.line = {};
}

bool Exhausted(LineReader& r) { return !HaveByte(r); }

std::string_view ReadLine(LineReader& r) {
  r.line = {};
  if (!HaveByte(r)) Fail(Failure{"read", r.name, "read past the end of the file", 0});
  // Offsets below count from r.pos, which a refill moves.
  for (;;) {
    const char* p = r.buf.data() + r.pos;
    const size_t avail = r.end - r.pos;
    const size_t t = r.scanned + FindLineEnd(p + r.scanned, avail - r.scanned);
    if (t == avail) {
      if (r.at_end) {
        r.line = std::string_view(p, avail);
        r.pos = r.end;
        break;
      }
      r.scanned = avail;
      Refill(r);
      continue;
    }
    if (p[t] == '\r' && t + 1 == avail && !r.at_end) {
      // Whether an LF follows decides where the next line starts.
      r.scanned = t;
      Refill(r);
      continue;
    }
    const size_t skip = (p[t] == '\r' && t + 1 < avail && p[t + 1] == '\n') ? 2 : 1;
    r.line = std::string_view(p, t);
    r.pos += t + skip;
    break;
  }
  r.scanned = 0;
  ++r.lines;
  return r.line;
}

bool ReadLineWith(LineReader& r, const Needles& needles) {
  size_t longest = 1;
  for (int i = 0; i < needles.count; ++i) longest = std::max(longest, needles.n[i].size());
  size_t searched = 0;  // bytes from r.pos known to start no occurrence
  r.line = {};
  for (;;) {
    if (!HaveByte(r)) return false;
    const char* p = r.buf.data() + r.pos;
    const size_t avail = r.end - r.pos;
    const size_t m = searched + FindAny(p + searched, avail - searched, needles);
    if (m < avail) {
      const size_t start = AfterLastLineEnd(p, m);
      r.lines += static_cast<long long>(CountLineEnds(p, start, p[start]));
      r.pos += start;
      r.scanned = 0;
      ReadLine(r);
      return true;
    }
    if (r.at_end) {
      const bool open_last = p[avail - 1] != '\r' && p[avail - 1] != '\n';
      r.lines += static_cast<long long>(CountLineEnds(p, avail, 0)) + (open_last ? 1 : 0);
      r.line = {};
      r.pos = r.end;
      return false;
    }
    // Pass over the whole lines; a CR at the very end waits for the byte after it.
    const size_t done = AfterLastLineEnd(p, avail - 1);
    r.lines += static_cast<long long>(CountLineEnds(p, done, p[done]));
    r.pos += done;
    const size_t rest = avail - done;
    searched = rest > longest - 1 ? rest - (longest - 1) : 0;
    Refill(r);
  }
}

}  // namespace quillmar

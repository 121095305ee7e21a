#include "text/lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/failure.h"

namespace quillmar {
namespace {

// The bytes the buffer holds for the file; kLinePadding more follow them.
size_t Room(const LineReader& r) { return r.buf.size() - kLinePadding; }

// Drops the consumed bytes, grows the buffer when one line fills it, and reads
// the next block, removing NUL bytes and stopping at a Ctrl-Z. Returns false
// when no byte was added because the file has ended.
bool Refill(LineReader& r) {
  if (r.at_end) return false;
  // The line last read stays where the caller can see it until the next read.
  const size_t keep = std::min(r.pos, r.line_at);
  if (keep > 0) {
    if (r.counted_to < keep) {
      r.counted += static_cast<long long>(CountLineEnds(
          r.buf.data() + r.counted_to, keep - r.counted_to, keep < r.end ? r.buf[keep] : '\0'));
      r.counted_to = keep;
    }
    std::memmove(r.buf.data(), r.buf.data() + keep, r.end - keep);
    r.end -= keep;
    r.pos -= keep;
    r.line_at -= keep;
    r.counted_to -= keep;
    r.origin += static_cast<long long>(keep);
  }
  if (r.end == Room(r)) r.buf.resize(Room(r) * 2 + kLinePadding);
  r.line = std::string_view(r.buf.data() + r.line_at, r.line.size());
  for (;;) {
    const size_t got = std::fread(r.buf.data() + r.end, 1, Room(r) - r.end, r.file);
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
  r.buf.assign(block + kLinePadding, 0);
  r.pos = r.end = r.scanned = 0;
  r.at_end = false;
  r.line_at = r.counted_to = 0;
  r.counted = 0;
  r.origin = 0;
  r.line = {};
}

long long LineNumber(const LineReader& r) {
  const size_t from = std::min(r.counted_to, r.line_at);
  const char next = r.line_at < r.end ? r.buf[r.line_at] : '\0';
  return r.counted +
         static_cast<long long>(CountLineEnds(r.buf.data() + from, r.line_at - from, next)) + 1;
}

bool Exhausted(LineReader& r) { return !HaveByte(r); }

std::string_view ReadLine(LineReader& r) {
  r.line = {};
  // Checked before line_at moves, so that a read past the end leaves the
  // number of the line last read as it was.
  if (!HaveByte(r)) Fail(Failure{"read", r.name, "read past the end of the file", 0});
  r.line_at = r.pos;
  // Offsets below count from r.pos, which a refill moves.
  for (;;) {
    const char* p = r.buf.data() + r.pos;
    const size_t avail = r.end - r.pos;
    const size_t t = r.scanned + FindLineEnd(p + r.scanned, avail - r.scanned);
    r.line_at = r.pos;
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
  return r.line;
}

bool LineHolds(const LineReader& r, const Needles& needles, Lookahead& ahead) {
  const long long start = r.origin + static_cast<long long>(r.line_at);
  const long long end = start + static_cast<long long>(r.line.size());
  // A known occurrence ahead, or none before `checked`, answers this line.
  if (ahead.hit >= 0 ? ahead.hit < start : end > ahead.checked) {
    size_t longest = 0;
    for (int k = 0; k < needles.count; ++k) longest = std::max(longest, needles.n[k].size());
    const size_t avail = r.end - r.line_at;
    const size_t m = FindAny(r.buf.data() + r.line_at, avail, needles);
    ahead.hit = m < avail ? start + static_cast<long long>(m) : -1;
    ahead.checked = r.origin + static_cast<long long>(r.end) -
                    (r.at_end ? 0 : static_cast<long long>(longest) - 1);
  }
  return ahead.hit >= start && ahead.hit < end;
}

bool ReadLineWith(LineReader& r, const Needles& needles) {
  size_t longest = 1;
  for (int i = 0; i < needles.count; ++i) longest = std::max(longest, needles.n[i].size());
  size_t searched = 0;  // bytes from r.pos known to start no occurrence
  r.line = {};
  // An exhausted file leaves the number of the line last read as it was.
  if (!HaveByte(r)) return false;
  r.line_at = r.pos;
  for (;;) {
    if (!HaveByte(r)) return false;
    const char* p = r.buf.data() + r.pos;
    const size_t avail = r.end - r.pos;
    const size_t m = searched + FindAny(p + searched, avail - searched, needles);
    if (m < avail) {
      r.pos += AfterLastLineEnd(p, m);
      r.scanned = 0;
      ReadLine(r);
      return true;
    }
    if (r.at_end) {
      // Every line has been read: the last one, which begins after the line
      // end before its own, is the line last read.
      size_t last = avail;
      if (p[last - 1] == '\n' && last >= 2 && p[last - 2] == '\r') {
        last -= 2;
      } else if (p[last - 1] == '\r' || p[last - 1] == '\n') {
        last -= 1;
      }
      r.line_at = r.pos + AfterLastLineEnd(p, last);
      r.pos = r.end;
      return false;
    }
    // Pass over the whole lines; a CR at the very end waits for the byte after it.
    const size_t done = AfterLastLineEnd(p, avail - 1);
    r.pos += done;
    r.line_at = r.pos;
    const size_t rest = avail - done;
    searched = rest > longest - 1 ? rest - (longest - 1) : 0;
    Refill(r);
  }
}

}  // namespace quillmar

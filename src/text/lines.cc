#include "text/lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/failure.h"
#include "text/simd.h"
#include "text/vectors.h"

namespace quillmar {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

size_t Words(size_t bytes) { return bytes / 64 + 1; }

// Where the NUL bytes of the `n` bytes at `p` are, into `nul`.
struct NulPass {
  template <class V>
  [[gnu::always_inline]] static typename V::Mask Of(const char* q) {
    return Eq(V::Load(q), '\0');
  }
  template <class V>
  [[gnu::always_inline]] static void Run(const char* p, size_t n, std::uint64_t* nul) {
    for (size_t at = 0; at < n; at += 64) nul[at / 64] = WordBits<V, NulPass>(p + at, n - at);
  }
};

// Drops the NUL bytes of the `n` bytes at `p`, noting where they were in
// `nul`; returns the bytes left.
size_t DropNuls(char* p, size_t n, std::uint64_t* nul) {
  RunVectorPass<NulPass>(WidestVectors(), p, n, nul);
  size_t to = 0;
  for (size_t at = 0; at < n; at += 64) {
    const std::uint64_t m = nul[at / 64];
    const size_t len = std::min<size_t>(64, n - at);
    if (m == 0) {
      std::memmove(p + to, p + at, len);
      to += len;
    } else if (m != (len == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << len) - 1)) {
      for (size_t i = 0; i < len; ++i)
        if (p[at + i] != '\0') p[to++] = p[at + i];
    }
  }
  return to;
}

// Where the byte that is byte `i` of the text of `c` was read, NULs counted.
std::uint64_t RawIndex(const TextChunk& c, size_t i) {
  if (c.raw == c.size) return i;
  size_t kept = 0;
  for (size_t w = 0;; ++w) {
    const size_t len = std::min<size_t>(64, c.raw - 64 * w);
    const std::uint64_t all = len == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << len) - 1;
    std::uint64_t text = ~c.nul[w] & all;
    const size_t here = static_cast<size_t>(CountBits(text));
    if (kept + here > i) {
      for (size_t skip = i - kept; skip > 0; --skip) text &= text - 1;
      return 64 * w + static_cast<size_t>(__builtin_ctzll(text));
    }
    kept += here;
  }
}

void Grow(std::vector<char>& v, size_t need) {
  if (v.size() < need) v.resize(std::max(need, 2 * v.size()));
}

// Adds `n` bytes at `p` to the line waiting in `lb`, which has `raw` more
// bytes read. Fails when the line would be longer than kMostLine.
void Join(LineBlocks& lb, const char* p, size_t n, std::uint64_t raw) {
  lb.raw += raw;
  if (lb.raw > kMostLine)
    Fail(Failure{"read", lb.name, "a line is longer than " + std::to_string(kMostLine) + " bytes",
                 0});
  Grow(lb.join, kTextFront + lb.joined + n + kTextPadding);
  if (n > 0) std::memcpy(lb.join.data() + kTextFront + lb.joined, p, n);
  lb.joined += n;
}

// The block of the lines in `join`; `closed`: nothing follows them but what
// ends the file.
void JoinedBlock(LineBlocks& lb, TextBlock& b, bool closed) {
  char* text = lb.join.data() + kTextFront;
  std::memset(text + lb.joined, 0, kTextPadding);
  lb.join_ends.resize(Words(lb.joined));
  b = TextBlock{};
  b.lines = FindLineEnds(text, lb.joined, true, lb.join_ends.data(), WidestVectors());
  b.text = text;
  b.ends = lb.join_ends.data();
  b.begin = 0;
  b.end = lb.joined;
  // At the end of the file the bytes after the last line end are one more
  // line, without a line end.
  const bool ends_on_end =
      lb.joined > 0 && (lb.join_ends[(lb.joined - 1) / 64] >> ((lb.joined - 1) % 64)) & 1;
  if (closed && lb.joined > 0 && !ends_on_end) {
    b.open = true;
    ++b.lines;
  }
  b.before = lb.lines;
  lb.lines += static_cast<long long>(b.lines);
  lb.raw = 0;
}

// A buffer that grew for one long line is given back.
void ShrinkJoin(LineBlocks& lb) {
  lb.joined = 0;
  if (lb.join.size() > (1u << 20)) {
    std::vector<char>(kTextFront + (1 << 12) + kTextPadding).swap(lb.join);
    std::vector<std::uint64_t>(Words(1 << 12)).swap(lb.join_ends);
  }
}

void Free(LineBlocks& lb, const TextChunk* c) { lb.freed[lb.nfreed++] = c; }

// The line ends of the `n` bytes at `p` into `ends`, a CR that is the last
// byte counted as one: each LF, and each CR that no LF follows, so that a
// CR LF ends at its LF.
struct LineEndPass {
  template <class V>
  [[gnu::always_inline]] static typename V::Mask Of(const char* q) {
    const V v = V::Load(q);
    return Eq(v, '\n') | AndNot(Eq(v, '\r'), Eq(V::Load(q + 1), '\n'));
  }
  template <class V>
  [[gnu::always_inline]] static size_t Run(const char* p, size_t n, std::uint64_t* ends) {
    size_t count = 0;
    for (size_t at = 0; at < n; at += 64) {
      const std::uint64_t bits = WordBits<V, LineEndPass>(p + at, n - at);
      ends[at / 64] = bits;
      count += V::Count(bits);
    }
    return count;
  }
};

// The steps of NextBlock for one chunk.
enum Step { kTake, kInner, kTail, kFinal };

}  // namespace

void SizeChunk(TextChunk& c, size_t room) {
  room = std::max<size_t>(room, 1);
  c.bytes.assign(kTextFront + room + kTextPadding, '\0');
  c.nul.assign(Words(room), 0);
  c.ends.assign(Words(room), 0);
  c.size = c.raw = 0;
}

size_t FindLineEnds(const char* p, size_t n, bool closed, std::uint64_t* ends, VectorWidth w) {
  size_t count = RunVectorPass<LineEndPass>(w, p, n, ends);
  if (n % 64 == 0) ends[n / 64] = 0;
  if (!closed && n > 0 && p[n - 1] == '\r') {
    ends[(n - 1) / 64] &= ~(std::uint64_t{1} << ((n - 1) % 64));
    --count;
  }
  return count;
}

void PrepareChunk(TextChunk& c, size_t got, bool at_end) {
  char* p = ChunkRoom(c);
  c.raw = got;
  c.last = at_end;
  if (const void* z = std::memchr(p, 0x1a, got)) {
    c.raw = static_cast<size_t>(static_cast<const char*>(z) - p);
    c.last = true;
  }
  c.size = std::memchr(p, '\0', c.raw) ? DropNuls(p, c.raw, c.nul.data()) : c.raw;
  std::memset(p + c.size, 0, kTextPadding);
  c.lines = FindLineEnds(p, c.size, c.last, c.ends.data(), WidestVectors());
  c.first_end = c.last_end = kNone;
  if (c.lines > 0) {
    size_t w = 0;
    while (c.ends[w] == 0) ++w;
    c.first_end = 64 * w + static_cast<size_t>(__builtin_ctzll(c.ends[w]));
    w = Words(c.size) - 1;
    while (c.ends[w] == 0) --w;
    c.last_end = 64 * w + 63 - static_cast<size_t>(__builtin_clzll(c.ends[w]));
  }
  if (c.lines == 0) {
    c.head_raw = c.tail_raw = 0;
    return;
  }
  c.head_raw = RawIndex(c, c.first_end) + 1;
  c.tail_raw = c.raw - (RawIndex(c, c.last_end) + 1);
}

TextBlock ChunkLines(const TextChunk& c) {
  TextBlock b;
  b.text = ChunkText(c);
  b.ends = c.ends.data();
  b.chunk = &c;
  if (c.lines > 1) {
    b.begin = c.first_end + 1;
    b.end = c.last_end + 1;
    b.lines = c.lines - 1;
  }
  return b;
}

LineAt LineFrom(const TextBlock& b, size_t at) {
  // The next line end at or after `at`; an open last line ends with the block.
  size_t e = b.end;
  for (size_t w = at / 64; 64 * w < b.end; ++w) {
    std::uint64_t bits = b.ends[w];
    if (w == at / 64) bits &= ~std::uint64_t{0} << (at % 64);
    if (bits != 0) {
      e = std::min(b.end, 64 * w + static_cast<size_t>(__builtin_ctzll(bits)));
      break;
    }
  }
  if (e == b.end) return {std::string_view(b.text + at, e - at), e};
  const bool crlf = b.text[e] == '\n' && e > at && b.text[e - 1] == '\r';
  return {std::string_view(b.text + at, e - at - (crlf ? 1 : 0)), e + 1};
}

void StartBlocks(LineBlocks& lb, std::string name) {
  lb.name = std::move(name);
  lb.join.assign(kTextFront + (1 << 12) + kTextPadding, '\0');
  lb.join_ends.assign(Words(1 << 12), 0);
  lb.joined = 0;
  lb.raw = 0;
  lb.skipped = 0;
  lb.chunk = lb.next = nullptr;
  lb.step = kTake;
  lb.lines = 0;
  lb.done = false;
  lb.nfreed = 0;
}

void GiveChunk(LineBlocks& lb, const TextChunk* c) {
  if (lb.chunk == nullptr && lb.step == kTake) {
    lb.chunk = c;
  } else {
    lb.next = c;
  }
}

BlockNeed NextBlock(LineBlocks& lb, TextBlock& b) {
  for (;;) {
    switch (lb.step) {
      case kTake: {
        if (lb.chunk == nullptr) {
          if (lb.next == nullptr) return BlockNeed::Chunk;
          lb.chunk = lb.next;
          lb.next = nullptr;
        }
        const TextChunk& c = *lb.chunk;
        if (c.lines == 0) {
          // One line goes on through the whole chunk.
          Join(lb, ChunkText(c), c.size, c.raw);
          lb.step = c.last ? kFinal : kTake;
          Free(lb, lb.chunk);
          lb.chunk = nullptr;
          continue;
        }
        Join(lb, ChunkText(c), c.first_end + 1, c.head_raw);
        JoinedBlock(lb, b, false);
        lb.step = kInner;
        return BlockNeed::Ready;
      }
      case kInner: {
        ShrinkJoin(lb);
        const TextChunk& c = *lb.chunk;
        lb.step = kTail;
        if (c.lines > 1) {
          b = ChunkLines(c);
          b.before = lb.lines;
          lb.lines += static_cast<long long>(b.lines);
          return BlockNeed::Ready;
        }
        continue;
      }
      case kTail: {
        const TextChunk& c = *lb.chunk;
        Join(lb, ChunkText(c) + c.last_end + 1, c.size - c.last_end - 1, c.tail_raw + lb.skipped);
        lb.skipped = 0;
        lb.step = c.last ? kFinal : kTake;
        Free(lb, lb.chunk);
        lb.chunk = nullptr;
        continue;
      }
      default: {
        if (lb.done || lb.joined == 0) {
          lb.done = true;
          b = TextBlock{};
          b.before = lb.lines;
          return BlockNeed::Ready;
        }
        JoinedBlock(lb, b, true);
        lb.done = true;
        return BlockNeed::Ready;
      }
    }
  }
}

BlockNeed LineFollows(LineBlocks& lb, bool& follows) {
  follows = false;
  if (lb.chunk == nullptr || lb.done) return BlockNeed::Ready;
  const TextChunk& c = *lb.chunk;
  // The block last given is the lines joined before the chunk's own lines
  // (kInner next), or its own lines (kTail next).
  if (lb.step == kInner && c.lines > 1) {
    follows = true;
    return BlockNeed::Ready;
  }
  if (c.size > c.last_end + 1) {
    follows = true;  // the bytes after its last line end are (part of) a line
    return BlockNeed::Ready;
  }
  if (c.last) return BlockNeed::Ready;
  // Chunks that hold nothing but NUL bytes are passed over; their bytes
  // count toward the line that follows.
  for (;;) {
    if (lb.next == nullptr) return BlockNeed::Chunk;
    const TextChunk& n = *lb.next;
    if (n.size > 0) {
      follows = true;
      return BlockNeed::Ready;
    }
    if (c.tail_raw + lb.skipped + n.raw > kMostLine)
      Fail(Failure{"read", lb.name, "a line is longer than " + std::to_string(kMostLine) + " bytes",
                   0});
    if (n.last) return BlockNeed::Ready;
    lb.skipped += n.raw;
    Free(lb, lb.next);
    lb.next = nullptr;
  }
}

void StartReading(LineReader& r, std::FILE* file, std::string name, size_t chunk) {
  r.file = file;
  StartBlocks(r.blocks, std::move(name));
  for (TextChunk& c : r.chunks) SizeChunk(c, chunk);
  r.held[0] = r.held[1] = false;
  r.block = TextBlock{};
  r.at = 0;
  r.left = 0;
  r.number = 0;
  r.line = {};
}

namespace {

// Gives back what the blocks no longer hold.
void TakeBackFreed(LineReader& r) {
  for (int i = 0; i < r.blocks.nfreed; ++i)
    for (int k = 0; k < 2; ++k)
      if (r.blocks.freed[i] == &r.chunks[k]) r.held[k] = false;
  r.blocks.nfreed = 0;
}

// Reads the next chunk of the file and hands it in.
void ReadChunk(LineReader& r) {
  TextChunk& c = r.held[0] ? r.chunks[1] : r.chunks[0];
  r.held[&c - r.chunks] = true;
  const size_t room = ChunkRoomSize(c);
  const size_t got = std::fread(ChunkRoom(c), 1, room, r.file);
  if (got < room && std::ferror(r.file))
    Fail(Failure{"read", r.blocks.name, std::strerror(errno ? errno : EIO), 0});
  PrepareChunk(c, got, got < room);
  GiveChunk(r.blocks, &c);
}

// Makes `r.block` hold the next line unless the file is exhausted.
bool HaveLine(LineReader& r) {
  while (r.left == 0) {
    if (r.blocks.done) return false;
    BlockNeed need;
    while ((need = NextBlock(r.blocks, r.block)) == BlockNeed::Chunk) {
      TakeBackFreed(r);
      ReadChunk(r);
    }
    TakeBackFreed(r);
    r.at = r.block.begin;
    r.left = r.block.lines;
  }
  return true;
}

}  // namespace

bool Exhausted(LineReader& r) {
  if (r.left > 0) return false;
  if (r.number == 0 && !r.blocks.done && r.blocks.chunk == nullptr) return !HaveLine(r);
  bool follows;
  while (LineFollows(r.blocks, follows) == BlockNeed::Chunk) {
    TakeBackFreed(r);
    ReadChunk(r);
  }
  TakeBackFreed(r);
  return !follows;
}

std::string_view ReadLine(LineReader& r) {
  if (!HaveLine(r)) Fail(Failure{"read", r.blocks.name, "read past the end of the file", 0});
  const LineAt line = LineFrom(r.block, r.at);
  r.at = line.next;
  --r.left;
  ++r.number;
  r.line = line.text;
  return r.line;
}

long long LineNumber(const LineReader& r) { return r.number; }

}  // namespace quillmar

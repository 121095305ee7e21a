#include "log/cursor.h"

#include <algorithm>
#include <cstring>

#include "host/error_text.h"
#include "host/files.h"
#include "text/failure.h"

namespace quillmar {
namespace {

[[noreturn]] void FailRead(const LogCursor& c, int error) {
  Fail(Failure{"read", c.blocks.name, ErrorText(error), 0});
}

// The offset of the first LF in [from, to) of the file, or kOpenEnd; read
// through the room of the first chunk, which holds nothing yet.
std::uint64_t FirstLf(LogCursor& c, std::uint64_t from, std::uint64_t to) {
  TextChunk& scratch = c.chunks[0].text;
  char* room = ChunkRoom(scratch);
  while (from < to) {
    const size_t n =
        static_cast<size_t>(std::min<std::uint64_t>(ChunkRoomSize(scratch), to - from));
    int error = 0;
    const size_t got = ReadAt(c.file, room, n, from, error);
    if (error != 0) FailRead(c, error);
    if (const void* lf = std::memchr(room, '\n', got))
      return from + static_cast<std::uint64_t>(static_cast<const char*>(lf) - room);
    if (got < n) break;
    from += got;
  }
  return kOpenEnd;
}

// Reads the next chunk into a free slot, which it holds, and counts the
// span's lines until its end is known.
LogChunk& ReadChunk(LogCursor& c) {
  LogChunk* slot = c.chunks;
  while (slot->held) ++slot;
  slot->held = true;
  TextChunk& t = slot->text;
  char* room = ChunkRoom(t);
  size_t n = ChunkRoomSize(t);
  size_t got = 0;
  bool at_end = false;
  bool boundary = false;
  int error = 0;
  if (!c.at_offsets) {
    got = ReadOn(c.file, room, n, error);
    at_end = got < n;
  } else if (c.found_end && c.next_read >= c.span.give_up) {
    // The scan went on far past the span without coming to a call header
    // in the state a span starts in: the run scans the rest in order.
    c.gave_up = true;
    at_end = true;
  } else {
    const bool to_end = !c.found_end && c.span.end != kOpenEnd;
    if (to_end && c.next_read < c.span.end)
      n = static_cast<size_t>(std::min<std::uint64_t>(n, c.span.end - c.next_read));
    got = ReadAt(c.file, room, n, c.next_read, error);
    at_end = got < n;
    if (to_end && c.next_read >= c.span.end && error == 0) {
      // The next span's lines begin after the first LF from its start.
      if (const void* lf = std::memchr(room, '\n', got)) {
        got = static_cast<size_t>(static_cast<const char*>(lf) - room) + 1;
        boundary = true;
        at_end = false;
      }
    }
    c.next_read += got;
  }
  if (error != 0) FailRead(c, error);
  PrepareChunk(t, got, at_end);
  if (!c.found_end) {
    // A CR that ends a chunk ends a line unless an LF follows it: the next
    // chunk with text tells.
    c.counted += static_cast<long long>(t.lines);
    if (t.size > 0) {
      const char* text = ChunkText(t);
      if (c.pending_cr && text[0] != '\n') ++c.counted;
      c.pending_cr = text[t.size - 1] == '\r' && !t.last;
    }
    if (boundary) {
      c.found_end = true;
      c.span_lines = c.counted;
    }
  }
  return *slot;
}

// Lets go of the chunks the blocks no longer refer to.
void FreeChunks(LogCursor& c) {
  for (int i = 0; i < c.blocks.nfreed; ++i)
    for (LogChunk& k : c.chunks)
      if (&k.text == c.blocks.freed[i]) k.held = false;
  c.blocks.nfreed = 0;
}

void TakeNextChunk(LogCursor& c) {
  FreeChunks(c);
  GiveChunk(c.blocks, &ReadChunk(c).text);
}

// Moves to the next block with lines; false at the end of the log.
bool NextBlockOf(LogCursor& c) {
  for (;;) {
    if (c.blocks.done) return false;
    while (NextBlock(c.blocks, c.block) == BlockNeed::Chunk) TakeNextChunk(c);
    FreeChunks(c);
    if (c.block.lines == 0) continue;
    // A block is marked as it comes to be read, so that one set of marks
    // serves every block, whichever chunk holds it.
    MarkLines(c.block, c.with, c.marked);
    c.marks = &c.marked;
    c.mark = 0;
    c.next = 0;
    c.at = c.block.begin;
    return true;
  }
}

}  // namespace

void SizeCursor(LogCursor& c, size_t chunk) {
  chunk = std::max<size_t>(chunk, 1);
  for (LogChunk& k : c.chunks) SizeChunk(k.text, chunk);
  SizeMarks(c.marked, chunk);
}

bool StartSpan(LogCursor& c, std::FILE* file, bool at_offsets, const std::string& name,
               const SpanBounds& bounds, const Marking& with) {
  c.file = file;
  c.at_offsets = at_offsets;
  c.span = bounds;
  c.with = with;
  c.found_end = false;
  c.span_lines = -1;
  c.counted = 0;
  c.pending_cr = false;
  c.gave_up = false;
  for (LogChunk& k : c.chunks) k.held = false;
  StartBlocks(c.blocks, name);
  c.block = TextBlock{};
  c.marks = nullptr;
  c.mark = c.next = c.at = 0;
  c.line = nullptr;
  c.number = 0;
  c.next_read = bounds.begin;
  if (bounds.begin == 0) return true;
  const std::uint64_t lf = FirstLf(c, bounds.begin, bounds.end);
  if (lf == kOpenEnd) return false;
  c.next_read = lf + 1;
  return true;
}

bool ReadUntil(LogCursor& c, Trace& trace, char prefix, Marks want) {
  for (;;) {
    if (c.next == c.block.lines && !NextBlockOf(c)) return false;
    const std::vector<MarkedLine>& marked = c.marks->lines;
    if (!trace.on) {
      // Only marked lines can end the search; the others pass unread.
      const MarkedLine* l = marked.data() + c.mark;
      const MarkedLine* const last = marked.data() + marked.size();
      if (want == 0) {
        // The next line, when it is marked.
        if (l != last && l->line != c.next) l = last;
      } else {
        while (l != last && (l->marks & want) == 0) ++l;
      }
      if (l != last) {
        c.line = l;
        c.next = l->line + 1;
        c.number = c.block.before + static_cast<long long>(c.next);
        c.mark = static_cast<size_t>(l - marked.data()) + 1;
        return true;
      }
      c.mark = marked.size();
      c.next = c.block.lines;
      continue;
    }
    while (c.next < c.block.lines) {
      const LineAt line = LineFrom(c.block, c.at);
      TraceLogLine(trace, prefix, line.text);
      c.at = line.next;
      const bool is_marked = c.mark < marked.size() && marked[c.mark].line == c.next;
      ++c.next;
      c.number = c.block.before + static_cast<long long>(c.next);
      if (!is_marked) {
        if (want == 0) {
          c.line = nullptr;
          return true;
        }
        continue;
      }
      const MarkedLine& l = marked[c.mark++];
      if (want == 0 || (l.marks & want) != 0) {
        c.line = &l;
        return true;
      }
    }
  }
}

bool LineFollows(LogCursor& c) {
  if (c.next < c.block.lines) return true;
  bool follows;
  while (LineFollows(c.blocks, follows) == BlockNeed::Chunk) TakeNextChunk(c);
  FreeChunks(c);
  return follows;
}

void CountSpanLines(LogCursor& c) {
  while (!c.found_end) {
    LogChunk& k = ReadChunk(c);
    k.held = false;
    if (k.text.last) return;
  }
}

}  // namespace quillmar

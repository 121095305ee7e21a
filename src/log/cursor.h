#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/trace.h"
#include "log/marks.h"
#include "text/lines.h"

namespace quillmar {

// The lines of one span of a log as its scan reads them, block after block,
// each block with its marked lines. A span is a range of the log's bytes;
// its lines are those that begin in it, the first one after the first LF at
// or after its start (the log's first line for the first span). The cursor
// reads on past the span's end as long as the scan needs, in chunks of its
// own, read at offsets from a plain file or in order from a pipe.

// An offset no span reaches.
constexpr std::uint64_t kOpenEnd = ~std::uint64_t{0};

// Where a span lies in its log.
struct SpanBounds {
  std::uint64_t begin = 0;           // its first byte
  std::uint64_t end = kOpenEnd;      // the next span's first byte
  std::uint64_t give_up = kOpenEnd;  // once past its end, no read starts past this
};

// One chunk of a log.
struct LogChunk {
  TextChunk text;
  bool held = false;  // the line blocks may refer to it
};

// The line blocks hold a chunk and the one after it at most.
constexpr size_t kCursorChunks = 2;

struct LogCursor {
  std::FILE* file = nullptr;  // not owned
  bool at_offsets = false;    // a plain file, read at offsets
  SpanBounds span;
  Marking with;
  std::uint64_t next_read = 0;  // the offset of the next read
  bool found_end = false;       // the first line of the next span is known
  long long span_lines = -1;    // the lines of the span, once known
  long long counted = 0;        // line ends in the chunks read so far
  bool pending_cr = false;      // the last chunk's text ended in a CR
  bool gave_up = false;         // the read stopped at span.give_up
  LogChunk chunks[kCursorChunks];
  LineBlocks blocks;
  TextBlock block;                     // the block of the line last read
  const MarkedLines* marks = nullptr;  // its marked lines
  MarkedLines marked;                  // the marks of the block being read, made as it comes
  size_t mark = 0;                     // the next marked line of the block
  size_t next = 0;                     // the index in the block of the next line
  size_t at = 0;                       // where it begins, when traced
  const MarkedLine* line = nullptr;    // the marked line last read, if marked
  long long number = 0;                // the span's number of the line last read, from 1
};

// Gives `c` its chunks of `chunk` bytes and room for the marks of one.
void SizeCursor(LogCursor& c, size_t chunk);

// Readies `c` to read the span `bounds` of the log `file` (named `name` in
// failures), marking with `with`. False when no line begins in the span:
// no LF lies between its start and its end. Fails when the file cannot be
// read.
bool StartSpan(LogCursor& c, std::FILE* file, bool at_offsets, const std::string& name,
               const SpanBounds& bounds, const Marking& with);

// Whether the line last read lies past the span: a line of a later span.
inline bool PastSpan(const LogCursor& c) { return c.span_lines >= 0 && c.number > c.span_lines; }

// Reads lines, each traced with `prefix` when tracing, until one holds a
// marker of `want` (with `want` 0: one line); false when the log ends first.
// Fails when the file cannot be read or a line is too long.
bool ReadUntil(LogCursor& c, Trace& trace, char prefix, Marks want);

// Whether a line follows the line last read. Fails as ReadUntil.
bool LineFollows(LogCursor& c);

// Reads on until the span's own lines are counted (span_lines), or the log
// ends. Fails as ReadUntil.
void CountSpanLines(LogCursor& c);

// `size` bytes at `at` of the block of the line last read.
inline std::string_view TextOf(const LogCursor& c, std::uint32_t at, std::uint32_t size) {
  return std::string_view(c.block.text + at, size);
}

}  // namespace quillmar

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "text/simd.h"

namespace quillmar {

// Text files (QUILLMAR.CFG and the log) are read in chunks of bytes. A line
// ends at CR LF, at a lone CR (the next byte begins the next line) and at a
// lone LF; NUL bytes are dropped and Ctrl-Z ends the file. The lines that
// lie wholly in one chunk are used where they are; a line that begins in one
// chunk and ends in a later one is joined in a buffer of its own.

// Zero bytes that follow the text of every chunk and joined line: the vector
// passes and the copies of lines into the trace read that far past a text;
// and zero bytes before it, where a vector test looks one byte back.
constexpr size_t kTextPadding = 128;
constexpr size_t kTextFront = 16;

// The longest line: its bytes, the NUL bytes dropped from it included, so an
// endless run of NULs ends too.
constexpr std::uint64_t kMostLine = 0xffffffffu - kTextPadding;

// One chunk of a text file and where its lines end. A chunk decides every
// line end in it but for a CR that is its last byte, which only the next
// byte decides.
struct TextChunk {
  std::vector<char> bytes;             // kTextFront, room for the bytes read, kTextPadding
  std::vector<std::uint64_t> nul;      // per 64 bytes read: where NUL bytes were
  std::vector<std::uint64_t> ends;     // per 64 bytes of text: a bit where a line ends
  size_t size = 0;                     // bytes of text, NULs dropped, up to a Ctrl-Z
  size_t raw = 0;                      // bytes read up to a Ctrl-Z, NULs included
  bool last = false;                   // nothing follows it: the end of the file or a Ctrl-Z
  size_t first_end = 0, last_end = 0;  // the first and last line end, when `lines`
  size_t lines = 0;                    // line ends in it: 0 when one line goes on through it
  std::uint64_t head_raw = 0;          // bytes read up to and including the first line end
  std::uint64_t tail_raw = 0;          // bytes read after the last line end
};

// Gives `c` room for `room` bytes read at a time, and its masks.
void SizeChunk(TextChunk& c, size_t room);

// Where the bytes of `c` are read to, at most ChunkRoomSize of them, and
// where its text is once prepared.
inline char* ChunkRoom(TextChunk& c) { return c.bytes.data() + kTextFront; }
inline const char* ChunkText(const TextChunk& c) { return c.bytes.data() + kTextFront; }
inline size_t ChunkRoomSize(const TextChunk& c) {
  return c.bytes.size() - kTextFront - kTextPadding;
}

// Makes text of the `got` bytes read into `c`: cut at a Ctrl-Z, NULs
// dropped, line ends found. `at_end`: the file ends after them.
void PrepareChunk(TextChunk& c, size_t got, bool at_end);

// Sets a bit in `ends` for every line end in the `n` bytes at `p`, which
// kTextPadding zero bytes follow, with vectors of width `w` (which the
// processor must have). A CR that is the last byte ends a line only when
// `closed` (nothing but the end of the file follows it). Returns the line
// ends found.
size_t FindLineEnds(const char* p, size_t n, bool closed, std::uint64_t* ends, VectorWidth w);

// A run of whole lines of a file: those that lie wholly in a chunk, or
// those joined across chunks.
struct TextBlock {
  const char* text = nullptr;           // kTextPadding readable bytes follow `end`
  const std::uint64_t* ends = nullptr;  // line-end bits of `text`
  size_t begin = 0, end = 0;            // the lines' bytes, line ends included
  size_t lines = 0;
  bool open = false;                 // the last line has no line end: the file ends
  const TextChunk* chunk = nullptr;  // the chunk of a block of its lines, else null
  long long before = 0;              // lines of the file before the block
};

// The lines that lie wholly in `c`: those after its first line end, up to
// its last. The lines before and after belong to blocks of joined lines.
TextBlock ChunkLines(const TextChunk& c);

// The line that begins at `at` in `b`: its text, without its line end, and
// where the next line begins. `at` must lie in the block.
struct LineAt {
  std::string_view text;
  size_t next;
};
LineAt LineFrom(const TextBlock& b, size_t at);

// The blocks of a file's lines, from the chunks handed in order: lines that
// a chunk leaves open wait here for the chunks that complete them.
struct LineBlocks {
  std::string name;        // the file as written, for failures
  std::vector<char> join;  // kTextFront, the bytes of lines waiting to be completed
  std::vector<std::uint64_t> join_ends;
  size_t joined = 0;                 // bytes in `join`
  std::uint64_t raw = 0;             // bytes read of the line waiting, NULs included
  std::uint64_t skipped = 0;         // bytes of chunks of NULs alone passed over since
  const TextChunk* chunk = nullptr;  // the chunk of the block last given, if any
  const TextChunk* next = nullptr;   // the chunk after it, already handed in
  int step = 0;                      // what the next block is, see lines.cc
  long long lines = 0;               // lines in the blocks given so far
  bool done = false;                 // the last block has been given
  const TextChunk* freed[4] = {};    // chunks no longer held, for their owner to take back
  int nfreed = 0;
};

// Prepares `lb` for the file named `name`.
void StartBlocks(LineBlocks& lb, std::string name);

// What NextBlock or LineFollows needs to go on.
enum class BlockNeed { Ready, Chunk };

// The next block of lines into `b`, or BlockNeed::Chunk when the next chunk
// must be handed in first (GiveChunk). Chunks the blocks no longer refer to
// are left in lb.freed. Fails when a line is longer than kMostLine. After
// the last block, `b` has no lines and lb.done is set.
BlockNeed NextBlock(LineBlocks& lb, TextBlock& b);

// Hands in the next chunk of the file, which must stay valid until NextBlock
// frees it.
void GiveChunk(LineBlocks& lb, const TextChunk* c);

// Whether a line follows the lines of the block last given, or
// BlockNeed::Chunk when the next chunk must be handed in to tell. Chunks of
// NUL bytes alone are passed over (left in lb.freed); fails when they make
// the next line longer than kMostLine.
BlockNeed LineFollows(LineBlocks& lb, bool& follows);

// Reads a text file line by line, for QUILLMAR.CFG and the tests. Only two
// chunks of the file, and a line that spans chunks, are held.
struct LineReader {
  std::FILE* file = nullptr;  // not owned
  LineBlocks blocks;
  TextChunk chunks[2];
  bool held[2] = {};      // the blocks hold the chunk
  TextBlock block;        // the block of the line last read
  size_t at = 0;          // where the next line of `block` begins
  size_t left = 0;        // lines of `block` not yet read
  long long number = 0;   // the number, from 1, of the line last read
  std::string_view line;  // the line last read; valid until the next read
};

// Prepares `r` to read `file` in chunks of `chunk` bytes; `name` is used in
// failures.
void StartReading(LineReader& r, std::FILE* file, std::string name, size_t chunk = 1 << 16);

// Whether nothing but the physical end or a Ctrl-Z follows the last line read.
// Fails when the file cannot be read.
bool Exhausted(LineReader& r);

// Reads the next line into r.line. Fails when the file is exhausted or
// cannot be read, or the line is longer than kMostLine.
std::string_view ReadLine(LineReader& r);

// The number, from 1, of the line last read.
long long LineNumber(const LineReader& r);

}  // namespace quillmar

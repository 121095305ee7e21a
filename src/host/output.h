#pragma once

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/threads.h"

namespace quillmar {

// Output files (the bulletins, the trace file) written in blocks. Bytes are
// appended to a pending block by one path (Room, then Commit) and a full
// block goes out by one (FlushOutput): written at once or, while a
// BlockWriter runs for the file, by its thread. The bytes go out in the same
// pieces whichever way they were appended, so that a file that cannot take
// them all fails at the same point of the run.

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The size of the blocks in which output files are written.
constexpr size_t kOutputBlock = 1 << 20;

// Bytes waiting to be written: a block allocated as it fills and filled by
// copies. Its room is taken from the system untouched, so a block costs the
// memory of the bytes it has held, not of its room.
struct FreeBytes {
  void operator()(char* p) const { std::free(p); }
};
struct PendingBytes {
  std::unique_ptr<char, FreeBytes> bytes;
  size_t room = 0;
  size_t used = 0;
};

// Gives `p` room for at least `n` bytes, keeping those it holds. Throws
// std::bad_alloc for want of memory.
void GrowPending(PendingBytes& p, size_t n);

struct BlockWriter;

// An output file; `name` is the path as written.
struct OutputFile {
  FileHandle file;
  std::string name;
  PendingBytes pending;
  BlockWriter* writer = nullptr;  // writes the full blocks meanwhile, when set
  size_t handed = 0;              // bytes of the block being filled that wait with the writer
};

// Creates (or empties) the file at `written` for output. Fails when it cannot.
void CreateOutput(OutputFile& out, const std::string& written);

// Where `n` more bytes go; Commit then adds them to the file.
inline char* Room(OutputFile& out, size_t n) {
  PendingBytes& p = out.pending;
  if (p.used + n > p.room) GrowPending(p, p.used + n);
  return p.bytes.get() + p.used;
}

// Writes the pending bytes (or hands them to the BlockWriter). Fails when a
// write fails.
void FlushOutput(OutputFile& out);

// Adds the `n` bytes last put at Room; a full block is written out.
inline void Commit(OutputFile& out, size_t n) {
  out.pending.used += n;
  if (out.pending.used + out.handed >= kOutputBlock) FlushOutput(out);
}

// Appends bytes as they are.
inline void Write(OutputFile& out, std::string_view bytes) {
  if (!bytes.empty()) std::memcpy(Room(out, bytes.size()), bytes.data(), bytes.size());
  Commit(out, bytes.size());
}

// Appends a line and CR LF.
inline void WriteLine(OutputFile& out, std::string_view line) {
  char* d = Room(out, line.size() + 2);
  if (!line.empty()) std::memcpy(d, line.data(), line.size());
  d[line.size()] = '\r';
  d[line.size() + 1] = '\n';
  Commit(out, line.size() + 2);
}

// Appends `text` a quarter block at a time: a block is full, and written,
// only at the end of such a piece.
void WritePieces(OutputFile& out, std::string_view text);

// Appends the bytes `block` holds as WritePieces would, but while a
// BlockWriter runs they are not copied: `block` goes to the writer and takes
// an empty block in exchange. Fails when a write fails.
void AppendBlock(OutputFile& out, PendingBytes& block);

// Writes what is pending and closes the file. Fails when a write fails.
void CloseOutput(OutputFile& out);

// Writes what can still be written and closes the file, failing nowhere:
// the run is failing already.
void AbandonOutput(OutputFile& out);

// Bytes handed to a BlockWriter: a view of a block, and the block itself
// when the view is the block's last.
struct Handed {
  PendingBytes block;
  const char* at = nullptr;
  size_t size = 0;
};

// The pieces a BlockWriter holds at once: what fills an output block, and
// those written meanwhile.
constexpr size_t kWriterPieces = 8;

// Writes the full blocks of one output file in a thread of its own while the
// program fills the next. A block that cannot be written fails the next
// hand-over, or FinishBlockWriter, as writing it would have: nothing after it
// is written.
struct BlockWriter {
  OutputFile* out = nullptr;
  // A ring: `count` pieces from `first` on, in order, of which the first
  // `full` make whole output blocks and are written; the others wait for
  // their block to fill. The pieces out of the ring keep their blocks
  // emptied, for the program to take back.
  Handed ring[kWriterPieces];
  size_t first = 0;
  size_t count = 0;
  size_t full = 0;
  bool stop = false;
  int error = 0;  // why a block could not be written (an errno value)
  std::mutex lock;
  std::condition_variable changed;
  Thread thread;

  BlockWriter() = default;
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  ~BlockWriter();  // stops without failing
};

// Makes `w` write the full blocks of `out` until FinishBlockWriter. Without
// a thread to spare, `out` goes on writing by itself.
void StartBlockWriter(BlockWriter& w, OutputFile& out);

// Waits until every full block handed over is written, takes back as pending
// the bytes of the block not yet full, and makes the file write by itself
// again; fails when a block could not be written.
void FinishBlockWriter(BlockWriter& w);

}  // namespace quillmar

#pragma once

#include <condition_variable>
#include <cstdio>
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
// BlockWriter runs for the file, by its thread.

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The size of the blocks in which output files are written.
constexpr size_t kOutputBlock = 1 << 20;

// Bytes waiting to be written: a block allocated once and filled by copies.
struct PendingBytes {
  std::vector<char> bytes;
  size_t used = 0;
};

struct BlockWriter;

// An output file; `name` is the path as written.
struct OutputFile {
  FileHandle file;
  std::string name;
  PendingBytes pending;
  BlockWriter* writer = nullptr;  // writes the full blocks meanwhile, when set
};

// Creates (or empties) the file at `written` for output. Fails when it cannot.
void CreateOutput(OutputFile& out, const std::string& written);

// Where `n` more bytes go; Commit then adds them to the file.
inline char* Room(OutputFile& out, size_t n) {
  PendingBytes& p = out.pending;
  if (p.used + n > p.bytes.size()) p.bytes.resize(2 * (p.used + n));
  return p.bytes.data() + p.used;
}

// Writes the pending bytes (or hands them to the BlockWriter). Fails when a
// write fails.
void FlushOutput(OutputFile& out);

// Adds the `n` bytes last put at Room; a full block is written out.
inline void Commit(OutputFile& out, size_t n) {
  out.pending.used += n;
  if (out.pending.used >= kOutputBlock) FlushOutput(out);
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

// Writes what is pending and closes the file. Fails when a write fails.
void CloseOutput(OutputFile& out);

// Writes what can still be written and closes the file, failing nowhere:
// the run is failing already.
void AbandonOutput(OutputFile& out);

// Writes the full blocks of one output file in a thread of its own while the
// program fills the next. A block that cannot be written fails the next
// hand-over, or FinishBlockWriter, as writing it would have: nothing after it
// is written.
struct BlockWriter {
  OutputFile* out = nullptr;
  PendingBytes block;  // the block being written
  bool busy = false;   // `block` waits to be written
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

// Waits until every block handed over is written and makes the file write by
// itself again; fails when a block could not be written.
void FinishBlockWriter(BlockWriter& w);

}  // namespace quillmar

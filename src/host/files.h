#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/paths.h"

namespace quillmar {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens the file at the DOS path `written` for reading, in binary. Fails with
// the system's reason when it cannot be opened.
FileHandle OpenInput(const std::string& written);

// Whether `file` is a plain file on disk, whose reads never wait on a writer
// (not a pipe or a device).
bool IsPlainFile(std::FILE* file);

// The size of the plain file `file` when it was asked; 0 for other files.
std::uint64_t FileSize(std::FILE* file);

// Reads up to `n` bytes of the plain file `file` from `offset` into `to`;
// fewer only at its end. Several threads may read one file so at once.
// Returns the bytes read; on failure sets `error` (an errno value).
size_t ReadAt(std::FILE* file, char* to, size_t n, std::uint64_t offset, int& error);

// Reads up to `n` bytes of `file` from where it stands; fewer only at its
// end. Returns the bytes read; on failure sets `error` (an errno value).
size_t ReadOn(std::FILE* file, char* to, size_t n, int& error);

// Bytes waiting to be written: a block allocated once and filled by copies,
// since the trace file takes one small piece after another.
struct PendingBytes {
  std::vector<char> bytes;
  size_t used = 0;
  const char* data() const { return bytes.data(); }
  size_t size() const { return used; }
  bool empty() const { return used == 0; }
  void clear() { used = 0; }
  // Where `n` more bytes go, once there is room for them.
  char* room(size_t n) {
    if (used + n > bytes.size()) bytes.resize(2 * (used + n));
    return bytes.data() + used;
  }
  void append(std::string_view piece) {
    char* d = room(piece.size());
    if (!piece.empty()) std::memcpy(d, piece.data(), piece.size());
    used += piece.size();
  }
};

struct BackgroundWriter;

// An output file written in large blocks; `name` is the path as written.
struct OutputFile {
  FileHandle file;
  std::string name;
  PendingBytes pending;
  BackgroundWriter* background = nullptr;  // writes the full blocks meanwhile, when set
};

// Writes `bytes` to the file and flushes it. Fails when a write fails.
void WriteNow(OutputFile& out, const PendingBytes& bytes);

// Creates (or empties) the file at `written` for output. Fails when it cannot.
void CreateOutput(OutputFile& out, const std::string& written);

// The size of the blocks in which output files are written.
constexpr size_t kOutputBlock = 1 << 20;

// Writes what is pending. Fails when a write fails.
void FlushOutput(OutputFile& out);

// Appends bytes as they are; a full block is written out.
inline void Write(OutputFile& out, std::string_view bytes) {
  out.pending.append(bytes);
  if (out.pending.size() >= kOutputBlock) FlushOutput(out);
}

// Appends a line and CR LF.
void WriteLine(OutputFile& out, std::string_view line);

// Appends `prefix`, `line` and CR LF, in one piece: the trace file takes one
// such line for every line of the log. `line` must be followed by 32
// readable bytes, as the lines of a text block are: it is copied 32 bytes at a
// time, most lines at one go.
inline void WritePrefixedLine(OutputFile& out, char prefix, std::string_view line) {
  PendingBytes& p = out.pending;
  const size_t n = line.size();
  char* d = p.room(n + 3 + 32);
  d[0] = prefix;
  for (size_t i = 0; i < n; i += 32) std::memcpy(d + 1 + i, line.data() + i, 32);
  d[n + 1] = '\r';
  d[n + 2] = '\n';
  p.used += n + 3;
  if (p.used >= kOutputBlock) FlushOutput(out);
}

// Writes what is pending and closes the file. Fails when a write fails.
void CloseOutput(OutputFile& out);

// The file probe: opens `written` for reading and writing and closes it at
// once. -1 when both worked; else the DOS code of the refusal (2 not found,
// 3 path not found, 4 too many open files, 5 access denied, which a read-only
// file or a folder gives); 999 when the close failed. Folders listed to match
// a name's case are kept in `names`.
int ProbeFile(const std::string& written, FolderNames& names);

// Opens the file at `written` for reading, in binary, like OpenInput; gives
// no file when it does not exist but its folder does. Fails when the folder
// is missing or the file cannot be opened.
FileHandle OpenIfPresent(const std::string& written);

}  // namespace quillmar

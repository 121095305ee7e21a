#include "host/output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "host/error_text.h"
#include "host/files.h"
#include "text/failure.h"

namespace quillmar {
namespace {

// Writes the `n` bytes at `p` to `f` and flushes it; the errno of a failed
// write, or 0. Fails nowhere, so the writing thread may call it.
int WriteBytes(std::FILE* f, const char* p, size_t n) {
  errno = 0;
  if (n > 0 && std::fwrite(p, 1, n, f) != n) return errno ? errno : EIO;
  if (std::fflush(f) != 0) return errno ? errno : EIO;
  return 0;
}

[[noreturn]] void FailWrite(const OutputFile& out, int error) {
  Fail(Failure{"write", out.name, ErrorText(error), 0});
}

void Work(void* p) {
  BlockWriter& w = *static_cast<BlockWriter*>(p);
  std::unique_lock<std::mutex> hold(w.lock);
  for (;;) {
    w.changed.wait(hold, [&] { return w.full > 0 || w.stop; });
    if (w.full == 0) return;
    // The pieces of one full block, written in one go as a copy of them
    // would be.
    const size_t n = w.full;
    std::string_view pieces[kWriterPieces];
    for (size_t i = 0; i < n; ++i) {
      const Handed& piece = w.ring[(w.first + i) % kWriterPieces];
      pieces[i] = std::string_view(piece.at, piece.size);
    }
    hold.unlock();
    const int error = WriteGathered(w.out->file.get(), pieces, n);
    hold.lock();
    for (size_t i = 0; i < n; ++i) w.ring[(w.first + i) % kWriterPieces].block.used = 0;
    w.error = error;
    if (error != 0) {
      w.changed.notify_all();
      return;
    }
    w.first = (w.first + n) % kWriterPieces;
    w.count -= n;
    w.full -= n;
    w.changed.notify_all();
  }
}

// Waits until the full blocks handed before are written, as the one block
// in writing was waited for before another went.
void AwaitWritten(BlockWriter& w, std::unique_lock<std::mutex>& hold) {
  w.changed.wait(hold, [&] { return w.full == 0 || w.error != 0; });
}

// Puts `size` bytes at `at` in the ring, which has room; `block`, when
// given, goes with them and takes the block of the place they take.
void Put(BlockWriter& w, const char* at, size_t size, PendingBytes* block) {
  Handed& piece = w.ring[(w.first + w.count) % kWriterPieces];
  if (block != nullptr) std::swap(piece.block, *block);
  piece.at = at;
  piece.size = size;
  ++w.count;
}

// Takes back the bytes that wait for their block to fill, putting them
// before those pending, for the file to write by itself. Without the memory
// to join them they are written as they stand, in order: the run may be
// ending on another failure, which must stay the one reported.
void TakeBack(BlockWriter& w, OutputFile& out, std::unique_lock<std::mutex>& hold) {
  if (w.count == w.full) return;
  size_t n = out.pending.used;
  for (size_t i = w.full; i < w.count; ++i) n += w.ring[(w.first + i) % kWriterPieces].size;
  PendingBytes joined;
  try {
    GrowPending(joined, n);
  } catch (const std::bad_alloc&) {
    w.full = w.count;
    w.changed.notify_all();
    AwaitWritten(w, hold);
    out.handed = 0;
    return;
  }
  for (size_t i = w.full; i < w.count; ++i) {
    Handed& piece = w.ring[(w.first + i) % kWriterPieces];
    if (piece.size > 0) std::memcpy(joined.bytes.get() + joined.used, piece.at, piece.size);
    joined.used += piece.size;
    piece.block.used = 0;
  }
  if (out.pending.used > 0)
    std::memcpy(joined.bytes.get() + joined.used, out.pending.bytes.get(), out.pending.used);
  joined.used = n;
  std::swap(joined, out.pending);
  w.count = w.full;
  out.handed = 0;
}

// Hands the pending bytes over as the end of a full block, once the blocks
// before are written; fails with what could not be written.
void HandOver(BlockWriter& w, OutputFile& out) {
  std::unique_lock<std::mutex> hold(w.lock);
  AwaitWritten(w, hold);
  if (w.error != 0) FailWrite(out, w.error);
  // Nothing is written now, so what waits for its block has room.
  Put(w, out.pending.bytes.get(), out.pending.used, &out.pending);
  w.full = w.count;
  out.handed = 0;
  w.changed.notify_all();
}

// Writes `block` to `out` at once and empties it.
void WriteNow(const OutputFile& out, PendingBytes& block) {
  const int error = WriteBytes(out.file.get(), block.bytes.get(), block.used);
  block.used = 0;
  if (error != 0) FailWrite(out, error);
}

}  // namespace

void GrowPending(PendingBytes& p, size_t n) {
  const size_t room = std::max<size_t>(2 * n, 4096);
  char* grown = static_cast<char*>(std::realloc(p.bytes.get(), room));
  if (grown == nullptr) throw std::bad_alloc();
  static_cast<void>(p.bytes.release());
  p.bytes.reset(grown);
  p.room = room;
}

void FlushOutput(OutputFile& out) {
  // An output without a file holds its bytes in memory until taken.
  if (!out.file && out.writer == nullptr) return;
  if (out.writer != nullptr) {
    HandOver(*out.writer, out);
  } else {
    WriteNow(out, out.pending);
  }
}

void WritePieces(OutputFile& out, std::string_view text) {
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, kOutputBlock / 4);
    Write(out, piece);
    text.remove_prefix(piece.size());
  }
}

void AppendBlock(OutputFile& out, PendingBytes& block) {
  const char* text = block.bytes.get();
  const size_t size = block.used;
  size_t at = 0;
  // Cut where WritePieces would fill an output block: each cut but the last
  // ends a full block. Without room in the ring for the first cut, or after
  // a failed write, the rest goes as WritePieces sends it.
  while (out.writer != nullptr && at < size) {
    BlockWriter& w = *out.writer;
    size_t end = at;
    size_t filled = out.handed + out.pending.used;
    while (end < size && filled < kOutputBlock) {
      const size_t piece = std::min(kOutputBlock / 4, size - end);
      end += piece;
      filled += piece;
    }
    const bool ends = filled >= kOutputBlock;
    const size_t needed = (out.pending.used > 0 ? 1 : 0) + 1;
    std::unique_lock<std::mutex> hold(w.lock);
    if (ends) AwaitWritten(w, hold);
    // One place is kept for the pending bytes that end the block in filling,
    // so the writer always has a full block to make room with.
    if (w.error != 0 || w.count - w.full + needed > kWriterPieces - 1) break;
    w.changed.wait(hold, [&] { return w.count + needed <= kWriterPieces || w.error != 0; });
    if (w.error != 0) break;
    if (out.pending.used > 0) {
      out.handed += out.pending.used;
      Put(w, out.pending.bytes.get(), out.pending.used, &out.pending);
    }
    out.handed += end - at;
    Put(w, text + at, end - at, end == size ? &block : nullptr);
    if (ends) {
      w.full = w.count;
      out.handed = 0;
    }
    w.changed.notify_all();
    at = end;
  }
  if (at < size) WritePieces(out, std::string_view(text + at, size - at));
  block.used = 0;
}

void CloseOutput(OutputFile& out) {
  if (!out.file) return;
  FlushOutput(out);
  errno = 0;
  std::FILE* f = out.file.release();
  if (std::fclose(f) != 0) FailWrite(out, errno ? errno : EIO);
}

void AbandonOutput(OutputFile& out) {
  if (!out.file) return;
  std::fwrite(out.pending.bytes.get(), 1, out.pending.used, out.file.get());
  out.pending.used = 0;
  out.file.reset();
}

BlockWriter::~BlockWriter() {
  if (!thread.started) return;
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  changed.notify_all();
  JoinThread(thread);
  if (out != nullptr) out->writer = nullptr;
}

void StartBlockWriter(BlockWriter& w, OutputFile& out) {
  w.out = &out;
  // The thread never allocates: the blocks it hands back grow in the program.
  if (!StartThread(w.thread, Work, &w)) {
    w.out = nullptr;
    return;
  }
  out.writer = &w;
}

void FinishBlockWriter(BlockWriter& w) {
  if (!w.thread.started) return;
  {
    std::unique_lock<std::mutex> hold(w.lock);
    AwaitWritten(w, hold);
    TakeBack(w, *w.out, hold);
    w.stop = true;
  }
  w.changed.notify_all();
  JoinThread(w.thread);
  w.out->writer = nullptr;
  OutputFile& out = *w.out;
  w.out = nullptr;
  if (w.error != 0) FailWrite(out, w.error);
}

}  // namespace quillmar

#include "host/output.h"

#include <cerrno>
#include <utility>

#include "host/error_text.h"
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
    w.changed.wait(hold, [&] { return w.busy || w.stop; });
    if (!w.busy) return;
    hold.unlock();
    const int error = WriteBytes(w.out->file.get(), w.block.bytes.data(), w.block.used);
    hold.lock();
    w.block.used = 0;
    w.error = error;
    w.busy = false;
    w.changed.notify_all();
    if (error != 0) return;
  }
}

// Waits for the thread to be idle; fails with what it could not write.
void Idle(BlockWriter& w, std::unique_lock<std::mutex>& hold) {
  w.changed.wait(hold, [&] { return !w.busy; });
  if (w.error != 0) FailWrite(*w.out, w.error);
}

}  // namespace

void FlushOutput(OutputFile& out) {
  // An output without a file holds its bytes in memory until taken.
  if (!out.file && out.writer == nullptr) return;
  if (BlockWriter* w = out.writer) {
    std::unique_lock<std::mutex> hold(w->lock);
    Idle(*w, hold);
    std::swap(out.pending, w->block);
    w->busy = true;
    w->changed.notify_all();
    return;
  }
  const int error = WriteBytes(out.file.get(), out.pending.bytes.data(), out.pending.used);
  out.pending.used = 0;
  if (error != 0) FailWrite(out, error);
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
  std::fwrite(out.pending.bytes.data(), 1, out.pending.used, out.file.get());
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
  // The block the thread writes is made while the program may still
  // allocate; the thread itself never does.
  w.block.bytes.resize(out.pending.bytes.size());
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
    w.changed.wait(hold, [&] { return !w.busy; });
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

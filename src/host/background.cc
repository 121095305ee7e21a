/*
 * Passes blocks of output from the program to one writing thread, with `busy` telling whose turn
 * it is. HandOver swaps the full block in and sets `busy`; Work writes it, clears it and resets
 * `busy`. Every change of `busy` or `stop` is made under `lock` and announced through `changed`.
 */
#include "host/background.h"

#include <system_error>
#include <utility>

namespace quillmar {
namespace {

void Work(BackgroundWriter& w) {
  std::unique_lock<std::mutex> hold(w.lock);
  for (;;) {
    // `busy` is looked at before `stop`, so a block already handed over is still written when both
    // are set.
    w.changed.wait(hold, [&] { return w.busy || w.stop; });
    if (!w.busy) return;
    // The write runs unlocked: while `busy` is set, the block belongs to this thread.
    hold.unlock();
    std::exception_ptr failure;
    try {
      WriteNow(*w.out, w.block);
    } catch (...) {
      failure = std::current_exception();
    }
    hold.lock();
    w.block.clear();
    w.failure = failure;
    w.busy = false;
    w.changed.notify_all();
    if (failure) return;
  }
}

// Waits for the thread to be idle; fails with what it could not write.
void Idle(BackgroundWriter& w, std::unique_lock<std::mutex>& hold) {
  w.changed.wait(hold, [&] { return !w.busy; });
  if (w.failure) std::rethrow_exception(w.failure);
}

}  // namespace

BackgroundWriter::~BackgroundWriter() {
  if (!thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  changed.notify_all();
  thread.join();
  if (out != nullptr) out->background = nullptr;
}

void StartBackground(BackgroundWriter& w, OutputFile& out) {
  w.out = &out;
  try {
    w.thread = std::thread(Work, std::ref(w));
  } catch (const std::system_error&) {
    w.out = nullptr;
    return;
  }
  out.background = &w;
}

void HandOver(BackgroundWriter& w) {
  std::unique_lock<std::mutex> hold(w.lock);
  Idle(w, hold);
  // The file gets back the block the thread has emptied and goes on filling that.
  std::swap(w.out->pending, w.block);
  w.busy = true;
  w.changed.notify_all();
}

void FinishBackground(BackgroundWriter& w) {
  if (!w.thread.joinable()) return;
  {
    std::unique_lock<std::mutex> hold(w.lock);
    w.changed.wait(hold, [&] { return !w.busy; });
    w.stop = true;
  }
  w.changed.notify_all();
  w.thread.join();
  w.out->background = nullptr;
  w.out = nullptr;
  // Thrown last, when the thread has ended and the file no longer points to `w`.
  if (w.failure) std::rethrow_exception(w.failure);
}

}  // namespace quillmar

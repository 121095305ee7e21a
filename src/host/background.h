#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "host/files.h"

namespace quillmar {

// Writes the full blocks of an output file in a thread of its own while the
// program fills the next one. A block that cannot be written fails the next
// hand-over, or FinishBackground, as writing it would have: nothing after it
// is written.
struct BackgroundWriter {
  OutputFile* out = nullptr;
  PendingBytes block;  // the block being written
  bool busy = false;   // `block` waits to be written
  bool stop = false;
  std::exception_ptr failure;  // why a block could not be written
  std::mutex lock;
  std::condition_variable changed;
  std::thread thread;

  BackgroundWriter() = default;
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  ~BackgroundWriter();  // stops without failing
};

// Makes `w` write the full blocks of `out` until FinishBackground. Without a
// thread to spare, `out` goes on writing by itself.
void StartBackground(BackgroundWriter& w, OutputFile& out);

// Hands the pending bytes of w.out to the thread, once it has written the
// block before; fails when that block could not be written.
void HandOver(BackgroundWriter& w);

// Waits until every block handed over is written and makes the file write by
// itself again; fails when a block could not be written.
void FinishBackground(BackgroundWriter& w);

}  // namespace quillmar

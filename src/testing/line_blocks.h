#pragma once

// Test helpers for the text of log lines: the blocks of lines a text gives
// when read in chunks of a chosen size.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "text/lines.h"

namespace quillmar {

// Calls `visit(block)` for each block of lines of `text` read in chunks of
// `chunk` bytes, the last one (which may have no lines) included.
template <typename Visit>
void ForEachBlock(std::string_view text, size_t chunk, Visit visit) {
  LineBlocks lb;
  StartBlocks(lb, "TEST.LOG");
  TextChunk chunks[2];
  bool held[2] = {};
  for (TextChunk& c : chunks) SizeChunk(c, chunk);
  size_t read = 0;
  const auto take_back = [&] {
    for (int i = 0; i < lb.nfreed; ++i) held[lb.freed[i] - chunks] = false;
    lb.nfreed = 0;
  };
  while (!lb.done) {
    TextBlock b;
    while (NextBlock(lb, b) == BlockNeed::Chunk) {
      take_back();
      TextChunk& c = held[0] ? chunks[1] : chunks[0];
      held[&c - chunks] = true;
      const size_t got = std::min(chunk, text.size() - read);
      std::memcpy(ChunkRoom(c), text.data() + read, got);
      read += got;
      PrepareChunk(c, got, read == text.size());
      GiveChunk(lb, &c);
    }
    take_back();
    visit(b, lb.done);
  }
}

}  // namespace quillmar

#pragma once

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "host/files.h"

namespace quillmar {

// The trace file QUILLMAR.TMP; `on` follows the debug flag.
struct Trace {
  bool on = false;
  OutputFile file;
};

// Appends one line and CR LF while tracing is on. Fails when the write fails.
inline void WriteTrace(Trace& trace, std::string_view line) {
  if (trace.on) WriteLine(trace.file, line);
}

// Appends the trace line of a line read from the log: `prefix` and the line.
inline void TraceLogLine(Trace& trace, char prefix, std::string_view line) {
  if (trace.on) WritePrefixedLine(trace.file, prefix, line);
}

// Appends one line made of `pieces` while tracing is on; nothing is built
// when it is off.
inline void WriteTrace(Trace& trace, std::initializer_list<std::string_view> pieces) {
  if (!trace.on) return;
  PendingBytes& p = trace.file.pending;
  size_t n = 2;
  for (std::string_view piece : pieces) n += piece.size();
  char* d = p.room(n);
  for (std::string_view piece : pieces) {
    std::memcpy(d, piece.data(), piece.size());
    d += piece.size();
  }
  d[0] = '\r';
  d[1] = '\n';
  p.used += n;
  if (p.used >= kOutputBlock) FlushOutput(trace.file);
}

}  // namespace quillmar

#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "host/output.h"

namespace quillmar {

// The trace file QUILLMAR.TMP; `on` follows the debug flag. Its lines go
// through the output file's one append path.
struct Trace {
  bool on = false;
  OutputFile file;
};

// Creates the trace file at `written` and turns tracing on. Fails when the
// file cannot be created.
void StartTrace(Trace& trace, const std::string& written);

// Appends one line and CR LF while tracing is on. Fails when the write fails.
inline void WriteTrace(Trace& trace, std::string_view line) {
  if (trace.on) WriteLine(trace.file, line);
}

// Appends one line made of `pieces` while tracing is on; nothing is built
// when it is off.
inline void WriteTrace(Trace& trace, std::initializer_list<std::string_view> pieces) {
  if (!trace.on) return;
  size_t n = 2;
  for (std::string_view piece : pieces) n += piece.size();
  char* d = Room(trace.file, n);
  for (std::string_view piece : pieces) {
    if (!piece.empty()) std::memcpy(d, piece.data(), piece.size());
    d += piece.size();
  }
  d[0] = '\r';
  d[1] = '\n';
  Commit(trace.file, n);
}

// Appends the trace line of a line read from the log: `prefix` and the line.
// `line` must be followed by 32 readable bytes, as the lines of a text block
// are: the trace takes one such line for every line of the log, so it is
// copied 32 bytes at a time, most lines at one go.
inline void TraceLogLine(Trace& trace, char prefix, std::string_view line) {
  if (!trace.on) return;
  const size_t n = line.size();
  char* d = Room(trace.file, n + 3 + 32);
  d[0] = prefix;
  for (size_t i = 0; i < n; i += 32) std::memcpy(d + 1 + i, line.data() + i, 32);
  d[n + 1] = '\r';
  d[n + 2] = '\n';
  Commit(trace.file, n + 3);
}

// Closes the trace file and turns tracing off. Fails when what is pending
// cannot be written or the file cannot be closed.
void CloseTrace(Trace& trace);

// Writes what can still be written and closes the file, after a failure.
void AbandonTrace(Trace& trace);

}  // namespace quillmar

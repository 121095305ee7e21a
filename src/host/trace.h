#pragma once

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
  for (std::string_view piece : pieces) Write(trace.file, piece);
  Write(trace.file, "\r\n");
}

}  // namespace quillmar

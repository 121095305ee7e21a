#pragma once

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

}  // namespace quillmar

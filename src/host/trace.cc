/*
 * Turns tracing on only once its file is created, and off before the file is closed.
 */
#include "host/trace.h"

namespace quillmar {

void StartTrace(Trace& trace, const std::string& written) {
  CreateOutput(trace.file, written);
  trace.on = true;
}

void CloseTrace(Trace& trace) {
  // Cleared first, so tracing stays off even if closing fails.
  trace.on = false;
  CloseOutput(trace.file);
}

void AbandonTrace(Trace& trace) {
  trace.on = false;
  AbandonOutput(trace.file);
}

}  // namespace quillmar

#pragma once

#include "config/settings.h"
#include "host/trace.h"

namespace quillmar {

// Creates QUILLMAR.TMP in the current directory, turns tracing on and writes
// the configuration dump. Fails when the file cannot be created or written.
void OpenTrace(Trace& trace, const Settings& cfg);

// Closes the trace file. Fails when what is pending cannot be written.
void CloseTrace(Trace& trace);

// Writes what can still be written and closes the file, after a failure.
void AbandonTrace(Trace& trace);

}  // namespace quillmar

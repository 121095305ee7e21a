#pragma once

#include "config/settings.h"
#include "doors/doors.h"
#include "host/trace.h"

namespace quillmar {

// The head and the tail of the trace file.

// Creates QUILLMAR.TMP in the current directory, turns tracing on and writes
// the configuration dump. Fails when the file cannot be created or written.
void OpenTrace(Trace& trace, const Settings& cfg);

// Writes rows 0 to doors.last to the trace file, after padding each Door
// Name shorter than 25 characters with blanks, in the table itself.
void DumpDoors(Doors& doors, Trace& trace);

}  // namespace quillmar

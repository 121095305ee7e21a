#pragma once

#include "doors/doors.h"
#include "host/trace.h"

namespace quillmar {

// Writes rows 0 to doors.last to the trace file, after padding each Door
// Name shorter than 25 characters with blanks, in the table itself.
void DumpDoors(Doors& doors, Trace& trace);

}  // namespace quillmar

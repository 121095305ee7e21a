#pragma once

#include <string>

#include "calendar/dates.h"
#include "config/settings.h"
#include "doors/doors.h"
#include "host/console.h"
#include "host/trace.h"

namespace quillmar {

// Writes the ANSI and ASCII bulletins from the ranked table: at most MAX + 1
// rows, and doors.last is lowered to the last row listed. Both files are
// written beside their targets and replace them only when both are complete,
// so a failure leaves the earlier bulletins as they were. The title spans
// the accepted calls, or the report window of `cal` when there were none.
// Fails when a bulletin cannot be created or written.
void WriteBulletins(const Settings& cfg, const Calendar& cal, const LogDates& dates, Doors& doors,
                    Trace& trace, Console& con);

}  // namespace quillmar

#pragma once

#include <string>

#include "calendar/dates.h"
#include "config/settings.h"
#include "config/switches.h"
#include "doors/doors.h"
#include "host/console.h"
#include "host/replace.h"
#include "host/trace.h"

namespace quillmar {

// Writes the ANSI and ASCII bulletins from the ranked table, the page when
// cfg.HTML names one and the JSON document (with the switches `sw`) when
// cfg.JSON does, as members of `bulletins` that replace the earlier files
// when the set is committed: at most MAX + 1 rows, and doors.last is lowered
// to the last row listed. The title spans the accepted calls, or the report
// window of `cal` when there were none. Fails when a bulletin cannot be
// created or written.
void WriteBulletins(const Settings& cfg, const Switches& sw, const Calendar& cal,
                    const LogDates& dates, Doors& doors, Trace& trace, ReplacementSet& bulletins,
                    Console& con);

}  // namespace quillmar

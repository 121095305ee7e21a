#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bulletin/listing.h"
#include "calendar/dates.h"
#include "config/settings.h"
#include "config/switches.h"
#include "doors/doors.h"

namespace quillmar {

// The counts of the whole table, taken before MAX lowers its last row.
struct TableCounts {
  int seen = 0;         // doors in the table
  double launches = 0;  // their Times added up
};

// The counts of rows 0 to doors.last. Never fails.
TableCounts CountTable(const Doors& doors);

// A text of the board (code page 437) as a JSON string: quoted, each byte
// the UTF-8 of the character the page shows for it, '"' and '\' escaped.
// Never fails.
std::string JsonString(std::string_view cp437);

// The JSON document of a run's ranking (RFC 8259, UTF-8 without a byte-order
// mark, LF line ends and a final one), format 1: the board's name, the report
// window of `cal`, the first and last accepted call of `dates`, the switches
// that shaped the run (`sw` and the day count cfg.DAYS), `counts`, and the
// listed `rows` in rank order with the bulletins' figures as numbers. Dates
// are ISO 8601, their two-digit years read in the century of cal.high_year.
// Never fails.
std::string JsonDocument(const Settings& cfg, const Switches& sw, const Calendar& cal,
                         const LogDates& dates, const TableCounts& counts,
                         const std::vector<ListedRow>& rows);

}  // namespace quillmar

#include "run/dump.h"

#include "config/config.h"
#include "text/number.h"
#include "text/zone.h"

namespace quillmar {
namespace {

// The items of a line, each but the last followed by a zone advance.
std::string Zoned(std::initializer_list<std::string> items) {
  std::string line;
  size_t left = items.size();
  for (const std::string& item : items) {
    line += item;
    if (--left > 0) ZoneAdvance(line);
  }
  return line;
}

}  // namespace

void OpenTrace(Trace& trace, const Settings& cfg) {
  StartTrace(trace, "QUILLMAR.TMP");
  for (const std::string& line : SettingsDump(cfg)) WriteTrace(trace, line);
  // A trace file that cannot be written fails here, in the configuration's
  // region, as unbuffered writes would; later lines go out in large blocks.
  FlushOutput(trace.file);
}

void DumpDoors(Doors& doors, Trace& trace) {
  WriteTrace(trace, "Contents of DOORS$(x,y) - spaces padded on door name:");
  WriteTrace(trace, Zoned({"Door Name        ", "LastDate", "Times", "Minutes", "FirstDate",
                           "LastCall#"}));
  for (int i = 0; i <= doors.last; ++i) {
    DoorRow& row = doors.rows[static_cast<size_t>(i)];
    if (row.name.size() < 25) row.name.resize(25, ' ');
  }
  for (int i = 0; i <= doors.last; ++i) {
    const DoorRow& row = doors.rows[static_cast<size_t>(i)];
    WriteTrace(trace, Zoned({row.name, row.last_date, FigureText(row.times),
                             FigureText(row.minutes), row.first_date, FigureText(row.last_call)}));
  }
}

}  // namespace quillmar

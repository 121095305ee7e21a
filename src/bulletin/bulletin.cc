/*
 * Writes the door ranking as an ANSI bulletin and a plain text one, and as an HTML page and a JSON
 * document if their paths are set. WriteBulletins registers the outputs in the replacement set
 * before it writes. The two text bulletins share their lines, while colour codes go to the ANSI
 * one alone. Each row is formatted once by ListRow, printed, and kept in a list from which the
 * page and the JSON are built after the text files are closed.
 */
#include "bulletin/bulletin.h"

#include <cmath>
#include <vector>

#include "bulletin/json.h"
#include "bulletin/listing.h"
#include "bulletin/page.h"
#include "host/files.h"
#include "host/replace.h"
#include "text/cut.h"
#include "text/number.h"
#include "text/zone.h"

namespace quillmar {
namespace {

// The column widths have to agree with the spacing in RowLine. The six-blank margin is added when
// the lines are written.
constexpr std::string_view kHeaders[] = {
    "                              #  of  Average  Average   Latest",
    "       Door Program           Times  Per Day  Minutes    Date",
    "---------------------------  ------- ------- --------- --------",
};

// The text preceded by (76 - length) / 2 blanks, halves to even. A text too
// long to centre gets none.
std::string Centred(const std::string& text) {
  // 21 characters leave 55, and half of that, 27.5, becomes 28 blanks; 23 leave 26.5, which
  // becomes 26. The early return keeps the count from going negative.
  const size_t n = text.size();
  if (n >= 76) return text;
  return Blanks(WholeNumber((76.0 - static_cast<double>(n)) / 2)) + text;
}

void WriteBoth(OutputFile& ansi, OutputFile& ascii, const std::string& line) {
  WriteLine(ansi, line);
  WriteLine(ascii, line);
}

void TraceDate(Trace& trace, const Calendar& cal, const std::string& name, const char* label,
               const std::string& date) {
  // Takes the parts by position, so the date must have the form 03/07/95.
  std::string line = "Door: " + name + label + PrintedSingle(ValSingle(Left(date, 2))) + "/" +
                     PrintedSingle(ValSingle(Mid(date, 4, 2))) + "/" +
                     PrintedSingle(ValSingle(Right(date, 2)));
  ZoneAdvance(line);
  line += PrintedSingle(daynumber(cal, date));
  WriteTrace(trace, line);
}

std::string RowLine(const ListedRow& row) {
  // Pads to the 27 columns of the header: a name of 24 characters gets 3 blanks. The signed cast
  // keeps a longer name from turning into a huge count.
  const std::string name = row.name + Blanks(27 - static_cast<long long>(row.name.size()));
  return "      " + name + "  " + row.times + "   " + row.per_day + "    " + row.average + "    " +
         row.date + "  ";
}

// The dates of the title. Without a call, Mindate and Maxdate are no dates
// ("99/99/99" to "00/00/00"), so the title shows the report window instead,
// from Highdate when it has no lower bound.
std::string Title(const Calendar& cal, const LogDates& dates) {
  std::string_view from = dates.Mindate, to = dates.Maxdate;
  if (!dates.accepted) {
    from = cal.Lowdate == "00/00/00" ? cal.Highdate : cal.Lowdate;
    to = cal.Highdate;
  }
  return "Top Door Programs from " + BulletinForm(from) + " to " + BulletinForm(to);
}

}  // namespace

void WriteBulletins(const Settings& cfg, const Switches& sw, const Calendar& cal,
                    const LogDates& dates, Doors& doors, Trace& trace, ReplacementSet& bulletins,
                    Console& con) {
  // These references are used after more files are added, so the set must not move its entries as
  // it grows.
  OutputFile& ansi = AddReplacement(bulletins, cfg.ANSI, con);
  OutputFile& ascii = AddReplacement(bulletins, cfg.ASCII, con);
  OutputFile* page = cfg.HTML.empty() ? nullptr : &AddReplacement(bulletins, cfg.HTML, con);
  OutputFile* json = cfg.JSON.empty() ? nullptr : &AddReplacement(bulletins, cfg.JSON, con);
  PrintLine(con, "Generating bulletins...", kGreen);

  // Bold stays on through the later colour changes, until the footer line resets it.
  Write(ansi, "\x1b[1m\x1b[33m");
  WriteBoth(ansi, ascii, Centred(cfg.BBS));
  Write(ansi, "\x1b[32m");
  const std::string title = Title(cal, dates);
  WriteBoth(ansi, ascii, Centred(title));
  WriteBoth(ansi, ascii, "");
  Write(ansi, "\x1b[35m");
  for (std::string_view header : kHeaders) WriteBoth(ansi, ascii, "      " + std::string(header));
  Write(ansi, "\x1b[36m");

  // Counted before the cut to MAX below, so the JSON gets figures for the uncut table.
  const TableCounts counts = CountTable(doors);
  // MAX lowers the last row listed, so MAX + 1 rows at most.
  if (cfg.MAX < static_cast<float>(doors.last))
    doors.last = cfg.MAX < 0 ? -1 : static_cast<int>(std::floor(cfg.MAX));
  std::vector<ListedRow> listed;
  // last is an index, so -1 lists no rows and leaves the list empty.
  for (int i = 0; i <= doors.last; ++i) {
    const DoorRow& row = doors.rows[static_cast<size_t>(i)];
    if (trace.on) {
      TraceDate(trace, cal, row.name, " -LastDate:", row.last_date);
      TraceDate(trace, cal, row.name, " -FirstDate:", row.first_date);
    }
    listed.push_back(ListRow(cal, row));
    WriteBoth(ansi, ascii, RowLine(listed.back()));
  }
  WriteBoth(ansi, ascii, "");
  WriteLine(ansi, "\x1b[1C\x1b[0;1;47m      \x1b[30m" + std::string(kFooter) +
                      std::string(36, ' ') + "\x1b[40m\x1b[47m\x1b[0m");
  // Write, not WriteLine: the plain bulletin ends right after the footer text.
  Write(ascii, "      " + std::string(kFooter));

  CloseOutput(ansi);
  CloseOutput(ascii);
  if (page != nullptr) {
    Write(*page, HtmlPage(cfg.BBS, title, listed));
    CloseOutput(*page);
  }
  if (json != nullptr) {
    Write(*json, JsonDocument(cfg, sw, cal, dates, counts, listed));
    CloseOutput(*json);
  }
}

}  // namespace quillmar

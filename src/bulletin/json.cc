#include "bulletin/json.h"

#include <charconv>
#include <optional>

#include "bulletin/columns.h"
#include "calendar/iso_date.h"
#include "text/cp437.h"

namespace quillmar {
namespace {

// A figure of the bulletins as a JSON number: its five-column text without
// the blanks and the "%" of a figure too wide for its columns, which the
// rounding leaves as digits with an optional "-" and one decimal.
std::string_view JsonNumber(std::string_view five) {
  std::string_view number = Unpadded(five);
  if (!number.empty() && number[0] == '%') number.remove_prefix(1);
  return number;
}

// `"name": N`, and `"name_text": "%..."` after it when the bulletins show the
// figure wider than its five columns.
std::string FigureMembers(std::string_view name, std::string_view five) {
  const std::string_view shown = Unpadded(five);
  std::string out = "\"" + std::string(name) + "\": " + std::string(JsonNumber(five));
  if (!shown.empty() && shown[0] == '%')
    out += ", \"" + std::string(name) + "_text\": " + JsonString(shown);
  return out;
}

std::string IsoOrNull(const std::optional<Date>& day) {
  return day ? "\"" + IsoForm(*day) + "\"" : "null";
}

// `"name": "YYYY-MM-DD"`; for a text that is no calendar date `"name": null`
// and `"name_text"` with the bulletins' MM/DD/YY of it.
std::string DateMembers(std::string_view name, const std::string& date, int high_year) {
  const std::optional<Date> day = CalendarDay(date, high_year);
  std::string out = "\"" + std::string(name) + "\": " + IsoOrNull(day);
  if (!day) out += ", \"" + std::string(name) + "_text\": " + JsonString(BulletinForm(date));
  return out;
}

// A number of the switches or QUILLMAR.CFG, in the shortest form that reads
// back as the same single-precision value ("7", "7.5", "1e+30").
std::string SingleNumber(float v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

}  // namespace

TableCounts CountTable(const Doors& doors) {
  TableCounts counts;
  counts.seen = doors.last + 1;
  for (int i = 0; i <= doors.last; ++i)
    counts.launches += doors.rows[static_cast<size_t>(i)].times.value;
  return counts;
}

std::string JsonString(std::string_view cp437) {
  std::string out = "\"";
  out.reserve(cp437.size() + 2);
  for (const char ch : cp437) {
    // Control bytes become DOS glyphs, so these are the only characters
    // JSON asks to escape.
    if (ch == '"' || ch == '\\') out += '\\';
    AppendUtf8(out, Cp437Glyph(static_cast<unsigned char>(ch)));
  }
  return out + "\"";
}

std::string JsonDocument(const Settings& cfg, const Switches& sw, const Calendar& cal,
                         const LogDates& dates, const TableCounts& counts,
                         const std::vector<ListedRow>& rows) {
  // "00/00/00", no lower bound, is no calendar date.
  const std::optional<Date> first = CalendarDay(cal.Lowdate, cal.high_year);
  const std::optional<Date> last = CalendarDay(cal.Highdate, cal.high_year);
  std::string j = "{\n  \"format\": 1,\n  \"board\": " + JsonString(cfg.BBS) + ",\n";
  j += "  \"window\": {\"first\": " + IsoOrNull(first) + ", \"last\": " + IsoOrNull(last) +
       ", \"days\": " + (first && last ? std::to_string(DaysFromTo(*first, *last)) : "null") +
       "},\n";
  j += "  \"calls\": {";
  if (dates.accepted) {
    j += DateMembers("first", dates.Mindate, cal.high_year) + ", " +
         DateMembers("last", dates.Maxdate, cal.high_year);
  } else {
    j += "\"first\": null, \"last\": null";
  }
  j += "},\n";
  j += "  \"switches\": {\"local_logons\": " + std::string(sw.local ? "true" : "false") +
       ", \"exclusion_level\": " + SingleNumber(sw.level) +
       ", \"days\": " + SingleNumber(cfg.DAYS) + "},\n";
  j += "  \"totals\": {\"doors_seen\": " + std::to_string(counts.seen) +
       ", \"doors_listed\": " + std::to_string(rows.size()) + ", " +
       "\"launches\": " + std::string(JsonNumber(FiveColumnCount(counts.launches))) + "},\n";
  j += "  \"doors\": [";
  for (size_t i = 0; i < rows.size(); ++i) {
    const ListedRow& row = rows[i];
    j += i == 0 ? "\n" : ",\n";
    j += "    {\"rank\": " + std::to_string(i + 1) + ", \"name\": " + JsonString(row.name) + ", " +
         FigureMembers("times", row.times) + ", " + FigureMembers("per_day", row.per_day) + ", " +
         FigureMembers("average_minutes", row.average) + ", " +
         DateMembers("latest_date", row.last_date, cal.high_year) + "}";
  }
  j += rows.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return j;
}

}  // namespace quillmar

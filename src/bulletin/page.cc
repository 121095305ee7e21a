#include "bulletin/page.h"

#include <algorithm>
#include <cmath>

#include "bulletin/columns.h"
#include "bulletin/html_text.h"

namespace quillmar {
namespace {

constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
)";

// Colours after the ANSI bulletin's bright yellow, green, magenta and cyan
// and its grey footer bar; on white they are darkened to keep the contrast.
// Below 32rem the chart puts each name above its bar and the table narrows.
constexpr std::string_view kStyle = R"(<style>
:root{--bg:#fff;--fg:#222;--bbs:#7a5c00;--title:#1d6e1d;--head:#8e248e;--rows:#00646e;--bar:#0f97a3;--track:#e1eef0;--rule:#c8d8da;--foot-bg:#aaa;--foot-fg:#000;color-scheme:light dark}
@media (prefers-color-scheme:dark){:root{--bg:#000;--fg:#ccc;--bbs:#ff5;--title:#5f5;--head:#f5f;--rows:#5ff;--bar:#0aa;--track:#0c2628;--rule:#1f4245}}
*{box-sizing:border-box}
html{background:var(--bg);color:var(--fg);font:16px/1.4 system-ui,sans-serif}
body{margin:0}
main{max-width:56rem;margin:0 auto;padding:1rem}
h1,.door,tbody th{white-space:pre-wrap;overflow-wrap:anywhere}
h1{color:var(--bbs);font-size:1.6rem;margin:0;text-align:center}
.title{color:var(--title);margin:.25rem 0 1.25rem;text-align:center}
.chart{margin:0 0 1.5rem;display:grid;grid-template-columns:minmax(0,16rem) minmax(0,1fr) auto;gap:.35rem .6rem;align-items:center}
.bar{display:contents}
.door{color:var(--rows)}
.track{height:1.1rem;background:var(--track)}
.fill{display:block;height:100%;background:var(--bar)}
.times{color:var(--rows);font-variant-numeric:tabular-nums;text-align:right;min-width:3ch}
table{border-collapse:collapse;width:100%}
th,td{padding:.3rem .45rem;text-align:right;vertical-align:top}
thead th{color:var(--head);border-bottom:2px solid var(--head);vertical-align:bottom}
thead th:first-child,tbody th{text-align:left}
tbody th{font-weight:normal}
tbody tr{color:var(--rows);border-bottom:1px solid var(--rule)}
td{font-variant-numeric:tabular-nums;white-space:nowrap}
footer{margin-top:1.5rem;padding:.4rem .75rem;background:var(--foot-bg);color:var(--foot-fg)}
@media (max-width:32rem){
html{font-size:14px}
main{padding:.6rem}
.chart{grid-template-columns:minmax(0,1fr) auto}
.door{grid-column:1/-1;margin-top:.2rem}
table{font-size:13px}
th,td{padding:.25rem}
}
</style>
</head>
<body>
<main>
)";

constexpr std::string_view kTableHead = R"(<table>
<thead>
<tr><th scope="col">Door Program</th><th scope="col"># of Times</th><th scope="col">Average Per Day</th><th scope="col">Average Minutes</th><th scope="col">Latest Date</th></tr>
</thead>
<tbody>
)";

constexpr std::string_view kTableEnd = R"(</tbody>
</table>
<footer>)";

constexpr std::string_view kEnd = R"(</footer>
</main>
</body>
</html>
)";

// The bar's length as a percentage of the longest, to a tenth.
std::string BarWidth(double launches, double most) {
  long long tenths = 0;
  if (most > 0 && launches > 0)
    tenths = std::clamp(std::llround(1000 * (launches / most)), 0LL, 1000LL);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

// The chart: one bar a row, its Times beside it. The table holds the same
// figures, so screen readers are spared the chart.
void AppendChart(std::string& page, const std::vector<ListedRow>& rows) {
  double most = 0;
  for (const ListedRow& row : rows) most = std::max(most, row.launches);
  page += "<figure class=\"chart\" aria-hidden=\"true\">\n";
  for (const ListedRow& row : rows) {
    page += "<div class=\"bar\"><span class=\"door\">" + HtmlText(row.name) +
            "</span><span class=\"track\"><span class=\"fill\" style=\"width:" +
            BarWidth(row.launches, most) + "\"></span></span><span class=\"times\">" +
            HtmlText(Unpadded(row.times)) + "</span></div>\n";
  }
  page += "</figure>\n";
}

void AppendCell(std::string& page, const std::string& five) {
  page += "<td>";
  page += HtmlText(Unpadded(five));
  page += "</td>";
}

}  // namespace

std::string HtmlPage(std::string_view bbs, std::string_view title,
                     const std::vector<ListedRow>& rows) {
  const std::string name = HtmlText(bbs);
  const std::string heading = HtmlText(title);
  std::string page(kHead);
  page += "<title>" + name + " - " + heading + "</title>\n";
  page += kStyle;
  page += "<h1>" + name + "</h1>\n";
  page += "<p class=\"title\">" + heading + "</p>\n";
  if (!rows.empty()) AppendChart(page, rows);
  page += kTableHead;
  for (const ListedRow& row : rows) {
    page += "<tr><th scope=\"row\">" + HtmlText(row.name) + "</th>";
    AppendCell(page, row.times);
    AppendCell(page, row.per_day);
    AppendCell(page, row.average);
    page += "<td>" + HtmlText(row.date) + "</td></tr>\n";
  }
  page += kTableEnd;
  page += kFooter;
  page += kEnd;
  // Names hold no line ends (HtmlText shows control bytes as DOS glyphs), so
  // every "\n" is a line end of the page.
  std::string crlf;
  crlf.reserve(page.size() + page.size() / 16);
  for (const char c : page) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

}  // namespace quillmar

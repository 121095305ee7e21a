#pragma once

// The rules of the log's lines written out plainly, one search per text and
// every piece a text cut, as the rules say: the line split, the markers a
// line holds and the cut of each form. The fast paths of the line reader,
// the marking, the forms and the scan are checked against these.

#include <string>
#include <string_view>
#include <vector>

#include "log/forms.h"
#include "testing/text_bytes.h"
#include "text/cut.h"
#include "text/number.h"
#include "text/search.h"

namespace quillmar {

// The lines of a text file: CR LF, a lone CR and a lone LF each end a line,
// NUL bytes are dropped, a Ctrl-Z ends the file; bytes after the last line
// end form one more line when there are any.
inline std::vector<std::string> PlainLines(std::string_view data) {
  const std::string text = TextBytes(data);
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// The markers `line` holds, one search per marker.
inline Marks PlainMarks(std::string_view line) {
  Marks m = 0;
  for (size_t k = 0; k < kMarkers; ++k)
    if (line.find(kMarkerText[k]) != std::string_view::npos) m |= static_cast<Marks>(1u << k);
  return m;
}

// A logon line: the caller is the text before "logged on" less one
// character, the call date the 8 characters 13 on; " 0 baud" makes it a
// console logon.
struct PlainLogonCut {
  Fault fault = Fault::kNone;
  bool local = false;
  std::string caller, call_date;
};
inline PlainLogonCut PlainLogon(std::string_view line) {
  PlainLogonCut cut;
  const long long p = Instr(line, "logged on");
  cut.local = Instr(line, " 0 baud") != 0;
  if (p == 1) {
    cut.fault = Fault::kLogonAtStart;
    return cut;
  }
  cut.caller = Left(line, p - 2);
  cut.call_date = Mid(line, p + 13, 8);
  return cut;
}

// A call number line: the number between one character after the first
// "Number" and the first ".".
inline NumberCut PlainNumber(std::string_view line) {
  NumberCut cut;
  const long long n = Instr(line, "Number");
  const long long dot = Instr(line, ".");
  double value = 0;
  if (dot == 0) {
    cut.fault = Fault::kNoDot;
  } else if (dot < n + 7) {
    cut.fault = Fault::kDotBefore;
  } else if (!ReadNumber(Mid(line, n + 7, dot - n - 7), value) || !FitsSingle(value)) {
    cut.fault = Fault::kTooLarge;
  } else {
    cut.number = static_cast<float>(value);
  }
  return cut;
}

// A launch line: the door name between one character after the first
// "door:" and the first " at ", the start time the 5 characters after that.
struct PlainLaunchCut {
  Fault fault = Fault::kNone;
  std::string name, start;
};
inline PlainLaunchCut PlainLaunch(std::string_view line) {
  PlainLaunchCut cut;
  const long long d = Instr(line, "door:");
  const long long a = Instr(line, " at ");
  if (a == 0) {
    cut.fault = Fault::kNoAt;
  } else if (a - d - 6 < 0) {
    cut.fault = Fault::kAtBefore;
  } else {
    cut.name = Mid(line, d + 6, a - d - 6);
    cut.start = Mid(line, a + 4, 5);
  }
  return cut;
}

// The return time of the line after a launch line that began at `start`:
// the 5 characters one after its first "door at", else `start`.
inline std::string PlainReturn(std::string_view line, std::string_view start) {
  const long long r = Instr(line, "door at");
  return std::string(r != 0 ? Mid(line, r + 8, 5) : start);
}

}  // namespace quillmar

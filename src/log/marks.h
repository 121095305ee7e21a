#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "log/forms.h"
#include "log/name_table.h"
#include "log/user_file.h"
#include "text/failure.h"
#include "text/lines.h"

namespace quillmar {

// The first of the scan's two passes over a block of log lines: it finds
// the lines that hold a marker, through a vector search driven by the marker
// table, and cuts what the scan will take of them. The scan then reads these
// marked lines in order and never looks at the others, nor decides again what
// was decided here.

// What was cut from one form of a marked line.
enum class Form : std::uint8_t { kLogon, kNumber, kLaunch, kReturn };

struct LogonFact {
  bool local;
  ShortText call_date;
  std::uint32_t caller_at, caller_size;  // the caller, in the block's text
  CallerSearch search;                   // made when there is a user file
};
struct NumberFact {
  float number;
};
struct LaunchFact {
  std::uint32_t name_at, name_size;  // the door name, in the block's text
  std::uint32_t name_hash;
  std::uint32_t door;  // its number in Marking::doors, or kNoId
  ShortText start;
};
struct ReturnFact {
  bool found;
  ShortText ret;
};

struct Fact {
  Form form;
  Fault fault;  // the cut's verdict
  union {
    LogonFact logon;
    NumberFact number;
    LaunchFact launch;
    ReturnFact back;
  };
  explicit Fact(Form f, Fault why = Fault::kNone) : form(f), fault(why), logon() {}
};

// A line that holds a marker, or may be the return line of a launch (the
// line after a launch line, and the first line of every block): its facts
// follow one another in MarkedLines::facts, in the order of Form.
struct MarkedLine {
  std::uint32_t line;  // its index in the block
  std::uint32_t fact;  // where its facts begin
  Marks marks;
  std::uint8_t forms;  // a bit for each Form it has a fact of
};

constexpr std::uint8_t FormBit(Form f) {
  return static_cast<std::uint8_t>(1u << static_cast<unsigned>(f));
}

struct MarkedLines {
  std::vector<MarkedLine> lines;  // in line order
  std::vector<Fact> facts;
  std::vector<std::uint64_t> candidates;  // per 64 bytes of text: where a marker may begin
};

// Gives `m` the room the marks of `chunk` bytes of text can take, so that
// marking never allocates.
void SizeMarks(MarkedLines& m, size_t chunk);

// The fact of `form` of the marked line `l`, which must have one; fails
// when it has none.
inline const Fact& FactOf(const MarkedLines& m, const MarkedLine& l, Form form) {
  const std::uint8_t bit = FormBit(form);
  if (!(l.forms & bit)) Fail(Failure{"", "", "a marked line has no fact of its form", 0});
  // The facts of the forms before it come first.
  return m.facts[l.fact + CountBits(l.forms & (bit - 1u))];
}

// What one thread marks lines with: the user file callers are searched for
// in, if any, the memo of its searches, and the numbers it gives door names.
struct Marking {
  const UserFile* users = nullptr;
  CallerMemo* callers = nullptr;
  NameIds* doors = nullptr;
};

// Marks the lines of `b` into `m`.
void MarkLines(const TextBlock& b, const Marking& with, MarkedLines& m);

}  // namespace quillmar

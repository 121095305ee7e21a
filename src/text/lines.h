#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "text/search.h"

namespace quillmar {

// Readable bytes that follow every line a LineReader gives, so searches on
// its lines may load past their end (see InstrLine).
constexpr size_t kLinePadding = 64;

// Reads a text file line by line. A line ends at CR LF, at a lone CR (the
// next byte begins the next line) or at a lone LF; NUL bytes are dropped;
// Ctrl-Z ends the file; a line of any length is read whole. Only the current
// line and one block of the file are held.
struct LineReader {
  std::FILE* file = nullptr;  // not owned
  std::string name;           // the file as written, for failures
  std::vector<char> buf;
  size_t pos = 0;        // the next unread byte
  size_t end = 0;        // the end of the bytes read so far
  size_t scanned = 0;    // bytes from pos known to hold no line end
  bool at_end = false;   // no more bytes will come: physical end or Ctrl-Z
  size_t line_at = 0;    // where the line last read starts
  long long origin = 0;  // the offset in the file's text of buf[0]
  // Line ends are counted only when bytes are dropped, or when a line number
  // is asked for: `counted` ends lie before `counted_to`.
  size_t counted_to = 0;
  long long counted = 0;
  std::string_view line;  // the line last read; kept valid until the next read
};

// Prepares `r` to read `file`; `name` is used in failures.
void StartReading(LineReader& r, std::FILE* file, std::string name, size_t block = 1 << 20);

// Whether nothing but the physical end or a Ctrl-Z follows the last line read.
// Fails when the file cannot be read.
bool Exhausted(LineReader& r);

// Reads the next line into r.line. Fails when the file is exhausted or
// cannot be read.
std::string_view ReadLine(LineReader& r);

// The number, from 1, of the line last read.
long long LineNumber(const LineReader& r);

// What one search ahead over the block found: where the next occurrence of
// the needles starts (in the file's text, -1 for none), and up to where
// occurrences are known.
struct Lookahead {
  long long hit = -1;
  long long checked = -1;
};

// Whether the line last read contains a needle. Lines read one after another
// share one search ahead, kept in `ahead` (fresh for each run of reads).
bool LineHolds(const LineReader& r, const Needles& needles, Lookahead& ahead);

// Reads lines until one that contains a needle has been read (it is then
// r.line) and returns true; returns false when the file is exhausted first,
// every line having been read. Lines passed over are not copied.
bool ReadLineWith(LineReader& r, const Needles& needles);

}  // namespace quillmar

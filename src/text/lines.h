#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar {

// Readable bytes that follow every line of a text block, so searches on its
// lines may load past their end (see InstrLine).
constexpr size_t kLinePadding = 128;

// The most text a block holds: its lines are placed by 32-bit offsets.
constexpr size_t kMostText = 0xffffffffu - kLinePadding;

// Where one line lies in its block: its bytes, without the line end.
struct Line {
  std::uint32_t start = 0;
  std::uint32_t size = 0;
};

// A run of whole lines of a text file. A line ends at CR LF, at a lone CR
// (the next byte begins the next line) or at a lone LF; NUL bytes are
// dropped; Ctrl-Z ends the file.
struct TextBlock {
  std::vector<char> bytes;  // the text; kLinePadding readable bytes follow `size`
  size_t size = 0;
  std::vector<Line> lines;  // filled by SplitLines
  bool last = false;        // no text follows the block
};

inline std::string_view LineText(const TextBlock& b, size_t i) {
  return {b.bytes.data() + b.lines[i].start, b.lines[i].size};
}

// A text file read block after block.
struct TextSource {
  std::FILE* file = nullptr;  // not owned
  std::string name;           // the file as written, for failures
  size_t block = 0;           // the least number of bytes a block holds
  std::vector<char> carry;    // text read past the whole lines of the block before
  bool at_end = false;        // no more bytes will come: physical end or Ctrl-Z
};

// Prepares `s` to read `file`; `name` is used in failures.
void StartSource(TextSource& s, std::FILE* file, std::string name, size_t block);

// Reads the next block into `b`: whole lines, about s.block bytes of them
// (one line when it is longer), or the rest of the file. A block that is not
// `last` is always followed by more text. Fails when the file cannot be read
// or a line would not fit in kMostText.
void ReadBlock(TextSource& s, TextBlock& b);

// Fills b.lines from b's text.
void SplitLines(TextBlock& b);

// Reads a text file line by line. A line of any length is read whole; only
// one block of the file is held.
struct LineReader {
  TextSource source;
  TextBlock block;
  bool started = false;   // the first block has been read
  size_t next = 0;        // the index in block.lines of the next line
  long long before = 0;   // lines in the blocks before this one
  std::string_view line;  // the line last read; kept valid until the next read
};

// Prepares `r` to read `file`; `name` is used in failures.
void StartReading(LineReader& r, std::FILE* file, std::string name, size_t block = 1 << 16);

// Whether nothing but the physical end or a Ctrl-Z follows the last line read.
// Fails when the file cannot be read.
bool Exhausted(LineReader& r);

// Reads the next line into r.line. Fails when the file is exhausted or
// cannot be read.
std::string_view ReadLine(LineReader& r);

// The number, from 1, of the line last read.
long long LineNumber(const LineReader& r);

}  // namespace quillmar

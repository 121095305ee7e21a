#include "log/marks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "log/probes.h"
#include "testing/line_blocks.h"
#include "testing/plain_rules.h"
#include "text/cut.h"
#include "text/search.h"

namespace quillmar {
namespace {

// Random log-like text: pieces of markers, near misses and line ends.
std::string RandomText(std::mt19937& rng, size_t pieces) {
  // Markers also form across draws: "Executed " and then "door:" make a launch marker. "\r\n" is
  // listed three times so that line ends come up more often, and "1E39" lies beyond the largest
  // float, about 3.4E38.
  static const char* const kPieces[] = {"*",         "****",        "*************",
                                        "Returned",  "Returne",     "logged on",
                                        "logged o",  "Call Number", "Call Numbe",
                                        "Number",    ".",           "Executed door:",
                                        "Executed ", "door:",       " at ",
                                        "door at ",  " 0 baud",     "12/23/23",
                                        " 00:03",    "01:1",        "Name",
                                        " ",         "x",           "\r\n",
                                        "\r\n",      "\r\n",        "\n",
                                        "\r",        "\r\r\n",      "E",
                                        "R",         "l",           "C",
                                        "12345",     "1E39",        "at"};
  std::string s;
  // The engine's numbers are used directly: the standard fixes them for mt19937, but not what a
  // distribution makes of them.
  for (size_t i = 0; i < pieces; ++i) s += kPieces[rng() % std::size(kPieces)];
  return s;
}

// Each block of the lines of `text` read in chunks of `chunk` bytes, marked,
// and checked line by line against the plain rules, into `lines`.
void MarkAndCheck(const std::string& text, size_t chunk, std::vector<std::string>& lines) {
  MarkedLines m;
  SizeMarks(m, 64);
  NameIds ids;
  const Marking with{nullptr, nullptr, &ids};
  bool last_was_launch = false;
  ForEachBlock(text, chunk, [&](const TextBlock& b, bool) {
    MarkLines(b, with, m);
    size_t at = b.begin, next_mark = 0;
    for (size_t i = 0; i < b.lines; ++i) {
      const LineAt line = LineFrom(b, at);
      at = line.next;
      lines.emplace_back(line.text);
      SCOPED_TRACE("line " + std::to_string(i) + " " + testing::PrintToString(lines.back()));
      const Marks want = PlainMarks(line.text);
      // A line is marked when it holds a marker or may be a return line:
      // the first of a block (the block before may end with a launch), or
      // the one after a launch.
      const bool may_return = i == 0 || last_was_launch;
      last_was_launch = (want & MarkOf(Marker::kLaunch)) != 0;
      if (want == 0 && !may_return) {
        if (next_mark < m.lines.size()) {
          EXPECT_NE(m.lines[next_mark].line, i);
        }
        continue;
      }
      ASSERT_LT(next_mark, m.lines.size());
      const MarkedLine& l = m.lines[next_mark++];
      ASSERT_EQ(l.line, i);
      EXPECT_EQ(l.marks, want);
      const std::string_view t = line.text;
      // Each form the line has is found as itself; any other is refused.
      const bool has[] = {(want & MarkOf(Marker::kLoggedOn)) != 0,
                          (want & MarkOf(Marker::kCallNumber)) != 0,
                          (want & MarkOf(Marker::kLaunch)) != 0, may_return};
      for (const Form form : {Form::kLogon, Form::kNumber, Form::kLaunch, Form::kReturn}) {
        if (has[static_cast<size_t>(form)]) {
          EXPECT_EQ(FactOf(m, l, form).form, form);
        } else {
          EXPECT_THROW(FactOf(m, l, form), Failure);
        }
      }
      if (want & MarkOf(Marker::kLoggedOn)) {
        const Fact& f = FactOf(m, l, Form::kLogon);
        const long long p = Instr(t, "logged on");
        EXPECT_EQ(f.logon.local, Instr(t, " 0 baud") != 0);
        EXPECT_EQ(f.fault == Fault::kLogonAtStart, p == 1);
        if (p > 1) {
          EXPECT_EQ(std::string_view(b.text + f.logon.caller_at, f.logon.caller_size),
                    Left(t, p - 2));
          EXPECT_EQ(f.logon.call_date.view(), Mid(t, p + 13, 8));
        }
      }
      if (want & MarkOf(Marker::kCallNumber)) {
        // The cut itself is checked against the plain rule in forms_test.
        const NumberCut cut = CutCallNumber(t, static_cast<size_t>(Instr(t, "Call Number")));
        const Fact& f = FactOf(m, l, Form::kNumber);
        EXPECT_EQ(f.fault, cut.fault);
        if (cut.fault == Fault::kNone) {
          EXPECT_EQ(f.number.number, cut.number);
        }
      }
      if (want & MarkOf(Marker::kLaunch)) {
        const Fact& f = FactOf(m, l, Form::kLaunch);
        const long long d = Instr(t, "door:"), a = Instr(t, " at ");
        EXPECT_EQ(f.fault == Fault::kNone, a != 0 && a - d - 6 >= 0);
        if (f.fault == Fault::kNone) {
          const std::string_view name(b.text + f.launch.name_at, f.launch.name_size);
          EXPECT_EQ(name, Mid(t, d + 6, a - d - 6));
          EXPECT_EQ(f.launch.name_hash, NameHash(name));
          EXPECT_EQ(
              std::string_view(ids.bytes.data() + ids.at[f.launch.door], ids.size[f.launch.door]),
              name);
          EXPECT_EQ(f.launch.start.view(), Mid(t, a + 4, 5));
        }
      }
      if (may_return) {
        const Fact& f = FactOf(m, l, Form::kReturn);
        const long long r = Instr(t, "door at");
        EXPECT_EQ(f.back.found, r != 0);
        if (r != 0) {
          EXPECT_EQ(f.back.ret.view(), Mid(t, r + 8, 5));
        }
      }
    }
    EXPECT_EQ(next_mark, m.lines.size()) << "marked lines past the block's last";
  });
}

TEST(Marks, EveryVectorWidthFindsTheCandidatesThePlainWay) {
  // A candidate is where a probe's bytes stand, and for a run, another byte
  // before it: checked byte by byte for each width this processor has.
  std::mt19937 rng(31);
  for (int round = 0; round < 2000; ++round) {
    const std::string text = RandomText(rng, rng() % 40);
    const size_t words = text.size() / 64 + 1;
    std::vector<char> buf(kTextFront + 64 * words + kTextPadding, '\0');
    char* p = buf.data() + kTextFront;
    std::memcpy(p, text.data(), text.size());
    std::vector<std::uint64_t> want(words, 0);
    // The zeroed front and padding keep p[i - 1] and p[i + reach] inside the buffer at both ends.
    // The index is made signed first, since an unsigned 0 - 1 would wrap.
    for (size_t i = 0; i < 64 * words; ++i)
      for (const Probe& pr : kProbe)
        if (p[i + pr.at] == pr.first && p[i + pr.reach] == pr.last &&
            !(pr.run && p[static_cast<std::ptrdiff_t>(i) - 1] == pr.first))
          want[i / 64] |= std::uint64_t{1} << (i % 64);
    for (const VectorWidth w : {VectorWidth::k16, VectorWidth::k32, VectorWidth::k64}) {
      if (!HasVectors(w)) continue;
      SCOPED_TRACE("width " + std::to_string(static_cast<int>(w)) + " " +
                   testing::PrintToString(text));
      // Starting from all ones shows a word that was left unwritten or merely or-ed into.
      std::vector<std::uint64_t> got(words, ~std::uint64_t{0});
      FindCandidates(p, 0, words, got.data(), w);
      ASSERT_EQ(got, want);
    }
  }
}

TEST(Marks, MarkLinesAgreesWithThePlainRules) {
  std::mt19937 rng(1994);
  // The small sizes split lines and markers over several chunks, while 1 << 16 takes any text
  // whole: 79 pieces of at most 14 bytes are 1106.
  const size_t chunks[] = {1, 3, 16, 64, 100, 1 << 16};
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(rng, rng() % 80);
    const size_t chunk = chunks[rng() % std::size(chunks)];
    SCOPED_TRACE(testing::PrintToString(text) + " in chunks of " + std::to_string(chunk));
    std::vector<std::string> lines;
    MarkAndCheck(text, chunk, lines);
    if (HasFatalFailure()) return;
  }
}

TEST(Marks, LongLinesAndManyMarkers) {
  // Markers far apart in long lines, lines of asterisks only, and blocks
  // where every line is marked.
  std::string text = std::string(300, '.') + "Call Number 7." + std::string(40, '*') + "\r\n";
  text += std::string(5000, '*') + "\n" + std::string(70, 'x') + "Executed door: A at 1\r";
  for (int i = 0; i < 500; ++i) text += "Executed door: D" + std::to_string(i % 7) + " at 10:0\r\n";
  for (size_t chunk : {size_t{7}, size_t{64}, size_t{4096}, size_t{1} << 20}) {
    SCOPED_TRACE(chunk);
    std::vector<std::string> lines;
    MarkAndCheck(text, chunk, lines);
    // Three lines come before the 500 launches: the dots, the asterisks, and the one ended by a
    // lone "\r".
    EXPECT_EQ(lines.size(), 503u);
  }
}

}  // namespace
}  // namespace quillmar

#include "log/forms.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "testing/plain_rules.h"
#include "text/cut.h"
#include "text/number.h"
#include "text/search.h"

namespace quillmar {
namespace {

// The rules of the line forms written out plainly, one search per text.

// `line` followed by the bytes a line of a block is followed by.
struct Padded {
  // The 64 extra bytes are what the cuts require after a line; `view` leaves them out.
  explicit Padded(std::string_view line, char fill = '\0')
      : bytes(std::string(line) + std::string(64, fill)), view(bytes.data(), line.size()) {}
  // Must stay declared before `view`, which points into it: members are initialized in the order
  // of declaration.
  std::string bytes;
  std::string_view view;
};

// Checks every cut of `line` against the plain rules.
void ExpectCutsAsPlain(std::string_view line) {
  const Padded p(line, 'x');
  const Marks marks = PlainMarks(line);
  if (marks & MarkOf(Marker::kLoggedOn)) {
    const PlainLogonCut want = PlainLogon(line);
    const LogonCut got = CutLogon(p.view, static_cast<size_t>(Instr(line, "logged on")),
                                  static_cast<size_t>(Instr(line, " 0 baud")));
    EXPECT_EQ(got.fault, want.fault);
    EXPECT_EQ(got.local, want.local);
    if (want.fault == Fault::kNone) {
      EXPECT_EQ(got.caller_size, want.caller.size());
      EXPECT_EQ(got.call_date.view(), want.call_date);
    }
  }
  if (marks & MarkOf(Marker::kCallNumber)) {
    const NumberCut want = PlainNumber(line);
    const NumberCut got = CutCallNumber(p.view, static_cast<size_t>(Instr(line, "Call Number")));
    EXPECT_EQ(got.fault, want.fault);
    if (want.fault == Fault::kNone) {
      EXPECT_EQ(got.number, want.number);
    }
  }
  if (marks & MarkOf(Marker::kLaunch)) {
    const PlainLaunchCut want = PlainLaunch(line);
    const LaunchCut got = CutLaunch(p.view, static_cast<size_t>(Instr(line, "Executed door:")));
    EXPECT_EQ(got.fault, want.fault);
    if (want.fault == Fault::kNone) {
      EXPECT_EQ(line.substr(got.name_at, got.name_size), want.name);
      EXPECT_EQ(got.start.view(), want.start);
    }
  }
  const long long r = Instr(line, "door at");
  const ReturnCut back = CutReturn(p.view, static_cast<size_t>(r));
  EXPECT_EQ(back.found, r != 0);
  if (r != 0) {
    EXPECT_EQ(back.ret.view(), Mid(line, r + 8, 5));
  }
}

TEST(Forms, TheMarkerTableDrivesTheProbes) {
  // The three runs of asterisks share one probe: each begins the longer ones.
  EXPECT_EQ(kProbes, kMarkers - 2);
  // Every marker is probed for by its first (or second) and last byte, or
  // begins with a shorter one that is.
  for (size_t m = 0; m < kMarkers; ++m) {
    const std::string_view t = kMarkerText[m];
    bool probed = false;
    // For " 0 baud" the probe tests the '0' at offset 1 and the 'd' at offset 6, since its first
    // byte is a blank.
    for (const Probe& p : kProbe)
      probed = probed || (p.at < t.size() && p.first == t[p.at] && p.last == t.back() &&
                          p.reach + 1u == t.size());
    for (std::string_view shorter : kMarkerText)
      probed = probed || (shorter.size() < t.size() && t.starts_with(shorter));
    EXPECT_TRUE(probed) << t;
    // MarkersAt picks its candidates by the first byte, even for a marker whose probe tests the
    // second.
    EXPECT_EQ(MarkersBegunBy(t.front()) & (1u << m), 1u << m) << t;
  }
}

TEST(Forms, MarkersAtAPlace) {
  struct Case {
    const char* text;
    Marks marks;
  };
  // Thirteen asterisks also begin with twelve and with eight, so all three bits are expected
  // together.
  const Marks stars =
      MarkOf(Marker::kCallHeader) | MarkOf(Marker::kCallEnd) | MarkOf(Marker::kCallerEnd);
  const Case cases[] = {
      {"*************************", stars},
      {"*************", stars},
      {"************", MarkOf(Marker::kCallEnd) | MarkOf(Marker::kCallerEnd)},
      {"********", MarkOf(Marker::kCallerEnd)},
      {"*******", 0},
      {"Returned from door", MarkOf(Marker::kReturned)},
      {"logged on at", MarkOf(Marker::kLoggedOn)},
      {"Call Number 5.", MarkOf(Marker::kCallNumber)},
      {"Executed door: X", MarkOf(Marker::kLaunch)},
      // Near misses, and a marker cut short by the end of the text.
      {"Executed door", 0},
      {"Call Numbe", 0},
      {"logged o", 0},
      {"Returne", 0},
      {"xReturned", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Padded p(c.text);
    // Only the start of the text is tested, hence no mark for "xReturned".
    EXPECT_EQ(MarkersAt(p.view.data()), c.marks);
  }
}

TEST(Forms, CutsOfTheFormsTheLogHas) {
  // The expected values come from the plain rules, some of them surprising: "Meet at Noon" is cut
  // to "Meet" at the first " at ", and "Executed door:at 10:00 at 11:00" gives the name "t 10:00".
  const char* const lines[] = {
      // The worked example's lines.
      "John Doe logged on at 06/14/93 21:02",
      "Call Number 1234.",
      "Executed door: CHESS at 21:05",
      "Returned from door at 21:35",
      "Sysop logged on at 06/14/93 22:00 0 baud",
      // A colon after "Number", a "." right after it, none at all, one before.
      "Call Number: 1234.",
      "Call Number .",
      "Call Number 12",
      "x. Call Number 5.",
      "Call Number 1E39.",
      "Call Number 12345678.",
      "Call Number 1234567890.",
      "Call Number -5.",
      // "Number" and "door:" before their markers, " at " inside a name.
      "Number 9 Call Number 7.",
      "door: x Executed door: Y at 10:00",
      "Executed door: Meet at Noon at 14:00",
      "at Executed door: X at 10:00",
      " at Executed door: X",
      "Executed door:  at 10:00",
      "Executed door: no time",
      "Executed door: X at",
      "Executed door:at 10:00 at 11:00",
      // A logon line that begins with its marker, and one that is nearly bare.
      "logged on at 06/14/93",
      " logged on",
      "  logged on at 06-14-93 10:00 0 baud x",
      "Returned",
      "door at 1",
      "x door at 11:11 y",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    ExpectCutsAsPlain(line);
  }
}

TEST(Forms, CutsAgreeWithThePlainRules) {
  // Whole markers, fragments of them and near misses, so that joins can form markers across
  // pieces: two "****" make the eight asterisks of kCallerEnd.
  static const char* const kPieces[] = {"*",
                                        "****",
                                        "*************",
                                        "Returned",
                                        "logged on",
                                        "logged o",
                                        "Call Number",
                                        "Number",
                                        ".",
                                        "Executed door:",
                                        "door:",
                                        " at ",
                                        "at ",
                                        "door at ",
                                        " 0 baud",
                                        "06/14/93",
                                        " 00:03",
                                        "1",
                                        "12345",
                                        "1E39",
                                        " ",
                                        "x",
                                        ":",
                                        "E",
                                        "l",
                                        "C",
                                        "R"};
  // A fixed seed gives the same lines on each run, so a failure can be repeated.
  std::mt19937 rng(2026);
  for (int round = 0; round < 30000; ++round) {
    std::string line;
    // Zero to nine pieces; with none, the empty line is checked too.
    for (int i = static_cast<int>(rng() % 10); i > 0; --i)
      line += kPieces[rng() % std::size(kPieces)];
    SCOPED_TRACE(line);
    // A marker never runs on past a line, whose end or the zero padding
    // follows it.
    const Padded p(line + "\r");
    Marks at_places = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      Marks here = 0;
      for (size_t k = 0; k < kMarkers; ++k)
        if (std::string_view(line).substr(i).starts_with(kMarkerText[k]))
          here |= static_cast<Marks>(1u << k);
      // Compares at each place, including those inside a marker, where a shorter run of asterisks
      // may still begin.
      ASSERT_EQ(MarkersAt(p.view.data() + i), here) << "at " << i;
      at_places |= here;
    }
    // The marks gathered over all places must equal those of the whole-line search, which ties
    // MarkersAt to the reference used for the cuts.
    ASSERT_EQ(at_places, PlainMarks(line));
    ExpectCutsAsPlain(line);
  }
}

// Pins the exact wording for the six faults; kNone has no reason and gives an empty text.
TEST(Forms, FaultTexts) {
  EXPECT_EQ(FaultText(Fault::kLogonAtStart), "the logon line begins with \"logged on\"");
  EXPECT_EQ(FaultText(Fault::kNoDot), "no \".\" after the call number");
  EXPECT_EQ(FaultText(Fault::kDotBefore), "the first \".\" stands before the call number");
  EXPECT_EQ(FaultText(Fault::kTooLarge), "the call number is too large");
  EXPECT_EQ(FaultText(Fault::kNoAt), "no \" at \" after the door name");
  EXPECT_EQ(FaultText(Fault::kAtBefore), "the first \" at \" stands before the door name");
}

}  // namespace
}  // namespace quillmar

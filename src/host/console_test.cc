/*
 * Checks which stream a line lands on, when colour sequences are added, and how the two
 * environment values decide whether colours are wanted. The first two tests print through a
 * captured console and compare the exact bytes of each stream.
 */
#include "host/console.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/capture.h"

namespace quillmar {
namespace {

// The calls alternate between the streams, and each stream must keep just its own lines in order.
TEST(Console, ErrorsGoToStandardErrorEverythingElseToStandardOutput) {
  CapturedConsole c;
  PrintLine(c.con, "QUILLMAR Completed.");
  PrintError(c.con, "Could not locate LOG.TXT!");
  PrintLine(c.con, "Analyzing LOG.TXT", kYellow);
  PrintError(c.con, "Must be in the current directory.", kWhite);
  EXPECT_EQ(c.Out(), "QUILLMAR Completed.\nAnalyzing LOG.TXT\n");
  EXPECT_EQ(c.Err(), "Could not locate LOG.TXT!\nMust be in the current directory.\n");
}

TEST(Console, ColoursOnlyOnTheStreamsThatShowThem) {
  CapturedConsole c;
  // Only standard error shows colours here, so the green line on standard output must come out
  // bare.
  c.con.err.colour = true;
  PrintLine(c.con, "Generating bulletins...", kGreen);
  // With no colour given PrintError uses kRed, so this line and "plain" below both carry the red
  // sequence.
  PrintError(c.con, "Could not locate LOG.TXT!");
  PrintError(c.con, "Must be in the current directory.", kWhite);
  // The normal colour needs no sequence of its own.
  PrintError(c.con, "plain");
  // An empty grey line is nothing but its line end.
  PrintError(c.con, "", kGrey);
  EXPECT_EQ(c.Out(), "Generating bulletins...\n");
  EXPECT_EQ(c.Err(),
            "\x1b[1;31mCould not locate LOG.TXT!\x1b[0m\n"
            "\x1b[1;37mMust be in the current directory.\x1b[0m\n"
            "\x1b[1;31mplain\x1b[0m\n"
            "\n");
}

TEST(Console, ColoursWantedUnlessNoColorOrADumbTerminal) {
  // TERM must equal "dumb" as a whole, so "dumber" and an empty value still want colours.
  const struct {
    const char* no_color;
    const char* term;
    bool wanted;
  } cases[] = {
      {nullptr, nullptr, true},  {nullptr, "xterm", true}, {nullptr, "", true},
      {nullptr, "dumber", true}, {nullptr, "dumb", false}, {"1", "xterm", false},
      {"", "xterm", false},  // set to anything, the empty text included
      {"0", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.no_color ? c.no_color : "(unset)") + " " +
                 (c.term ? c.term : "(unset)"));
    EXPECT_EQ(ColoursWanted(c.no_color, c.term), c.wanted);
  }
}

}  // namespace
}  // namespace quillmar

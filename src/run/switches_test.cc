#include "run/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/system.h"
#include "testing/capture.h"
#include "text/cut.h"

namespace quillmar {
namespace {

const char kUsage[] =
    "Usage:  QUILLMAR [/L] [/E=nnn] [/?] [/HELP]\n"
    "Where:  /L          Include local logons\n"
    "        /E=nnn      Exclude at or above security level nnn\n"
    "        /DAYS=n     Include only the last 'n' days\n"
    "        /?, /HELP   This message\n"
    "\n";

const char kLocal[] = "Including LOCAL logons...\n";

TEST(ReadSwitches, SetsTheValuesAndConfirms) {
  const struct {
    std::string tail;
    bool debug, local;
    float level, days;
    std::string console;
  } cases[] = {
      {"", false, false, 0, 0, ""},
      {"/DEBUG", true, false, 0, 0, ""},
      {"/L", false, true, 0, 0, kLocal},
      {"/LOCAL", false, true, 0, 0, kLocal},
      {"/E=100", false, false, 100, 0, "Excluding at or above security level 100...\n"},
      // Only three characters after the first "/E=" or "/DAYS=" are read.
      {"/E=12345", false, false, 123, 0, "Excluding at or above security level 123...\n"},
      {"/DAYS=1000", false, false, 0, 100, ""},
      {"/E=10 /E=20", false, false, 10, 0, "Excluding at or above security level 10...\n"},
      {"/DAYS=7/DAYS=9", false, false, 0, 7, ""},
      // Switches need no blanks between them; the number stops at the "/".
      {"/E=50/L", false, true, 50, 0,
       std::string(kLocal) + "Excluding at or above security level 50...\n"},
      {"/E=5/DAYS=30/DEBUG", true, false, 5, 30, "Excluding at or above security level 5...\n"},
      // Nothing after "/E=" gives 0, still confirmed.
      {"/E=", false, false, 0, 0, "Excluding at or above security level 0...\n"},
      {"/DAYS=", false, false, 0, 0, ""},
      // A negative number has its "-" where the blank would be.
      {"/E=-5", false, false, -5, 0, "Excluding at or above security level-5...\n"},
      {"/E= 12", false, false, 12, 0, "Excluding at or above security level 12...\n"},
      // Anything else is ignored.
      {"/X", false, false, 0, 0, ""},
      {"/E 100 DAYS=3", false, false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Switches sw;
    CapturedConsole out;
    EXPECT_TRUE(ReadSwitches(c.tail, sw, out.con));
    EXPECT_EQ(sw.debug, c.debug);
    EXPECT_EQ(sw.local, c.local);
    EXPECT_EQ(sw.level, c.level);
    EXPECT_EQ(sw.days, c.days);
    EXPECT_EQ(out.Out(), c.console);
  }
}

TEST(ReadSwitches, HelpPrintsOnlyTheUsageText) {
  for (const char* tail : {"/?", "/H", "/HELP", "/HX", "/H /L", "/L /E=100 /?", "/DEBUG/H"}) {
    SCOPED_TRACE(tail);
    Switches sw;
    CapturedConsole out;
    EXPECT_FALSE(ReadSwitches(tail, sw, out.con));
    EXPECT_EQ(out.Out(), kUsage);
    EXPECT_FALSE(sw.local);
    EXPECT_EQ(sw.level, 0);
  }
}

TEST(ReadSwitches, LowerCaseSwitchesFromTheCommandTail) {
  Switches sw;
  CapturedConsole out;
  EXPECT_TRUE(ReadSwitches(Upper(CommandTail({"/e=100", "/days=7", "/local"})), sw, out.con));
  EXPECT_EQ(sw.level, 100);
  EXPECT_EQ(sw.days, 7);
  EXPECT_TRUE(sw.local);
  EXPECT_EQ(out.Out(), std::string(kLocal) + "Excluding at or above security level 100...\n");
}

TEST(SwitchWarnings, TellsWhatNoSwitchReads) {
  const struct {
    std::string typed;
    std::vector<std::string> warnings;
  } cases[] = {
      // Every command line of the README, and the forms the switches take.
      {"", {}},
      {"/L /E=100 /DAYS=7 /DEBUG", {}},
      {"/E=100", {}},
      {"/e=100 /days=7 /local /debug", {}},
      {"/E=50/L", {}},
      {"/E=5/DAYS=30/DEBUG", {}},
      {"/E=", {}},
      {"/E=-5", {}},
      {"/DAYS=", {}},
      // The three characters read may hold a blank and what follows it.
      {"/E= 12", {}},
      {"/E=1/2", {}},
      // Words and parts no switch uses, shown as typed.
      {"/DAY=7", {"/DAY=7 is not a switch: ignored"}},
      {"-E=100", {"-E=100 is not a switch: ignored"}},
      {"/E 100", {"/E is not a switch: ignored", "100 is not a switch: ignored"}},
      {"/x", {"/x is not a switch: ignored"}},
      {"/L/X /DEBUG", {"/X is not a switch: ignored"}},
      {"--verbose", {"--verbose is not a switch: ignored"}},
      {"DAYS=3 /D", {"DAYS=3 is not a switch: ignored", "/D is not a switch: ignored"}},
      // Only three characters of a value are read.
      {"/DAYS=1000", {"/DAYS=1000 is read as 100"}},
      {"/e=12345", {"/e=12345 is read as 123"}},
      {"/E=-123/DAYS=1000/LOCAL/X",
       {"/E=-123 is read as -12", "/DAYS=1000 is read as 100", "/X is not a switch: ignored"}},
      {"/E=1E10", {"/E=1E10 is read as 10"}},
      {"/DAYS=abcd", {"/DAYS=abcd is read as 0"}},
      // Only the first of each is read.
      {"/E=10 /E=20", {"/E=20 is not read: the first /E= counts"}},
      {"/DAYS=7/DAYS=9", {"/DAYS=9 is not read: the first /DAYS= counts"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(SwitchWarnings(c.typed), c.warnings);
  }
}

}  // namespace
}  // namespace quillmar

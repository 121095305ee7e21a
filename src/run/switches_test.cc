#include "run/switches.h"

#include <gtest/gtest.h>

#include <string>

#include "host/system.h"
#include "testing/capture.h"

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
  EXPECT_TRUE(ReadSwitches(CommandTail({"/e=100", "/days=7", "/local"}), sw, out.con));
  EXPECT_EQ(sw.level, 100);
  EXPECT_EQ(sw.days, 7);
  EXPECT_TRUE(sw.local);
  EXPECT_EQ(out.Out(), std::string(kLocal) + "Excluding at or above security level 100...\n");
}

}  // namespace
}  // namespace quillmar

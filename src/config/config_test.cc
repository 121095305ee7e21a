/*
 * Each test writes the bytes of a QUILLMAR.CFG to a scratch folder, runs ReadConfig on it and
 * compares the outcome, the stored settings and the exact console text. Read and ReadWith go
 * through the fixture's one Settings and console, so a second call in a test starts from what the
 * first one left. ReadAlone gives each row of a table a fresh pair. The dump test feeds the
 * settings just read to SettingsDump, so it depends on the parser too.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/capture.h"
#include "testing/temp_dir.h"
#include "text/failure.h"

namespace quillmar {
namespace {

// An array rather than a pointer, because ListsHold251Entries takes the text's length from sizeof.
// The same opening line is expected for missing settings, for too many entries and for UTF-16
// text.
const char kMissing[] = "There is an error in QUILLMAR.CFG!  Cannot continue.\n";

// Every required setting, one per line.
const std::vector<std::string> kRequired = {
    "BBS=The Quill Board",        "LOG=C:\\TRIBBS\\TRIBBS.LOG",  "MAX=10",
    "ANSI=C:\\BULL\\TOPDOOR.ANS", "ASCII=C:\\BULL\\TOPDOOR.ASC", "DIR=C:\\TRIBBS",
};

// Every line gets `end`, the last one too; a test that wants an unfinished last line appends it to
// the result.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

class ReadConfigTest : public ::testing::Test {
 protected:
  // Keeps `cfg` between calls. A setting that the new file does not name may still hold its
  // earlier value, as DAYS does, so a test that reads twice resets what it depends on.
  ConfigOutcome Read(const std::string& bytes) {
    WriteFileBytes(dir.File("QUILLMAR.CFG"), bytes);
    return ReadConfig(dir.File("QUILLMAR.CFG"), cfg, console.con);
  }

  // The required lines with `extra` after them.
  ConfigOutcome ReadWith(const std::vector<std::string>& extra) {
    return Read(Lines(WithRequired(extra)));
  }

  // The extra lines go last because a later line replaces an earlier one: with "MAX=abc" in
  // `extra`, the MAX=10 of kRequired no longer counts.
  static std::vector<std::string> WithRequired(const std::vector<std::string>& extra) {
    std::vector<std::string> lines = kRequired;
    lines.insert(lines.end(), extra.begin(), extra.end());
    return lines;
  }

  // What a reading of its own of a file of `bytes` returns, stores and
  // prints, for the rows of a table.
  struct Reading {
    ConfigOutcome outcome = ConfigOutcome::Ok;
    Settings cfg;
    std::string out;
    std::string err;
  };
  // Settings and console are new on each call, but the file has the same name as in Read and
  // replaces what was there.
  Reading ReadAlone(const std::string& bytes) {
    WriteFileBytes(dir.File("QUILLMAR.CFG"), bytes);
    CapturedConsole captured;
    Reading r;
    r.outcome = ReadConfig(dir.File("QUILLMAR.CFG"), r.cfg, captured.con);
    r.out = captured.Out();
    r.err = captured.Err();
    return r;
  }

  TempDir dir;
  Settings cfg;
  CapturedConsole console;
};

TEST_F(ReadConfigTest, StoresEverySetting) {
  ASSERT_EQ(ReadWith({"DAYS=30", "SUB=CHESS,Chess Club", "EXCL=TEST"}), ConfigOutcome::Ok);
  EXPECT_EQ(cfg.BBS, "The Quill Board");
  EXPECT_EQ(cfg.LOG, "C:\\TRIBBS\\TRIBBS.LOG");
  EXPECT_EQ(cfg.MAX, 10);
  EXPECT_EQ(cfg.ANSI, "C:\\BULL\\TOPDOOR.ANS");
  EXPECT_EQ(cfg.ASCII, "C:\\BULL\\TOPDOOR.ASC");
  EXPECT_EQ(cfg.DIR, "C:\\TRIBBS");
  EXPECT_EQ(cfg.DAYS, 30);
  EXPECT_EQ(cfg.sub, std::vector<std::string>{"CHESS,Chess Club"});
  EXPECT_EQ(cfg.excl, std::vector<std::string>{"TEST"});
  // Joining both streams checks that a successful read prints nothing on either of them.
  EXPECT_EQ(console.Out() + console.Err(), "");
}

TEST_F(ReadConfigTest, KeysInAnyCaseValuesAsWritten) {
  ASSERT_EQ(
      Read(Lines({"bbs=The Quill Board", "Log=c:\\tribbs\\Tribbs.log ", "mAx=10", "ansi=a.ans",
                  "Ascii=a.asc", "dir=C:\\TRIBBS", "sub=x,Y", "Excl=z", "days=5"})),
      ConfigOutcome::Ok);
  EXPECT_EQ(cfg.BBS, "The Quill Board");
  // Trailing blanks stay.
  EXPECT_EQ(cfg.LOG, "c:\\tribbs\\Tribbs.log ");
  EXPECT_EQ(cfg.MAX, 10);
  EXPECT_EQ(cfg.ANSI, "a.ans");
  EXPECT_EQ(cfg.ASCII, "a.asc");
  EXPECT_EQ(cfg.sub, std::vector<std::string>{"x,Y"});
  EXPECT_EQ(cfg.excl, std::vector<std::string>{"z"});
  EXPECT_EQ(cfg.DAYS, 5);
}

TEST_F(ReadConfigTest, IgnoresEmptyCommentAndFreeTextLines) {
  // These lines follow the required ones, so ";MAX=99" taken as a setting would turn MAX from 10
  // into 99. "; a = b" shows that the semicolon is what counts: without it, the text before the
  // equals sign would be an invalid key. Text with no equals sign is skipped, indented or not.
  ASSERT_EQ(ReadWith({"", "; BBS=Commented Out", ";MAX=99", "; a = b", "Top door settings",
                      " indented free text", ";"}),
            ConfigOutcome::Ok);
  EXPECT_EQ(cfg.BBS, "The Quill Board");
  EXPECT_EQ(cfg.MAX, 10);
  EXPECT_EQ(console.Out() + console.Err(), "");
}

// The key must match in full up to the equals sign: a blank or tab on either side of it, a letter
// too many or too few, or no key at all makes the line invalid.
TEST_F(ReadConfigTest, RefusesALineWhoseTextBeforeEqualsIsNoKey) {
  const char* cases[] = {
      "BBS =The Quill Board",
      " BBS=The Quill Board",
      "=value",
      "BBSX=1",
      "NAME=Quill",
      "BS=1",
      "HTM=x",
      "HTML =x",
      "JSN=x",
      " JSON=x",
      "MAX = 10",
      "\tLOG=x",
  };
  for (const char* line : cases) {
    SCOPED_TRACE(line);
    // LOG, ANSI, ASCII and DIR are absent here as well, yet only the invalid line is reported, so
    // it takes precedence over the check for missing settings. MAX=10 stands after it to show
    // where reading ended.
    const Reading r = ReadAlone(Lines({"BBS=First", line, "MAX=10"}));
    EXPECT_EQ(r.outcome, ConfigOutcome::InvalidLine);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Invalid line in QUILLMAR.CFG: " + std::string(line) + "!\n");
    // Reading stops at the invalid line.
    EXPECT_EQ(r.cfg.MAX, 0);
  }
}

TEST_F(ReadConfigTest, ReportsAMissingRequiredSetting) {
  for (size_t drop = 0; drop < kRequired.size(); ++drop) {
    SCOPED_TRACE(kRequired[drop]);
    std::vector<std::string> lines = kRequired;
    lines.erase(lines.begin() + static_cast<long>(drop));
    const Reading r = ReadAlone(Lines(lines));
    EXPECT_EQ(r.outcome, ConfigOutcome::MissingSettings);
    EXPECT_EQ(r.out, "");
    // Cuts the key with its equals sign: in "BBS=The Quill Board" the sign is at 3, so the first 4
    // characters, "BBS=", begin the expected detail line.
    const std::string key = kRequired[drop].substr(0, kRequired[drop].find('=') + 1);
    EXPECT_EQ(r.err, kMissing + key + " is missing\n");
  }
}

TEST_F(ReadConfigTest, SaysWhichSettingsAreMissingInKeyOrder) {
  // Three kinds of detail are told apart: no line at all, a line with an empty value, and a MAX
  // that gives no number. DIR comes first in the file but last in the report.
  EXPECT_EQ(Read(Lines({"; only a comment", "DIR=", "MAX=none"})), ConfigOutcome::MissingSettings);
  EXPECT_EQ(console.Err(), std::string(kMissing) +
                               "BBS= is missing\n"
                               "LOG= is missing\n"
                               "MAX= is 0 or not a number\n"
                               "ANSI= is missing\n"
                               "ASCII= is missing\n"
                               "DIR= is empty\n");
}

TEST_F(ReadConfigTest, ChecksSettingsByValue) {
  // The values are judged once the whole file is read, so "MAX=abc" does no harm when "MAX=3"
  // follows. MAX is refused only for being zero, in whatever form it is written, which is why -5
  // passes.
  const struct {
    std::vector<std::string> extra;
    ConfigOutcome outcome;
    std::string detail;
  } cases[] = {
      // A later line replaces an earlier one.
      {{"MAX=abc"}, ConfigOutcome::MissingSettings, "MAX= is 0 or not a number\n"},
      {{"MAX=0"}, ConfigOutcome::MissingSettings, "MAX= is 0 or not a number\n"},
      {{"max= 0.0"}, ConfigOutcome::MissingSettings, "MAX= is 0 or not a number\n"},
      {{"BBS="}, ConfigOutcome::MissingSettings, "BBS= is empty\n"},
      {{"dir="}, ConfigOutcome::MissingSettings, "DIR= is empty\n"},
      {{"LOG=", "Ascii="}, ConfigOutcome::MissingSettings, "LOG= is empty\nASCII= is empty\n"},
      {{"MAX=-5"}, ConfigOutcome::Ok, ""},
      {{"MAX=abc", "MAX=3"}, ConfigOutcome::Ok, ""},
      // DAYS, SUB and EXCL may be absent or 0.
      {{"DAYS=0"}, ConfigOutcome::Ok, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.extra));
    const Reading r = ReadAlone(Lines(WithRequired(c.extra)));
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.outcome == ConfigOutcome::Ok ? "" : kMissing + c.detail);
  }
}

// HTML= and JSON= are optional; like the other paths they are taken as
// written, in any case of their keys, and a later line replaces an earlier.
TEST_F(ReadConfigTest, TheHtmlPageAndTheJsonDocumentAreOptional) {
  const struct {
    std::vector<std::string> extra;
    std::string HTML;
    // The default lets the rows that concern only HTML= leave this field out.
    std::string JSON = "";
  } cases[] = {
      {{}, ""},
      {{"HTML=C:\\WWW\\TOPDOORS.HTM "}, "C:\\WWW\\TOPDOORS.HTM "},
      {{"html=top.htm"}, "top.htm"},
      {{"Html=a.htm", "HTML=b.htm"}, "b.htm"},
      {{"HTML=a.htm", "HTML="}, ""},
      {{"JSON=C:\\WWW\\TOPDOORS.JSN "}, "", "C:\\WWW\\TOPDOORS.JSN "},
      {{"json=top.json", "HTML=top.htm"}, "top.htm", "top.json"},
      {{"Json=a.json", "JSON=b.json"}, "", "b.json"},
      {{"JSON=a.json", "jSoN="}, "", ""},
  };
  // An empty value here clears the earlier path and the file is still accepted, whereas an empty
  // BBS= or DIR= is an error.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.extra));
    const Reading r = ReadAlone(Lines(WithRequired(c.extra)));
    ASSERT_EQ(r.outcome, ConfigOutcome::Ok);
    EXPECT_EQ(r.cfg.HTML, c.HTML);
    EXPECT_EQ(r.cfg.JSON, c.JSON);
    EXPECT_EQ(r.out + r.err, "");
  }
}

TEST_F(ReadConfigTest, NegativeMaxIsKept) {
  ASSERT_EQ(ReadWith({"MAX=-5"}), ConfigOutcome::Ok);
  EXPECT_EQ(cfg.MAX, -5);
}

TEST_F(ReadConfigTest, TheLastOfTwoLinesCounts) {
  ASSERT_EQ(ReadWith({"BBS=Second Board", "LOG=other.log"}), ConfigOutcome::Ok);
  EXPECT_EQ(cfg.BBS, "Second Board");
  EXPECT_EQ(cfg.LOG, "other.log");
}

TEST_F(ReadConfigTest, DaysLineReplacesTheSwitchDayCount) {
  cfg.DAYS = 30;
  ASSERT_EQ(ReadWith({"DAYS=7"}), ConfigOutcome::Ok);
  EXPECT_EQ(cfg.DAYS, 7);
  // Set again because the first read left 7 here; the second file has no DAYS line and must leave
  // the 30 alone.
  cfg.DAYS = 30;
  ASSERT_EQ(ReadWith({}), ConfigOutcome::Ok);
  EXPECT_EQ(cfg.DAYS, 30);
}

TEST_F(ReadConfigTest, ListsKeepFileOrderAndEmptyEntries) {
  // A list is started afresh by each read, unlike DAYS, so this entry must be gone afterwards.
  cfg.sub = {"left over"};
  ASSERT_EQ(ReadWith({"SUB=A,B", "EXCL=TEST", "SUB=", "SUB=B,C"}), ConfigOutcome::Ok);
  EXPECT_EQ(cfg.sub, (std::vector<std::string>{"A,B", "", "B,C"}));
  EXPECT_EQ(cfg.excl, std::vector<std::string>{"TEST"});
}

TEST_F(ReadConfigTest, ListsHold251Entries) {
  for (const char* key : {"SUB=", "EXCL="}) {
    SCOPED_TRACE(key);
    std::vector<std::string> lines = kRequired;
    for (int i = 0; i < 251; ++i) lines.push_back(key + std::to_string(i) + ",x");
    const Reading full = ReadAlone(Lines(lines));
    ASSERT_EQ(full.outcome, ConfigOutcome::Ok);
    // Each pass fills only one of the two lists, so the sum is that list's size for either key.
    EXPECT_EQ(full.cfg.sub.size() + full.cfg.excl.size(), 251u);

    lines.push_back(key + std::string("one too many,x"));
    const Reading refused = ReadAlone(Lines(lines));
    EXPECT_EQ(refused.outcome, ConfigOutcome::TooManyEntries);
    // sizeof counts the terminating zero, hence the 1 taken off. Only the opening line is
    // compared, not the detail after it.
    EXPECT_EQ(refused.err.substr(0, sizeof kMissing - 1), kMissing);
  }
}

TEST_F(ReadConfigTest, ReadsEveryKindOfLineEnd) {
  // If a kind of line end were not recognised, the lines would run together or a stray character
  // would stay at the end of a value. DAYS=9 has no line end at all and must still be stored.
  for (const char* end : {"\r\n", "\r", "\n"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(end)));
    // No final line end.
    const Reading r = ReadAlone(Lines(kRequired, end) + "SUB=A,B" + end + "DAYS=9");
    ASSERT_EQ(r.outcome, ConfigOutcome::Ok);
    EXPECT_EQ(r.cfg.BBS, "The Quill Board");
    EXPECT_EQ(r.cfg.DIR, "C:\\TRIBBS");
    EXPECT_EQ(r.cfg.sub, std::vector<std::string>{"A,B"});
    EXPECT_EQ(r.cfg.DAYS, 9);
  }
}

TEST_F(ReadConfigTest, SkipsAUtf8MarkAtTheStartOnly) {
  // The mark stands directly before BBS=, so if it were kept, the first key would not match and
  // the line would be invalid.
  ASSERT_EQ(Read("\xEF\xBB\xBF" + Lines(kRequired)), ConfigOutcome::Ok);
  EXPECT_EQ(cfg.BBS, "The Quill Board");
  ASSERT_EQ(Read("\xEF\xBB\xBF; a comment\r\n" + Lines(kRequired)), ConfigOutcome::Ok);
  EXPECT_EQ(console.Out() + console.Err(), "");

  // Anywhere else the mark is part of the line.
  EXPECT_EQ(Read(Lines(kRequired) + "\xEF\xBB\xBFMAX=5\r\n"), ConfigOutcome::InvalidLine);
  // The file is well-formed UTF-8, yet the message repeats the line in its original bytes, mark
  // included.
  EXPECT_EQ(console.Err(), "Invalid line in QUILLMAR.CFG: \xEF\xBB\xBFMAX=5!\n");
}

TEST_F(ReadConfigTest, ReadsUtf8NamesAsCodePage437) {
  // The accented letters are C3 A9 and C3 9C in UTF-8 but the single bytes 82 and 9A in code page
  // 437, so a converted name becomes two bytes shorter.
  const std::string cafe = "Caf\xC3\xA9 \xC3\x9Cmlaut";  // as a UTF-8 editor writes it
  const std::string dos = "Caf\x82 \x9Amlaut";           // as a DOS editor writes it
  const struct {
    std::string mark, bbs, sub, excl;   // what the file holds
    // `log` is the same UTF-8 text in every row, since a path is never converted. A character that
    // code page 437 lacks, such as the euro sign E2 82 AC, is expected as "?".
    std::string BBS, sub_, excl_, log;  // what is read
  } cases[] = {
      // Well-formed UTF-8, with or without Notepad's mark: the names meet the
      // log's code page 437 names; the paths stay as the system names them.
      {"", cafe, "\xE2\x95\x91" + cafe + ",X", "\xCF\x80", dos, "\xBA" + dos + ",X", "\xE3", cafe},
      {"\xEF\xBB\xBF", cafe, "A,\xE2\x82\xAC", "B", dos, "A,?", "B", cafe},
      // The mark says UTF-8 even where a byte is no part of it.
      {"\xEF\xBB\xBF", "Caf\x82", "A,B", "B", "Caf?", "A,B", "B", cafe},
      // One byte that is no part of UTF-8 anywhere, a path's included: the
      // whole file is code page 437, as the DOS program read it.
      {"", cafe, "A,B", "\x82", cafe, "A,B", "\x82", cafe},
      {"", dos, "A,B", "B", dos, "A,B", "B", cafe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mark + c.bbs + c.sub + c.excl);
    ASSERT_EQ(Read(c.mark + Lines({"BBS=" + c.bbs, "LOG=" + cafe + ".LOG", "MAX=10", "ANSI=a",
                                   "ASCII=b", "DIR=d", "SUB=" + c.sub, "EXCL=" + c.excl})),
              ConfigOutcome::Ok);
    EXPECT_EQ(cfg.BBS, c.BBS);
    EXPECT_EQ(cfg.sub, std::vector<std::string>{c.sub_});
    EXPECT_EQ(cfg.excl, std::vector<std::string>{c.excl_});
    EXPECT_EQ(cfg.LOG, c.log + ".LOG");
  }
}

// The mark and the text are separate literals because B is a hexadecimal digit: written together,
// "\xFEB" would be read as one escape.
TEST_F(ReadConfigTest, RefusesUtf16Text) {
  // "BBS=x" and a line end, as PowerShell's > writes it, little and big endian.
  const std::string le(
      "\xFF\xFE"
      "B\0B\0S\0=\0x\0\r\0\n\0",
      16);
  // The length is given because the text holds zero bytes, at which a plain C string would end: 2
  // bytes of mark and 7 characters of 2 bytes make 16.
  const std::string be(
      "\xFE\xFF"
      "\0B\0B\0S\0=\0x\0\r\0\n",
      16);
  // The last case is the mark alone, which is enough for the file to be refused as UTF-16 rather
  // than for its missing settings.
  for (const std::string& bytes : {le, be, std::string("\xFF\xFE")}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    CapturedConsole out;
    Settings s;
    WriteFileBytes(dir.File("QUILLMAR.CFG"), bytes);
    EXPECT_EQ(ReadConfig(dir.File("QUILLMAR.CFG"), s, out.con), ConfigOutcome::Utf16);
    EXPECT_EQ(out.Out(), "");
    EXPECT_EQ(out.Err(), kMissing + dir.File("QUILLMAR.CFG") +
                             " is UTF-16 text: save it as UTF-8 or ANSI (Notepad: Save As, "
                             "Encoding), or write it with Set-Content rather than >\n");
    EXPECT_EQ(s.BBS, "");
  }
}

// The dump keeps its own order, not the file's or the key list's; the
// optional pages appear only when set, and numbers in their printed form.
TEST_F(ReadConfigTest, DumpsTheSettingsInTheTraceOrder) {
  ASSERT_EQ(Read(Lines({"sub=A,B", "EXCL=TEST", "days=7.5", "JSON=top.json", "DIR=C:\\TRIBBS",
                        "ASCII=a.asc", "ANSI=a.ans", "MAX=-3", "LOG=x.log", "BBS=Board", "SUB=C,D",
                        "HTML=top.htm"})),
            ConfigOutcome::Ok);
  // A number has a place for its sign, blank when positive, and a blank after it, so 10 and -3
  // both begin their digits in the same column. The list index has the leading blank but none
  // after it.
  EXPECT_EQ(SettingsDump(cfg), (std::vector<std::string>{
                                   "BBS Name:       Board",
                                   "Log file:       x.log",
                                   "BBS Dir:        C:\\TRIBBS",
                                   "Days:           7.5 ",
                                   "Max count:     -3 ",
                                   "ANSI Bulletin:  a.ans",
                                   "ASCII Bulletin: a.asc",
                                   "HTML Bulletin:  top.htm",
                                   "JSON Bulletin:  top.json",
                                   "sub$( 0): A,B",
                                   "sub$( 1): C,D",
                                   "excl$( 0): TEST",
                               }));
  // Without this, DAYS would keep 7.5 from the first file, since kRequired has no line to replace
  // it. The second dump then shows that DAYS is printed even at 0.
  cfg = Settings{};
  ASSERT_EQ(Read(Lines(kRequired)), ConfigOutcome::Ok);
  EXPECT_EQ(SettingsDump(cfg), (std::vector<std::string>{
                                   "BBS Name:       The Quill Board",
                                   "Log file:       C:\\TRIBBS\\TRIBBS.LOG",
                                   "BBS Dir:        C:\\TRIBBS",
                                   "Days:           0 ",
                                   "Max count:      10 ",
                                   "ANSI Bulletin:  C:\\BULL\\TOPDOOR.ANS",
                                   "ASCII Bulletin: C:\\BULL\\TOPDOOR.ASC",
                               }));
}

TEST_F(ReadConfigTest, AnEmptyOrMissingFileFails) {
  // These cases throw instead of returning an outcome, and print nothing, so the message is left
  // to whoever catches the Failure. A file with only a comment in it is different: it is read and
  // found to lack its settings.
  EXPECT_THROW(Read(""), Failure);
  EXPECT_THROW(ReadConfig(dir.File("NOSUCH.CFG"), cfg, console.con), Failure);
  EXPECT_EQ(console.Out() + console.Err(), "");
}

}  // namespace
}  // namespace quillmar

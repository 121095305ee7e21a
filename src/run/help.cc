/*
 * Prints the long help in two parts on one console: the shared usage text, then the fixed lines of
 * a constant table.
 */
#include "run/help.h"

#include "run/switches.h"

namespace quillmar {
namespace {

// Laid out as the DOS text is: the name from column 9, what it does from 21.
constexpr const char* kMore[] = {
    "Also:   quillmar [--config FILE] [/L] [/E=nnn] [/DAYS=n] [/DEBUG]",
    "        quillmar --help | --version",
    "        /DAYS=n     A DAYS= line of QUILLMAR.CFG wins over it",
    "        /DEBUG      Write every decision to QUILLMAR.TMP, in the current folder",
    "        --config FILE",
    "                    Read FILE as QUILLMAR.CFG: no search of the current",
    "                    folder and PATH (also --config=FILE)",
    "        --help, -h, -?",
    "                    This text (/? and /HELP show the DOS text alone)",
    "        --version, -V",
    "                    One line: this program's version and build",
    "        NO_COLOR    When set, to anything: no colours (nor with TERM=dumb)",
    "Exit:   0 done, 1 QUILLMAR.CFG or an option is wrong, 2 the log, the user",
    "        file or a bulletin failed, 3 a failure before QUILLMAR.CFG",
    "Manual: man quillmar; in the sources man -l docs/quillmar.1; README.txt",
    "        beside quillmar.exe on Windows",
};

}  // namespace

// Begin calls this after the title and before any run state exists, so nothing here can depend on
// switches or settings.
void PrintHelp(Console& con) {
  // Must come first: kMore opens with "Also:" and continues this text.
  PrintUsage(con);
  // The array sets the loop's length, so adding a line needs no count changed.
  for (const char* line : kMore) PrintLine(con, line);
}

}  // namespace quillmar

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/switches.h"
#include "host/console.h"

namespace quillmar {

// Reads the switches from the command line text `tail` (already upper case)
// into `sw` and prints their confirmation lines. When the text asks for help
// (/H or /?) prints the usage text instead and returns false.
bool ReadSwitches(const std::string& tail, Switches& sw, Console& con);

// Prints the usage text, as /? asks for.
void PrintUsage(Console& con);

// The warnings for a command line `typed` (as typed, before upper-casing)
// that does not ask for help:
// one for each part of it that no switch reads ("/X is not a switch:
// ignored"), for a later /E= or /DAYS= than the one read, and for a value
// longer than the three characters read ("/DAYS=1000 is read as 100"). A
// part runs from a "/" to the next "/" or blank, or is a word of its own.
std::vector<std::string> SwitchWarnings(std::string_view typed);

}  // namespace quillmar

#pragma once

#include <string>

#include "config/settings.h"
#include "host/console.h"

namespace quillmar {

// Reads the switches from the command line text `tail` (already upper case)
// into `sw` and prints their confirmation lines. When the text asks for help
// (/H or /?) prints the usage text instead and returns false.
bool ReadSwitches(const std::string& tail, Switches& sw, Console& con);

// Prints the usage text, as /? asks for.
void PrintUsage(Console& con);

}  // namespace quillmar

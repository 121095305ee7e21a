#pragma once

#include "host/console.h"

namespace quillmar {

// Prints what --help shows: the DOS usage text, then what it leaves out (the
// whole synopsis, /DEBUG, the host options, NO_COLOR, the exit statuses and
// where the manual is).
void PrintHelp(Console& con);

}  // namespace quillmar

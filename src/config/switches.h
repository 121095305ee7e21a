#pragma once

namespace quillmar {

// The values of the command-line switches, which the configuration's DAYS
// starts from and the scan reads.
struct Switches {
  bool debug = false;  // /DEBUG
  bool local = false;  // /L
  float level = 0;     // /E=nnn, the exclusion level
  float days = 0;      // /DAYS=n, the day count
};

}  // namespace quillmar

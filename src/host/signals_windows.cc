// Windows has no stop signals to watch: a run ended by Ctrl-C or by closing
// its window leaves its temporaries for the next run to remove.

#include "host/signals.h"

namespace quillmar {

void WatchSignals(SignalWatch&, ReplacementSet&, Console&) {}

SignalWatch::~SignalWatch() = default;

}  // namespace quillmar

#include "run/trace.h"

#include "text/number.h"

namespace quillmar {

void OpenTrace(Trace& trace, const Settings& cfg) {
  CreateOutput(trace.file, "QUILLMAR.TMP");
  trace.on = true;
  WriteTrace(trace, "BBS Name:       " + cfg.BBS);
  WriteTrace(trace, "Log file:       " + cfg.LOG);
  WriteTrace(trace, "BBS Dir:        " + cfg.DIR);
  WriteTrace(trace, "Days:          " + PrintedSingle(cfg.DAYS));
  WriteTrace(trace, "Max count:     " + PrintedSingle(cfg.MAX));
  WriteTrace(trace, "ANSI Bulletin:  " + cfg.ANSI);
  WriteTrace(trace, "ASCII Bulletin: " + cfg.ASCII);
  if (!cfg.HTML.empty()) WriteTrace(trace, "HTML Bulletin:  " + cfg.HTML);
  for (size_t i = 0; i < cfg.sub.size(); ++i)
    WriteTrace(trace, "sub$(" + SingleText(static_cast<float>(i)) + "): " + cfg.sub[i]);
  for (size_t i = 0; i < cfg.excl.size(); ++i)
    WriteTrace(trace, "excl$(" + SingleText(static_cast<float>(i)) + "): " + cfg.excl[i]);
  // A trace file that cannot be written fails here, in the configuration's
  // region, as unbuffered writes would; later lines go out in large blocks.
  FlushOutput(trace.file);
}

void CloseTrace(Trace& trace) {
  trace.on = false;
  CloseOutput(trace.file);
}

void AbandonTrace(Trace& trace) {
  trace.on = false;
  if (!trace.file.file) return;
  std::fwrite(trace.file.pending.data(), 1, trace.file.pending.size(), trace.file.file.get());
  trace.file.pending.clear();
  trace.file.file.reset();
}

}  // namespace quillmar

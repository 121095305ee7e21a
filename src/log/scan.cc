#include "log/scan.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "host/files.h"
#include "host/output.h"
#include "host/threads.h"
#include "log/span_scan.h"
#include "log/user_file.h"

namespace quillmar {
namespace {

// Spans of a few MiB: a thread slowed by another program holds up the merge
// by one span at most, and the lines read past a span's end to the next call
// header are few beside its own. Under /DEBUG a span's trace waits for the
// merge and then for the trace's writer, so spans are smaller and fewer
// threads hold one: each costs about 1 MiB then, and eight keep the run
// within 14 MiB.
constexpr size_t kSpanBytes = 4 << 20;
constexpr size_t kTracedSpanBytes = 128 << 10;
constexpr int kMostTracedThreads = 8;

// Each thread takes about 0.1 MiB: fourteen (fifteen processors) keep the
// run's memory within about 1.3 MiB of a run without them; past that it
// would grow with the machine.
constexpr int kMostThreads = 14;

// The threads besides the run's own read a few KiB at a time, so that the
// run's memory hardly grows with its threads; the run's thread, which alone
// scans a small log or a run held to one processor, reads more at a time,
// for fewer system calls. Reads of 12 KiB cost a third more wall time than
// these on a log dense with calls, and 24 KiB a tenth more on 8 processors.
constexpr size_t kThreadChunk = 32 << 10;

// Files open at once beyond the log being merged.
constexpr size_t kLogsAhead = 32;

// A log of the run, open, and the numbers of its spans among all the run's.
struct OpenLog {
  FileHandle file;
  size_t index = 0;  // which of the run's logs
  bool plain = false;
  size_t spans = 1;
  size_t first = 0;  // the number of its first span
};

struct Spans;

// A thread of the run that scans spans apart.
struct Worker {
  Spans* spans = nullptr;
  SpanScanner scan;
  Thread thread;
};

// A span's place among those in flight.
enum class SlotState { kFree, kBusy, kReady };
struct Slot {
  SpanResult result;
  SlotState state = SlotState::kFree;
};

// The spans of the run's logs, claimed in order by the threads and merged in
// order by the run's own thread, which claims spans too while it waits. At
// most slots.size() spans are in flight: claimed and not yet merged.
struct Spans {
  const Settings& cfg;
  const Switches& sw;
  const Calendar& cal;
  const std::vector<LogName>& logs;
  const ScanPlan& plan;
  const UserFile* users = nullptr;
  bool traced = false;
  size_t span_bytes = kSpanBytes;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<OpenLog> open;  // the log being merged first, then those opened after it
  size_t listed = 0;         // spans of the logs opened
  size_t claimed = 0;        // spans claimed
  size_t merged = 0;         // spans merged
  std::vector<Slot> slots;
  bool stop = false;
  std::vector<std::unique_ptr<Worker>> workers;  // the first `started` of them run
  size_t started = 0;

  Spans(const Settings& c, const Switches& s, const Calendar& k, const std::vector<LogName>& l,
        const ScanPlan& p)
      : cfg(c), sw(s), cal(k), logs(l), plan(p) {}
  Spans(const Spans&) = delete;
  Spans& operator=(const Spans&) = delete;
  ~Spans() {
    {
      std::lock_guard<std::mutex> hold(lock);
      stop = true;
    }
    changed.notify_all();
    for (size_t i = 0; i < started; ++i) JoinThread(workers[i]->thread);
  }
};

bool Claimable(const Spans& sp) {
  return !sp.stop && sp.claimed < sp.listed && sp.claimed < sp.merged + sp.slots.size();
}

// A span claimed: its number, its log and which of the log's spans it is.
struct Job {
  size_t number;
  const OpenLog* log;
  size_t span;
};

Job Claim(Spans& sp) {
  const size_t n = sp.claimed++;
  const OpenLog* log = nullptr;
  for (const OpenLog& o : sp.open)
    if (o.first <= n && n < o.first + o.spans) log = &o;
  sp.slots[n % sp.slots.size()].state = SlotState::kBusy;
  return Job{n, log, n - log->first};
}

LogScan ScanOf(const Spans& sp, const OpenLog& o) {
  return LogScan{sp.cfg,
                 sp.sw,
                 sp.cal,
                 sp.users,
                 o.file.get(),
                 o.plain,
                 sp.logs[o.index].shown,
                 static_cast<int>(o.index),
                 sp.traced};
}

// Scans a claimed span apart into its slot. A pipe or device is read in
// order by the merge alone.
void ScanJob(Spans& sp, const Job& job, SpanScanner& w) {
  SpanResult& r = sp.slots[job.number % sp.slots.size()].result;
  if (!job.log->plain) {
    r.invalid = true;
    return;
  }
  ScanApart(ScanOf(sp, *job.log), job.span, BoundsOf(job.span, job.log->spans, sp.span_bytes), w,
            r);
}

void Done(Spans& sp, const Job& job) {
  sp.slots[job.number % sp.slots.size()].state = SlotState::kReady;
  sp.changed.notify_all();
}

void Work(void* p) {
  Worker& w = *static_cast<Worker*>(p);
  Spans& sp = *w.spans;
  std::unique_lock<std::mutex> hold(sp.lock);
  for (;;) {
    sp.changed.wait(hold, [&] { return sp.stop || Claimable(sp); });
    if (sp.stop) return;
    const Job job = Claim(sp);
    hold.unlock();
    ScanJob(sp, job, w.scan);
    hold.lock();
    Done(sp, job);
  }
}

// The result of span `n`, once scanned; the run's own thread scans spans
// meanwhile with `own`.
SpanResult& Await(Spans& sp, size_t n, SpanScanner& own) {
  std::unique_lock<std::mutex> hold(sp.lock);
  Slot& slot = sp.slots[n % sp.slots.size()];
  for (;;) {
    if (sp.claimed > n && slot.state == SlotState::kReady) return slot.result;
    if (Claimable(sp)) {
      const Job job = Claim(sp);
      hold.unlock();
      ScanJob(sp, job, own);
      hold.lock();
      Done(sp, job);
      continue;
    }
    sp.changed.wait(hold);
  }
}

// Calls the test's hook, if any: span -1 of a log once it is listed.
void Reached(const Spans& sp, size_t log, long long span) {
  if (sp.plan.reached != nullptr) sp.plan.reached(sp.plan.with, log, span);
}

void Release(Spans& sp, size_t n) {
  std::lock_guard<std::mutex> hold(sp.lock);
  sp.slots[n % sp.slots.size()].state = SlotState::kFree;
  ++sp.merged;
  sp.changed.notify_all();
}

// Lists the spans of logs[index], open as `file`.
void List(Spans& sp, size_t index, FileHandle file) {
  const FileFacts facts = FileFactsOf(file.get());
  OpenLog o;
  o.file = std::move(file);
  o.index = index;
  o.plain = facts.plain;
  if (o.plain)
    o.spans =
        std::max<size_t>(1, static_cast<size_t>((facts.size + sp.span_bytes - 1) / sp.span_bytes));
  Reached(sp, index, -1);
  std::lock_guard<std::mutex> hold(sp.lock);
  o.first = sp.listed;
  sp.listed += o.spans;
  sp.open.push_back(std::move(o));
  sp.changed.notify_all();
}

// The logs after the one being merged, opened while the threads could use
// more spans: kLogsAhead logs at most. A log that cannot be opened ahead
// (under a tight limit of open files, say) stalls the opening until the
// merge comes to it and opens it itself, so that the console, the trace and
// the failures are those of logs opened in turn.
struct Ahead {
  size_t next = 0;  // the next log to open
  bool stalled = false;
};

void OpenAhead(Spans& sp, Ahead& a, size_t current) {
  while (!a.stalled && a.next < sp.logs.size() && a.next - current <= kLogsAhead) {
    {
      std::lock_guard<std::mutex> hold(sp.lock);
      if (sp.listed - sp.merged >= sp.slots.size()) return;
    }
    int error = 0;
    FileHandle f = TryOpenInput(sp.logs[a.next].host, error);
    if (!f) {
      a.stalled = true;
      return;
    }
    List(sp, a.next++, std::move(f));
  }
}

// The threads that pay for `logs`: none for a few spans.
int ThreadsFor(const std::vector<LogName>& logs, size_t span_bytes, const ScanPlan& plan,
               bool traced) {
  int n = plan.threads;
  if (n < 0) {
    std::uint64_t total = 0;
    for (size_t i = 0; i < logs.size() && total < 2 * span_bytes; ++i)
      total += PlainFileSize(logs[i].host);
    n = total < 2 * span_bytes && logs.size() < 2 ? 0 : std::min(Processors() - 1, kMostThreads);
  }
  return traced ? std::min(n, kMostTracedThreads) : n;
}

// What the run may still need once the threads have their memory: the
// bulletins, the door rows, the trace.
constexpr size_t kSpare = 16 << 20;

// Gives up to `n` workers their buffers while the memory allows, keeping
// kSpare bytes free meanwhile, and starts them while the system gives
// threads: a thread that cannot be had only slows the run.
void StartWorkers(Spans& sp, size_t n, size_t chunk) {
  // Only the address space is taken: the bytes are never touched.
  void* volatile spare = std::malloc(kSpare);
  if (spare == nullptr) n = 0;
  try {
    sp.slots = std::vector<Slot>(n + 2);
    while (sp.workers.size() < n) {
      sp.workers.push_back(std::make_unique<Worker>());
      sp.workers.back()->spans = &sp;
      SizeScanner(sp.workers.back()->scan, chunk, sp.users != nullptr);
    }
  } catch (const std::bad_alloc&) {
    if (sp.slots.size() != n + 2) sp.slots = std::vector<Slot>(2);
    if (!sp.workers.empty()) sp.workers.pop_back();
  }
  std::free(spare);
  for (auto& w : sp.workers) {
    if (!StartThread(w->thread, Work, w.get())) break;
    ++sp.started;
  }
}

// Scans the log at the front of sp.open into the run's table, dates and
// trace, span after span in order.
void ScanOneLog(Spans& sp, SpanScanner& own, Doors& doors, LogDates& dates, UserFile& users,
                Trace& trace, ScanCounts* counts, Ahead& ahead, size_t current) {
  const OpenLog& log = sp.open.front();
  const LogScan scan = ScanOf(sp, log);
  CallValues state = StartValues(sp.users, own.callers);
  long long before = 0;  // lines of the spans before
  long long at = 0;      // the call header the next span's scan begins at, past `before`
  bool done = false;
  for (size_t k = 0; k < log.spans; ++k) {
    const size_t n = log.first + k;
    SpanResult& r = Await(sp, n, own);
    if (counts != nullptr) ++counts->spans;
    const SpanBounds bounds = BoundsOf(k, log.spans, sp.span_bytes);
    if (!done && k > 0 && r.lines < 0 && r.failure) {
      // A span that failed before its lines were counted: the scan before
      // it may have gone past it.
      StartSpan(own.log, scan.file, scan.at_offsets, scan.name, bounds,
                Marking{sp.users, &own.callers, &own.door_ids});
      CountSpanLines(own.log);
      r.lines = own.log.span_lines;
    }
    if (done || (k > 0 && r.lines >= 0 && at > before + r.lines)) {
      // Past the log's end, or read whole by the scan of a span before.
      if (!done) before += r.lines;
      Release(sp, n);
      Reached(sp, log.index, static_cast<long long>(k));
      OpenAhead(sp, ahead, current);
      continue;
    }
    if ((k == 0 || (r.header && before + r.first == at)) && Merges(r, doors, scan.index)) {
      const long long stop = r.stop, lines = r.lines;
      if (counts != nullptr) ++counts->merged;
      Merge(r, before, doors, dates, users, trace, state);
      done = stop < 0;
      at = before + stop;
      before += lines;
    } else {
      if (counts != nullptr) ++counts->rescanned;
      const InOrder o = ScanInOrder(scan, bounds, k == 0 ? 0 : at - before, before, own, doors,
                                    dates, users, trace, state);
      done = o.stop < 0;
      at = before + o.stop;
      before += o.lines;
    }
    Release(sp, n);
    Reached(sp, log.index, static_cast<long long>(k));
    // The threads go on into the next logs while this one ends.
    OpenAhead(sp, ahead, current);
  }
}

}  // namespace

void ScanLog(const Settings& cfg, const Switches& sw, const Calendar& cal,
             const std::vector<LogName>& logs, Doors& doors, LogDates& dates, Trace& trace,
             Console& con, const ScanPlan& plan, ScanCounts* counts) {
  EmptyDoors(doors);
  dates = LogDates{};
  UserFile users;
  // The trace of a traced scan is written in a thread of its own. A block it
  // could not write fails the scan before anything that went wrong after it.
  BlockWriter writer;
  // One log named as written keeps the trace it always had; under a pattern
  // the trace says which log its lines come from.
  const bool pattern = IsLogPattern(cfg.LOG);
  try {
    Spans sp(cfg, sw, cal, logs, plan);
    sp.traced = trace.on;
    sp.span_bytes = plan.span > 0 ? plan.span : trace.on ? kTracedSpanBytes : kSpanBytes;
    SpanScanner own;
    Ahead ahead;
    for (size_t i = 0; i < logs.size(); ++i) {
      const LogName& log = logs[i];
      PrintLine(con, "Analyzing " + log.shown, kYellow);
      if (pattern) WriteTrace(trace, {"Analyzing ", log.shown});
      if (i == 0) {
        FileHandle first = OpenInput(log.host, log.shown);
        // The user file is indexed while the threads begin on the first
        // spans; their searches wait for the index. Its read failures come
        // before any of the log's.
        if (sw.level > 0) StartUserFile(users, cfg.DIR);
        sp.users = users.open ? &users : nullptr;
        if (trace.on) StartBlockWriter(writer, trace.file);
        SizeScanner(own, plan.chunk, sp.users != nullptr);
        const int n = ThreadsFor(logs, sp.span_bytes, plan, trace.on);
        StartWorkers(sp, static_cast<size_t>(std::max(n, 0)), std::min(plan.chunk, kThreadChunk));
        List(sp, 0, std::move(first));
        FinishUserFile(users);
        ahead.next = 1;
      } else if (ahead.next == i) {
        List(sp, i, OpenInput(log.host, log.shown));
        ++ahead.next;
        ahead.stalled = false;
      }
      OpenAhead(sp, ahead, i);
      ScanOneLog(sp, own, doors, dates, users, trace, counts, ahead, i);
      std::lock_guard<std::mutex> hold(sp.lock);
      sp.open.pop_front();
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    FinishBlockWriter(writer);
    std::rethrow_exception(failure);
  }
  FinishBlockWriter(writer);
  CloseUserFile(users);
}

}  // namespace quillmar

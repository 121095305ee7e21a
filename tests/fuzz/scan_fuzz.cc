// Fuzz target: the whole log scan over an arbitrary log.
//
// Input: byte 0 holds flags (1: count local logons; 2: an exclusion level,
// byte 1, from 1 to 256; 4: the window 93/06/08 to 93/06/14 instead of every
// date; 8: no USERS.DAT in DIR\MWORK; 16: SUB= and EXCL= entries), bytes 2
// and 3 the length of USERS.DAT (low byte first), then USERS.DAT, then the
// log; flags 32, 64 and 128 pick the size of the chunks the log is read in.
// A log that begins with byte 1Eh is the logs of a board's nodes instead,
// separated by 1Eh bytes, read through a LOG= wildcard.
// Each input is scanned twice, in spans of a size its length picks: with the
// trace file and one thread besides the run's own, and without, in three. Both scans must end
// as the plain scan (testing/reference_scan.h) ends, the traced one with
// the same trace, and the trace must show every line read, in order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/dates.h"
#include "config/settings.h"
#include "config/switches.h"
#include "doors/doors.h"
#include "doors/figure.h"
#include "fuzz_support.h"
#include "host/files.h"
#include "log/scan.h"
#include "testing/reference_scan.h"
#include "text/failure.h"

namespace quillmar::fuzz {
namespace {

struct Input {
  unsigned flags = 0;
  float level = 0;
  std::string_view users;
  std::string_view log;
  std::vector<std::string_view> nodes;  // the node logs, when there are any
};

constexpr char kNodeMark = '\x1e';
constexpr size_t kMostNodes = 8;

Input Split(const std::uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto take = [&bytes]() -> unsigned {
    if (bytes.empty()) return 0;
    const auto c = static_cast<unsigned char>(bytes[0]);
    bytes.remove_prefix(1);
    return c;
  };
  Input in;
  in.flags = take();
  const unsigned level = take();
  if (in.flags & 2) in.level = static_cast<float>(level + 1);
  size_t users = take();
  users |= static_cast<size_t>(take()) << 8;
  in.users = bytes.substr(0, users);
  bytes.remove_prefix(in.users.size());
  in.log = bytes;
  if (!bytes.empty() && bytes[0] == kNodeMark) {
    bytes.remove_prefix(1);
    while (in.nodes.size() + 1 < kMostNodes) {
      const size_t end = bytes.find(kNodeMark);
      if (end == std::string_view::npos) break;
      in.nodes.push_back(bytes.substr(0, end));
      bytes.remove_prefix(end + 1);
    }
    in.nodes.push_back(bytes);
  }
  return in;
}

struct Outcome {
  bool failed = false;
  Failure failure;
  std::unique_ptr<Doors> doors = std::make_unique<Doors>();
  LogDates dates;
};

Outcome Scan(const Settings& cfg, const Switches& sw, const Calendar& cal, Trace& trace,
             const ScanPlan& ahead, ScanCounts& counts) {
  Outcome out;
  try {
    Console con{{ConsoleSink()}, {ConsoleSink()}};
    ScanLog(cfg, sw, cal, FindLogs(cfg.LOG), *out.doors, out.dates, trace, con, ahead, &counts);
  } catch (const Failure& f) {
    // An orderly failure: a line that cannot be cut, a SUB= entry without
    // a comma. Both scans must meet it at the same line.
    out.failed = true;
    out.failure = f;
  }
  return out;
}

std::string RowText(const DoorRow& r) {
  return Shown(r.name) + " " + r.last_date + " " + FigureText(r.times) + " " +
         FigureText(r.minutes) + " " + r.first_date + " " + FigureText(r.last_call);
}

void CheckSame(const Outcome& a, const Outcome& b) {
  QFUZZ_CHECK(a.failed == b.failed, "traced scan failed: " + std::to_string(a.failed));
  if (a.failed) {
    QFUZZ_CHECK(a.failure.reason == b.failure.reason && a.failure.line == b.failure.line &&
                    a.failure.file == b.failure.file && a.failure.operation == b.failure.operation,
                "traced: " + Describe(a.failure) + "; untraced: " + Describe(b.failure));
    return;
  }
  QFUZZ_CHECK(a.dates.Mindate == b.dates.Mindate && a.dates.Maxdate == b.dates.Maxdate,
              "dates " + a.dates.Mindate + " " + a.dates.Maxdate + " against " + b.dates.Mindate +
                  " " + b.dates.Maxdate);
  QFUZZ_CHECK(a.doors->last == b.doors->last, "rows " + std::to_string(a.doors->last) +
                                                  " against " + std::to_string(b.doors->last));
  for (int i = 0; i <= a.doors->last; ++i) {
    const std::string ra = RowText(a.doors->rows[static_cast<size_t>(i)]);
    const std::string rb = RowText(b.doors->rows[static_cast<size_t>(i)]);
    QFUZZ_CHECK(ra == rb, "row " + std::to_string(i) + ": " + ra + " against " + rb);
  }
}

// The trace lines that show a line read from the log, without their prefix.
std::vector<std::string> TracedLogLines(const std::string& trace) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < trace.size()) {
    size_t end = trace.find("\r\n", at);
    if (end == std::string::npos) end = trace.size();
    const std::string_view line(trace.data() + at, end - at);
    if (!line.empty() && std::string_view("!#$%^&@").find(line[0]) != std::string_view::npos)
      lines.emplace_back(line.substr(1));
    at = end + 2;
  }
  return lines;
}

void CheckTrace(const std::string& trace, const Input& in, const Outcome& out) {
  const std::vector<std::string> got = TracedLogLines(trace);
  const std::vector<std::string> want = ReferenceLines(in.log);
  // A scan that ends normally has read the whole log; a failing line was read.
  if (!out.failed) {
    QFUZZ_CHECK(got.size() == want.size(), "traced " + std::to_string(got.size()) + " of " +
                                               std::to_string(want.size()) + " lines");
  } else if (out.failure.line > 0) {
    QFUZZ_CHECK(got.size() == static_cast<size_t>(out.failure.line),
                "traced " + std::to_string(got.size()) + " lines, failed at line " +
                    std::to_string(out.failure.line));
  }
  QFUZZ_CHECK(got.size() <= want.size(), "traced " + std::to_string(got.size()) + " of " +
                                             std::to_string(want.size()) + " lines");
  for (size_t i = 0; i < got.size(); ++i)
    QFUZZ_CHECK(got[i] == want[i], "line " + std::to_string(i + 1) + " traced as " + Shown(got[i]) +
                                       ", read " + Shown(want[i]));
}

// How often spans were scanned again in order, written to standard error
// now and then: the figure says how often fuzzed logs break a span's
// assumption.
void TallyRescans(const ScanCounts& counts) {
  static ScanCounts all;
  static long long runs = 0;
  all.spans += counts.spans;
  all.merged += counts.merged;
  all.rescanned += counts.rescanned;
  if ((++runs & 0xff) == 0)
    std::fprintf(stderr, "spans %lld: merged %lld, scanned again %lld\n", all.spans, all.merged,
                 all.rescanned);
}

void CheckScan(const Input& in) {
  const ScratchFolder& dir = ScratchDir();
  Settings cfg;
  cfg.LOG = dir.File("LOG.TXT");
  // DIR as the sysop writes it: the user file is DIR\MWORK\USERS.DAT.
  cfg.DIR = dir.File("BBS");
  std::filesystem::create_directories(dir.File("BBS/MWORK"));
  const std::string users = dir.File("BBS/MWORK/USERS.DAT");
  std::filesystem::remove(users);
  if (!(in.flags & 8)) WriteBytes(users, in.users);
  std::vector<PlainLog> logs{{cfg.LOG, in.log}};
  if (!in.nodes.empty()) {
    // NODE1.LOG to NODE8.LOG, in the order a wildcard reads them.
    std::filesystem::remove_all(dir.File("NODES"));
    std::filesystem::create_directories(dir.File("NODES"));
    cfg.LOG = dir.File("NODES/NODE*.LOG");
    logs.clear();
    for (size_t i = 0; i < in.nodes.size(); ++i) {
      const std::string name = dir.File("NODES/NODE" + std::to_string(i + 1) + ".LOG");
      WriteBytes(name, in.nodes[i]);
      logs.push_back({name, in.nodes[i]});
    }
  } else {
    WriteBytes(cfg.LOG, in.log);
  }
  if (in.flags & 16) {
    cfg.sub = {"CHESS,Chess", "door,", "at,Late"};
    cfg.excl = {"BBSLIST", "*"};
  }
  Switches sw;
  sw.local = (in.flags & 1) != 0;
  sw.level = in.level;
  Calendar cal;
  LoadMonthTable(cal);
  cal.Lowdate = (in.flags & 4) ? "93/06/08" : "00/00/00";
  cal.Highdate = (in.flags & 4) ? "93/06/14" : "99/99/99";

  Trace traced;
  traced.on = true;
  const std::string trace_path = dir.File("QUILLMAR.TMP");
  CreateOutput(traced.file, trace_path);
  // Small blocks, so that calls, launches and their return lines straddle them.
  constexpr size_t kChunks[] = {1, 2, 7, 16, 64, 200, 4096, 1 << 18};
  const size_t block = kChunks[(in.flags >> 5) & 7];
  // Spans from one byte up, so that calls are cut at every kind of line,
  // and at most 48 of them.
  const size_t n = in.log.size();
  const size_t span = std::max<size_t>(1, n / (1 + n % 48));
  ScanCounts counts;
  const Outcome a = Scan(cfg, sw, cal, traced, ScanPlan{1, block, span}, counts);
  CloseOutput(traced.file);
  Trace untraced;
  const Outcome b = Scan(cfg, sw, cal, untraced,
                         ScanPlan{3, block, std::max<size_t>(1, n / (1 + n / 7 % 48))}, counts);
  TallyRescans(counts);
  CheckSame(a, b);
  // The plain scan, with its own trace.
  Outcome plain;
  Trace reference;
  reference.on = true;
  const std::string reference_path = dir.File("REFERENCE.TMP");
  CreateOutput(reference.file, reference_path);
  try {
    UserFile user_file;
    if (sw.level > 0) OpenUserFile(user_file, cfg.DIR);
    ReferenceScan(logs, !in.nodes.empty(), cfg, sw, cal, user_file, *plain.doors, plain.dates,
                  reference);
  } catch (const Failure& f) {
    plain.failed = true;
    plain.failure = f;
  }
  CloseOutput(reference.file);
  CheckSame(plain, a);
  QFUZZ_CHECK(ReadFileBytes(reference_path) == ReadFileBytes(trace_path),
              "the trace differs from the plain scan's");
  // The user file's fields are traced as they are and may hold line ends.
  // Node logs are checked against the plain scan's trace alone: a failure's
  // line counts within its own log.
  if (sw.level <= 0 && in.nodes.empty()) CheckTrace(ReadFileBytes(trace_path), in, a);
}

}  // namespace
}  // namespace quillmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace quillmar::fuzz;
  CheckScan(Split(data, size));
  return 0;
}

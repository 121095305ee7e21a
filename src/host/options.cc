#include "host/options.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

#include "text/cut.h"

namespace quillmar {
namespace {

constexpr std::string_view kLongOptions[] = {"--config", "--help", "--version"};

// How many characters must be inserted, deleted or changed to make `a` into
// `b`.
size_t Distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The refusal of `word`, a word that begins with "--" and is no option,
// naming the option it is nearest to, case ignored, when one is near enough
// to be meant.
std::string NotAnOption(std::string_view word) {
  const std::string name = Upper(word.substr(0, word.find('=')));
  std::string_view nearest;
  size_t best = 3;  // two slips at most
  for (std::string_view option : kLongOptions) {
    const std::string upper = Upper(option);
    // One is the beginning of the other: --vers, --configure.
    const size_t common = std::min(name.size(), upper.size());
    const bool begins = common > 3 && name.compare(0, common, upper, 0, common) == 0;
    const size_t d = begins ? 0 : Distance(name, upper);
    if (d < best) {
      best = d;
      nearest = option;
    }
  }
  const std::string shown(word);
  if (!nearest.empty())
    return shown + " is not an option (did you mean " + std::string(nearest) + "?)";
  return shown + " is not an option (the options are --config FILE, --help and --version)";
}

}  // namespace

HostOptions TakeHostOptions(int argc, const char* const* argv) {
  HostOptions opts;
  const auto refuse = [&opts](std::string problem) {
    if (opts.problem.empty()) opts.problem = std::move(problem);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--config" || arg.substr(0, 9) == "--config=") {
      std::string_view name = arg.substr(std::min<size_t>(arg.size(), 9));
      if (arg.size() == 8 && i + 1 < argc) name = argv[++i];
      if (name.empty()) refuse("--config needs the name of a file");
      opts.config = name;
      continue;
    }
    HostRequest asked = HostRequest::Run;
    if (arg == "--help" || arg == "-h" || arg == "-?") asked = HostRequest::Help;
    if (arg == "--version" || arg == "-V") asked = HostRequest::Version;
    if (asked != HostRequest::Run) {
      if (opts.request == HostRequest::Run) opts.request = asked;
    } else if (arg.substr(0, 2) == "--") {
      // A mistyped option would otherwise run the job with the wrong file,
      // or its letters would be read as DOS switches (the /H of --confg
      // /home/...).
      refuse(NotAnOption(arg));
    } else {
      opts.rest.emplace_back(arg);
    }
  }
  return opts;
}

}  // namespace quillmar

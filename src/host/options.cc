/*
 * Splits the arguments in one left-to-right pass into the host's own options and the rest, which
 * keeps its order.
 */
#include "host/options.h"

#include <algorithm>
#include <string_view>

namespace quillmar {

HostOptions TakeHostOptions(int argc, const char* const* argv) {
  HostOptions opts;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--config" || arg.substr(0, 9) == "--config=") {
      // The min keeps substr in range: a bare --config has 8 characters and gives an empty name,
      // where 9 would throw; "--config=A" gives "A".
      std::string_view name = arg.substr(std::min<size_t>(arg.size(), 9));
      if (arg.size() == 8 && i + 1 < argc) name = argv[++i];
      if (name.empty()) opts.problem = "--config needs the name of a file";
      opts.config = name;
      continue;
    }
    HostRequest asked = HostRequest::Run;
    if (arg == "--help" || arg == "-h" || arg == "-?") asked = HostRequest::Help;
    if (arg == "--version") asked = HostRequest::Version;
    if (asked == HostRequest::Run) {
      opts.rest.emplace_back(arg);
    } else if (opts.request == HostRequest::Run) {
      opts.request = asked;
    }
  }
  return opts;
}

}  // namespace quillmar

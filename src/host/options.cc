#include "host/options.h"

#include <string_view>

namespace quillmar {

HostOptions TakeHostOptions(int argc, const char* const* argv) {
  HostOptions opts;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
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

/*
 * Turns the command line, environment and date into one input, hands it with the console to the
 * run, and exits with its status.
 */
#include <cstdio>
#include <cstdlib>

#include "host/options.h"
#include "host/system.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  const quillmar::HostOptions opts = quillmar::TakeHostOptions(argc, argv);
  // Filled by position: the four middle fields are all strings, so a swapped pair would still
  // compile.
  quillmar::RunInput in{opts.request,
                        opts.config,
                        opts.problem,
                        quillmar::CommandTail(opts.rest),
                        quillmar::PathText(std::getenv("PATH")),
                        quillmar::Today()};
  quillmar::PrepareConsole();
  const bool colours = quillmar::ColoursWanted(std::getenv("NO_COLOR"), std::getenv("TERM"));
  // Each stream is decided separately, so one can be coloured while the other stays plain.
  quillmar::Console con{{stdout, colours && quillmar::ShowsColours(stdout)},
                        {stderr, colours && quillmar::ShowsColours(stderr)}};
  const int status = quillmar::Run(in, con);
  return status;
}

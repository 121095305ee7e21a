#include <cstdio>
#include <cstdlib>

#include "host/options.h"
#include "host/system.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  const quillmar::HostOptions opts = quillmar::TakeHostOptions(argc, argv);
  quillmar::RunInput in{opts.request, quillmar::CommandTail(opts.rest),
                        quillmar::PathText(std::getenv("PATH")), quillmar::Today()};
  quillmar::Console con{stdout, quillmar::OutputIsTerminal()};
  const int status = quillmar::Run(in, con);
  std::fflush(stdout);
  return status;
}

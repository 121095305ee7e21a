#include <cstdio>
#include <cstdlib>

#include "host/system.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  quillmar::RunInput in{quillmar::CommandTail(argc, argv), quillmar::PathText(std::getenv("PATH")),
                        quillmar::Today()};
  quillmar::Console con{stdout, quillmar::OutputIsTerminal()};
  const int status = quillmar::Run(in, con);
  std::fflush(stdout);
  return status;
}

// TVLCall: sends its arguments as one command to the variation tool's simple interface and
// writes the reply to the standard output or, with a last argument ">file" (or "}file"; ">>file"
// and "}>file" append), to that file.
#include <cstdio>
#include <string>
#include <vector>

#include "variation-cli/client/console_client.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return tvlcall::Run(arguments, stdout, stderr);
}

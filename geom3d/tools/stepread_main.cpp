// kv-stepread <file>: the kernel's STEP program. Reads one STEP file with the kernel's reader
// and writes the answer (the result and its content as a blob, see stepAnswerOf) on its
// standard output. The program that asks (readStep) runs it so that a file that crashes the
// kernel's reader ends this process only.

#include "geom3d/kernel/kernel.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

// Under AddressSanitizer (./build.sh asan) a crash of the kernel's reader stays a crash, as in
// the program: the sanitizer neither turns the signal into an exit status nor checks for leaks.
extern "C" const char* __asan_default_options() { return "handle_segv=0:handle_sigbus=0:handle_abort=0:detect_leaks=0"; }

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kv-stepread <file>\n");
    return 2;
  }
  const std::string answer = kv::kernel::stepAnswerOf(kv::kernel::readStepHere(argv[1]));
  std::size_t done = 0;
  while (done < answer.size()) {
    const ssize_t w = ::write(STDOUT_FILENO, answer.data() + done, answer.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return 3;
    done += static_cast<std::size_t>(w);
  }
  // Ended at once: the kernel keeps its STEP translator's tables for the life of the process and
  // frees them nowhere, and nothing here needs tidying (under the sanitizers a leak check at exit
  // would otherwise turn every answer into a failure).
  ::_exit(0);
}

// kv-stepread <file>: the kernel's STEP program. Reads one STEP file with the kernel's reader
// and writes the answer (the result and its content as a blob, see stepAnswerOf) on its
// standard output. The program that asks (readStep) runs it so that a file that crashes the
// kernel's reader ends this process only.

#include "geom3d/kernel/kernel.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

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
  return 0;
}

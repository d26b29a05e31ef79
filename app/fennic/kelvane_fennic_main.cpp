// KelvaneFennic, the main program. Its start-up without windows (command line, settings,
// templates, the batch run, the exit) is the shell's engine half; the desktop application
// continues from it when the program is started without the batch switch. The desktop's code
// and the window system's libraries are a module opened only then: a batch run starts without
// them.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <execinfo.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/fennic/fennic_program.h"

// A call of a pure virtual function is a fault of the program: the back trace goes to
// standard error and the process ends with a failure status, never with success.
extern "C" void __cxa_pure_virtual() {
  static const char text[] = "Pure virtual function called; the program ends. Call stack:\n";
  (void)!write(STDERR_FILENO, text, sizeof text - 1);
  void* frames[64];
  const int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
  _exit(3);
}

int main(int argc, char** argv) {
  kv::fennic::PrepareProcess(argv);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    // Without the batch switch the program continues as the desktop application.
    return kv::fennic::RunFennic(arguments);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KelvaneFennic: ended by an error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "KelvaneFennic: ended by an unknown error\n");
  }
  return 4;
}

#pragma once
// KelvaneFennic's life for its command line: the shell's start-up on the engine half, and the
// desktop module opened only for a start that goes on to windows.

#include <span>
#include <string>

namespace kv::fennic {

/// The whole run for the arguments (without the program name); returns the exit status.
int RunFennic(std::span<const std::string> arguments);

}  // namespace kv::fennic

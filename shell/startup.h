#pragma once
// The main program's start-up and exit without windows: the resource table, the thread
// locale, the document manager, the command line, the help file, the settings, the document
// templates in their fixed order, the working folder, the batch run and the exit sequence.
// The desktop application continues from here when it is part of the program.

#include <functional>
#include <span>
#include <string>

namespace kv::shell {

class CKelvaneApp;
class CKVCommandLineInfo;

/// Exit status of a command line the program cannot act on (unknown switch, no desktop).
inline constexpr int kExitUsage = 2;
/// Exit status of a batch run in which a named problem could not be opened or solved.
inline constexpr int kExitBatchFailed = 1;

/// Continues a start without the batch switch with the windows of the desktop application;
/// returns the exit status. Set by the desktop program; empty in a build without it.
using DesktopContinuation = std::function<int(CKelvaneApp& application, CKVCommandLineInfo& info)>;

/// Brings in the desktop application for a start that goes on to windows (register-only, or
/// without the batch switch) and returns its continuation, empty when it cannot be had. Called
/// at most once, after the command line is read and before the document templates are
/// registered, so that a batch run, "-help" and "-version" never load the windows' code.
using DesktopLoader = std::function<DesktopContinuation()>;

/// The whole life of the program for the given arguments (without the program name):
/// "-help" prints the usage, "-batch" solves the named problems and ends (0 only when every
/// one opened and solved), register-only ends after the start-up steps, anything else goes
/// to the desktop continuation, or is refused with a message when there is none.
int RunProgram(std::span<const std::string> arguments, const DesktopContinuation& desktop = {});
/// The same, with the desktop brought in only when the start needs it.
int RunProgram(std::span<const std::string> arguments, const DesktopLoader& loadDesktop);

}  // namespace kv::shell

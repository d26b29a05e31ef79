#pragma once
// Starting another program: a command text split into arguments by our own quoting rules (no
// shell ever sees it) and the program started detached from this process.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::base {

/// Splits a command text into arguments. Blanks (spaces and tabs) separate arguments; text in
/// single quotes is taken as it stands; in double quotes a backslash escapes a double quote or
/// a backslash and is kept before anything else; outside quotes a backslash takes the next
/// character as it stands. Quotes may join parts of one argument ("a"b is ab); "" is an empty
/// argument. Nothing is expanded (no variables, no patterns, no home folder). nullopt, with the
/// reason in *error, for a quote that is not closed or a backslash at the very end.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view text, std::string* error = nullptr);

/// The program argv[0] names: the name itself when it holds a '/', else the first executable
/// regular file of that name in the absolute folders of PATH (empty and relative entries are
/// skipped, so the current folder is never searched). nullopt when there is none.
std::optional<std::string> FindProgram(const std::string& name);

/// Starts argv[0] (looked up with FindProgram) with the arguments argv, this process's
/// environment and current folder, in a session of its own, detached: it is no child of this
/// process (a double fork), so nothing waits for it and no zombie stays. Only standard input,
/// output and error are handed on. False, with the reason in *reason, when the program was not
/// found or could not be started (the exec failure is reported, not only the fork).
bool StartDetachedProgram(const std::vector<std::string>& argv, std::string* reason = nullptr);

}  // namespace kv::base

// TVLCall's rules: the command line split into the command text and the optional output file,
// the texts of failures, and the run itself (one command sent to "TVL.SimpleInterface").
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/values/hresult.h"

namespace tvlcall {

/// Where the reply goes when the last argument starts with '>' or '}'.
struct Redirection {
  std::string file;     // may be empty: the open then fails
  bool append = false;  // a second '>' appends instead of creating
};

struct CommandLine {
  std::string command;  // every other argument followed by one blank
  std::optional<Redirection> redirection;
};

/// Splits the arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

/// The text of a failure code: the system's text, else "IDispatch error #n" for an object's
/// own error numbers, else "Unknown error 0x…".
std::string FailureText(kv::com::HRESULT hr);

inline constexpr const char* kUsage =
    "TVLCall - utility to provide command line inferface to TVL\nVersion: 1.0.0.1\n"
    "Format: TVLCall <variations or commands> [ > <output file> ]\n";

/// Runs one command: 0 when it was carried out (and for the usage text), 1 when the output
/// file cannot be opened, the tool cannot be created or the command fails. The reply
/// goes to the redirection's file, else to out; the usage and the open failure to err.
int Run(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

}  // namespace tvlcall

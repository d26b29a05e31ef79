#pragma once
// The main program's command line: problem files (wildcards expanded), the batch switch that
// solves them and ends, the register-only switch, the help and version switches, and the
// framework's own switches handled by the base parser.

#include <string>
#include <string_view>
#include <vector>

#include "platform/doc/application.h"

namespace kv::shell {

class CKVCommandLineInfo : public kv::doc::CommandLineInfo {
public:
  /// Switch texts from the resource table: the batch switch (string 106) and the lines of the
  /// register-only list (string 109).
  CKVCommandLineInfo();
  /// Switch texts given here (tests and callers that word them differently).
  CKVCommandLineInfo(std::string batchSwitch, std::string registerOnlyList);

  void ParseParam(std::string_view parameter, bool isSwitch, bool isLast) override;

  /// Full paths of the files named, wildcards expanded, in command-line order.
  std::vector<std::string> fileList;
  /// The patterns (or names) that matched no file, in command-line order.
  std::vector<std::string> unmatchedPatterns;
  /// For each unmatched pattern, the number of files listed before it (where it stood).
  std::vector<std::size_t> unmatchedPositions;
  bool batch = false;
  bool registerOnly = false;
  /// "-help", "-h" or "-?": print the usage and end.
  bool help = false;
  /// "-version": print the program's name and version and end.
  bool version = false;
  /// Switches nobody knows, in command-line order (reported by the program).
  std::vector<std::string> unknownSwitches;

private:
  void AddFiles(std::string_view pattern);
  bool IsRegisterOnlySwitch(std::string_view text) const;

  std::string batchSwitch_;
  std::string registerOnlyList_;
};

/// Whether the base parser knows the switch (embedding, automation, registration, printing, dde).
bool IsFrameworkSwitch(std::string_view name);

/// The usage text of "-help", ending with where the log file is (logPath).
std::string UsageText(std::string_view programName, const std::string& logPath);

/// The line of "-version": "<program> <major>.<minor>.<patch>.<build>".
std::string VersionLine(std::string_view programName);

}  // namespace kv::shell

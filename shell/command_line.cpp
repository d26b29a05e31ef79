/*
 * Sorts command-line parameters into flags, files and leftovers, and writes the help and version
 * texts. ParseParam takes one parameter at a time: a switch sets a flag or is noted as unknown,
 * while anything else goes through AddFiles, which expands patterns and records what matched
 * nothing. Every parameter is then passed on to the base parser. The switch names come from
 * resource strings that the usage text reads as well, so help and parser share their wording.
 */
#include "shell/command_line.h"

#include <filesystem>
#include <glob.h>

#include "platform/base/res/resource_module.h"
#include "shell/language.h"

namespace kv::shell {
namespace {

// Folds only the letters A to Z, whatever the locale; other bytes, such as those of UTF-8 letters,
// must be equal.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

// Works on the text of the path without following links: in /work, "runs/../x" becomes "/work/x".
// If the current folder cannot be found, the path is only tidied and stays relative.
std::string FullPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  return (error ? std::filesystem::path(path) : full).lexically_normal().string();
}

}  // namespace

CKVCommandLineInfo::CKVCommandLineInfo()
    : CKVCommandLineInfo(kv::base::LoadResString(106), kv::base::LoadResString(109)) {}

CKVCommandLineInfo::CKVCommandLineInfo(std::string batchSwitch, std::string registerOnlyList)
    : batchSwitch_(std::move(batchSwitch)), registerOnlyList_(std::move(registerOnlyList)) {}

bool CKVCommandLineInfo::IsRegisterOnlySwitch(std::string_view text) const {
  // A line counts only when a newline follows it: as many lines as the text has newlines.
  std::size_t start = 0;
  for (std::size_t end = registerOnlyList_.find('\n'); end != std::string::npos;
       start = end + 1, end = registerOnlyList_.find('\n', start)) {
    // For "one\ntwo\nthree" the lines are "one" and "two"; "three" has no newline after it and
    // never matches. Empty lines are passed over, so an empty switch does not match either.
    const std::string_view line = std::string_view(registerOnlyList_).substr(start, end - start);
    if (!line.empty() && EqualsIgnoringCase(text, line)) return true;
  }
  return false;
}

void CKVCommandLineInfo::AddFiles(std::string_view pattern) {
  const std::string text(pattern);
  std::error_code error;
  // A name that exists is taken as it stands, even when it holds wildcard characters.
  if (!HasWildcard(text) || std::filesystem::exists(text, error)) {
    if (std::filesystem::exists(text, error)) {
      // A folder named outright is accepted here, and OpenProblemQuietly later refuses it as not a
      // regular file.
      fileList.push_back(FullPath(text));
    } else {
      // The two unmatched lists are read by the same index, so they must grow together. The
      // position is the number of files found so far.
      unmatchedPositions.push_back(fileList.size());
      unmatchedPatterns.push_back(text);
    }
    return;
  }
  glob_t found{};
  // Without flags, glob sorts its matches, so the files of one pattern run in a fixed order.
  const int status = glob(text.c_str(), 0, nullptr, &found);
  const std::size_t before = fileList.size();
  if (status == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
      const std::string match = found.gl_pathv[i];
      if (std::filesystem::is_directory(match, error)) continue;
      fileList.push_back(FullPath(match));
    }
  }
  globfree(&found);
  // Covers a pattern without matches, a glob that failed and a pattern that matched only folders:
  // in each case the list has not grown.
  if (fileList.size() == before) {
    unmatchedPositions.push_back(fileList.size());
    unmatchedPatterns.push_back(text);
  }
}

void CKVCommandLineInfo::ParseParam(std::string_view parameter, bool isSwitch, bool isLast) {
  if (isSwitch) {
    // An empty batch switch text turns the switch off; without this test an empty parameter would
    // start a batch.
    if (!batchSwitch_.empty() && EqualsIgnoringCase(parameter, batchSwitch_)) {
      batch = true;
    } else if (IsRegisterOnlySwitch(parameter)) {
      registerOnly = true;
    } else if (EqualsIgnoringCase(parameter, "help") || EqualsIgnoringCase(parameter, "h") || parameter == "?") {
      help = true;
    } else if (EqualsIgnoringCase(parameter, "version")) {
      version = true;
    } else if (!IsFrameworkSwitch(parameter)) {
      // Only names that neither this class nor the base parser claims end up here; the base
      // parser's own switches are left to the call below.
      unknownSwitches.emplace_back(parameter);
    }
  } else {
    AddFiles(parameter);
  }
  kv::doc::CommandLineInfo::ParseParam(parameter, isSwitch, isLast);
}

bool IsFrameworkSwitch(std::string_view name) {
  for (const char* known : {"pt", "p", "Register", "Regserver", "Unregister", "Unregserver", "dde", "Embedding",
                            "Automation"})
    if (EqualsIgnoringCase(name, known)) return true;
  return false;
}

std::string UsageText(std::string_view programName, const std::string& logPath) {
  auto line = [](const std::string& name, const char* text) {
    std::string out = "  -" + name;
    // Pads the name to 14 characters, so "help" gets 10 spaces; a name of 14 or more gets one.
    // With the leading "  -" the text starts at column 17, which the continuation lines below
    // match with 17 spaces.
    out += std::string(name.size() < 14 ? 14 - name.size() : 1, ' ');
    return out + text + "\n";
  };
  std::string text = "Usage: " + std::string(programName) + " [switches] [problem files...]\n\n";
  text += "Problem files may be given as wildcard patterns (quoted, so that the program expands\n"
          "them); paths are POSIX paths, and a leading '/' is part of a path, never a switch.\n\n"
          "Switches (letter case does not matter):\n";
  text += line(kv::base::LoadResString(106),
               "open each named problem quietly, solve it once and end; nothing waits for\n"
               "                 an answer and no display is needed. Progress and failures go to\n"
               "                 standard error, failures also to the log; the exit status is 0\n"
               "                 only when every named problem opened and solved.");
  // Splits the list by the rule of IsRegisterOnlySwitch: text after the last newline is not
  // listed.
  const std::string list = kv::base::LoadResString(109);
  std::size_t start = 0;
  bool first = true;
  for (std::size_t end = list.find('\n'); end != std::string::npos; start = end + 1, end = list.find('\n', start)) {
    text += line(list.substr(start, end - start), first ? "register the program's document types and end" : "the same");
    first = false;
  }
  text += line("Unregister", "remove the program's document types and end");
  text += line("Automation", "start as an automation server (with the desktop application)");
  text += line("Embedding", "the same, started by another program");
  text += line("help", "print this text and end");
  text += line("version", "print the program's name and version and end");
  text += "\nBatch runs write their log to " + logPath +
          "\n(in $XDG_STATE_HOME/kelvane, or ~/.local/state/kelvane when XDG_STATE_HOME is not set).\n";
  return text;
}

std::string VersionLine(std::string_view programName) {
  std::string version;
  if (!GetProgramVersionText(version)) return std::string(programName) + " (version unknown)";
  while (!version.empty() && version.back() == ' ') version.pop_back();
  return std::string(programName) + " " + version;
}

}  // namespace kv::shell

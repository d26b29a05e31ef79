#pragma once
// The model kvrc builds from a module's folder before checking and emitting it. New table
// kinds (menus, accelerators, tool bars, images) add their own vectors and readers here.

#include <set>
#include <string>
#include <vector>

namespace kvrc {

struct Diagnostics {
  std::vector<std::string> errors;
  void Error(const std::string& file, int line, const std::string& message) {
    errors.push_back(file + ":" + std::to_string(line) + ": error: " + message);
  }
};

/// Where something was defined, for messages.
struct Origin {
  std::string file;
  int line = 0;
};

struct IdEntry {
  std::string name;
  unsigned number = 0;
  std::set<std::string> kinds;
  Origin origin;
};

struct StringEntry {
  unsigned number = 0;
  std::string text;
  std::string signature;
  Origin origin;
};

struct ModuleTables {
  std::string module;  ///< the module's name as given (may hold '-')
  std::vector<IdEntry> ids;
  std::vector<StringEntry> strings;
};

/// Reads ids.txt: lines "name number kind [kind …]".
void ReadIds(const std::string& file, const std::string& content, ModuleTables& tables, Diagnostics& diagnostics);
/// Reads a strings file: lines "number "text" …" with continuation lines of quoted parts.
void ReadStrings(const std::string& file, const std::string& content, ModuleTables& tables, Diagnostics& diagnostics);
/// The checks across files: unique names, numbers unique within their kind and within strings.
void CheckTables(ModuleTables& tables, Diagnostics& diagnostics);

/// The generated C++ source and header.
std::string EmitSource(const ModuleTables& tables, const std::string& headerName);
std::string EmitHeader(const ModuleTables& tables);
/// The C++ namespace of a module name ('-' becomes '_').
std::string NamespaceOf(const std::string& module);

}  // namespace kvrc

// kvrc: compiles a module's text tables (ids.txt, strings*.txt) into a C++ source holding the
// sorted tables and a header of id constants. Fails with file:line messages on bad input.
//
//   kvrc --module <name> --input <folder> --source <out.cpp> --header <out.h> [--header-include <name>]
//        [--outside-ids <ids.txt>]…   (other modules' ids whose commands this module's tables may use)
//
// Besides ids.txt and strings*.txt a folder may hold menus.txt, accelerators.txt, toolbars.txt
// and images.txt (PNG files named there are compiled in).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tables.h"

namespace fs = std::filesystem;

namespace {

// Binary mode hands bytes and line endings to the lexer unchanged. An empty file counts as read:
// inserting an empty buffer sets the fail bit of text, not of in, so the result is true and
// content is empty.
bool ReadFile(const fs::path& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  content = text.str();
  return !in.bad();
}

// Writes through a temporary file, so an interrupted run leaves no half-written output.
bool WriteOutput(const fs::path& path, const std::string& content) {
  std::error_code error;
  // The error is not tested here; a folder that could not be made shows up when the stream below
  // fails to open.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
  // The temporary file lies in the target's own folder, so the rename stays within one file system
  // and can replace an existing file.
  const fs::path temporary = path.string() + ".tmp";
  {
    // The block closes the stream before the rename. A failed open or write leaves the stream in a
    // failed state, which the test after flush picks up.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) return false;
  }
  fs::rename(temporary, path, error);
  return !error;
}

// Exit code 2 marks a wrong command line; bad input and failed reads or writes end with 1.
int Usage() {
  std::fprintf(stderr,
               "usage: kvrc --module <name> --input <folder> --source <out.cpp> --header <out.h>"
               " [--header-include <include name>]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string module, input, source, header, headerInclude;
  std::vector<std::string> outsideIds;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Every option takes a value, so a last argument with nothing after it is a usage error. A
    // repeated option keeps its last value, except --outside-ids, which collects them.
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--module") module = value;
    else if (arg == "--input") input = value;
    else if (arg == "--source") source = value;
    else if (arg == "--header") header = value;
    else if (arg == "--header-include") headerInclude = value;
    else if (arg == "--outside-ids") outsideIds.push_back(value);
    else return Usage();
  }
  if (module.empty() || input.empty() || source.empty() || header.empty()) return Usage();
  // For a module "my-app" the default is "res/my_app.h".
  if (headerInclude.empty()) headerInclude = "res/" + kvrc::NamespaceOf(module) + ".h";

  kvrc::ModuleTables tables;
  tables.module = module;
  kvrc::Diagnostics diagnostics;

  std::error_code error;
  if (!fs::is_directory(input, error)) {
    std::fprintf(stderr, "kvrc: %s is not a folder\n", input.c_str());
    return 1;
  }
  std::vector<fs::path> stringFiles;
  for (const auto& item : fs::directory_iterator(input, error)) {
    const std::string name = item.path().filename().string();
    if (item.is_regular_file() && name.rfind("strings", 0) == 0 && item.path().extension() == ".txt") {
      stringFiles.push_back(item.path());
    }
  }
  // Directory order is unspecified. Sorting fixes the order of reading, and with it which of two
  // equal string numbers CheckTables reports as the duplicate.
  std::sort(stringFiles.begin(), stringFiles.end());

  const fs::path ids = fs::path(input) / "ids.txt";
  std::string content;
  if (fs::exists(ids, error)) {
    if (!ReadFile(ids, content)) {
      std::fprintf(stderr, "kvrc: cannot read %s\n", ids.c_str());
      return 1;
    }
    // Must run before the menu, accelerator, tool-bar and image readers, which look names up in
    // tables.ids.
    kvrc::ReadIds(ids.string(), content, tables, diagnostics);
  }
  for (const fs::path& file : stringFiles) {
    if (!ReadFile(file, content)) {
      std::fprintf(stderr, "kvrc: cannot read %s\n", file.c_str());
      return 1;
    }
    kvrc::ReadStrings(file.string(), content, tables, diagnostics);
  }
  for (const std::string& file : outsideIds) {
    if (!ReadFile(file, content)) {
      std::fprintf(stderr, "kvrc: cannot read %s\n", file.c_str());
      return 1;
    }
    // A separate model keeps foreign names and numbers out of this module's ids and duplicate
    // checks. Only the numbers of commands are carried over, so the module's tables can use these
    // commands by number but not by name.
    kvrc::ModuleTables other;
    kvrc::ReadIds(file, content, other, diagnostics);
    for (const kvrc::IdEntry& entry : other.ids)
      if (entry.kinds.count("command")) tables.outsideCommands.insert(entry.number);
  }
  struct UiFile {
    const char* name;
    void (*read)(const std::string&, const std::string&, kvrc::ModuleTables&, kvrc::Diagnostics&);
  };
  const UiFile uiFiles[] = {{"menus.txt", kvrc::ReadMenus}, {"accelerators.txt", kvrc::ReadAccelerators},
                            {"toolbars.txt", kvrc::ReadToolBars}};
  const fs::path imagesFile = fs::path(input) / "images.txt";
  if (fs::exists(imagesFile, error)) {
    if (!ReadFile(imagesFile, content)) {
      std::fprintf(stderr, "kvrc: cannot read %s\n", imagesFile.c_str());
      return 1;
    }
    kvrc::ReadImages(imagesFile.string(), content, input, tables, diagnostics);
  }
  for (const UiFile& ui : uiFiles) {
    const fs::path file = fs::path(input) / ui.name;
    if (!fs::exists(file, error)) continue;
    if (!ReadFile(file, content)) {
      std::fprintf(stderr, "kvrc: cannot read %s\n", file.c_str());
      return 1;
    }
    ui.read(file.string(), content, tables, diagnostics);
  }
  // Errors have only been collected so far, so one run reports them from all tables. CheckTables
  // also sorts the strings, so it must precede EmitSource.
  kvrc::CheckTables(tables, diagnostics);
  kvrc::CheckUiTables(tables, diagnostics);

  if (!diagnostics.errors.empty()) {
    for (const std::string& message : diagnostics.errors) std::fprintf(stderr, "%s\n", message.c_str());
    std::fprintf(stderr, "kvrc: %zu error(s) in %s\n", diagnostics.errors.size(), input.c_str());
    return 1;
  }
  if (!WriteOutput(header, kvrc::EmitHeader(tables)) ||
      !WriteOutput(source, kvrc::EmitSource(tables, headerInclude))) {
    std::fprintf(stderr, "kvrc: cannot write %s or %s\n", source.c_str(), header.c_str());
    return 1;
  }
  return 0;
}

// kvidl: compiles an interface file into the C++ interfaces and their type information.
//   kvidl <file.kvidl> --header <out.h> --source <out.cpp> [--proxy <out.proxy.cpp>]
//         --include <header as included>
//         [--namespace <ns>] [--root <folder>] [--depfile <out.d>]
// A file may name its namespace ("namespace kv::automation;") and import other interface files
// by their path from the root folder ("import \"automation/idl/application.kvidl\";"); an
// imported file's interfaces may be used and derived from, and its header is included.
// Exit status 0 on success, 1 when the file has errors (each printed as "file:line: error: ..."),
// 2 for a wrong command line or an unreadable or unwritable file.

#include <filesystem>
#include <fstream>
#include <set>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tools/kvidl/emit.h"
#include "platform/tools/kvidl/parser.h"

namespace {

// A file that already holds this text is left alone, which keeps its modification time, so a build
// does not recompile what includes it. Otherwise the text goes to a temporary file that is renamed
// over the target, so a reader does not meet a half-written output.
bool WriteIfChanged(const std::string& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream old;
      old << in.rdbuf();
      if (old.str() == text) return true;
    }
  }
  // The temporary file sits beside the target because a rename cannot cross file systems.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // Flushing here brings a late write error to light before the rename; the destructor would
    // swallow it.
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Also returns false for a text above 16 MiB (16,777,216 bytes), though the text has been filled
// by then.
bool ReadText(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  text = out.str();
  return text.size() <= (16u << 20);
}

std::string EscapeForDepfile(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '$') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, header, source, proxy, include, ns, root, depfile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves the outer loop's index on, so the value is not read as an option itself; an option at
    // the very end has no value and returns false.
    auto next = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--header") ok = next(header);
    else if (a == "--source") ok = next(source);
    else if (a == "--proxy") ok = next(proxy);
    else if (a == "--include") ok = next(include);
    else if (a == "--namespace") ok = next(ns);
    else if (a == "--root") ok = next(root);
    else if (a == "--depfile") ok = next(depfile);
    else if (!a.empty() && a[0] != '-' && input.empty()) input = a;
    else ok = false;
    // Reached by an unknown option, a missing value or a second input file, since only the first
    // bare word is taken as the input.
    if (!ok) {
      std::cerr << "usage: kvidl <file.kvidl> [--header out.h --source out.cpp --include path] [--namespace ns]\n";
      return 2;
    }
  }
  if (input.empty()) {
    std::cerr << "kvidl: no interface file given\n";
    return 2;
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << "kvidl: cannot read " << input << "\n";
    return 2;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().size() > (16u << 20)) {
    std::cerr << "kvidl: " << input << " is too large\n";
    return 2;
  }
  kvidl::File file;
  file.path = input;
  std::vector<std::string> errors;
  std::vector<std::string> dependencies;
  // Paths are compared in canonical form; a path that cannot be made canonical stands as written.
  const auto canonical = [](const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::weakly_canonical(path, error);
    return error ? path.string() : full.string();
  };
  // Holds the input and the imports now being parsed, not those already finished; meeting one of
  // these again means a cycle.
  std::set<std::string> active{canonical(input)};
  // Declared before it is assigned so that the lambda can capture it by reference and hand itself
  // to Parse for nested imports.
  kvidl::Importer importer;
  importer = [&](const std::string& path, int line, kvidl::File& into, std::vector<std::string>& errs) -> bool {
    const auto fail = [&](const std::string& why) {
      errs.push_back(into.path + ":" + std::to_string(line) + ": error: " + why);
      return false;
    };
    // Seven characters are the six of the suffix plus at least one for the name.
    if (path.size() < 7 || path.substr(path.size() - 6) != ".kvidl") return fail("an import names a .kvidl file");
    std::filesystem::path full = root.empty() ? std::filesystem::path(path) : std::filesystem::path(root) / path;
    std::error_code error;
    // If the root folder does not have the file, the path is tried from the importing file's own
    // folder.
    if (!std::filesystem::exists(full, error)) full = std::filesystem::path(into.path).parent_path() / path;
    const std::string key = canonical(full);
    if (active.count(key)) return fail("import cycle through " + path);
    // The input counts too, so sixteen nested imports pass and a seventeenth is refused, which
    // also bounds the recursion.
    if (active.size() > 16) return fail("imports nested too deeply");
    std::string body;
    if (!ReadText(full, body)) return fail("cannot read imported file " + path);
    kvidl::File other;
    other.path = full.string();
    active.insert(key);
    const bool ok = kvidl::Parse(body, other, errs, importer) && kvidl::Check(other, errs);
    // Removed on failure as well as success, so two files may both import a third without it being
    // taken for a cycle.
    active.erase(key);
    if (!ok) return false;
    // The imported file's own namespace wins, then the importing file's, then the one from the
    // command line.
    const std::string otherNs =
        !other.cppNamespace.empty() ? other.cppNamespace : !into.cppNamespace.empty() ? into.cppNamespace : ns;
    for (kvidl::Interface& itf : other.interfaces) {
      // Interfaces that the other file itself imported keep the namespace they were given at that
      // time. The imported mark set below makes the emitters refer to an interface without
      // defining it again.
      if (!itf.imported) itf.cppNamespace = otherNs;
      itf.imported = true;
      bool known = false;
      // An interface that arrives by two import routes is kept once, by name; the first one stays.
      for (const kvidl::Interface& mine : into.interfaces) known = known || mine.name == itf.name;
      if (!known) into.interfaces.push_back(std::move(itf));
    }
    // Built from the path as written, not the resolved one: "automation/idl/application.kvidl"
    // gives "automation/idl/application.h".
    into.importHeaders.push_back(path.substr(0, path.size() - 6) + ".h");
    dependencies.push_back(full.string());
    return true;
  };
  // Check runs only on a file that parsed; its result can be dropped because the error list
  // decides below.
  if (kvidl::Parse(text.str(), file, errors, importer)) kvidl::Check(file, errors);
  // The file's own namespace overrides --namespace, and this must be settled before anything is
  // emitted.
  if (!file.cppNamespace.empty()) ns = file.cppNamespace;
  // Leaving before the first write keeps the earlier outputs untouched when the input has errors.
  if (!errors.empty()) {
    for (const std::string& e : errors) std::cerr << e << "\n";
    return 1;
  }
  if (!header.empty() && !WriteIfChanged(header, kvidl::EmitHeader(file, ns))) {
    std::cerr << "kvidl: cannot write " << header << "\n";
    return 2;
  }
  if (!source.empty() && !WriteIfChanged(source, kvidl::EmitSource(file, ns, include.empty() ? header : include))) {
    std::cerr << "kvidl: cannot write " << source << "\n";
    return 2;
  }
  if (!proxy.empty() && !WriteIfChanged(proxy, kvidl::EmitProxy(file, ns, include.empty() ? header : include))) {
    std::cerr << "kvidl: cannot write " << proxy << "\n";
    return 2;
  }
  // The header is the rule's target, so no dependency file is written without one. Its
  // prerequisites are the imported files, nested ones included, as in "out.h: a.kvidl b.kvidl".
  if (!depfile.empty() && !header.empty()) {
    std::string deps = EscapeForDepfile(header) + ":";
    for (const std::string& d : dependencies) deps += " " + EscapeForDepfile(d);
    if (!WriteIfChanged(depfile, deps + "\n")) {
      std::cerr << "kvidl: cannot write " << depfile << "\n";
      return 2;
    }
  }
  return 0;
}

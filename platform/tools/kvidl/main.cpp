// kvidl: compiles an interface file into the C++ interfaces and their type information.
//   kvidl <file.kvidl> --header <out.h> --source <out.cpp> --include <header as included>
//         [--namespace <ns>]
// Exit status 0 on success, 1 when the file has errors (each printed as "file:line: error: ..."),
// 2 for a wrong command line or an unreadable or unwritable file.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tools/kvidl/emit.h"
#include "platform/tools/kvidl/parser.h"

namespace {

bool WriteIfChanged(const std::string& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream old;
      old << in.rdbuf();
      if (old.str() == text) return true;
    }
  }
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, header, source, include, ns;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--header") ok = next(header);
    else if (a == "--source") ok = next(source);
    else if (a == "--include") ok = next(include);
    else if (a == "--namespace") ok = next(ns);
    else if (!a.empty() && a[0] != '-' && input.empty()) input = a;
    else ok = false;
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
  if (kvidl::Parse(text.str(), file, errors)) kvidl::Check(file, errors);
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
  return 0;
}

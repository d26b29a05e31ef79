#include "app/desktop/shell_registration.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/base/io/atomic_file.h"
#include "platform/base/services/trace.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/doc_template.h"

namespace kv::desktop {
namespace {

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A desktop-entry value: no line breaks; backslashes doubled.
std::string EntryValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r') continue;
    if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

// An Exec argument: quoted, with the characters the desktop-entry format reserves escaped.
std::string ExecQuoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

bool WriteIfChanged(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  if (std::filesystem::exists(path, error) && ReadText(path) == text) return false;
  try {
    std::filesystem::create_directories(path.parent_path(), error);
    kv::base::AtomicSaveFile out(path);
    out.Write(text.data(), text.size());
    out.Commit();
    return true;
  } catch (const std::exception& e) {
    kv::base::TraceLine("file types: cannot write " + path.string() + ": " + e.what());
    return false;
  }
}

}  // namespace

std::string ShellFileType::MimeType() const {
  std::string name;
  for (char c : typeId) name += c == '.' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "application/x-" + name;
}

std::vector<ShellFileType> CollectShellFileTypes(const kv::doc::DocManager& manager) {
  std::vector<ShellFileType> types;
  for (kv::doc::DocTemplate* t : manager.Templates()) {
    ShellFileType type;
    type.typeId = t->DocString(kv::doc::DocTemplate::regFileTypeId);
    if (type.typeId.empty()) continue;
    type.typeName = t->DocString(kv::doc::DocTemplate::regFileTypeName);
    if (type.typeName.empty()) type.typeName = type.typeId;
    type.extensions = t->Extensions();
    // One entry per type id (several templates may share one).
    if (std::none_of(types.begin(), types.end(), [&](const ShellFileType& o) { return o.typeId == type.typeId; }))
      types.push_back(std::move(type));
  }
  return types;
}

std::filesystem::path UserDataFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') return data;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "share";
}

std::string ShellRegistration::DesktopEntryText(const std::vector<ShellFileType>& types) const {
  std::string mime;
  for (const ShellFileType& t : types) mime += t.MimeType() + ";";
  std::string text = "[Desktop Entry]\nType=Application\nName=Kelvane\n";
  text += "Comment=Finite-element analysis of physical fields\n";
  text += "Exec=" + ExecQuoted(EntryValue(program.string())) + " %F\n";
  text += "Terminal=false\nCategories=Science;Engineering;\n";
  text += "MimeType=" + mime + "\n";
  return text;
}

std::string ShellRegistration::MimePackageText(const std::vector<ShellFileType>& types) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const ShellFileType& t : types) {
    text += "  <mime-type type=\"" + XmlEscaped(t.MimeType()) + "\">\n";
    text += "    <comment>" + XmlEscaped(t.typeName) + "</comment>\n";
    for (const std::string& e : t.extensions) text += "    <glob pattern=\"*" + XmlEscaped(e) + "\"/>\n";
    text += "  </mime-type>\n";
  }
  return text + "</mime-info>\n";
}

int ShellRegistration::Register(const std::vector<ShellFileType>& types) const {
  int written = 0;
  if (WriteIfChanged(DesktopEntryPath(), DesktopEntryText(types))) ++written;
  if (WriteIfChanged(MimePackagePath(), MimePackageText(types))) ++written;
  return written;
}

int ShellRegistration::Unregister() const {
  int removed = 0;
  std::error_code error;
  for (const std::filesystem::path& p : {DesktopEntryPath(), MimePackagePath()})
    if (std::filesystem::remove(p, error)) ++removed;
  return removed;
}

}  // namespace kv::desktop

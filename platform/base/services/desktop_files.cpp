/*
 * Builds a desktop entry and a shared-MIME package as text and installs them, with an icon, under
 * a data folder, or removes them again. Register compares each content with the file on disk and
 * writes only differences; the resulting flags, together with file times, decide in
 * UpdateDatabases which rebuild tool runs. The tools come last because they read the folders just
 * changed. Failed writes, removals and tool runs show up as a lower count or a trace line. Nothing
 * is remembered between calls: the inputs are the registration's fields, the environment and the
 * disk.
 */
#include "platform/base/services/desktop_files.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/io/atomic_file.h"
#include "platform/base/services/trace.h"

extern char** environ;

namespace kv::desktop {
namespace {

// Single quotes pass unescaped, so an attribute built from the result must stand in double quotes,
// as in MimePackageText.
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

// A magic string value: XML-escaped, bytes outside printable ASCII as \xHH.
std::string MagicValue(const std::string& bytes) {
  std::string out;
  // Unsigned, so that byte 0x89 prints as the two digits 89; a negative char would be widened and
  // print as ffffff89.
  for (unsigned char c : bytes) {
    if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else out += XmlEscaped(std::string(1, static_cast<char>(c)));
  }
  return out;
}

// What the files of a type begin with: the format's magic and the blank that starts every
// version text.

// The program file of a tool on the PATH; empty when it is not installed.
std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  std::size_t start = 0;
  // With <= the last folder is handled like the others: its end is set to the text's size, start
  // becomes size + 1 and the loop stops. An empty PATH gives one empty folder, skipped below.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + name;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Runs an installed tool on a folder, quietly, and waits a bounded time for it; a missing tool
// is skipped and a failing one only traced.
void RunTool(const std::string& name, const std::filesystem::path& folder) {
  const std::string program = FindTool(name);
  if (program.empty()) return;
  const std::string argument = folder.string();
  // posix_spawn takes non-const pointers but leaves the strings alone; program and argument must
  // outlive the call.
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    kv::base::TraceLine("file types: cannot start " + program);
    return;
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pid_t ended = 0;
  // With WNOHANG waitpid gives 0 while the child runs, its pid once it has ended and -1 on error.
  // An error ends the loop too and matches neither branch below.
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ended == 0) {
    kill(pid, SIGKILL);
    // This wait may block, since SIGKILL cannot be caught or ignored; without it the killed child
    // would stay a zombie.
    waitpid(pid, &status, 0);
    kv::base::TraceLine("file types: " + name + " did not finish and was stopped");
  } else if (ended == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    kv::base::TraceLine("file types: " + name + " failed on " + argument);
  }
}

// True when the database file is missing or older than the file it is built from.
bool Stale(const std::filesystem::path& database, const std::filesystem::path& source) {
  std::error_code error;
  // Without a source there is nothing to rebuild for. After Unregister has deleted the file this
  // gives false, so there the removal flag alone starts the tool.
  if (!std::filesystem::exists(source, error)) return false;
  const auto built = std::filesystem::last_write_time(database, error);
  if (error) return true;
  const auto written = std::filesystem::last_write_time(source, error);
  return !error && built < written;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that cannot be opened reads as empty, which differs from any non-empty text, so
  // WriteIfChanged then tries to write it.
  return in ? text.str() : std::string();
}

// False means either already up to date or not written, so Register counts real writes only.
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
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char c : typeId) name += c == '.' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "application/x-" + name;
}

std::filesystem::path UserDataFolder() {
  // A relative XDG_DATA_HOME is ignored, as if it were unset.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') return data;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "share";
}

std::filesystem::path ShellRegistration::IconPath() const {
  // The size from the PNG header; the icon theme keeps square icons in folders by size.
  static const char kPng[] = "\x89PNG\r\n\x1a\n";
  // 24 bytes are the least that hold both sizes: 8 of signature, 4 of chunk length, 4 of chunk
  // type, then width at 16 and height at 20.
  if (iconPng.size() < 24 || iconPng.compare(0, 8, kPng, 8) != 0) return {};
  auto number = [&](std::size_t at) {
    std::uint32_t value = 0;
    // PNG numbers are big-endian: bytes 00 00 01 00 give 256, and a square icon of that size goes
    // to the folder 256x256.
    for (std::size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(iconPng[at + k]);
    return value;
  };
  const std::uint32_t width = number(16), height = number(20);
  if (width == 0 || width != height || width > 1024) return {};
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  return dataFolder / "icons" / "hicolor" / size / "apps" / (name + ".png");
}

std::string ShellRegistration::DesktopEntryText(const std::vector<ShellFileType>& types) const {
  std::string mime;
  // Each type ends with its own semicolon, the form the entry's lists take: two types give "a;b;".
  for (const ShellFileType& t : types) mime += t.MimeType() + ";";
  std::string text = "[Desktop Entry]\nType=Application\nName=" + EntryValue(title) + "\n";
  text += "Comment=" + EntryValue(comment) + "\n";
  // A backslash in the path leaves as four: EntryValue doubles it and ExecQuoted escapes both. %F
  // stays outside the quotes so that it is replaced by the files to open.
  text += "Exec=" + ExecQuoted(EntryValue(program.string())) + " %F\n";
  // The theme finds the icon by name, not by path, so the name is given only when IconPath has a
  // place for the file.
  if (!IconPath().empty()) text += "Icon=" + name + "\n";
  text += "Terminal=false\nCategories=Science;Engineering;\n";
  text += "MimeType=" + mime + "\n";
  return text;
}

std::string ShellRegistration::MimePackageText(const std::vector<ShellFileType>& types, const std::string& iconName) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const ShellFileType& t : types) {
    text += "  <mime-type type=\"" + XmlEscaped(t.MimeType()) + "\">\n";
    text += "    <comment>" + XmlEscaped(t.typeName) + "</comment>\n";
    if (!iconName.empty()) text += "    <icon name=\"" + XmlEscaped(iconName) + "\"/>\n";
    for (const std::string& e : t.extensions) text += "    <glob pattern=\"*" + XmlEscaped(e) + "\"/>\n";
    // Another program may own the same extension (".pbm" images, ".mod" tunes): the content
    // decides between the two.
    if (!t.signature.empty())
      text += "    <magic priority=\"60\">\n      <match type=\"string\" offset=\"0\" value=\"" +
              MagicValue(t.signature) + "\"/>\n    </magic>\n";
    text += "  </mime-type>\n";
  }
  return text + "</mime-info>\n";
}

namespace {

// Rebuilds the databases of the folders whose files changed or whose database is behind.
void UpdateDatabases(const ShellRegistration& registration, bool entryChanged, bool mimeChanged) {
  const std::filesystem::path applications = registration.DesktopEntryPath().parent_path();
  // Two levels up from the package file, past "packages": update-mime-database expects the mime
  // folder itself.
  const std::filesystem::path mime = registration.MimePackagePath().parent_path().parent_path();
  // The age test also covers a run where nothing was written: if the tool was absent when the
  // package was installed, the missing mime.cache starts it once it is available.
  if (mimeChanged || Stale(mime / "mime.cache", registration.MimePackagePath())) RunTool("update-mime-database", mime);
  if (entryChanged || Stale(applications / "mimeinfo.cache", registration.DesktopEntryPath()))
    RunTool("update-desktop-database", applications);
}

}  // namespace

int ShellRegistration::Register(const std::vector<ShellFileType>& types) const {
  int written = 0;
  // One result decides both whether the icon is written and whether the MIME types name it. A new
  // icon alone adds to the count but starts no tool by itself.
  const std::filesystem::path icon = IconPath();
  if (!icon.empty() && WriteIfChanged(icon, iconPng)) ++written;
  const bool entry = WriteIfChanged(DesktopEntryPath(), DesktopEntryText(types));
  const bool mime = WriteIfChanged(MimePackagePath(), MimePackageText(types, icon.empty() ? std::string() : name));
  written += int(entry) + int(mime);
  UpdateDatabases(*this, entry, mime);
  return written;
}

int ShellRegistration::Unregister() const {
  int removed = 0;
  std::error_code error;
  // remove gives false for a file that was not there, so a second Unregister returns 0.
  const bool entry = std::filesystem::remove(DesktopEntryPath(), error);
  const bool mime = std::filesystem::remove(MimePackagePath(), error);
  removed += int(entry) + int(mime);
  // The icon's folder is derived from iconPng, so the registration must hold an icon of the
  // installed size for the file to be found; with iconPng empty it stays.
  if (const std::filesystem::path icon = IconPath(); !icon.empty() && std::filesystem::remove(icon, error)) ++removed;
  UpdateDatabases(*this, entry, mime);
  return removed;
}

}  // namespace kv::desktop

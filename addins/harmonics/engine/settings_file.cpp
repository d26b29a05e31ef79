/*
 * Keeps integer settings as an INI text and adds two helpers, one for window positions and one for
 * file names. The constructor loads the file once through Parse into sections_, and ReadInt
 * answers from that memory without going back to the disk. WriteInt changes the memory first, then
 * writes the whole of Text() to the file, and puts the old sections back if that write fails.
 */
#include "addins/harmonics/engine/settings_file.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <span>

#include "platform/base/io/atomic_file.h"

namespace ondrel {

namespace {

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The casts matter: std::tolower on a negative char, which a non-ASCII byte can be, is
  // undefined.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string Trim(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::filesystem::path SettingsFile::DefaultPath() {
  std::filesystem::path folder;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME counts as unset, so "conf" leads to .config under HOME, or under
  // /tmp when HOME is missing too.
  if (xdg != nullptr && xdg[0] == '/') {
    folder = xdg;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::filesystem::path(home != nullptr ? home : "/tmp") / ".config";
  }
  return folder / "kelvane" / kSettingsFileName;
}

SettingsFile::SettingsFile(std::filesystem::path path) : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  std::string text(kMaxFileBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Cuts the buffer to the bytes really read; a 100-byte file would otherwise be parsed with zero
  // characters up to 65536.
  text.resize(static_cast<std::size_t>(in.gcount()));
  Parse(text);
}

void SettingsFile::Parse(const std::string& text) {
  std::size_t entries = 0, at = 0;
  Section* current = nullptr;
  while (at < text.size() && entries < kMaxEntries) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string raw = text.substr(at, end - at);
    // Moves past the line before the skips below, so a continue cannot meet the same line again.
    at = end + 1;
    if (raw.size() > kMaxLineBytes) continue;
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string::npos) continue;
      const std::string name = Trim(line.substr(1, close - 1));
      // A repeated header finds the section made earlier and goes on filling it, so sections_
      // holds one entry per name. A header without "]" leaves the previous section current.
      current = nullptr;
      for (Section& s : sections_)
        if (SameText(s.name, name)) current = &s;
      if (current == nullptr) {
        sections_.push_back({name, {}});
        current = &sections_.back();
        ++entries;
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    if (current == nullptr || equals == std::string::npos) continue;
    // The first "=" splits the line: "a=b=c" gives key "a" and value "b=c".
    const std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
    bool known = false;
    for (auto& [k, v] : current->keys)
      if (SameText(k, key)) known = true;  // the first of two equal keys holds
    if (!known && !key.empty()) {
      current->keys.emplace_back(key, value);
      ++entries;
    }
  }
}

int SettingsFile::ReadInt(const std::string& section, const std::string& key, int fallback) const {
  for (const Section& s : sections_) {
    if (!SameText(s.name, section)) continue;
    for (const auto& [k, v] : s.keys) {
      if (!SameText(k, key)) continue;
      std::size_t i = 0;
      bool negative = false;
      if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
      long long number = 0;
      for (; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])); ++i) {
        number = number * 10 + (v[i] - '0');
        // Holding the number at 2147483648 stops overflow on long digit strings and still lets
        // "-2147483648" reach INT_MIN; without the sign it becomes INT_MAX below.
        if (number > INT_MAX) number = static_cast<long long>(INT_MAX) + 1;
      }
      if (negative) number = -number;
      if (number > INT_MAX) number = INT_MAX;
      if (number < INT_MIN) number = INT_MIN;
      return static_cast<int>(number);
    }
  }
  return fallback;
}

// Parse stores no comment lines, so a file saved from this text comes out without them.
std::string SettingsFile::Text() const {
  std::string text;
  for (const Section& s : sections_) {
    text += "[" + s.name + "]\n";
    for (const auto& [k, v] : s.keys) text += k + "=" + v + "\n";
  }
  return text;
}

std::string SettingsFile::WriteInt(const std::string& section, const std::string& key, int value) {
  // The copy is what a failed write restores, including a section or key added below.
  const std::vector<Section> before = sections_;
  Section* target = nullptr;
  for (Section& s : sections_)
    if (SameText(s.name, section)) target = &s;
  if (target == nullptr) {
    sections_.push_back({section, {}});
    target = &sections_.back();
  }
  bool set = false;
  for (auto& [k, v] : target->keys)
    if (SameText(k, key)) {
      v = std::to_string(value);
      set = true;
    }
  if (!set) target->keys.emplace_back(key, std::to_string(value));

  std::error_code ec;
  std::filesystem::create_directories(path_.parent_path(), ec);
  const std::string text = Text();
  const std::string failure = kv::base::WriteFileAtomically(
      path_, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0600);
  if (!failure.empty()) sections_ = before;
  return failure;
}

// On a 1024 wide screen a 560 wide window saved at x = 1020 goes to 1024 - 280 = 744, and one
// saved at -600 goes to -280.
std::pair<int, int> PlaceOnScreen(int x, int y, int w, int h, int sw, int sh) {
  if (x >= sw - 5) x = sw - w / 2;
  else if (x <= -w) x = -(w / 2);
  if (y >= sh - 5) y = sh - h / 2;
  else if (y <= 0) y = 0;
  return {x, y};
}

// Looks just at the fourth character from the end: "plot.html" stays whole, and ".txt" becomes
// empty.
std::string StripExtension(const std::string& name) {
  if (name.size() > 3 && name[name.size() - 4] == '.') return name.substr(0, name.size() - 4);
  return name;
}

}  // namespace ondrel

#include <cmath>
#include <exception>
#include <locale>
#include <sstream>

#include "platform/base/services/trace.h"
#include "platform/base/settings/hive.h"
#include "platform/base/settings/settings_store.h"
#include "platform/base/settings/hive_cache.h"

namespace kv::base {
namespace {

using hive_cache::Change;

// Runs a read against the store; a failure inside (memory) reads as absent, never throws.
template <typename Result, typename Function>
Result SafeRead(SettingsScope scope, const std::vector<std::string>& path, Function function) {
  Result result{};
  try {
    hive_cache::Read(scope, [&](const hive::Key& root) {
      if (const hive::Key* key = hive::FindPath(root, path)) result = function(*key);
    });
  } catch (const std::exception& error) {
    TraceLine(std::string("settings: read failed: ") + error.what());
    result = Result{};
  }
  return result;
}

bool SafeWrite(SettingsScope scope, const std::function<Change(hive::Key& root)>& mutate) {
  try {
    return hive_cache::Write(scope, mutate);
  } catch (const std::exception& error) {
    TraceLine(std::string("settings: write failed: ") + error.what());
    return false;
  }
}

std::vector<std::string> Joined(const std::vector<std::string>& base, const std::vector<std::string>& more) {
  std::vector<std::string> path = base;
  path.insert(path.end(), more.begin(), more.end());
  return path;
}

// The key line of the path must fit one line of the file.
bool PathFits(const std::vector<std::string>& path) {
  return path.size() <= hive::kMaxKeyDepth && hive::FormatKeyLine(path).size() <= hive::kMaxLineBytes;
}

// The value of that name and type in the key at path; nullopt when absent or of another type.
std::optional<hive::Value> ReadValue(SettingsScope scope, const std::vector<std::string>& path, std::string_view name,
                                     hive::ValueType type) {
  return SafeRead<std::optional<hive::Value>>(scope, path, [&](const hive::Key& key) -> std::optional<hive::Value> {
    const hive::Value* value = key.FindValue(name);
    if (!value || value->type != type) return std::nullopt;
    return *value;
  });
}

// Sets the value in the key at path, creating missing keys, in one locked write.
bool WriteValue(SettingsScope scope, const std::vector<std::string>& path, const hive::Value& value) {
  if (path.empty() || !PathFits(path)) return false;
  if (hive::FormatValueLine(value).size() > hive::kMaxLineBytes) {
    TraceLine("settings: value \"" + value.name + "\" of " + hive::FormatKeyLine(path) +
              " is too long for the settings file; not written");
    return false;
  }
  return SafeWrite(scope, [&](hive::Key& root) {
    hive::Key& key = hive::EnsurePath(root, path);
    return key.SetValue(value) ? Change::Changed : Change::Unchanged;
  });
}

}  // namespace

struct SettingsKey::ValueData {
  hive::Value value;
};

SettingsKey::SettingsKey(SettingsScope scope, std::vector<std::string> path, Access access)
    : scope_(scope), path_(std::move(path)), access_(access) {}

std::optional<SettingsKey> SettingsKey::Open(SettingsScope scope, std::string_view path, Access access) {
  std::optional<std::vector<std::string>> names = hive::SplitKeyPath(path);
  if (!names) return std::nullopt;
  const bool exists = SafeRead<bool>(scope, *names, [](const hive::Key&) { return true; });
  if (!exists) return std::nullopt;
  return SettingsKey(scope, std::move(*names), access);
}

std::optional<SettingsKey> SettingsKey::Create(SettingsScope scope, std::string_view path) {
  std::optional<std::vector<std::string>> names = hive::SplitKeyPath(path);
  if (!names || names->empty() || !PathFits(*names)) return std::nullopt;
  const bool exists = SafeRead<bool>(scope, *names, [](const hive::Key&) { return true; });
  if (exists) return SettingsKey(scope, std::move(*names), Access::ReadWrite);
  const bool written = SafeWrite(scope, [&](hive::Key& root) {
    if (hive::FindPath(root, *names)) return Change::Unchanged;
    hive::EnsurePath(root, *names);
    return Change::Changed;
  });
  if (!written) return std::nullopt;
  return SettingsKey(scope, std::move(*names), Access::ReadWrite);
}

std::optional<SettingsKey> SettingsKey::OpenSubKey(std::string_view name, Access access) const {
  std::optional<std::vector<std::string>> names = hive::SplitKeyPath(name);
  if (!names) return std::nullopt;
  std::vector<std::string> path = Joined(path_, *names);
  if (path.size() > hive::kMaxKeyDepth) return std::nullopt;
  const bool exists = SafeRead<bool>(scope_, path, [](const hive::Key&) { return true; });
  if (!exists) return std::nullopt;
  return SettingsKey(scope_, std::move(path), access);
}

std::optional<SettingsKey> SettingsKey::CreateSubKey(std::string_view name) const {
  if (access_ != Access::ReadWrite) return std::nullopt;
  std::optional<std::vector<std::string>> names = hive::SplitKeyPath(name);
  if (!names) return std::nullopt;
  return Create(scope_, Path() + "\\" + std::string(name));
}

std::optional<std::string> SettingsKey::SubKeyName(std::size_t index) const {
  return SafeRead<std::optional<std::string>>(scope_, path_, [&](const hive::Key& key) -> std::optional<std::string> {
    if (index >= key.subKeys.size()) return std::nullopt;
    return key.subKeys[index].name;
  });
}

std::size_t SettingsKey::SubKeyCount() const {
  return SafeRead<std::size_t>(scope_, path_, [](const hive::Key& key) { return key.subKeys.size(); });
}

std::optional<std::string> SettingsKey::ValueName(std::size_t index) const {
  return SafeRead<std::optional<std::string>>(scope_, path_, [&](const hive::Key& key) -> std::optional<std::string> {
    if (index >= key.values.size()) return std::nullopt;
    return key.values[index].name;
  });
}

std::size_t SettingsKey::ValueCount() const {
  return SafeRead<std::size_t>(scope_, path_, [](const hive::Key& key) { return key.values.size(); });
}

std::optional<std::uint32_t> SettingsKey::ReadDword(std::string_view name) const {
  std::optional<hive::Value> value = ReadValue(scope_, path_, name, hive::ValueType::Dword);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(value->number & 0xffffffffu);
}

std::optional<std::uint64_t> SettingsKey::ReadQword(std::string_view name) const {
  std::optional<hive::Value> value = ReadValue(scope_, path_, name, hive::ValueType::Qword);
  if (!value) return std::nullopt;
  return value->number;
}

std::optional<std::string> SettingsKey::ReadString(std::string_view name) const {
  std::optional<hive::Value> value = ReadValue(scope_, path_, name, hive::ValueType::String);
  if (!value) return std::nullopt;
  return std::move(value->text);
}

std::optional<std::vector<std::uint8_t>> SettingsKey::ReadBinary(std::string_view name) const {
  std::optional<hive::Value> value = ReadValue(scope_, path_, name, hive::ValueType::Binary);
  if (!value) return std::nullopt;
  return std::move(value->bytes);
}

bool SettingsKey::Write(const ValueData& data) {
  if (access_ != Access::ReadWrite) return false;
  return WriteValue(scope_, path_, data.value);
}

bool SettingsKey::WriteDword(std::string_view name, std::uint32_t value) {
  ValueData data;
  data.value.name = std::string(name);
  data.value.type = hive::ValueType::Dword;
  data.value.number = value;
  return Write(data);
}

bool SettingsKey::WriteQword(std::string_view name, std::uint64_t value) {
  ValueData data;
  data.value.name = std::string(name);
  data.value.type = hive::ValueType::Qword;
  data.value.number = value;
  return Write(data);
}

bool SettingsKey::WriteString(std::string_view name, std::string_view value) {
  ValueData data;
  data.value.name = std::string(name);
  data.value.type = hive::ValueType::String;
  data.value.text = std::string(value);
  return Write(data);
}

bool SettingsKey::WriteBinary(std::string_view name, std::span<const std::uint8_t> value) {
  ValueData data;
  data.value.name = std::string(name);
  data.value.type = hive::ValueType::Binary;
  data.value.bytes.assign(value.begin(), value.end());
  return Write(data);
}

bool SettingsKey::DeleteValue(std::string_view name) {
  if (access_ != Access::ReadWrite) return false;
  return SafeWrite(scope_, [&](hive::Key& root) {
    hive::Key* key = hive::FindPath(root, path_);
    if (!key || !key->RemoveValue(name)) return Change::Refused;
    return Change::Changed;
  });
}

bool SettingsKey::DeleteSubKeyTree(std::string_view name) {
  if (access_ != Access::ReadWrite) return false;
  std::optional<std::vector<std::string>> names = hive::SplitKeyPath(name);
  if (!names || names->empty()) return false;
  std::vector<std::string> parentPath = Joined(path_, *names);
  const std::string last = parentPath.back();
  parentPath.pop_back();
  return SafeWrite(scope_, [&](hive::Key& root) {
    hive::Key* parent = hive::FindPath(root, parentPath);
    if (!parent || !parent->RemoveSubKey(last)) return Change::Refused;
    return Change::Changed;
  });
}

std::string SettingsKey::Path() const {
  std::string text;
  for (const std::string& name : path_) {
    if (!text.empty()) text += '\\';
    text += name;
  }
  return text;
}

Profile::Profile(std::string programKey) : programKey_(std::move(programKey)) {}

std::string Profile::SectionPath(std::string_view section) const {
  std::string path = programKey_;
  if (!section.empty()) {
    path += '\\';
    path += section;
  }
  return path;
}

unsigned Profile::GetProfileInt(std::string_view section, std::string_view entry, unsigned defaultValue) const {
  std::optional<std::vector<std::string>> path = hive::SplitKeyPath(SectionPath(section));
  if (!path) return defaultValue;
  std::optional<hive::Value> value = ReadValue(SettingsScope::User, *path, entry, hive::ValueType::Dword);
  return value ? static_cast<unsigned>(value->number & 0xffffffffu) : defaultValue;
}

std::string Profile::GetProfileString(std::string_view section, std::string_view entry,
                                      std::string_view defaultValue) const {
  std::optional<std::vector<std::string>> path = hive::SplitKeyPath(SectionPath(section));
  if (!path) return std::string(defaultValue);
  std::optional<hive::Value> value = ReadValue(SettingsScope::User, *path, entry, hive::ValueType::String);
  return value ? std::move(value->text) : std::string(defaultValue);
}

bool Profile::WriteProfileInt(std::string_view section, std::string_view entry, int value) {
  std::optional<std::vector<std::string>> path = hive::SplitKeyPath(SectionPath(section));
  if (!path) return false;
  hive::Value data;
  data.name = std::string(entry);
  data.type = hive::ValueType::Dword;
  data.number = static_cast<std::uint32_t>(value);
  return WriteValue(SettingsScope::User, *path, data);
}

bool Profile::WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) {
  std::optional<std::vector<std::string>> path = hive::SplitKeyPath(SectionPath(section));
  if (!path) return false;
  hive::Value data;
  data.name = std::string(entry);
  data.type = hive::ValueType::String;
  data.text = std::string(value);
  return WriteValue(SettingsScope::User, *path, data);
}

bool Profile::DeleteProfileEntry(std::string_view section, std::string_view entry) {
  std::optional<std::vector<std::string>> path = hive::SplitKeyPath(SectionPath(section));
  if (!path) return true;
  const bool present = SafeRead<bool>(SettingsScope::User, *path,
                                      [&](const hive::Key& key) { return key.FindValue(entry) != nullptr; });
  if (!present) return true;
  return SafeWrite(SettingsScope::User, [&](hive::Key& root) {
    hive::Key* key = hive::FindPath(root, *path);
    return key && key->RemoveValue(entry) ? Change::Changed : Change::Unchanged;
  });
}

std::string FormatSettingsDouble(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

std::optional<double> ParseSettingsDouble(std::string_view text) {
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  double value = 0;
  in >> value;
  if (in.fail()) return std::nullopt;
  in >> std::ws;
  if (!in.eof()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace kv::base

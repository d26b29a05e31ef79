#include "automation/addinhost/addin_records.h"

#include "platform/base/res/message_box.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"
#include "res/kelvane.h"

namespace kv::addins {

using kv::base::SettingsKey;
using kv::base::SettingsScope;

namespace {

constexpr unsigned kRegistryKeyString = kv::res::kelvane::IDS_REGISTRY_KEY;

// Values are read with their exact type; a text longer than the reader's buffer is absent.
std::optional<std::int32_t> ReadRegDword(const SettingsKey& key, std::string_view name) {
  if (auto v = key.ReadDword(name)) return static_cast<std::int32_t>(*v);
  return std::nullopt;
}

std::optional<std::string> ReadRegString(const SettingsKey& key, std::string_view name) {
  std::optional<std::string> v = key.ReadString(name);
  if (v && v->size() > kMaxTextLength) return std::nullopt;
  return v;
}

void ReadRegBool(const SettingsKey& key, std::string_view name, bool& out) {
  if (auto v = ReadRegDword(key, name)) out = *v != 0;
}

void ReadRegInt(const SettingsKey& key, std::string_view name, std::int32_t& out) {
  if (auto v = ReadRegDword(key, name)) out = *v;
}

void ReadRegText(const SettingsKey& key, std::string_view name, std::string& out) {
  if (auto v = ReadRegString(key, name)) out = std::move(*v);
}

bool WriteRegDword(SettingsKey& key, std::string_view name, std::int32_t value) {
  return key.WriteDword(name, static_cast<std::uint32_t>(value));
}

bool WriteRegBool(SettingsKey& key, std::string_view name, bool value) { return key.WriteDword(name, value ? 1 : 0); }

void ShowWriteFailed() {
  kv::base::MessageBoxRes(kv::res::kelvane::IDS_ADDIN_WRITE_FAILED, kv::base::Buttons::Ok, kv::base::Icon::None);
}

}  // namespace

std::string AddinsKeyPath(std::string_view listKey) {
  return "software\\" + kv::base::LoadResString(kRegistryKeyString) + "\\" +
         kv::base::LoadResString(kv::res::kelvane::IDS_ADDIN_PRODUCT_KEY) + "\\" + std::string(listKey);
}

bool AddinCommand::Read(const SettingsKey& addinKey, const std::string& name) {
  std::optional<SettingsKey> key = addinKey.OpenSubKey(name, kv::base::Access::ReadOnly);
  if (!key) return false;
  *this = AddinCommand{};
  const std::optional<std::string> menuText = ReadRegString(*key, "MenuText");
  if (menuText) MenuText = *menuText;
  ReadRegText(*key, "InMenu", InMenu);
  ReadRegText(*key, "StatusLine", StatusLine);
  ReadRegInt(*key, "ViewFlags", ViewFlags);
  ReadRegInt(*key, "ProblemFlags", ProblemFlags);
  ReadRegBool(*key, "ShowInPopup", ShowInPopup);
  ReadRegInt(*key, "PopupFlags", PopupFlags);
  ReadRegBool(*key, "ShowInToolbar", ShowInToolbar);
  ReadRegInt(*key, "ToolbarIconIndex", ToolbarIconIndex);
  ReadRegBool(*key, "ShowTextInToolbar", ShowTextInToolbar);
  ReadRegBool(*key, "UseShortcut", UseShortcut);
  ReadRegInt(*key, "ShortcutKey", ShortcutKey);
  ReadRegInt(*key, "ShortcutModifiers", ShortcutModifiers);
  return menuText.has_value();
}

bool AddinCommand::Write(const SettingsKey& addinKey, int position) const {
  std::optional<SettingsKey> key = addinKey.CreateSubKey("Command" + std::to_string(position));
  if (!key) return false;
  bool ok = key->WriteString("MenuText", MenuText);
  ok = key->WriteString("InMenu", InMenu) && ok;
  ok = key->WriteString("StatusLine", StatusLine) && ok;
  ok = WriteRegDword(*key, "ViewFlags", ViewFlags) && ok;
  ok = WriteRegDword(*key, "ProblemFlags", ProblemFlags) && ok;
  ok = WriteRegBool(*key, "ShowInPopup", ShowInPopup) && ok;
  ok = WriteRegDword(*key, "PopupFlags", PopupFlags) && ok;
  ok = WriteRegBool(*key, "ShowInToolbar", ShowInToolbar) && ok;
  ok = WriteRegDword(*key, "ToolbarIconIndex", ToolbarIconIndex) && ok;
  ok = WriteRegBool(*key, "ShowTextInToolbar", ShowTextInToolbar) && ok;
  ok = WriteRegBool(*key, "UseShortcut", UseShortcut) && ok;
  ok = WriteRegDword(*key, "ShortcutKey", ShortcutKey) && ok;
  ok = WriteRegDword(*key, "ShortcutModifiers", ShortcutModifiers) && ok;
  return ok;
}

void AddinCommand::SetDefaults() {
  *this = AddinCommand{};
  InMenu = kv::base::LoadResString(kv::res::kelvane::IDS_ADDIN_DEFAULT_MENU);
  PopupFlags = 1;
}

std::string ViewFlagsName(std::int32_t viewFlags) {
  switch (viewFlags) {
    case -1: return kv::base::LoadResString(kv::res::kelvane::IDS_ADDIN_VIEWS_ALL);
    case 4: return kv::base::LoadResString(kv::res::kelvane::IDS_ADDIN_VIEWS_MODEL);
    case 8: return kv::base::LoadResString(kv::res::kelvane::IDS_ADDIN_VIEWS_RESULTS);
    case 16: return kv::base::LoadResString(kv::res::kelvane::IDS_ADDIN_VIEWS_CIRCUIT);
    default: return "??????";
  }
}

bool AddinRecord::Read(const SettingsKey& listKey, const std::string& name, std::string* why) {
  const auto say = [why](std::string text) {
    if (why != nullptr) *why = std::move(text);
    return false;
  };
  std::optional<SettingsKey> key = listKey.OpenSubKey(name, kv::base::Access::ReadOnly);
  if (!key) return say("the key cannot be opened");
  KeyName = name;
  const std::optional<std::int32_t> type = ReadRegDword(*key, "Type");
  const std::optional<std::string> server = ReadRegString(*key, "Server");
  const bool valid = type.has_value() && server.has_value();
  if (type) Type = *type;
  if (server) Server = *server;
  FriendlyName.clear();
  Description.clear();
  ReadRegText(*key, "FriendlyName", FriendlyName);
  ReadRegText(*key, "Description", Description);
  Loaded = ReadRegDword(*key, "LoadBehavior").value_or(0) != 0;
  Commands.clear();
  if (valid) {
    for (std::size_t k = 0;; ++k) {
      const std::optional<std::string> sub = key->SubKeyName(k);
      if (!sub) break;
      if (sub->size() > kMaxKeyNameLength) {
        kv::base::TraceLine("add-ins: " + name + ": a command key with a name of " + std::to_string(sub->size()) +
                            " characters skipped");
        continue;
      }
      AddinCommand command;
      if (command.Read(*key, *sub)) Commands.push_back(std::move(command));
      else kv::base::TraceLine("add-ins: " + name + ": command " + *sub + " skipped: no menu text");
    }
  }
  if (!type) return say("no Type number");
  if (!server) return say("no Server text");
  if (Commands.empty()) return say("no command with a menu text");
  return true;
}

bool AddinRecord::Write(unsigned flags) const {
  if (!RootKey) return false;
  std::optional<SettingsKey> list = SettingsKey::Create(*RootKey, AddinsKeyPath(kAddinsKey));
  if (!list) return false;
  std::optional<SettingsKey> key = list->CreateSubKey(KeyName);
  if (!key) return false;
  if ((flags & kWriteLoaded) != 0 && !key->WriteDword("LoadBehavior", Loaded ? 1 : 0)) return false;
  if ((flags & kWriteIdentity) != 0) {
    if (!WriteRegDword(*key, "Type", Type) || !key->WriteString("Server", Server) ||
        !key->WriteString("FriendlyName", FriendlyName) || !key->WriteString("Description", Description))
      return false;
  }
  if ((flags & kWriteCommands) != 0)
    for (std::size_t i = 0; i < Commands.size(); ++i) Commands[i].Write(*key, static_cast<int>(i));
  return true;
}

bool AddinRecord::Save(unsigned flags) {
  if (!RootKey) {
    RootKey = SettingsScope::Machine;
    if (Write(flags)) return true;
    RootKey = SettingsScope::User;
    if (Write(flags)) return true;
    ShowWriteFailed();
    return false;
  }
  if ((flags & kWriteLocalFallback) == 0 || *RootKey == SettingsScope::User) {
    if (Write(flags)) return true;
    ShowWriteFailed();
    return false;
  }
  if (Write(flags)) {
    RemoveLocalSettings();
    return true;
  }
  // The machine-wide list cannot be written: the user's override keeps the state.
  std::optional<SettingsKey> local = SettingsKey::Create(SettingsScope::User, AddinsKeyPath(kLocalSettingsKey));
  std::optional<SettingsKey> key = local ? local->CreateSubKey(KeyName) : std::nullopt;
  if (!key || !key->WriteDword("LoadBehavior", Loaded ? 1 : 0)) {
    ShowWriteFailed();
    return false;
  }
  return true;
}

bool AddinRecord::RemoveLocalSettings() const {
  std::optional<SettingsKey> local =
      SettingsKey::Open(SettingsScope::User, AddinsKeyPath(kLocalSettingsKey), kv::base::Access::ReadWrite);
  if (!local || !local->OpenSubKey(KeyName, kv::base::Access::ReadOnly)) return true;
  return local->DeleteSubKeyTree(KeyName);
}

bool AddinRecord::RemoveFromRegistry() const {
  if (!RootKey) return true;
  std::optional<SettingsKey> list = SettingsKey::Create(*RootKey, AddinsKeyPath(kAddinsKey));
  if (!list) {
    ShowWriteFailed();
    return false;
  }
  const bool removed = !list->OpenSubKey(KeyName, kv::base::Access::ReadOnly) || list->DeleteSubKeyTree(KeyName);
  RemoveLocalSettings();
  return removed;
}

void AddinRecord::Clear() {
  Type = 0;
  Server.clear();
  FriendlyName.clear();
  Description.clear();
  Loaded = true;
  Commands.clear();
  Dispatch.Reset();
  RootKey.reset();
  KeyName.clear();
}

int AddinRecord::AddCommand(const AddinCommand& command, bool save) {
  Commands.push_back(command);
  if (save) Save(kWriteCommands);
  return static_cast<int>(Commands.size()) - 1;
}

void AddinRecord::RemoveCommand(std::size_t position) {
  if (position < Commands.size()) Commands.erase(Commands.begin() + static_cast<std::ptrdiff_t>(position));
}

void AddinRecord::ReplaceCommand(std::size_t position, const AddinCommand& command) {
  if (position < Commands.size()) Commands[position] = command;
}

std::string AddinRecord::Describe() const {
  std::string text;
  if (Description.empty()) {
    for (const AddinCommand& command : Commands)
      text += kv::base::FormatResString(kv::res::kelvane::IDS_ADDIN_DESCRIBE_COMMAND, ReadableMenuText(command.MenuText),
                                         command.InMenu) + "\r\n";
  } else {
    text = Description + "\r\n";
  }
  return text + kv::base::FormatResString(kv::res::kelvane::IDS_ADDIN_DESCRIBE_SERVER, Server);
}

std::string ReadableMenuText(std::string_view menuText) {
  const std::string expanded = ExpandTabEscapes(menuText);
  const std::size_t tab = expanded.find('\t');
  std::string text = expanded.substr(0, tab);
  std::erase(text, '&');
  for (std::size_t at; (at = text.find("...")) != std::string::npos;) text.erase(at, 3);
  if (tab != std::string::npos) {
    const std::size_t next = expanded.find('\t', tab + 1);
    const std::string key = expanded.substr(tab + 1, next == std::string::npos ? std::string::npos : next - tab - 1);
    if (!key.empty()) text += " (" + key + ")";
  }
  return text;
}

std::string ExpandTabEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\\' && k + 1 < text.size() && text[k + 1] == 't') {
      out.push_back('\t');
      ++k;
    } else {
      out.push_back(text[k]);
    }
  }
  return out;
}

bool MenuNamesEqual(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  for (;;) {
    if (i < a.size() && a[i] == '&') ++i;
    if (j < b.size() && b[j] == '&') ++j;
    if (i >= a.size() || j >= b.size()) return i >= a.size() && j >= b.size();
    if (a[i] != b[j]) return false;
    ++i;
    ++j;
  }
}

int MenuKind(std::string_view name) {
  if (name == "Model") return kViewModel;
  if (name == "Problem" || name == "Label") return kViewTree;
  if (name == "Circuit") return kViewCircuit;
  return kViewOther;
}

bool HasViewKind(std::int32_t flags, int kind) {
  return kind >= 0 && kind < 32 && ((static_cast<std::uint32_t>(flags) >> kind) & 1u) != 0;
}

bool ToolbarMatchesViewFlags(unsigned toolbarId, std::int32_t viewFlags) {
  switch (viewFlags) {
    case 4: return toolbarId == kModelToolBar;
    case 8: return toolbarId == kResultsToolBar;
    case 16: return toolbarId == kCircuitToolBar;
    default: return toolbarId == kMainToolBar;
  }
}

}  // namespace kv::addins

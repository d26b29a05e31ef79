/*
 * Keeps the list of add-ins read from the machine's and the user's settings, gives their commands
 * numeric ids, puts those commands into menus, toolbars and shortcuts, and runs them. Loading
 * reads both lists, sorts them, numbers the commands and then builds the shortcut table; each step
 * relies on the one before. A command's id encodes the add-in's position in the list and the
 * command's position in the add-in, so every later lookup is plain arithmetic on the id. Running a
 * command either starts a program or calls a COM server that is created at its first use and then
 * kept in the add-in's record. The surrounding program is reached through a replaceable set of
 * callbacks, and each callback used here has a fallback when it is not set.
 */
#include "automation/addinhost/addin_manager.h"

#include <algorithm>

#include "platform/base/res/message_box.h"
#include "platform/base/services/modal_scope.h"
#include "platform/base/services/process.h"
#include "platform/base/services/trace.h"
#include "platform/com/registry/activation.h"
#include "platform/com/registry/class_registry.h"
#include "res/kelvane.h"

namespace kv::addins {

using kv::base::SettingsKey;
using kv::base::SettingsScope;
namespace ids = kv::res::kelvane;

namespace {

constexpr std::size_t kMaxCommandLine = 1023;
constexpr std::size_t kToolTipBuffer = 80;
constexpr std::size_t kMenuNameLength = 99;
constexpr kv::com::LocaleId kUserDefaultLocale = 0x400;

// Created at first use, so it does not depend on the order in which static objects of other files
// are set up.
AddinHostServices& Services() {
  static AddinHostServices services;
  return services;
}

// Without a callback from the host, the window counts as enabled as long as no modal scope is
// active.
bool MainWindowEnabled() {
  const auto& s = Services();
  return s.mainWindowEnabled ? s.mainWindowEnabled() : !kv::base::ModalScope::Active();
}

int CurrentViewKind() {
  const auto& s = Services();
  return s.currentViewKind ? s.currentViewKind() : kViewNone;
}

std::unique_ptr<AddinManager>& Holder() {
  static std::unique_ptr<AddinManager> manager;
  return manager;
}

bool IsAddinId(unsigned id) { return id >= kFirstAddinCommand && id <= kLastAddinCommand; }

// Only the letters a to z change; all other bytes, those of multi-byte UTF-8 characters included,
// stay as they are, whatever the locale.
std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The first count characters of a UTF-8 text (a character is never split).
std::string FirstCharacters(const std::string& text, std::size_t count) {
  std::size_t k = 0, characters = 0;
  while (k < text.size()) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. For "aéb" and a count
    // of 2 the loop stops at "b" with k = 3, so both bytes of "é" are kept.
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) {
      if (characters == count) break;
      ++characters;
    }
    ++k;
  }
  return text.substr(0, k);
}

void Warn(unsigned id, const kv::base::FormatArgs& args) {
  kv::base::MessageBoxRes(id, kv::base::Buttons::Ok, kv::base::Icon::Warning, args);
}

}  // namespace

// The earlier callbacks are handed back so that a caller can put them in place again later.
AddinHostServices SetAddinHostServices(AddinHostServices services) {
  AddinHostServices previous = std::move(Services());
  Services() = std::move(services);
  return previous;
}

AddinManager::AddinManager() = default;

AddinManager::~AddinManager() = default;

AddinManager& AddinManager::Instance() {
  std::unique_ptr<AddinManager>& manager = Holder();
  if (!manager) {
    // The holder is filled before Load runs, so a call of Instance() made during loading gets this
    // same object instead of starting a second one.
    manager = std::make_unique<AddinManager>();
    manager->Load();
  }
  return *manager;
}

// Null as long as Instance() has not been called, or after DiscardInstance(); it never creates the
// manager.
AddinManager* AddinManager::Existing() { return Holder().get(); }

void AddinManager::DiscardInstance() {
  // Letting go of a server can run code of the add-in. This happens while the manager is still in
  // its holder, so Existing() keeps answering during the release.
  if (Holder()) Holder()->ReleaseServers();
  Holder().reset();
}

// Appends to the list without clearing it, so it belongs to a manager that has not been loaded
// yet. Sorting must come before numbering because ids follow from positions, and the shortcut
// table copies the finished ids.
void AddinManager::Load() {
  ReadList(SettingsScope::Machine);
  ReadList(SettingsScope::User);
  Sort();
  NumberCommands();
  BuildAccelerators();
}

void AddinManager::ReadList(SettingsScope root) {
  // The lists name programs to run and servers to create: a settings file that others may
  // change is not taken.
  if (const kv::base::SettingsTrust trust = kv::base::HiveTrust(root); !trust.trusted) {
    kv::base::TraceLine("add-ins: list not read: " + trust.reason);
    return;
  }
  std::optional<SettingsKey> list = SettingsKey::Open(root, AddinsKeyPath(kAddinsKey), kv::base::Access::ReadOnly);
  if (!list) return;
  std::optional<SettingsKey> overrides;
  // For add-ins of the machine's list the user has a separate key that can switch them on or off
  // without touching the machine's settings.
  if (root == SettingsScope::Machine)
    overrides = SettingsKey::Open(SettingsScope::User, AddinsKeyPath(kLocalSettingsKey), kv::base::Access::ReadOnly);
  // Sub-keys are read by index until there is none left. A key that cannot be used is traced and
  // skipped, so that one bad entry does not hide those after it.
  for (std::size_t k = 0;; ++k) {
    const std::optional<std::string> name = list->SubKeyName(k);
    if (!name) break;
    const char* scope = root == SettingsScope::Machine ? "machine" : "user";
    if (name->size() > kMaxKeyNameLength) {
      kv::base::TraceLine(std::string("add-ins: ") + scope + " list: a key with a name of " +
                          std::to_string(name->size()) + " characters skipped");
      continue;
    }
    AddinRecord record;
    record.RootKey = root;
    if (std::string why; !record.Read(*list, *name, &why)) {
      kv::base::TraceLine(std::string("add-ins: ") + scope + " list: " + *name + " skipped: " + why);
      continue;
    }
    // A LoadBehavior of 0 under the user's key turns the add-in off, and any other value turns it
    // on. Without the key or the value, what the record itself read stays in force.
    if (overrides)
      if (std::optional<SettingsKey> local = overrides->OpenSubKey(record.KeyName, kv::base::Access::ReadOnly))
        if (std::optional<std::uint32_t> behaviour = local->ReadDword("LoadBehavior")) record.Loaded = *behaviour != 0;
    addins_.push_back(std::move(record));
  }
}

// The server may be a command line with a path: "C:\Tools\a.exe" gives the key name
// "C:/Tools/a.exe". The record's Server text keeps its backslashes.
std::string AddinKeyName(const std::string& server) {
  std::string name = server;
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

int AddinManager::AddAddin(AddinRecord record) {
  record.KeyName = AddinKeyName(record.Server);
  record.RootKey.reset();
  // The record joins the list only once it is saved, so the list does not show an entry that the
  // settings lack.
  if (record.Save(0xFF)) addins_.push_back(std::move(record));
  return static_cast<int>(addins_.size()) - 1;
}

// The settings go first; if that fails, the list keeps the entry. After a removal all later
// add-ins move up one position, while the ids already given to their commands stay as they were
// until NumberCommands runs again.
bool AddinManager::RemoveAddin(std::size_t position) {
  if (position >= addins_.size() || !addins_[position].RemoveFromRegistry()) return false;
  addins_.erase(addins_.begin() + static_cast<std::ptrdiff_t>(position));
  return true;
}

bool AddinManager::ReplaceAddin(std::size_t position, AddinRecord record) {
  if (position >= addins_.size()) return false;
  AddinRecord& stored = addins_[position];
  // The old key is removed before the new one is written, because with an unchanged server both
  // have the same name and a later removal would delete the new entry.
  if (!stored.RemoveFromRegistry()) return false;
  record.RootKey = stored.RootKey;
  // The key name is derived again only for a changed server; otherwise the entry keeps the key it
  // was read from, even if that key was named in another way.
  record.KeyName = record.Server != stored.Server ? AddinKeyName(record.Server) : stored.KeyName;
  if (!record.Save(0xFF)) {
    // The old key is gone: it is written back, so that a failed edit loses nothing.
    stored.Write(0xFF);
    return false;
  }
  stored = std::move(record);
  return true;
}

// The position is that of the entry being edited, which may match itself. A position that no entry
// has, such as -1, makes any match a duplicate. Case is ignored for the letters a to z, and the
// user is warned here, so the caller needs no message of its own.
bool AddinManager::IsServerUnique(const AddinRecord& record, int position) const {
  const std::string server = UpperCase(record.Server);
  for (std::size_t i = 0; i < addins_.size(); ++i) {
    if (UpperCase(addins_[i].Server) != server) continue;
    if (static_cast<int>(i) == position) return true;
    Warn(ids::IDS_ADDIN_SERVER_NOT_UNIQUE, {record.Server});
    return false;
  }
  return true;
}

std::vector<std::string> ProgrammableClassNames() {
  std::vector<std::string> names;
  const kv::com::ClassRegistry& registry = kv::com::ClassRegistry::Instance();
  for (const kv::com::CLSID& clsid : registry.ClassesInCategory(kv::com::CATID_Programmable)) {
    std::string progId;
    if (kv::com::Failed(registry.ProgIDFromCLSID(clsid, &progId))) continue;
    const std::size_t n = progId.size();
    // Drops a version of one digit: "VIDorur.Ondrel.1" becomes "VIDorur.Ondrel". A name ending in
    // ".12" stays whole, since the last character but one is then not a dot.
    if (n > 2 && progId[n - 2] == '.' && progId[n - 1] >= '0' && progId[n - 1] <= '9') progId.resize(n - 2);
    names.push_back(std::move(progId));
  }
  return names;
}

void AddinManager::Sort() {
  // The sort is stable: add-ins with equal names keep their reading order, the machine's before
  // the user's.
  std::stable_sort(addins_.begin(), addins_.end(), [](const AddinRecord& a, const AddinRecord& b) {
    const std::string x = UpperCase(a.DisplayName()), y = UpperCase(b.DisplayName());
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
      return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
    });
  });
}

void AddinManager::NumberCommands() {
  bool beyond = false;
  for (std::size_t i = 0; i < addins_.size(); ++i)
    for (std::size_t j = 0; j < addins_[i].Commands.size(); ++j) {
      const bool fits = i < kMaxAddins && j < kCommandsPerAddin;
      // Add-in 2, command 3 gets (7500 + 40 + 3) * 2 = 15086. Doubling keeps these ids even and
      // leaves the odd id after each one for the same command chosen from a popup menu. An id of 0
      // marks a command that has none; the menus, the toolbar and the shortcuts pass over it.
      addins_[i].Commands[j].CommandId = fits ? static_cast<unsigned>((7500 + 20 * i + j) * 2) : 0;
      beyond |= !fits;
    }
  // Further ids would run into the next add-in's (or out of the range) and start the wrong
  // command, so those commands stay without an id.
  if (beyond)
    kv::base::TraceLine("add-ins: only 100 add-ins with 20 commands each get command ids; the others are left out");
}

void AddinManager::BuildAccelerators() {
  accelerators_.clear();
  for (const AddinRecord& addin : addins_) {
    if (!addin.Loaded) continue;
    for (const AddinCommand& command : addin.Commands) {
      if (!command.UseShortcut || command.CommandId == 0) continue;
      AddinAccelerator a;
      a.flags = AddinAccelerator::kVirtKey;
      if ((command.ShortcutModifiers & kShortcutCtrl) != 0) a.flags |= AddinAccelerator::kControl;
      if ((command.ShortcutModifiers & kShortcutAlt) != 0) a.flags |= AddinAccelerator::kAlt;
      if ((command.ShortcutModifiers & kShortcutShift) != 0) a.flags |= AddinAccelerator::kShift;
      // The id fits into 16 bits: the highest one, for add-in 99 and command 19, is 18998.
      a.key = static_cast<std::uint16_t>(command.ShortcutKey);
      a.command = static_cast<std::uint16_t>(command.CommandId);
      accelerators_.push_back(a);
    }
  }
}

// All three modifiers must agree exactly, so Ctrl+Shift+K does not start a command bound to
// Ctrl+K. When two commands share a shortcut, the one that comes first in the sorted list wins.
std::optional<unsigned> AddinManager::TranslateAccelerator(const KeyPress& key) const {
  for (const AddinAccelerator& a : accelerators_) {
    if (a.key != key.virtualKey) continue;
    if (((a.flags & AddinAccelerator::kControl) != 0) != key.control) continue;
    if (((a.flags & AddinAccelerator::kAlt) != 0) != key.alt) continue;
    if (((a.flags & AddinAccelerator::kShift) != 0) != key.shift) continue;
    return a.command;
  }
  return std::nullopt;
}

// The inverse of NumberCommands: 15086 lies 86 above the first id 15000, so 86 / 40 gives add-in 2
// and (15086 % 40) / 2 gives command 3. The odd id 15087 leads to the same command. The remainder
// can be taken from the whole id because 15000 is a multiple of 40. The pointer refers into the
// list and is good only until the list changes.
const AddinCommand* AddinManager::FindCommand(unsigned id) const {
  if (!IsAddinId(id)) return nullptr;
  const std::size_t i = (id - kFirstAddinCommand) / 40, j = (id % 40) / 2;
  if (i >= addins_.size() || j >= addins_[i].Commands.size()) return nullptr;
  return &addins_[i].Commands[j];
}

// False means the id was not handled here: the window is disabled, no command has the id, or the
// command does not apply to this kind of view. Once the command is accepted the result is true
// even if the add-in fails to start, since the user has then already been warned.
bool AddinManager::ExecuteCommand(unsigned id, int viewKind) {
  if (!MainWindowEnabled()) return false;
  if (FindCommand(id) == nullptr) return false;
  AddinRecord& addin = addins_[(id - kFirstAddinCommand) / 40];
  const AddinCommand& command = addin.Commands[(id % 40) / 2];
  if (!HasViewKind(command.ViewFlags, viewKind)) return false;
  // Copies: the add-in may call back into the program while it runs.
  const std::string name = addin.DisplayName();
  const std::string server = addin.Server;
  const std::string menuText = command.MenuText;
  if (addin.Type == 1) {
    StartAddinProgram(server, name);
    return true;
  }
  // This reference of its own keeps the server alive through the call, even if the add-in's record
  // lets go of it meanwhile.
  kv::com::ComPtr<kv::com::IDispatch> dispatch = addin.Dispatch;
  if (!dispatch) {
    dispatch = CreateAddinServer(server, name);
    if (!dispatch) return true;
    addin.Dispatch = dispatch;
    // OnStart is called once for each server created, before its first OnCommand. It is optional,
    // so a server without it gets no warning.
    InvokeAddinMethod(dispatch.Get(), "OnStart", true, nullptr, 0, name);
  }
  // The lowest bit of the id tells the add-in where the command came from: 1 for the odd ids of
  // popup menus, 0 for the main menu, the toolbar or a shortcut.
  InvokeAddinMethod(dispatch.Get(), "OnCommand", false, &menuText, (id & 1u) != 0 ? 1 : 0, name);
  return true;
}

void AddinManager::ReleaseServers() {
  // The records stay in the list; the next command of such an add-in creates its server anew and
  // calls OnStart again.
  for (AddinRecord& addin : addins_) addin.Dispatch.Reset();
}

int AddinManager::ToolbarImageIndex(int iconIndex) {
  // A negative value means that the add-in images have not been added yet. They are added once,
  // when the first index is asked for; if they start at 30, icon 4 has index 34.
  if (firstImage_ < 0) {
    const auto& s = Services();
    firstImage_ = s.appendAddinImages ? s.appendAddinImages() : 0;
  }
  return firstImage_ + iconIndex;
}

void AddinManager::UpdateToolbar(AddinToolBar& toolbar, unsigned toolbarId) {
  // Runs from the end, so that a removal does not shift the buttons still to be looked at.
  for (int k = toolbar.ButtonCount() - 1; k >= 0; --k) {
    // Brings the index back into range in case a removal took away more than one button; on an
    // emptied toolbar it becomes -1, which the next test catches.
    k = std::min(k, toolbar.ButtonCount() - 1);
    if (k >= 0 && IsAddinId(toolbar.ButtonId(k))) toolbar.RemoveButton(k);
  }
  for (const AddinRecord& addin : addins_) {
    if (!addin.Loaded) continue;
    for (const AddinCommand& command : addin.Commands) {
      if (!command.ShowInToolbar || command.CommandId == 0) continue;
      if (!ToolbarMatchesViewFlags(toolbarId, command.ViewFlags) || !HasViewKind(command.ProblemFlags, 1)) continue;
      const int last = toolbar.ButtonCount() - 1;
      // A separator is set only between the program's own buttons and the first add-in button. One
      // left from an earlier update is the last button by now and is used again.
      if (last >= 0 && !toolbar.IsSeparator(last) && !IsAddinId(toolbar.ButtonId(last))) toolbar.AppendSeparator();
      toolbar.AppendButton(command.CommandId, ToolbarImageIndex(command.ToolbarIconIndex), command.MenuText);
    }
  }
  toolbar.RecalcSize();
}

// An opening menu does not know its own title, so it is recognised by its first item: the entry of
// the main menu bar whose submenu begins with the same text supplies the name. A menu starting
// with "New" gets "&File" if the submenu under "&File" starts with "New" too. If several match,
// the leftmost counts; without a match or a menu bar the name is empty.
std::string AddinManager::MenuNameOf(AddinMenu& menu, bool isSystemMenu) {
  if (isSystemMenu) return "System";
  if (menu.ItemCount() == 0) return {};
  const std::string first = FirstCharacters(menu.ItemText(0), kMenuNameLength);
  const auto& s = Services();
  std::unique_ptr<AddinMenu> bar = s.mainMenuBar ? s.mainMenuBar() : nullptr;
  if (!bar) return {};
  for (int k = 0; k < bar->ItemCount(); ++k) {
    AddinMenu* sub = bar->SubMenu(k);
    if (sub == nullptr || sub->ItemCount() == 0) continue;
    if (FirstCharacters(sub->ItemText(0), kMenuNameLength) == first)
      return FirstCharacters(bar->ItemText(k), kMenuNameLength);
  }
  return {};
}

void AddinManager::MergeMenuCommands(AddinMenu& menu, int, bool isSystemMenu) {
  AppendCommands(menu, MenuNameOf(menu, isSystemMenu), false);
}

void AddinManager::MergePopupCommands(AddinMenu& menu, const std::string& name) { AppendCommands(menu, name, true); }

// Can be repeated on the same menu: the add-in items of the previous time are taken out first,
// then those that fit the present view are appended.
void AddinManager::AppendCommands(AddinMenu& menu, const std::string& name, bool popup) {
  // The index advances only when nothing was removed, because after a removal the next item stands
  // at the same place.
  for (int k = 0; k < menu.ItemCount();) {
    if (IsAddinId(menu.ItemId(k))) menu.RemoveItem(k);
    else ++k;
  }
  // The separator in front of the earlier add-in items would otherwise be left at the end when no
  // command fits this time; the loop below sets it again before the first item it appends.
  if (menu.ItemCount() > 0 && menu.IsSeparator(menu.ItemCount() - 1)) menu.RemoveItem(menu.ItemCount() - 1);
  const int viewKind = popup ? MenuKind(name) : CurrentViewKind();
  for (const AddinRecord& addin : addins_) {
    if (!addin.Loaded) continue;
    for (const AddinCommand& command : addin.Commands) {
      if (command.CommandId == 0 || !HasViewKind(command.ViewFlags, viewKind)) continue;
      if (popup) {
        if (!command.ShowInPopup) continue;
        // A command with ViewFlags of -1 but other PopupFlags appears in the "Problem" popup
        // alone.
        if (command.ViewFlags == -1 && command.PopupFlags != -1 && !MenuNamesEqual(name, "Problem")) continue;
      } else if (!MenuNamesEqual(command.InMenu, name)) {
        continue;
      }
      const int last = menu.ItemCount() - 1;
      if (last >= 0 && !menu.IsSeparator(last) && !IsAddinId(menu.ItemId(last))) menu.AppendSeparator();
      // In a popup the odd id is used, 15087 instead of 15086, from which ExecuteCommand derives
      // the flag it passes on.
      menu.AppendItem(command.CommandId + (popup ? 1 : 0), ExpandTabEscapes(command.MenuText));
    }
  }
}

void AddinManager::GetStatusText(unsigned id, std::string& text) const {
  text.clear();
  // A command without a status line gives a single space, which tells it apart from an id that is
  // no add-in command and gives an empty text.
  if (const AddinCommand* command = FindCommand(id)) text = command->StatusLine.empty() ? " " : command->StatusLine;
}

bool AddinManager::GetMessageString(unsigned& id, std::string& text) const {
  const AddinCommand* command = FindCommand(id);
  if (command == nullptr) return false;
  // The caller's id is set to 0 as a sign that the text has been supplied here; for an id that is
  // not found it stays unchanged.
  id = 0;
  text = command->StatusLine;
  return true;
}

bool AddinManager::OnToolTipText(unsigned id, std::string& text) const {
  const AddinCommand* command = FindCommand(id);
  if (command == nullptr) return false;
  // At most 79 characters, leaving one place of the 80 for the terminator. The escapes are
  // expanded first so that the search below finds the tab: of "Sketch", a tab and "Ctrl+K" only
  // "Sketch" remains.
  text = FirstCharacters(ExpandTabEscapes(command->MenuText), kToolTipBuffer - 1);
  if (const std::size_t tab = text.find('\t'); tab != std::string::npos) text.erase(tab);
  return true;
}

bool AddinManager::GetToolTip(unsigned id, std::string& text) const {
  text.clear();
  const AddinCommand* command = FindCommand(id);
  if (command == nullptr) return false;
  text = ReadableMenuText(command->MenuText);
  return !text.empty();
}

// ---- running commands

bool StartAddinProgram(const std::string& commandLine, const std::string& name) {
  std::string reason;
  bool started = false;
  if (commandLine.size() > kMaxCommandLine) {
    // Cutting a command line could make it another command: it is refused.
    reason = "The command line is longer than 1023 characters.";
  } else if (std::optional<std::vector<std::string>> args = kv::base::SplitCommandLine(commandLine, &reason)) {
    if (args->empty()) reason = "The command line is empty.";
    else started = kv::base::StartDetachedProgram(*args, &reason);
  }
  if (!started) Warn(ids::IDS_ADDIN_START_FAILED, {name, commandLine, reason});
  return started;
}

// Returns an empty pointer after a failure, and the warning shown tells which step failed: an
// unknown class name, an object that could not be created, or one without IDispatch.
kv::com::ComPtr<kv::com::IDispatch> CreateAddinServer(const std::string& progId, const std::string& name) {
  kv::com::ComPtr<kv::com::IDispatch> none;
  kv::com::CLSID clsid{};
  if (kv::com::Failed(kv::com::ClassRegistry::Instance().CLSIDFromProgID(progId, &clsid))) {
    Warn(ids::IDS_ADDIN_NO_CLASS, {name, progId});
    return none;
  }
  kv::com::ComPtr<kv::com::IUnknown> object;
  void* raw = nullptr;
  if (kv::com::Failed(kv::com::CreateInstance(clsid, nullptr, kv::com::CtxAll, kv::com::IUnknown::iid, &raw)) ||
      raw == nullptr) {
    Warn(ids::IDS_ADDIN_CREATE_FAILED, {name, progId});
    return none;
  }
  // Attach takes over the reference that CreateInstance returned without adding another; it is
  // released at the end of this function, and the IDispatch pointer holds its own.
  object.Attach(static_cast<kv::com::IUnknown*>(raw));
  kv::com::ComPtr<kv::com::IDispatch> dispatch = object.As<kv::com::IDispatch>();
  if (!dispatch) Warn(ids::IDS_ADDIN_NO_DISPATCH, {name, progId});
  return dispatch;
}

// The add-in receives the application, then the menu text and the flag if a text is given; OnStart
// therefore gets the application alone. "Optional" silences only the warning for a missing method;
// a method that exists and fails is still reported.
bool InvokeAddinMethod(kv::com::IDispatch* dispatch, const std::string& method, bool optional, const std::string* text,
                       int flag, const std::string& name) {
  if (dispatch == nullptr) return false;
  const kv::com::BString member = kv::com::BString::FromUtf8(method);
  kv::com::DISPID id = kv::com::DISPID_UNKNOWN;
  if (kv::com::Failed(dispatch->GetIDsOfNames(kv::com::IID_NULL, &member, 1, kUserDefaultLocale, &id))) {
    if (!optional) Warn(ids::IDS_ADDIN_NO_METHOD, {name, method});
    return false;
  }
  kv::com::ComPtr<kv::com::IDispatch> application;
  // The callback hands over a reference that is released here after the call. Without the callback
  // the add-in receives a null application.
  if (const auto& s = Services(); s.applicationDispatch) application.Attach(s.applicationDispatch());
  // Arguments last first, as the call expects them.
  std::vector<kv::com::Variant> args;
  if (text != nullptr) {
    args.push_back(kv::com::Variant::FromI4(flag));
    args.push_back(kv::com::Variant::FromUtf8(*text));
  }
  args.push_back(kv::com::Variant::FromDispatch(application.Get()));
  kv::com::DispParams params;
  params.args = args.data();
  params.count = static_cast<std::uint32_t>(args.size());
  const kv::com::HRESULT hr = dispatch->Invoke(id, kv::com::IID_NULL, kUserDefaultLocale, kv::com::DISPATCH_METHOD,
                                               &params, nullptr, nullptr, nullptr);
  if (kv::com::Failed(hr)) {
    Warn(ids::IDS_ADDIN_CALL_FAILED, {name, method});
    return false;
  }
  return true;
}

}  // namespace kv::addins

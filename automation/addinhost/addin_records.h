#pragma once
// The records of the add-in host: one add-in (a program started as a process, or an automation
// server created by its programmatic identifier) with its commands, as the settings store's
// add-in lists hold them, and the text and view-kind rules the menus and tool bars use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/settings/settings_store.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/values/dispatch.h"

namespace kv::addins {

/// Keys of the add-in lists below "software\<company>\<product>".
inline constexpr std::string_view kAddinsKey = "AddIns";
inline constexpr std::string_view kLocalSettingsKey = "AddInLocalSettings";

/// Texts longer than this count as absent when read (and the editors accept no more).
inline constexpr std::size_t kMaxTextLength = 255;
/// Sub-key names the lists are read with.
inline constexpr std::size_t kMaxKeyNameLength = 254;

/// Kinds of window the view flags name; bit k of a command's ViewFlags enables kind k.
enum ViewKind : int {
  kViewNone = 0,     ///< no document window open
  kViewTree = 1,     ///< the problem tree or a label view ("Problem", "Label")
  kViewModel = 2,    ///< the 2D model editor ("Model")
  kViewOther = 3,    ///< results, tables, plots, 3D windows (any other name)
  kViewCircuit = 4,  ///< the circuit editor ("Circuit")
};

/// Tool bars that take add-in buttons.
inline constexpr unsigned kMainToolBar = 128, kModelToolBar = 148, kResultsToolBar = 149, kCircuitToolBar = 145;

/// Modifier bits of a shortcut (the hot-key control's form).
inline constexpr std::int32_t kShortcutShift = 1, kShortcutCtrl = 2, kShortcutAlt = 4;

/// One command of an add-in.
struct AddinCommand {
  std::string MenuText;
  std::string InMenu = "Tools";
  std::string StatusLine;
  std::int32_t ViewFlags = -1;
  std::int32_t ProblemFlags = -1;
  bool ShowInPopup = false;
  std::int32_t PopupFlags = -1;
  bool ShowInToolbar = false;
  std::int32_t ToolbarIconIndex = 0;
  bool ShowTextInToolbar = false;
  bool UseShortcut = false;
  std::int32_t ShortcutKey = 0;
  std::int32_t ShortcutModifiers = 0;
  /// Given by the manager's numbering; 0 for a command that got no id.
  unsigned CommandId = 0;

  /// Reads the command sub-key name of addinKey; every absent value takes its default.
  /// True when MenuText was present.
  bool Read(const kv::base::SettingsKey& addinKey, const std::string& name);
  /// Writes the thirteen values to the sub-key "Command<position>".
  bool Write(const kv::base::SettingsKey& addinKey, int position) const;
  /// The starting values of a command made in the editor (menu: string 5020, popup flags 1).
  void SetDefaults();
};

/// The view-flag values the command editor offers, with their names (strings 5027-5029, 5049).
inline constexpr std::int32_t kOfferedViewFlags[] = {-1, 4, 8, 16};
/// The name of a view-flag value as the command list shows it; "??????" for any other value.
std::string ViewFlagsName(std::int32_t viewFlags);

/// Bits of AddinRecord::Write and Save.
inline constexpr unsigned kWriteLoaded = 1, kWriteIdentity = 2, kWriteCommands = 4, kWriteLocalFallback = 8;

/// One add-in.
struct AddinRecord {
  std::int32_t Type = 0;  ///< 1: a program started as a process; else an automation server
  std::string Server;     ///< the command line, or the programmatic identifier
  std::string FriendlyName;
  std::string Description;
  bool Loaded = false;
  std::vector<AddinCommand> Commands;
  /// The server, created on the add-in's first command and kept until the servers are released.
  kv::com::ComPtr<kv::com::IDispatch> Dispatch;
  /// The scope the add-in was read from or written to; none for a record not yet saved.
  std::optional<kv::base::SettingsScope> RootKey;
  std::string KeyName;

  /// Reads the add-in sub-key name of listKey. True only for a valid add-in (Type and Server
  /// present) with at least one command; otherwise why says what was missing. Command keys
  /// that are skipped are traced.
  bool Read(const kv::base::SettingsKey& listKey, const std::string& name, std::string* why = nullptr);
  /// Writes what the flags ask into RootKey's list (creating the keys).
  bool Write(unsigned flags) const;
  /// Writes with the fallbacks: no RootKey yet means the machine list, else the user's; with
  /// kWriteLocalFallback a machine-wide add-in's loaded state that cannot be written there is
  /// kept as the user's override. Message 5048 when nothing could be written.
  bool Save(unsigned flags);
  /// Removes the user's override of the loaded state; true when none is left.
  bool RemoveLocalSettings() const;
  /// Deletes the add-in's key from its list (message 5048 when the list cannot be opened for
  /// writing) and the user's override; the result of the first deletion.
  bool RemoveFromRegistry() const;

  /// The starting values of an add-in made in the editor: Type 0, no texts, loaded, no
  /// commands, not yet stored anywhere.
  void Clear();
  /// Appends a command (saving the commands when save); its position.
  int AddCommand(const AddinCommand& command, bool save);
  void RemoveCommand(std::size_t position);
  void ReplaceCommand(std::size_t position, const AddinCommand& command);

  /// The manager dialog's description: Description, or one line per command (its menu text
  /// and menu) when there is none; then the server.
  std::string Describe() const;

  /// FriendlyName when it is not empty, else Server.
  const std::string& DisplayName() const { return FriendlyName.empty() ? Server : FriendlyName; }
};

/// "software\<string 127>\<string 331>\<listKey>", the texts fetched each time.
std::string AddinsKeyPath(std::string_view listKey);

/// Backslash-t becomes a tab; every other character is copied.
std::string ExpandTabEscapes(std::string_view text);
/// A command's menu text as a reader sees it outside the menu: the part before the first tab
/// without '&' and "...", then the key text (the part after it) in parentheses when there is one.
std::string ReadableMenuText(std::string_view menuText);
/// Menu names compared with every single '&' skipped on either side; the rest must match
/// exactly (case counts) and both must end together.
bool MenuNamesEqual(std::string_view a, std::string_view b);
/// The view kind of a context menu's name: "Model" 2, "Problem" or "Label" 1, "Circuit" 4,
/// anything else 3 (case counts).
int MenuKind(std::string_view name);
/// Whether bit kind of flags is set.
bool HasViewKind(std::int32_t flags, int kind);
/// The tool bar a command's button goes to: 148 for ViewFlags 4, 149 for 8, 145 for 16, else
/// the main tool bar 128.
bool ToolbarMatchesViewFlags(unsigned toolbarId, std::int32_t viewFlags);

}  // namespace kv::addins

#pragma once
// The add-in manager: the add-ins of the machine's and the user's lists, their command ids
// (15000-18999), their items in menus and context menus, their tool-bar buttons, shortcuts,
// status and tool-tip texts, and running a command: a program add-in is started as a process,
// an automation add-in is created once by its programmatic identifier and called by name
// ("OnStart" once, "OnCommand" for every command). Menus and tool bars are reached through the
// small interfaces below, so this library holds no window code.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/addinhost/addin_records.h"

namespace kv::addins {

/// The range of add-in command ids.
inline constexpr unsigned kFirstAddinCommand = 15000, kLastAddinCommand = 18999;
/// What the numbering holds: 20 commands per add-in, 100 add-ins.
inline constexpr std::size_t kCommandsPerAddin = 20, kMaxAddins = 100;

/// A menu as the manager changes it.
class AddinMenu {
public:
  virtual ~AddinMenu() = default;
  virtual int ItemCount() const = 0;
  /// The command of an item; 0 for separators and sub-menus.
  virtual unsigned ItemId(int index) const = 0;
  virtual bool IsSeparator(int index) const = 0;
  /// The item's text as the menu shows it ('&' mnemonics kept).
  virtual std::string ItemText(int index) const = 0;
  /// The sub-menu an item opens; null when it opens none.
  virtual AddinMenu* SubMenu(int index) = 0;
  virtual void RemoveItem(int index) = 0;
  virtual void AppendSeparator() = 0;
  virtual void AppendItem(unsigned id, const std::string& text) = 0;
};

/// A tool bar as the manager changes it.
class AddinToolBar {
public:
  virtual ~AddinToolBar() = default;
  virtual int ButtonCount() const = 0;
  /// The command of a button; 0 for separators.
  virtual unsigned ButtonId(int index) const = 0;
  virtual bool IsSeparator(int index) const = 0;
  virtual void RemoveButton(int index) = 0;
  virtual void AppendSeparator() = 0;
  /// image: the index in the tool bars' shared image list (ToolbarImageIndex).
  virtual void AppendButton(unsigned id, int image, const std::string& text) = 0;
  /// Lets the bar recompute its size at once.
  virtual void RecalcSize() = 0;
};

/// One shortcut of the accelerator table: flags, virtual-key code, command.
struct AddinAccelerator {
  static constexpr std::uint8_t kVirtKey = 1, kShift = 4, kControl = 8, kAlt = 16;
  std::uint8_t flags = kVirtKey;
  std::uint16_t key = 0;
  std::uint16_t command = 0;
  friend bool operator==(const AddinAccelerator&, const AddinAccelerator&) = default;
};

/// A key press as the accelerators see it: the virtual-key code and the modifiers held.
struct KeyPress {
  std::uint16_t virtualKey = 0;
  bool shift = false, control = false, alt = false;
};

/// What the manager needs of the program around it; each service has a default that works
/// without windows.
struct AddinHostServices {
  /// Whether the main window takes input (no modal dialog open); default: no modal scope.
  std::function<bool()> mainWindowEnabled;
  /// The kind of the active document window; default: none open (0).
  std::function<int()> currentViewKind;
  /// The main window's menu bar (the names of its menus); default: none.
  std::function<std::unique_ptr<AddinMenu>()> mainMenuBar;
  /// The application's automation object, one reference added; default: none (add-ins then
  /// receive a null object).
  std::function<kv::com::IDispatch*()> applicationDispatch;
  /// Appends the add-in image strip to the tool bars' shared images and returns how many
  /// images the list held before; default 0.
  std::function<int()> appendAddinImages;
};

/// Installs the services (an empty member keeps its default); returns the previous ones.
AddinHostServices SetAddinHostServices(AddinHostServices services);

class AddinManager {
public:
  /// An empty manager: no add-ins, no accelerators, add-in images not yet loaded.
  AddinManager();
  ~AddinManager();
  AddinManager(const AddinManager&) = delete;
  AddinManager& operator=(const AddinManager&) = delete;

  /// The shared manager; the first call makes it and loads the lists.
  static AddinManager& Instance();
  /// The shared manager when it exists, else null (nothing is made).
  static AddinManager* Existing();
  /// Drops the shared manager, releasing its servers; the next Instance makes a new one (a
  /// test with other settings).
  static void DiscardInstance();

  /// The machine's list, then the user's, sorted, numbered, with their accelerators.
  void Load();
  /// Appends the add-ins listed under root.
  void ReadList(kv::base::SettingsScope root);
  /// By display name in upper case.
  void Sort();
  /// Command j of add-in i gets 15000 + 40 i + 2 j; commands past what the scheme holds get
  /// none (0) and are left out of menus, tool bars and shortcuts.
  void NumberCommands();
  void BuildAccelerators();

  /// Stores a new add-in (key name from its server, machine list when possible, else the
  /// user's) and appends it when that worked; the last position either way.
  int AddAddin(AddinRecord record);
  /// Deletes the add-in's keys; only then the record leaves the list.
  bool RemoveAddin(std::size_t position);
  /// Replaces the stored add-in by an edited copy: the old key is deleted, the copy stored
  /// (under a key of its new server when that changed) and copied over the record.
  bool ReplaceAddin(std::size_t position, AddinRecord record);
  /// False, after warning 5034, when another position's add-in has the same server (case
  /// ignored); position -1 for a record not in the list.
  bool IsServerUnique(const AddinRecord& record, int position) const;

  std::vector<AddinRecord>& Addins() { return addins_; }
  const std::vector<AddinRecord>& Addins() const { return addins_; }
  /// The command of an id in 15000-18999 whose add-in and command exist; null otherwise.
  const AddinCommand* FindCommand(unsigned id) const;

  /// Runs the command of id if its view flags allow viewKind: a program add-in is started, an
  /// automation add-in called. False when nothing was run (the main window disabled, no such
  /// command, or a view kind the command is not for); failures are reported and count as run.
  bool ExecuteCommand(unsigned id, int viewKind);
  /// Releases every add-in server.
  void ReleaseServers();

  /// The command of the first shortcut that matches the key press exactly; none without a
  /// table or a match.
  std::optional<unsigned> TranslateAccelerator(const KeyPress& key) const;
  const std::vector<AddinAccelerator>& Accelerators() const { return accelerators_; }

  /// Takes out the add-in buttons and adds those of toolbarId.
  void UpdateToolbar(AddinToolBar& toolbar, unsigned toolbarId);
  /// The image of a command's button: the first add-in image (loaded on first need) plus the
  /// command's icon index.
  int ToolbarImageIndex(int iconIndex);

  /// Merges the add-in items of a popup of the main menu (or of the window's system menu).
  void MergeMenuCommands(AddinMenu& menu, int index, bool isSystemMenu);
  /// Merges the add-in items of a context menu of that name.
  void MergePopupCommands(AddinMenu& menu, const std::string& name);
  /// Takes out the add-in items and adds those of name (context-menu rules when popup).
  void AppendCommands(AddinMenu& menu, const std::string& name, bool popup);
  /// The name of a popup of the main menu: the caption of the top-level item whose sub-menu
  /// starts with the same item text; "System" for the system menu; empty when none matches.
  static std::string MenuNameOf(AddinMenu& menu, bool isSystemMenu);

  /// The status prompt of an add-in id: its StatusLine, a single blank when that is empty;
  /// text is empty for any other id.
  void GetStatusText(unsigned id, std::string& text) const;
  /// For an add-in id that names a command: id becomes 0 and text its StatusLine; true then.
  bool GetMessageString(unsigned& id, std::string& text) const;
  /// The tool-tip notification's text (at most 79 characters, cut at the first tab); false for
  /// ids outside the add-in range.
  bool OnToolTipText(unsigned id, std::string& text) const;
  /// The menu text without '&' and "...", with " (shortcut)" from the text after the tab; false
  /// when that is empty or no command has the id.
  bool GetToolTip(unsigned id, std::string& text) const;

private:
  std::vector<AddinRecord> addins_;
  std::vector<AddinAccelerator> accelerators_;
  int firstImage_ = -1;
};

/// The key name of an add-in: its server with every backslash turned into a forward slash.
std::string AddinKeyName(const std::string& server);

/// The programmatic identifiers of the classes registered as programmable, as the class
/// chooser lists them: a trailing full stop and single digit (the version) dropped.
std::vector<std::string> ProgrammableClassNames();

/// Starts a program add-in's command line (split by kv::base::SplitCommandLine, no shell).
/// Message 5003 with the add-in's name, the command line and the reason when it could not be
/// started; a command line longer than 1023 characters is refused, not cut.
bool StartAddinProgram(const std::string& commandLine, const std::string& name);
/// Creates an automation add-in by its programmatic identifier: messages 5004 (no class),
/// 5005 (not created) and 5006 (not callable by name) on failure.
kv::com::ComPtr<kv::com::IDispatch> CreateAddinServer(const std::string& progId, const std::string& name);
/// Calls a method by name with the application object (and, with text, the text and the
/// flag). A missing optional method is skipped silently; message 5007 for a missing required
/// one, 5008 for a failed call.
bool InvokeAddinMethod(kv::com::IDispatch* dispatch, const std::string& method, bool optional,
                       const std::string* text, int flag, const std::string& name);

}  // namespace kv::addins

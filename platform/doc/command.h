#pragma once
// Command targets: tables of command and update handlers by command number, and the routing
// hook through which a command travels view -> document -> frame -> main frame -> application.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv::doc {

/// A command number of the resource table.
using CommandId = std::uint32_t;

/// Codes passed to OnCmdMsg; the controls' notification codes must differ from these.
enum CommandCode : int {
  kCommandCode = 0,            ///< carry out the command
  kUpdateCode = -1,            ///< update query: set the state of a menu item or button
  kHandlerQueryCode = 0x7FFF0001,  ///< answer whether a command handler exists, without running it
};

/// Commands below this number without any handler are disabled by the update pass.
constexpr CommandId kFirstSystemCommand = 0xF000;

/// The update-handler argument: one menu item, button or pane whose state is asked for.
/// The base class keeps the last state set; the GUI derives to apply it to a widget.
class CmdUI {
public:
  explicit CmdUI(CommandId id, bool isMenuItem = false) : id_(id), menuItem_(isMenuItem) {}
  virtual ~CmdUI() = default;

  CommandId Id() const { return id_; }
  virtual void Enable(bool on = true) { enabled_ = on; enableSet_ = true; }
  /// 0 unchecked, 1 checked, 2 indeterminate.
  virtual void SetCheck(int state = 1) { check_ = state; }
  virtual void SetRadio(bool on = true) { radio_ = on; check_ = on ? 1 : 0; }
  virtual void SetText(std::string_view text) { text_ = std::string(text); textSet_ = true; }
  virtual bool IsMenuItem() const { return menuItem_; }
  virtual void Hide(bool hidden = true) { hidden_ = hidden; }
  /// A handler that calls this lets routing go on to the next target.
  void ContinueRouting() { continueRouting_ = true; }
  /// False: no handler answered.
  bool Handled() const { return handled_; }

  bool Enabled() const { return enabled_; }
  bool EnableWasSet() const { return enableSet_; }
  int Check() const { return check_; }
  bool Radio() const { return radio_; }
  const std::string& Text() const { return text_; }
  bool TextWasSet() const { return textSet_; }
  bool Hidden() const { return hidden_; }

private:
  friend class CommandTarget;
  CommandId id_;
  bool menuItem_;
  bool enabled_ = true;
  bool enableSet_ = false;
  int check_ = 0;
  bool radio_ = false;
  std::string text_;
  bool textSet_ = false;
  bool hidden_ = false;
  bool continueRouting_ = false;
  bool handled_ = false;
};

class CommandTarget;
template <class T> class CommandMapBuilder;

/// One class's table of handlers, searched in order, then the base class's table.
class CommandMap {
public:
  enum class Kind { Command, Update, Notify };
  /// Runs one entry; returns true when the message counts as handled.
  using Handler = std::function<bool(CommandTarget& target, CommandId id, CmdUI* ui, void* extra)>;
  struct Entry {
    Kind kind;
    CommandId first;
    CommandId last;
    int code;  ///< the notification code of a Notify entry
    Handler call;
  };

  /// The root table: no entries, no base.
  CommandMap() = default;
  explicit CommandMap(const CommandMap* base) : base_(base) {}

  /// Starts the table of class T on top of its base class's table.
  template <class T> static CommandMapBuilder<T> Extend(const CommandMap& base);

  const CommandMap* Base() const { return base_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  void Add(Entry entry) { entries_.push_back(std::move(entry)); }
  /// The first entry of this table (not its bases) that matches; null when none.
  const Entry* Find(CommandId id, int code) const;

private:
  const CommandMap* base_ = nullptr;
  std::vector<Entry> entries_;
};

/// Builds the table of class T; the handlers are members of T (or of its bases).
template <class T>
class CommandMapBuilder {
public:
  explicit CommandMapBuilder(const CommandMap& base) : map_(&base) {}

  /// Handler of one command.
  CommandMapBuilder& On(CommandId id, void (T::*handler)()) {
    return Add(CommandMap::Kind::Command, id, id, [handler](CommandTarget& t, CommandId, CmdUI*, void*) {
      (static_cast<T&>(t).*handler)();
      return true;
    });
  }
  /// Extended handler of one command: receives the id and answers whether it handled it.
  CommandMapBuilder& OnEx(CommandId id, bool (T::*handler)(CommandId)) { return OnRangeEx(id, id, handler); }
  /// Handler of a range of commands (inclusive); receives the id.
  CommandMapBuilder& OnRange(CommandId first, CommandId last, void (T::*handler)(CommandId)) {
    return Add(CommandMap::Kind::Command, first, last, [handler](CommandTarget& t, CommandId id, CmdUI*, void*) {
      (static_cast<T&>(t).*handler)(id);
      return true;
    });
  }
  /// Extended handler of a range: false lets routing go on to the next target.
  CommandMapBuilder& OnRangeEx(CommandId first, CommandId last, bool (T::*handler)(CommandId)) {
    return Add(CommandMap::Kind::Command, first, last, [handler](CommandTarget& t, CommandId id, CmdUI*, void*) {
      return (static_cast<T&>(t).*handler)(id);
    });
  }
  /// Update handler of one command.
  CommandMapBuilder& OnUpdate(CommandId id, void (T::*handler)(CmdUI*)) { return OnUpdateRange(id, id, handler); }
  /// Update handler of a range of commands; CmdUI::Id tells which.
  CommandMapBuilder& OnUpdateRange(CommandId first, CommandId last, void (T::*handler)(CmdUI*)) {
    return Add(CommandMap::Kind::Update, first, last, [handler](CommandTarget& t, CommandId, CmdUI* ui, void*) {
      (static_cast<T&>(t).*handler)(ui);
      return true;
    });
  }
  /// Handler of a control's notification code; extra is the notification's own record.
  CommandMapBuilder& OnNotify(CommandId id, int code, void (T::*handler)(void* extra)) {
    map_.Add({CommandMap::Kind::Notify, id, id, code, [handler](CommandTarget& t, CommandId, CmdUI*, void* extra) {
                (static_cast<T&>(t).*handler)(extra);
                return true;
              }});
    return *this;
  }

  operator CommandMap() const { return map_; }

private:
  CommandMapBuilder& Add(CommandMap::Kind kind, CommandId first, CommandId last, CommandMap::Handler call) {
    map_.Add({kind, first, last, 0, std::move(call)});
    return *this;
  }
  CommandMap map_;
};

template <class T>
CommandMapBuilder<T> CommandMap::Extend(const CommandMap& base) {
  return CommandMapBuilder<T>(base);
}

/// Anything that receives commands: views, documents, frames, the application.
class CommandTarget {
public:
  CommandTarget();
  CommandTarget(const CommandTarget&);
  CommandTarget& operator=(const CommandTarget&) { return *this; }
  virtual ~CommandTarget();

  /// The routing hook: code is kCommandCode, kUpdateCode, kHandlerQueryCode or a notification
  /// code; ui is set for updates. Returns true when handled. The default searches the tables.
  virtual bool OnCmdMsg(CommandId id, int code, CmdUI* ui, void* extra);

  /// The raw entry of a command (menu, accelerator, button, sent or posted command), before
  /// routing; reason is the 16-bit notification word (0 menu, 1 accelerator). The default
  /// offers the command to this target's OnCmdMsg; frames and the application route it.
  virtual bool OnCommand(CommandId id, int reason);

  /// Expires when this target is destroyed; posted commands hold it to drop commands to the dead.
  std::weak_ptr<const void> LivenessToken() const { return alive_; }

  /// The handler table of this target's class (its bases' reached through Base), for checks
  /// over the commands a window accepts.
  const CommandMap& HandlerTable() const { return GetCommandMap(); }

protected:
  virtual const CommandMap& GetCommandMap() const;

  /// Searches this object's tables only (the default OnCmdMsg).
  bool DispatchFromMap(CommandId id, int code, CmdUI* ui, void* extra);

private:
  std::shared_ptr<const bool> alive_;
};

/// Sends a command to a target at once (its OnCommand); returns true when handled.
bool SendCommand(CommandTarget& target, CommandId id, int reason = 0);

/// The reason word of the command being carried out (0 outside any command).
int CurrentCommandReason();

}  // namespace kv::doc

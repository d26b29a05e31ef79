/*
 * Finds the handler for a command message by walking a target's handler table and then its base
 * tables, and runs it. SendCommand enters through OnCommand, which by default becomes OnCmdMsg
 * with kCommandCode and ends in DispatchFromMap. The reason word travels beside that path in a
 * thread-local that handlers read through CurrentCommandReason.
 */
#include "platform/doc/command.h"

namespace kv::doc {
namespace {

thread_local int t_commandReason = 0;

// Restores the previous value rather than 0, so a handler that sends a nested command sees its own
// reason again afterwards, even when the nested one throws.
class ReasonScope {
public:
  explicit ReasonScope(int reason) : previous_(t_commandReason) { t_commandReason = reason; }
  ~ReasonScope() { t_commandReason = previous_; }
  ReasonScope(const ReasonScope&) = delete;
  ReasonScope& operator=(const ReasonScope&) = delete;

private:
  int previous_;
};

bool Matches(const CommandMap::Entry& entry, CommandId id, int code) {
  if (id < entry.first || id > entry.last) return false;
  switch (entry.kind) {
    case CommandMap::Kind::Command: return code == kCommandCode || code == kHandlerQueryCode;
    case CommandMap::Kind::Update: return code == kUpdateCode;
    // A Notify entry registered with code 0 never matches, so it cannot catch plain commands.
    case CommandMap::Kind::Notify: return code == entry.code && code != kCommandCode;
  }
  return false;
}

}  // namespace

const CommandMap::Entry* CommandMap::Find(CommandId id, int code) const {
  for (const Entry& entry : entries_) {
    if (Matches(entry, id, code)) return &entry;
  }
  return nullptr;
}

CommandTarget::CommandTarget() : alive_(std::make_shared<const bool>(true)) {}

// A copy needs its own token: a shared one would outlive the original and hide its destruction
// from posted commands.
CommandTarget::CommandTarget(const CommandTarget&) : alive_(std::make_shared<const bool>(true)) {}

CommandTarget::~CommandTarget() = default;

const CommandMap& CommandTarget::GetCommandMap() const {
  static const CommandMap root;
  return root;
}

bool CommandTarget::OnCmdMsg(CommandId id, int code, CmdUI* ui, void* extra) {
  return DispatchFromMap(id, code, ui, extra);
}

bool CommandTarget::DispatchFromMap(CommandId id, int code, CmdUI* ui, void* extra) {
  for (const CommandMap* map = &GetCommandMap(); map != nullptr; map = map->Base()) {
    const CommandMap::Entry* entry = map->Find(id, code);
    if (entry == nullptr) continue;
    if (code == kHandlerQueryCode) return true;
    if (entry->kind == CommandMap::Kind::Update) {
      if (ui == nullptr) return false;
      ui->continueRouting_ = false;
      entry->call(*this, id, ui, extra);
      if (ui->continueRouting_) return false;
      ui->handled_ = true;
      return true;
    }
    // The first match decides: a false result leaves this target without trying its base tables.
    return entry->call(*this, id, ui, extra);
  }
  return false;
}

bool CommandTarget::OnCommand(CommandId id, int /*reason*/) {
  return OnCmdMsg(id, kCommandCode, nullptr, nullptr);
}

bool SendCommand(CommandTarget& target, CommandId id, int reason) {
  ReasonScope scope(reason);
  return target.OnCommand(id, reason);
}

int CurrentCommandReason() { return t_commandReason; }

}  // namespace kv::doc

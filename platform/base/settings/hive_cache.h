#pragma once
// The process-wide cache of the two hive files behind SettingsKey and Profile: re-reading when a
// file changed, locked atomic replacement, damage handling and trust. Internal to the settings
// folder; program code uses settings_store.h.

#include <functional>

#include "platform/base/settings/hive.h"
#include "platform/base/settings/settings_store.h"

namespace kv::base::hive_cache {

/// Outcome of a change applied to the tree by Write.
enum class Change { Unchanged, Changed, Refused };

/// Calls reader with the current tree of the scope (re-read when the file changed), under the
/// store's mutex. reader must not call back into the store.
void Read(SettingsScope scope, const std::function<void(const hive::Key& root)>& reader);

/// Applies mutate to the freshly re-read tree under the file lock and replaces the file when it
/// reports a change. mutate must leave the tree untouched when it refuses. False when refused or
/// when the file could not be written (the reason is traced).
bool Write(SettingsScope scope, const std::function<Change(hive::Key& root)>& mutate);

/// Trust of the scope's file as last read (re-read when it changed).
SettingsTrust Trust(SettingsScope scope);

}  // namespace kv::base::hive_cache

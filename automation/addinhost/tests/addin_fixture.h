#pragma once
// The add-in host's test surroundings: private user and machine settings files, the program's
// texts, scripted prompts, and small writers of add-in list entries.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "automation/addinhost/addin_manager.h"
#include "platform/base/services/prompt.h"
#include "platform/base/settings/settings_store.h"
#include "res/kelvane.h"
#include "testing/temp_folder.h"

namespace kv::addins::testing {

using kv::base::SettingsKey;
using kv::base::SettingsScope;

class AddinTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (folder / "user").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (folder / "machine").c_str(), 1);
    kv::res::kelvane::RegisterAsProgram();
    prompts = std::make_shared<kv::base::ScriptedPromptService>();
    kv::base::SetPromptService(prompts);
    AddinManager::DiscardInstance();
    SetAddinHostServices({});
  }
  void TearDown() override {
    AddinManager::DiscardInstance();
    SetAddinHostServices({});
    kv::base::SetPromptService(nullptr);
  }

  /// An add-in key of a list; absent optionals write nothing.
  SettingsKey Addin(SettingsScope scope, const std::string& key, std::optional<std::uint32_t> type,
                    std::optional<std::string> server, const std::string& friendlyName = {},
                    std::optional<std::uint32_t> loadBehavior = 1) {
    std::optional<SettingsKey> list = SettingsKey::Create(scope, AddinsKeyPath(kAddinsKey));
    EXPECT_TRUE(list);
    std::optional<SettingsKey> addin = list->CreateSubKey(key);
    EXPECT_TRUE(addin);
    if (type) addin->WriteDword("Type", *type);
    if (server) addin->WriteString("Server", *server);
    if (!friendlyName.empty()) addin->WriteString("FriendlyName", friendlyName);
    if (loadBehavior) addin->WriteDword("LoadBehavior", *loadBehavior);
    return *addin;
  }
  /// A command sub-key with its menu text (none: the text is left out).
  SettingsKey Command(const SettingsKey& addin, const std::string& name, std::optional<std::string> menuText) {
    std::optional<SettingsKey> command = addin.CreateSubKey(name);
    EXPECT_TRUE(command);
    if (menuText) command->WriteString("MenuText", *menuText);
    return *command;
  }
  /// Whether the machine list can be written here (it needs the superuser's rights).
  bool MachineWritable() { return SettingsKey::Create(SettingsScope::Machine, AddinsKeyPath(kAddinsKey)).has_value(); }

  /// The texts of the prompts asked so far.
  std::vector<std::string> Asked() const {
    std::vector<std::string> texts;
    for (const kv::base::Prompt& p : prompts->Asked()) texts.push_back(p.text);
    return texts;
  }

  kv::test::TempFolder folder;
  std::shared_ptr<kv::base::ScriptedPromptService> prompts;
};

}  // namespace kv::addins::testing

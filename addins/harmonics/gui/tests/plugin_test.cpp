// The plug-in created by its programmatic identifier and called as the add-in host calls it:
// without a results window the command says so, opens nothing and still answers S_OK. Its
// registration names its class, type library and application, and its removal leaves nothing.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "addins/harmonics/idl/ondrel.h"
#include "platform/base/services/prompt.h"
#include "platform/base/settings/settings_store.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/interfaces.h"
#include "platform/com/registry/activation.h"
#include "platform/com/registry/plugin.h"
#include "platform/gui/testing/offscreen_application.h"
#include "testing/temp_folder.h"

namespace {

using kv::base::Access;
using kv::base::SettingsKey;
using kv::base::SettingsScope;

// Reads one registered value back from the user's Classes branch of the settings store; leaving
// out the name reads the key's own value, such as the class description. A key that does not exist
// gives nullopt, so a comparison with the expected text fails instead of crashing.
std::optional<std::string> Value(const std::string& path, const std::string& name = "") {
  auto key = SettingsKey::Open(SettingsScope::User, "Classes\\" + path, Access::ReadOnly);
  if (!key) return std::nullopt;
  return key->ReadString(name);
}

TEST(OndrelPlugin, TheHostCreatesItByItsNameAndItRefusesWithoutAResultsWindow) {
  kv::gui::testing::OffscreenApplication();
  // The two environment variables must point into this folder before RegisterPlugin runs, because
  // the registration is written below XDG_CONFIG_HOME. Set later, it would land in the real user's
  // settings.
  kv::test::TempFolder folder("ondrel-plugin-");
  ::setenv("XDG_CONFIG_HOME", (folder.path() / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (folder.path() / "etc").c_str(), 1);
  ASSERT_EQ(kv::com::RegisterPlugin(ONDREL_ADDIN), kv::com::S_OK);
  kv::com::ComPtr<kv::com::IDispatch> addin;
  // Activation goes through the name just registered, so this call depends on the registration
  // above as well as on the plug-in itself.
  ASSERT_EQ(kv::com::CreateInstance("VIDorur.Ondrel.1", nullptr, kv::com::CtxAll, kv::com::IDispatch::iid,
                                    reinterpret_cast<void**>(addin.Put())),
            kv::com::S_OK);
  const kv::com::BString name = kv::com::BString::FromUtf8("OnCommand");
  kv::com::DISPID id = 0;
  ASSERT_EQ(addin->GetIDsOfNames(kv::com::IID_NULL, &name, 1, 0x400, &id), kv::com::S_OK);
  // IDispatch takes its arguments last to first: args[0] is the final parameter (1), args[1] the
  // command name and args[2] the application, here null. It is the same order as
  // OnCommand(nullptr, "Harmonics", 0) below, read backwards.
  kv::com::Variant args[3] = {kv::com::Variant::FromI4(1), kv::com::Variant::FromUtf8("Harmonics"),
                              kv::com::Variant::FromDispatch(nullptr)};
  kv::com::DispParams params;
  params.args = args;
  params.count = 3;
  kv::com::Variant result;
  // Must exist before the command runs, since it records the message that would otherwise be
  // shown. It lives to the end of the test, so the messages of both calls add up in it.
  kv::base::ScopedScriptedPrompts prompts;
  ASSERT_EQ(addin->Invoke(id, kv::com::IID_NULL, 0x400, kv::com::DISPATCH_METHOD, &params, &result, nullptr, nullptr),
            kv::com::S_OK);
  EXPECT_TRUE(result.IsEmpty());
  // An ASSERT, because the next lines index the first entry and would read past the end of an
  // empty list.
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(prompts.Asked()[0].text, "Current window should be a postprocessor window.");
  EXPECT_EQ(prompts.Asked()[0].title, "OndrelAddin");
  // Nothing was written: the settings are written only when the dialog closes.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "home" / "kelvane" / "OndrelAddin.INI"));

  // The same command through the add-in's command interface, the host's early binding.
  kv::com::ComPtr<OndrelAddinLib::IOndrel> command;
  ASSERT_EQ(addin->QueryInterface(OndrelAddinLib::IOndrel::iid, reinterpret_cast<void**>(command.Put())), kv::com::S_OK);
  EXPECT_EQ(command->OnCommand(nullptr, kv::com::BString::FromUtf8("Harmonics"), 0), kv::com::S_OK);
  // One message from Invoke plus one from the direct call: both bindings reach the same refusal.
  EXPECT_EQ(prompts.Asked().size(), 2u);
}

TEST(OndrelPlugin, RegistrationNamesTheClassTypeLibraryAndApplicationAndRemovalLeavesNothing) {
  kv::test::TempFolder folder("ondrel-plugin-");
  ::setenv("XDG_CONFIG_HOME", (folder.path() / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (folder.path() / "etc").c_str(), 1);
  ASSERT_EQ(kv::com::RegisterPlugin(ONDREL_ADDIN), kv::com::S_OK);
  const std::string clsid = "CLSID\\{F18B5A3F-25C6-4CBF-830E-E271DFBE8732}";
  const std::string libid = "{22743152-2B59-4ED6-A7A9-2E01341B93DE}";
  const std::string appid = "{54E32F43-9FD8-4EFD-B776-1B2A18BF0997}";
  // The application is registered twice, under its identifier and under the plug-in's file name,
  // the second pointing to the first. The file name is taken from the path so that the test
  // follows the build's naming.
  const std::string module = std::filesystem::path(ONDREL_ADDIN).filename().string();
  EXPECT_EQ(Value("VIDorur.Ondrel.1"), "KV add-in to browse harmonics");
  EXPECT_EQ(Value("VIDorur.Ondrel.1", "CLSID"), "{F18B5A3F-25C6-4CBF-830E-E271DFBE8732}");
  EXPECT_EQ(Value("VIDorur.Ondrel", "CurVer"), "VIDorur.Ondrel.1");
  EXPECT_EQ(Value(clsid), "KV add-in to browse harmonics");
  EXPECT_EQ(Value(clsid, "ProgID"), "VIDorur.Ondrel.1");
  EXPECT_EQ(Value(clsid, "VersionIndependentProgID"), "VIDorur.Ondrel");
  EXPECT_EQ(Value(clsid, "AppID"), appid);
  EXPECT_EQ(Value(clsid, "TypeLib"), libid);
  // The registration holds the resolved path, so the expected one is resolved too; a build folder
  // reached through a symbolic link would otherwise not match.
  EXPECT_EQ(Value(clsid + "\\InprocServer", "Path"), std::filesystem::canonical(ONDREL_ADDIN).string());
  EXPECT_EQ(Value(clsid + "\\InprocServer", "ThreadingModel"), "Apartment");
  EXPECT_EQ(Value("TypeLib\\" + libid + "\\1.0"), "OndrelAddin 1.0 Type Library");
  EXPECT_EQ(Value("TypeLib\\" + libid + "\\1.0", "Module"), std::filesystem::canonical(ONDREL_ADDIN).string());
  EXPECT_EQ(Value("AppID\\" + appid), "OndrelAddin");
  EXPECT_EQ(Value("AppID\\" + module, "AppID"), appid);
  // With true as its second argument the same call removes the registration.
  ASSERT_EQ(kv::com::RegisterPlugin(ONDREL_ADDIN, true), kv::com::S_OK);
  // The topmost key of each entry is looked up, for example the type library without its "\1.0",
  // so an empty parent left behind also fails.
  for (const std::string& path : {std::string("VIDorur.Ondrel.1"), std::string("VIDorur.Ondrel"), clsid,
                                  "TypeLib\\" + libid, "AppID\\" + appid, "AppID\\" + module})
    EXPECT_FALSE(SettingsKey::Open(SettingsScope::User, "Classes\\" + path, Access::ReadOnly).has_value()) << path;
}

// Every file the user's settings hold after a registration, by its path below the folder.
std::map<std::string, std::string> SettingsFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  // The iterator throws when the folder does not exist, so this must follow a registration that
  // has created it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      // Keys are relative to the folder, so that the maps taken from home0 and home1 can be equal.
      // An empty file still gets its entry, with an empty text.
      files[std::filesystem::relative(entry.path(), folder).string()] = text.str();
    }
  return files;
}

TEST(OndrelPlugin, RegistrationUnderAnotherLocaleWritesTheSameText) {
  kv::test::TempFolder folder("ondrel-plugin-");
  std::map<std::string, std::string> written[2];
  const char* locales[2] = {"C", "de_DE.utf8"};
  // Copied into a string, because the pointer setlocale returns may be overwritten by the next
  // call.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  for (int k = 0; k < 2; ++k) {
    if (std::setlocale(LC_ALL, locales[k]) == nullptr) {
      // GTEST_SKIP returns from the test at once, so the locale is restored first; the first pass
      // may already have changed it.
      std::setlocale(LC_ALL, before.c_str());
      GTEST_SKIP() << "the locale " << locales[k] << " is not installed";
    }
    // Each locale gets a home of its own, so the second registration starts from nothing and
    // cannot inherit text from the first.
    const std::filesystem::path home = folder.path() / ("home" + std::to_string(k));
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (folder.path() / "etc").c_str(), 1);
    // EXPECT rather than ASSERT: a failure must still reach the line after the loop that restores
    // the locale for later tests.
    EXPECT_EQ(kv::com::RegisterPlugin(ONDREL_ADDIN), kv::com::S_OK);
    written[k] = SettingsFiles(home);
  }
  std::setlocale(LC_ALL, before.c_str());
  // Two empty maps would compare equal, so this keeps the comparison below from passing without
  // any file written.
  EXPECT_FALSE(written[0].empty());
  EXPECT_EQ(written[0], written[1]);
}

}  // namespace

// The plug-in created by its programmatic identifier and called as the add-in host calls it:
// without a results window the command says so, opens nothing and still answers S_OK.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/services/prompt.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/interfaces.h"
#include "platform/com/registry/activation.h"
#include "platform/com/registry/plugin.h"
#include "platform/gui/testing/offscreen_application.h"
#include "testing/temp_folder.h"

namespace {

TEST(OndrelPlugin, TheHostCreatesItByItsNameAndItRefusesWithoutAResultsWindow) {
  kv::gui::testing::OffscreenApplication();
  kv::test::TempFolder folder("ondrel-plugin-");
  ::setenv("XDG_CONFIG_HOME", (folder.path() / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (folder.path() / "etc").c_str(), 1);
  ASSERT_EQ(kv::com::RegisterPlugin(ONDREL_ADDIN), kv::com::S_OK);
  kv::com::ComPtr<kv::com::IDispatch> addin;
  ASSERT_EQ(kv::com::CreateInstance("VIDorur.Ondrel.1", nullptr, kv::com::CtxAll, kv::com::IDispatch::iid,
                                    reinterpret_cast<void**>(addin.Put())),
            kv::com::S_OK);
  const kv::com::BString name = kv::com::BString::FromUtf8("OnCommand");
  kv::com::DISPID id = 0;
  ASSERT_EQ(addin->GetIDsOfNames(kv::com::IID_NULL, &name, 1, 0x400, &id), kv::com::S_OK);
  kv::com::Variant args[3] = {kv::com::Variant::FromI4(1), kv::com::Variant::FromUtf8("Harmonics"),
                              kv::com::Variant::FromDispatch(nullptr)};
  kv::com::DispParams params;
  params.args = args;
  params.count = 3;
  kv::com::Variant result;
  kv::base::ScopedScriptedPrompts prompts;
  ASSERT_EQ(addin->Invoke(id, kv::com::IID_NULL, 0x400, kv::com::DISPATCH_METHOD, &params, &result, nullptr, nullptr),
            kv::com::S_OK);
  EXPECT_EQ(result.I4(), 0);
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(prompts.Asked()[0].text, "Current window should be a postprocessor window.");
  EXPECT_EQ(prompts.Asked()[0].title, "OndrelAddin");
  // Nothing was written: the settings are written only when the dialog closes.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "home" / "kelvane" / "OndrelAddin.INI"));
}

}  // namespace

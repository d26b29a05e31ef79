#pragma once
// The tool's main window offscreen against the real main program in a sandbox: the coaxial
// capacitor example in the work folder, the prompts scripted and kept, the main program quit
// and the sandbox stopped after each test.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "automation/testing/remote_sandbox.h"
#include "examples/generator/examples.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/testing/offscreen_application.h"
#include "variation/gui/gui_helpers.h"
#include "variation/gui/main_window.h"
#include "variation/study/application_rules.h"
#include "variation/study/connection.h"

namespace tvl::gui {

class ToolWindowTest : public ::testing::Test {
protected:
  /// The sandbox's short prefix and name.
  ToolWindowTest(std::string prefix, std::string name) : prefix_(std::move(prefix)), name_(std::move(name)) {}
  void SetUp() override {
    ASSERT_EQ(sandbox_.Start(prefix_, name_, KELVANE_FENNIC), "");
    kv::gui::testing::OffscreenApplication();
    ASSERT_EQ(kv::examples::WriteExamples(sandbox_.root() / "work", nullptr, "coaxial_capacitor"), "");
    base_ = (sandbox_.root() / "work" / "coaxial_capacitor.pbm").string();
    prompts_ = std::make_shared<kv::base::ScriptedPromptService>();
    previous_ = kv::base::SetPromptService(prompts_);
    InstallMessageBoxes();
    ToolHistory().Attach(&ToolProfile());
    window_ = std::make_unique<MainWindow>();
    window_->resize(1000, 760);
    window_->show();
  }
  void TearDown() override {
    window_.reset();
    kv::base::SetPromptService(previous_);
    ToolHistory().Attach(nullptr);
    // A program that has ended, or is ending, has no entry: none is started just to be quit.
    const std::optional<pid_t> server = sandbox_.ServerPid();
    if (server)
      if (ComPtr<Autoplex::IApplication>& app = GetMainApp()) app->Quit();
    ReleaseMainApp();
    sandbox_.Stop(server);
  }
  std::string LastAsked() const {
    const auto asked = prompts_->Asked();
    return asked.empty() ? std::string() : asked.back().text;
  }

  kv::automation::testing::RemoteSandbox sandbox_;
  std::string base_;
  std::shared_ptr<kv::base::ScriptedPromptService> prompts_;
  std::shared_ptr<kv::base::PromptService> previous_;
  std::unique_ptr<MainWindow> window_;

private:
  std::string prefix_, name_;
};

}  // namespace tvl::gui

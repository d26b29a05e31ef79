/*
 * Gives GUI tests a fixture that builds a LoggingApp and a GuiApplication around it for each test,
 * once the offscreen application and the resources are in place. Command handlers append to one
 * shared call log, which SetUp empties, and Pump lets queued work run between a test's steps.
 */
#pragma once
// A GUI test's surroundings: the offscreen application, the program's resource tables, a
// document core application with handlers that log, and its Qt host.

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/doc/application.h"
#include "platform/doc/document.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"

namespace kv::gui::testing {

// A static inside an inline function is one object for the whole program, so source files that
// include this header share the log.
inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

class LoggingApp : public kv::doc::Application {
public:
  bool OnIdle(long count) override {
    idleCounts.push_back(count);
    kv::doc::Application::OnIdle(count);
    // With idleWanted at 2, counts 0 and 1 return true and 2 returns false; the base class's
    // result is not used.
    return count < idleWanted;
  }
  void OnAppCommand() { Calls().push_back("app"); }
  void OnAppUpdate(kv::doc::CmdUI* ui) { ui->SetText("From the application"); }
  std::vector<long> idleCounts;
  long idleWanted = 2;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override {
    static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<LoggingApp>(kv::doc::Application::GetCommandMap())
                                               .On(32001, &LoggingApp::OnAppCommand)
                                               .OnUpdate(32002, &LoggingApp::OnAppUpdate);
    return map;
  }
};

/// Runs the event loop for a while (timers and posted work run).
inline void Pump(int milliseconds = 30) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

class GuiTest : public ::testing::Test {
protected:
  void SetUp() override {
    OffscreenApplication();
    kv::res::kelvane::RegisterAsProgram();
    app_ = std::make_unique<LoggingApp>();
    host_ = std::make_unique<GuiApplication>(*app_);
    Calls().clear();
  }
  void TearDown() override {
    // Objects given to deleteLater are destroyed here, while the host and the application still
    // exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The host was built on a reference to *app_, so it goes first.
    host_.reset();
    app_.reset();
  }
  std::unique_ptr<LoggingApp> app_;
  std::unique_ptr<GuiApplication> host_;
};

}  // namespace kv::gui::testing

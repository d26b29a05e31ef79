#pragma once
// The desktop's test surroundings: a private settings, runtime and data folder, the program's
// resource tables and engine steps, the shell's application with its templates and services,
// and a desktop session on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app/desktop/desktop.h"
#include "app/desktop/doc_templates.h"
#include "app/desktop/main_frame.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/frames.h"
#include "platform/doc/doc_manager.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "shell/command_line.h"
#include "shell/engine_steps.h"
#include "shell/kelvane_app.h"
#include "testing/temp_folder.h"

namespace kv::desktop::testing {

inline void Pump(int milliseconds = 30) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

/// The menu of the bar's top-level item with this caption ("&Tools"); null when it has none.
inline QMenu* TopMenu(QMenuBar& bar, const QString& caption) {
  for (QAction* top : bar.actions())
    if (top->menu() != nullptr && top->text() == caption) return top->menu();
  return nullptr;
}

/// The text of a file another process writes, once it holds some; empty after `milliseconds`.
inline std::string ReadWhenWritten(const std::filesystem::path& path, int milliseconds = 5000) {
  for (int waited = 0; waited < milliseconds; waited += 20) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    if (in && !text.str().empty()) return text.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

/// Runs the event loop until `done` holds or `milliseconds` have passed; answers whether it holds.
/// For checks of what follows a closed message box, which a loaded machine may take seconds to do.
template <class Done>
bool PumpUntil(Done done, int milliseconds = 10000) {
  for (int waited = 0; !done(); waited += 10) {
    if (waited >= milliseconds) return false;
    Pump(10);
  }
  return true;
}

/// Solves a problem file with the batch program beside the test program (without a display)
/// and answers the path of its results file; empty when the solve fails or writes none.
inline std::filesystem::path SolveInBatch(const std::filesystem::path& problem) {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "KelvaneFennic";
  const std::string command = "env -u DISPLAY '" + program.string() + "' -batch '" + problem.string() + "' > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  const std::filesystem::path results = std::filesystem::path(problem).replace_extension(".res");
  return std::filesystem::exists(results) ? results : std::filesystem::path();
}

/// Answers the message boxes the program shows while it lives, as a user pressing Enter (the
/// default button), and keeps their texts in the order they came. A reading time answers each
/// box that long after it showed, as a user does who reads it first.
class MessageBoxWatcher {
public:
  explicit MessageBoxWatcher(int readingMilliseconds = 0) : reading_(readingMilliseconds) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  const QStringList& Texts() const { return texts_; }
  /// The box's own picture saved at the moment it was answered (empty path: none).
  void SaveFirstPicture(QString path) { picture_ = std::move(path); }

private:
  void Poll() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr || !box->isVisible() || answered_.contains(box)) continue;
      answered_ << box;
      texts_ << box->text();
      if (!picture_.isEmpty()) {
        box->grab().save(picture_);
        picture_.clear();
      }
      const auto answer = [box] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
      };
      if (reading_ > 0) QTimer::singleShot(reading_, box, answer);  // dropped when the box goes first
      else answer();
    }
  }
  int reading_ = 0;
  QTimer timer_;
  QStringList texts_;
  QList<QPointer<QMessageBox>> answered_;
  QString picture_;
};

class DesktopTest : public ::testing::Test {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    // Opening documents and the working-folder setting move the current folder; each test
    // puts it back before its folder goes.
    std::error_code error;
    cwd = std::filesystem::current_path(error);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    std::filesystem::create_directories(folder / "run");
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    kv::res::kelvane::RegisterAsProgram();
    kv::shell::RegisterEngineSteps();
    app = std::make_unique<kv::shell::CKelvaneApp>();
    app->SetDocManager(std::make_unique<kv::doc::DocManager>());
    app->LoadSettings();
    InstallDesktopTemplates();
    app->RegisterDocTemplates(true);
    app->InstallDocumentServices();
  }
  void TearDown() override {
    session.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
    std::error_code error;
    std::filesystem::current_path(cwd, error);
  }
  DesktopOptions Options() const {
    DesktopOptions o;
    o.instanceSocket = folder / "run" / "kelvane" / "desktop.sock";
    o.dataFolder = folder / "data";
    o.program = "/opt/kelvane/bin/KelvaneFennic";
    o.startPages = false;
    return o;
  }
  /// Starts a session with the files (none: as a plain start).
  StartResult Start(std::vector<std::string> files = {}) {
    session = std::make_unique<DesktopSession>(*app, Options());
    info.fileList = std::move(files);
    info.showSplash = false;
    return session->Start(info);
  }
  CMainFrame& Main() { return *session->MainFrame(); }

  std::filesystem::path cwd;
  kv::test::TempFolder folder;
  std::unique_ptr<kv::shell::CKelvaneApp> app;
  std::unique_ptr<DesktopSession> session;
  kv::shell::CKVCommandLineInfo info;
};

/// The action of a command in one of the menu bar's menus, or null.
inline QAction* MenuAction(QMenuBar& bar, kv::doc::CommandId id) {
  for (QAction* top : bar.actions())
    if (QMenu* menu = top->menu())
      for (QAction* a : menu->actions())
        if (kv::gui::CommandOf(a) == id) return a;
  return nullptr;
}

}  // namespace kv::desktop::testing

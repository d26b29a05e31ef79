#pragma once
// Help windows under test: a small help file made by the program's own writer, the prompt
// service scripted, a URL handler that records what reaches the desktop, and clicks on a
// link of a browser as the user's mouse gives them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/base/services/prompt.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"
#include "shell/help/help_file.h"
#include "testing/temp_folder.h"

namespace kv::shellgui::testing {

inline void Pump(int milliseconds = 20) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

/// Receives the URLs the desktop's URL handler would open.
class UrlRecorder : public QObject {
  Q_OBJECT
public:
  UrlRecorder() {
    QDesktopServices::setUrlHandler("http", this, "Open");
    QDesktopServices::setUrlHandler("https", this, "Open");
    QDesktopServices::setUrlHandler("file", this, "Open");
  }
  ~UrlRecorder() override {
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
  }
  QList<QUrl> opened;
public slots:
  void Open(const QUrl& url) { opened << url; }
};

/// Clicks the first link whose text is text in the browser; false when no such text shows.
inline bool ClickLink(QTextBrowser& browser, const QString& text) {
  const QTextCursor found = browser.document()->find(text);
  if (found.isNull()) return false;
  QTextCursor middle(browser.document());
  middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
  browser.ensureCursorVisible();
  browser.setTextCursor(middle);
  browser.ensureCursorVisible();
  const QRect r = browser.cursorRect(middle);
  const QPoint at(r.center().x(), r.center().y());
  QWidget* viewport = browser.viewport();
  QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  QApplication::sendEvent(viewport, &release);
  return true;
}

/// A help file of four pages: a home page (topic 0x70080) with a link of every scheme, two
/// pages of topics 0x70081 and 0x70083, and a page that names a style sheet.
inline std::string SampleHelpBytes() {
  kv::shell::HelpFileWriter w;
  w.AddStream("index.htm",
              "<html><body><h1>Home page</h1>"
              "<p><a href=\"analysis/es.htm#units\">plain link</a></p>"
              "<p><a href=\"mainhelp:other.htm\">mainhelp link</a></p>"
              "<p><a href=\"examplepath:coaxial_capacitor.pbm\">example link</a></p>"
              "<p><a href=\"examplepath:../outside.pbm\">escaping example link</a></p>"
              "<p><a href=\"http://www.kelvane.example/\">http link</a></p>"
              "<p><a href=\"https://www.kelvane.example/s\">https link</a></p>"
              "<p><a href=\"file:///etc/passwd\">file link</a></p>"
              "<p><a href=\"ftp://x.example/\">ftp link</a></p>"
              "<p><a href=\"support:x\">support link</a></p>"
              "<p><a href=\"binpath:x\">binpath link</a></p>"
              "<p><a href=\"javascript:alert(1)\">script link</a></p>"
              "<p><a href=\"missing.htm\">missing link</a></p>"
              "<p><a href=\"../../etc/passwd\">climbing link</a></p>"
              "</body></html>");
  w.AddStream("analysis/es.htm", "<html><body><h1>Electrostatics page</h1><h2 id=\"units\">Units</h2>"
                                 "<p><a href=\"../index.htm\">home link</a></p></body></html>");
  w.AddStream("other.htm", "<html><body><h1>Other page</h1></body></html>");
  std::string strings = std::string("index.htm") + '\0' + "analysis/es.htm" + '\0' + "other.htm" + '\0';
  w.AddStream(kv::shell::kStringsStream, strings);
  auto u32 = [](std::uint32_t v) {
    std::string s;
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    return s;
  };
  std::string map = u32(0x70080) + u32(0) + u32(0x70081) + u32(10) + u32(0x70083) + u32(26);
  w.AddStream(kv::shell::kTopicMapStream, u32(static_cast<std::uint32_t>(map.size())) + map);
  return w.Bytes();
}

class HelpGuiTest : public ::testing::Test {
protected:
  // Before the members of a derived fixture, which may be widgets.
  HelpGuiTest() { kv::gui::testing::OffscreenApplication(); }
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    kv::res::kelvane::RegisterAsProgram();
    prompts = std::make_shared<kv::base::ScriptedPromptService>();
    previous = kv::base::SetPromptService(prompts);
    helpFile = folder / "Help" / "Kelvane.help";
    std::filesystem::create_directories(helpFile.parent_path());
    std::ofstream(helpFile, std::ios::binary) << SampleHelpBytes();
  }
  void TearDown() override { kv::base::SetPromptService(previous); }

  kv::test::TempFolder folder;
  std::filesystem::path helpFile;
  std::shared_ptr<kv::base::ScriptedPromptService> prompts;
  std::shared_ptr<kv::base::PromptService> previous;
};

}  // namespace kv::shellgui::testing

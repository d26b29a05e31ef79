#pragma once
// For GUI tests: one QApplication for the whole test program on the offscreen platform, so the
// tests need no display and paint the same pixels wherever they run.

#include <QApplication>
#include <QtGlobal>

namespace kv::gui::testing {

/// Creates the application on first use (deliberately never destroyed: it must outlive every
/// widget a test leaves behind).
inline QApplication& OffscreenApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "kv-gui-test";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

}  // namespace kv::gui::testing

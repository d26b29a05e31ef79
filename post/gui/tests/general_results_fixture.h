#pragma once
// What the results windows' tests of several families share: the user's mouse on a widget, a
// double click on a Values item's row, and the general results' field template on a problem
// world without the shell.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTreeWidget>

#include "platform/doc/application.h"
#include "platform/doc/headless_host.h"
#include "platform/gui/testing/offscreen_application.h"
#include "post/gui/field/field_templates.h"
#include "post/gui/tests/solved_examples.h"
#include "post/gui/values/values_wnd.h"
#include "problem/document/linked_interfaces.h"

namespace kv::post::gui::testing {

inline void Mouse(QWidget* target, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(type, p, target->mapToGlobal(p), button, buttons, modifiers);
  QApplication::sendEvent(target, &event);
}

inline void Click(QWidget* target, QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  Mouse(target, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, modifiers);
  Mouse(target, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, modifiers);
}

inline void DoubleClick(QWidget* target, QPoint p) {
  Click(target, p);
  Mouse(target, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
  Mouse(target, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  QCoreApplication::processEvents();
}

/// A double click on the row of a Values item, as the user makes it.
inline void DoubleClickItem(ValuesTreePane& values, int id) {
  values.Sync();
  kv::post::valuesview::ValuesItem* item = values.FindItem(id);
  ASSERT_NE(item, nullptr) << id;
  QTreeWidgetItem* w = values.WidgetItemOf(*item);
  ASSERT_NE(w, nullptr) << id;
  QTreeWidget* tree = values.Tree();
  tree->scrollToItem(w);
  const int nameEnd = std::min(tree->columnWidth(0), tree->viewport()->width()) - 4;
  DoubleClick(tree->viewport(), QPoint(nameEnd, tree->visualItemRect(w).center().y()));
  values.Sync();
}

/// The general results template (a ".res" opens its problem, which asks for its results) with
/// the problem template and its services, undone after each test.
class GeneralResultsTest : public ::testing::Test {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    app_.SetQuiet(true);
    RegisterFieldPictureClasses();
    AddProblemTemplate(app_);
    auto fields = std::make_unique<FieldResultsTemplate>();
    fields_ = fields.get();
    app_.AddDocTemplate(std::move(fields));
    InstallGeneralResultsOpener(fields_);
    previous_ = InstallProblemServices();
  }
  void TearDown() override {
    app_.GetDocManager().CloseAllDocuments(true);
    InstallGeneralResultsOpener(nullptr);
    SetProblemDocumentServices(previous_);
  }

  kv::doc::HeadlessHost host_;
  kv::doc::Application app_;
  FieldResultsTemplate* fields_ = nullptr;
  ProblemDocumentServices previous_;
};

}  // namespace kv::post::gui::testing

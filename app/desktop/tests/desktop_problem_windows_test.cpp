// The problem's windows in the desktop, driven by keys and clicks on the offscreen platform:
// File New through the new-problem wizard for every kind, the problem tree's commands (open,
// solve on the worker, analyse), a problem whose files are missing, the property sheet's ranges
// and the links page with the document layer's link rules.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>

#include "app/desktop/document_views.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "examples/generator/examples.h"
#include "platform/base/res/resource_module.h"
#include "platform/doc/doc_template.h"
#include "platform/gui/qt_text.h"
#include "problem/document/problem_doc.h"
#include "problem/gui/problem_sheet.h"
#include "problem/sheet/problem_sheet_rules.h"
#include "problem/status/results_status.h"
#include "testing/bytes.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::Pump;
using ProblemGui::CProblemPropsGeneral;
using ProblemGui::CProblemPropsLink;
using ProblemGui::CProblemPropsName;
using ProblemGui::CProblemPropsTiming;
namespace fs = std::filesystem;

void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(w, &release);
}

// Replaces an edit's text as a user does: select all, then type.
void Type(QWidget* w, const QString& text) {
  w->setFocus();
  Key(w, Qt::Key_A, Qt::ControlModifier);
  Key(w, Qt::Key_Backspace);
  for (QChar c : text) Key(w, 0, Qt::NoModifier, QString(c));
}

void Click(QWidget* w) {
  const QPoint at = w->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Picks a combo entry by the keyboard (Home, then Down), which sends its selection change.
void Choose(QComboBox* combo, int index) {
  combo->setFocus();
  Key(combo, Qt::Key_Home);
  for (int k = 0; k < index; ++k) Key(combo, Qt::Key_Down);
}

template <class W> W* Control(kv::gui::Dialog* page, int id) {
  kv::gui::Control* c = page->GetDlgItem(id);
  return c != nullptr ? c->As<W>() : nullptr;
}

kv::gui::PropertySheet* ActiveSheet() {
  return dynamic_cast<kv::gui::PropertySheet*>(QApplication::activeModalWidget());
}

// Runs `drive` once the modal sheet is up (the code that opens it waits in its loop meanwhile).
void WhenSheetShows(std::function<void(kv::gui::PropertySheet&)> drive) {
  auto attempt = std::make_shared<std::function<void(int)>>();
  *attempt = [drive, attempt](int left) {
    if (kv::gui::PropertySheet* sheet = ActiveSheet(); sheet != nullptr && sheet->isVisible()) {
      drive(*sheet);
      return;
    }
    if (left > 0) QTimer::singleShot(20, [attempt, left] { (*attempt)(left - 1); });
  };
  QTimer::singleShot(20, [attempt] { (*attempt)(200); });
}

class ProblemWindowsTest : public DesktopTest {
protected:
  std::vector<ProblemOutlineView*> Trees() {
    std::vector<ProblemOutlineView*> out;
    for (kv::ui::CDockablePaneWithFrame* pane : kv::ui::GetPaneRegistry().Panes())
      if (auto* frame = pane->GetDockableFrame())
        if (auto* view = dynamic_cast<ProblemOutlineView*>(frame->GetActiveView())) out.push_back(view);
    return out;
  }
  ProblemOutlineView* TreeOf(CProblemDoc* problem) {
    for (ProblemOutlineView* tree : Trees())
      if (tree->GetDocument() == problem) return tree;
    return nullptr;
  }
  CProblemDoc* ProblemAt(const fs::path& path) {
    for (CProblemDoc* problem : app->GetProblemDocuments())
      if (problem->GetPathName() == path) return problem;
    return nullptr;
  }
  kv::examples::WrittenExample Example(const std::string& name) {
    std::vector<kv::examples::WrittenExample> written;
    EXPECT_EQ(kv::examples::WriteExamples(folder / "examples", &written, name), "");
    return written.at(0);
  }
};

TEST_F(ProblemWindowsTest, NewProblemForEveryKindNamesAndCreatesItsFiles) {
  ASSERT_EQ(Start(), StartResult::Running);
  testing::MessageBoxWatcher boxes;
  fs::create_directories(folder / "new");
  for (int position = 0; position < 10; ++position) {
    const int kind = ProblemSheet::KindAtPosition(position);
    SCOPED_TRACE("kind " + std::to_string(kind));
    const std::string name = "p" + std::to_string(kind);
    bool drove = false;
    WhenSheetShows([&](kv::gui::PropertySheet& sheet) {
      drove = true;
      auto* page = dynamic_cast<CProblemPropsName*>(sheet.GetActivePage());
      ASSERT_NE(page, nullptr);
      EXPECT_FALSE(sheet.WizardButtons() & kv::gui::PSWIZB_NEXT) << "no name yet";
      Type(Control<QLineEdit>(page, CProblemPropsName::kFolder), kv::gui::ToQString((folder / "new").string()));
      Type(Control<QLineEdit>(page, CProblemPropsName::kName), kv::gui::ToQString(name));
      EXPECT_TRUE(sheet.WizardButtons() & kv::gui::PSWIZB_NEXT);
      Click(sheet.Button(0x3024));
      auto* general = dynamic_cast<CProblemPropsGeneral*>(sheet.GetActivePage());
      ASSERT_NE(general, nullptr);
      EXPECT_EQ(Control<QLineEdit>(general, CProblemPropsGeneral::kModel)->text().toStdString(), name + ".mod");
      Choose(Control<QComboBox>(general, CProblemPropsGeneral::kKind), position);
      if (ProblemProps::IsTransient(kind)) {
        Click(sheet.Button(0x3024));
        ASSERT_NE(dynamic_cast<CProblemPropsTiming*>(sheet.GetActivePage()), nullptr) << "transient kinds have a Timing page";
        auto* timing = sheet.GetActivePage();
        Type(Control<QLineEdit>(timing, CProblemPropsTiming::kTimeLimit), "10");
        Type(Control<QLineEdit>(timing, CProblemPropsTiming::kStep), "1");
        Type(Control<QLineEdit>(timing, CProblemPropsTiming::kInterval), "2");
      }
      Click(sheet.Button(kv::gui::ID_WIZFINISH));
    });
    SendCommand(Main(), 57600);
    Pump(50);
    ASSERT_TRUE(drove);
    const fs::path path = folder / "new" / (name + ".pbm");
    CProblemDoc* problem = ProblemAt(path);
    ASSERT_NE(problem, nullptr) << boxes.Texts().join("|").toStdString();
    EXPECT_EQ(problem->kind, kind);
    const std::string dataExtension = BuiltInDefaultExtension(kDataSlot, kDataSlot, ProblemProps::DataKindOf(kind));
    EXPECT_EQ(problem->GetModelPath(), (folder / "new" / (name + ".mod")).string());
    EXPECT_EQ(problem->GetDataPath(), (folder / "new" / (name + dataExtension)).string());
    if (ProblemProps::IsTransient(kind)) {
      EXPECT_EQ(problem->computeSchedule[1], 10.0f);
      EXPECT_EQ(problem->outputSchedule[2], 2.0f);
    }
    // Saving the new problem writes it with its model and data files.
    SendCommand(*problem, ProblemCommands::kSaveAll);
    Pump(20);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::exists(problem->GetModelPath())) << boxes.Texts().join("|").toStdString();
    EXPECT_TRUE(fs::exists(problem->GetDataPath()));
    ProblemOutlineView* tree = TreeOf(problem);
    ASSERT_NE(tree, nullptr);
    const QStringList lines = tree->Lines();
    EXPECT_TRUE(lines.join("|").contains(kv::gui::ToQString("Data: " + name + dataExtension))) << lines.join("|").toStdString();
    EXPECT_FALSE(lines.join("|").contains("(missing)")) << lines.join("|").toStdString();
  }
}

}  // namespace
}  // namespace kv::desktop

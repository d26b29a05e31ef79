// The harmonics dialog driven as a user does, offscreen: the views, the approximation count and
// its refusals, the quantity and contour dialogs with their cancellations, the table's copy,
// and the settings written when it closes. Screenshots go to the build folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>
#include <functional>

#include "addins/harmonics/gui/dialogs/harmonics_dialog.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/ondrel.h"
#include "testing/temp_folder.h"

namespace ondrel::gui {
namespace {

void ClickAt(QWidget* w, QPoint at) {
  ASSERT_NE(w, nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}
void Click(QWidget* w) { ClickAt(w, w ? w->rect().center() : QPoint()); }
void Key(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}
void Type(QLineEdit* w, const QString& text) {
  w->setFocus();
  w->selectAll();
  Key(w, Qt::Key_Backspace);
  for (QChar c : text) Key(w, 0, QString(c));
  Key(w, Qt::Key_Return);
}
// Moves a closed drop-down list to the item by arrow keys.
void Choose(QComboBox* box, int index) {
  while (box->currentIndex() < index) Key(box, Qt::Key_Down);
  while (box->currentIndex() > index) Key(box, Qt::Key_Up);
}

template <class W>
void WhenModal(std::function<void(W&)> act, int tries = 250) {
  QTimer::singleShot(20, [act, tries] {
    if (auto* w = dynamic_cast<W*>(QApplication::activeModalWidget())) {
      act(*w);
    } else if (tries > 0) {
      WhenModal<W>(act, tries - 1);
    } else {
      ADD_FAILURE() << "the expected window did not open";
      if (QWidget* top = QApplication::activeModalWidget()) top->close();
    }
  });
}

// Values along the contour: a constant 1 on the quantity of value id 5, a sum of known
// harmonics on any other.
class FakeSource final : public SectionSource {
public:
  bool ReadSections(int valueId) override {
    reads.push_back(valueId);
    if (valueId == 1006) return false;  // as after the reader's message
    sections_.assign(400, ContourSection{});
    for (int i = 0; i < 400; ++i) {
      const double x0 = 2 * kPi * i / 400, x1 = 2 * kPi * (i + 1) / 400;
      auto f = [valueId](double x) { return valueId == 5 ? 1.0 : 2 * std::sin(x) + 0.5 * std::sin(3 * x + 1); };
      sections_[static_cast<std::size_t>(i)].Set(x0, f(x0), x1, f(x1));
    }
    return true;
  }
  const std::vector<ContourSection>& Sections() const override { return sections_; }
  std::string DocumentName() override { return "motor.pbm"; }
  std::vector<int> reads;

private:
  std::vector<ContourSection> sections_;
};

class HarmonicsDialogTest : public ::testing::Test {
protected:
  HarmonicsDialogTest() {
    kv::gui::testing::OffscreenApplication();
    CurrentProblemKind() = 1;
    CurrentProblemClass() = 0;
    source.ReadSections(6);
    analysis.quantity.Set(6);
  }
  void Shot(QWidget& w, const char* name) {
    QApplication::processEvents();
    w.grab().save(QString(KV_BINARY_DIR "/") + name + ".png");
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const kv::base::Prompt& p : prompts.Asked()) texts.push_back(p.text);
    prompts.Service().Clear();
    return texts;
  }

  kv::base::ModuleScope scope{kv::res::ondrel::Module()};
  kv::base::ScopedScriptedPrompts prompts;
  kv::test::TempFolder folder{"ondrel-gui-"};
  SettingsFile settings{folder.path() / "OndrelAddin.INI"};
  FakeSource source;
  HarmonicAnalysis analysis;
};

TEST_F(HarmonicsDialogTest, ViewsShowTheirControlsAndPlots) {
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  EXPECT_EQ(dialog.quantityEdit->text().toStdString(), "Flux density");
  EXPECT_EQ(dialog.partEdit->text().toStdString(), "Whole period");
  EXPECT_TRUE(dialog.plot->isVisible());
  EXPECT_FALSE(dialog.table->isVisible());
  Shot(dialog, "ondrel_amplitudes");
  // Circles on stems: harmonic 1 (amplitude 2, the largest) at the top, harmonic 2 (none) on
  // the bottom line, harmonic 3 (a quarter of it) in between.
  QApplication::processEvents();
  const QRect c1 = dialog.plot->AmplitudeCircle(1), c2 = dialog.plot->AmplitudeCircle(2),
              c3 = dialog.plot->AmplitudeCircle(3);
  EXPECT_LT(c1.center().y(), c3.center().y());
  EXPECT_LT(c3.center().y(), c2.center().y());
  EXPECT_NEAR(c2.center().y() - c3.center().y(), (c2.center().y() - c1.center().y()) / 4.0, 2.0);
  const QImage before = dialog.plot->grab().toImage();
  EXPECT_EQ(before.pixelColor(c1.center()), QColor(255, 255, 220));
  EXPECT_EQ(before.pixelColor(c3.center()), QColor(255, 255, 220));
  // A click on harmonic 3's circle selects it; a click beside every circle keeps it.
  ClickAt(dialog.plot, c3.center());
  EXPECT_EQ(dialog.plot->Selected(), 3);
  ClickAt(dialog.plot, c3.center() + QPoint(0, -30));
  EXPECT_EQ(dialog.plot->Selected(), 3);
  const QImage selected = dialog.plot->grab().toImage();
  EXPECT_EQ(selected.pixelColor(c3.center()), QColor(220, 220, 0));
  EXPECT_EQ(selected.pixelColor(c1.center()), QColor(255, 255, 220));
  Shot(dialog, "ondrel_amplitudes");
  // The scroll bar's arrows move the first harmonic shown.
  const int middle = dialog.scroll->height() / 2;
  ClickAt(dialog.scroll, QPoint(dialog.scroll->width() - 4, middle));
  EXPECT_EQ(dialog.plot->First(), 2);
  EXPECT_EQ(dialog.plot->AmplitudeCircle(3).center().x(), c2.center().x());
  ClickAt(dialog.scroll, QPoint(4, middle));
  EXPECT_EQ(dialog.plot->First(), 1);

  Choose(dialog.viewList, 1);
  QApplication::processEvents();
  EXPECT_EQ(dialog.plot->Selected(), 3);
  Shot(dialog, "ondrel_amplitudes_phases");
  Choose(dialog.viewList, 2);
  EXPECT_TRUE(dialog.table->isVisible());
  EXPECT_FALSE(dialog.plot->isVisible());
  EXPECT_EQ(dialog.table->item(1, 1)->text().toStdString(), "2");
  EXPECT_EQ(dialog.table->item(3, 2)->text().toStdString(), "57.3");
  Shot(dialog, "ondrel_table");
  Choose(dialog.viewList, 3);
  EXPECT_TRUE(dialog.xyPlot->isVisible());
  EXPECT_TRUE(dialog.countEdit->isVisible());
  EXPECT_FALSE(dialog.table->isVisible());
  Shot(dialog, "ondrel_xy");
  Click(dialog.closeButton);
  // Every key of the settings file is written on closing.
  const SettingsFile back(settings.Path());
  EXPECT_EQ(back.ReadInt("ControlValues", "View", -1), 3);
  for (const char* key : {"WindowX", "WindowY", "WindowCX", "WindowCY"})
    EXPECT_NE(back.ReadInt("MainWindow", key, -12345), -12345) << key;
  EXPECT_EQ(back.ReadInt("Contour", "Part", -1), 1);
  EXPECT_EQ(back.ReadInt("Contour", "Symm1", -1), 1);
  EXPECT_EQ(back.ReadInt("Approx", "NumHarmonics", -1), 5);
}

TEST_F(HarmonicsDialogTest, TheApproximationCountIsBoundedAndRefusalsSayWhy) {
  settings.WriteInt("ControlValues", "View", 3);
  analysis.numHarmonics = 2000;
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  EXPECT_TRUE(dialog.xyPlot->isVisible());
  EXPECT_EQ(dialog.countEdit->text(), "1000");
  Click(dialog.countUp);
  EXPECT_EQ(dialog.countEdit->text(), "1000");
  Type(dialog.countEdit, "1500");
  EXPECT_EQ(Messages(), std::vector<std::string>{"Sorry, you can not specify more then 1000 harmonics here.\n"});
  EXPECT_EQ(dialog.countEdit->text(), "1000");
  Type(dialog.countEdit, "0");
  Click(dialog.countDown);
  EXPECT_EQ(dialog.countEdit->text(), "0");
  Click(dialog.countUp);
  Click(dialog.countUp);
  EXPECT_EQ(dialog.countEdit->text(), "2");
  EXPECT_EQ(dialog.Analysis().numHarmonics, 2);
  Type(dialog.countEdit, "x3");
  EXPECT_EQ(Messages(), std::vector<std::string>{"Please enter a positive integer."});
  EXPECT_EQ(dialog.countEdit->text(), "x3");  // the typed text stays
  EXPECT_EQ(dialog.Analysis().numHarmonics, 2);
  Type(dialog.countEdit, "1");
  Shot(dialog, "ondrel_xy_one_harmonic");
}

TEST_F(HarmonicsDialogTest, TheContourDialogAppliesAtOnceAndCancelPutsBack) {
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  Choose(dialog.viewList, 2);
  WhenModal<ContourDialog>([&](ContourDialog& c) {
    EXPECT_FALSE(c.symmetryList->isEnabled());
    EXPECT_EQ(c.symmetryList->count(), 0);
    Choose(c.partList, 1);
    EXPECT_TRUE(c.symmetryList->isEnabled());
    EXPECT_EQ(c.symmetryList->currentIndex(), 0);
    Choose(c.symmetryList, 2);
    EXPECT_EQ(dialog.partEdit->text().toStdString(), "Half period (Symmetry to the point O)");
    Shot(c, "ondrel_contour");
    Choose(c.partList, 0);
    EXPECT_EQ(c.symmetryList->count(), 0);
    Choose(c.partList, 1);
    EXPECT_EQ(c.symmetryList->currentIndex(), 2);  // the last symmetry again
    c.reject();
  });
  const std::string before = dialog.table->item(2, 1)->text().toStdString();
  Click(dialog.contourButton);
  EXPECT_EQ(dialog.Analysis().part, 1);
  EXPECT_EQ(dialog.Analysis().symm1, 1);
  EXPECT_EQ(dialog.partEdit->text().toStdString(), "Whole period");
  EXPECT_EQ(dialog.table->item(2, 1)->text().toStdString(), before);

  // Kept: half period, symmetry to the axis X.
  WhenModal<ContourDialog>([&](ContourDialog& c) {
    Choose(c.partList, 1);
    c.accept();
  });
  Click(dialog.contourButton);
  EXPECT_EQ(dialog.Analysis().part, 2);
  EXPECT_EQ(dialog.Analysis().Sections().size(), 800u);
}

TEST_F(HarmonicsDialogTest, TheQuantityDialogChoosesAndCancelPutsBack) {
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  WhenModal<ValuesDialog>([&](ValuesDialog& v) {
    ASSERT_NE(v.tree->currentItem(), nullptr);
    EXPECT_EQ(v.tree->currentItem()->data(0, Qt::UserRole).toInt(), 6);
    v.tree->setFocus();
    Key(v.tree, Qt::Key_Up);  // the potential
    EXPECT_EQ(dialog.quantityEdit->text().toStdString(), "Vector potential");
    EXPECT_EQ(dialog.table->item(0, 1)->text().toStdString(), "1");
    Shot(v, "ondrel_values");
    v.reject();
  });
  Click(dialog.quantityButton);
  EXPECT_EQ(dialog.quantityEdit->text().toStdString(), "Flux density");
  EXPECT_EQ(source.reads.back(), 6);
  EXPECT_EQ(dialog.table->item(1, 1)->text().toStdString(), "2");

  // A quantity whose values cannot be read keeps the last results on screen.
  WhenModal<ValuesDialog>([&](ValuesDialog& v) {
    Key(v.tree, Qt::Key_Right);  // open the flux density
    Key(v.tree, Qt::Key_Down);   // its X component
    EXPECT_EQ(dialog.table->item(1, 1)->text().toStdString(), "2");
    v.accept();
  });
  Click(dialog.quantityButton);
  EXPECT_EQ(dialog.Analysis().quantity.valueId, 1006);
  EXPECT_EQ(dialog.quantityEdit->text().toStdString(), "Flux density X");
}

TEST_F(HarmonicsDialogTest, CopiesOfTheTable) {
  settings.WriteInt("ControlValues", "View", 2);
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  EXPECT_EQ(dialog.SelectedText(), "");
  EXPECT_EQ(Messages(), std::vector<std::string>{"Please select some harmonics in the list."});
  dialog.table->setFocus();
  dialog.table->selectRow(3);
  dialog.CopySelected();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "3\t0.49991\t57.3\r\n");
  dialog.CopyAll();
  EXPECT_EQ(QApplication::clipboard()->text().count("\r\n"), 1001);
}

}  // namespace
}  // namespace ondrel::gui

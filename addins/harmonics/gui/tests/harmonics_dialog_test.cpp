// The harmonics dialog driven as a user does, offscreen: the views, the approximation count and
// its refusals, the quantity and contour dialogs with their cancellations, the table's copy,
// and the settings written when it closes; the plots' tool tips, legend and pictures, the
// resizing rules, the help of each dialog and the quantity images. Screenshots go to the build
// folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QFile>
#include <QFrame>
#include <QHelpEvent>
#include <QLayout>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QTextBrowser>
#include <QToolTip>
#include <QUrl>
#include <QTreeWidget>
#include <cmath>
#include <functional>

#include "addins/harmonics/gui/dialogs/harmonics_dialog.h"
#include "addins/module/gui/help_window.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/testing/offscreen_application.h"
#include "res/ondrel.h"
#include "testing/temp_folder.h"

namespace ondrel::gui {
namespace {

// sendEvent delivers at once, without the event queue, so what the click causes has happened when
// this returns. A click that opens a modal dialog therefore returns only after that dialog has
// closed. The assertion leaves this helper alone; the calling test goes on.
void ClickAt(QWidget* w, QPoint at) {
  ASSERT_NE(w, nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  // The release names the left button as its cause but no button as still held, as Qt reports the
  // state after the event.
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}
// A null widget is passed on with an empty point, so that the assertion in ClickAt reports it
// instead of rect() being called on null.
void Click(QWidget* w) { ClickAt(w, w ? w->rect().center() : QPoint()); }
// The tool tip the widget shows for a rest of the mouse at the point (empty: none).
QString ToolTipAt(QWidget* w, QPoint at) {
  // QToolTip may still hold the tip of an earlier point. The text therefore counts only if the
  // widget accepted this event; an ignored one gives the empty string.
  QToolTip::hideText();
  QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
  QApplication::sendEvent(w, &help);
  return help.isAccepted() ? QToolTip::text() : QString();
}
// The help window the dialog opened (null when none).
kv::addin_module::HelpWindow* HelpOf(QWidget& dialog) { return kv::addin_module::HelpWindowOf(&dialog); }
// How many pixels of the colour lie in the rectangle of the image.
int CountColour(const QImage& image, const QRect& r, const QColor& colour) {
  // The right() and bottom() of a QRect are its last column and row, hence the <= in both loops.
  // The rectangle is clipped to the image, so one lying wholly outside counts 0. Only exact
  // matches count: a pixel blended by smoothing is left out.
  int n = 0;
  for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
    for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
      if (image.pixelColor(x, y) == colour) ++n;
  return n;
}
// A printable character needs only its text, so Type passes key 0 with it; keys such as the arrows
// go by their code and need no text.
void Key(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}
// Goes through key events because setText would emit neither textEdited nor editingFinished, and
// the dialog has to react as it does to a user. Backspace removes the selected old text, so typing
// "" leaves the edit empty; Return then ends the editing.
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

// Must be called before the click that opens the window, since that click blocks in the window's
// own event loop, where the timer then fires. It looks every 20 ms, 251 times at most, which is
// about five seconds. The action has to end with accept or reject, or the click does not return.
template <class W>
void WhenModal(std::function<void(W&)> act, int tries = 250) {
  // The action and the count are captured by value, because this call has returned by the time the
  // timer fires.
  QTimer::singleShot(20, [act, tries] {
    if (auto* w = dynamic_cast<W*>(QApplication::activeModalWidget())) {
      act(*w);
    } else if (tries > 0) {
      WhenModal<W>(act, tries - 1);
    } else {
      // Another modal window may be the one holding up the test; closing it lets the blocked click
      // return, so the test fails instead of hanging.
      ADD_FAILURE() << "the expected window did not open";
      if (QWidget* top = QApplication::activeModalWidget()) top->close();
    }
  });
}

// Values along the contour: a constant 1 on the quantity of value id 5, a sum of known
// harmonics on any other.
class FakeSource final : public SectionSource {
public:
  // Replaces the sections with 400 equal steps over one period, from 0 to 2 pi.
  bool ReadSections(int valueId) override {
    // Noted before the refusal below, so the list holds the ids that failed as well.
    reads.push_back(valueId);
    // Leaves before the sections are touched, so the values of the last successful read remain.
    if (valueId == 1006) return false;  // as after the reader's message
    sections_.assign(400, ContourSection{});
    for (int i = 0; i < 400; ++i) {
      // The end of step i is computed by the same expression as the start of step i + 1, so
      // neighbouring sections meet without a gap.
      const double x0 = 2 * kPi * i / 400, x1 = 2 * kPi * (i + 1) / 400;
      auto f = [this, valueId](double x) {
        if (values) return values(x);
        // The known harmonics are 1 with amplitude 2 and 3 with amplitude 0.5 and a phase of 1
        // radian, or 57.3 degrees. Straight lines between the samples lower harmonic n by (sin a /
        // a) squared with a = n * pi / 400. For n = 3 this turns 0.5 into 0.49991, the text
        // expected in the tests below; for n = 1 the loss vanishes in rounding and the table shows
        // 2.
        return valueId == 5 ? 1.0 : 2 * std::sin(x) + 0.5 * std::sin(3 * x + 1);
      };
      sections_[static_cast<std::size_t>(i)].Set(x0, f(x0), x1, f(x1));
    }
    return true;
  }
  // The reference stays good over later reads, but its contents change with each successful one.
  const std::vector<ContourSection>& Sections() const override { return sections_; }
  // The tests expect the name without its extension, "motor", in pictures and as the offered file
  // name.
  std::string DocumentName() override { return "motor.pbm"; }
  std::vector<int> reads;
  /// When set, the values along the contour whatever the quantity.
  std::function<double(double)> values;

private:
  std::vector<ContourSection> sections_;
};

// Each test gets a fresh fixture. The members are built in the order of their declaration, before
// the body of the constructor, and destroyed in reverse.
class HarmonicsDialogTest : public ::testing::Test {
protected:
  HarmonicsDialogTest() {
    // Qt needs the application object before the first widget is made.
    kv::gui::testing::OffscreenApplication();
    // The kind and class are shared by the whole program, not held by the fixture. They are set
    // anew here because one test below changes the kind and does not put it back.
    CurrentProblemKind() = 1;
    CurrentProblemClass() = 0;
    // The source starts without sections, so the dialog would have nothing to analyse. The id read
    // has to match the quantity set in the analysis on the next line.
    source.ReadSections(6);
    analysis.quantity.Set(6);
  }
  // Pending layouts and repaints are carried out first, so that the picture shows the current
  // state. A second shot under the same name replaces the first.
  void Shot(QWidget& w, const char* name) {
    QApplication::processEvents();
    w.grab().save(QString(KV_BINARY_DIR "/") + name + ".png");
  }
  // Hands over the messages asked so far and clears them, so each check covers everything since
  // the previous call. An unexpected message from a step in between makes the next comparison
  // fail.
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const kv::base::Prompt& p : prompts.Asked()) texts.push_back(p.text);
    prompts.Service().Clear();
    return texts;
  }

  // Declared first and so destroyed last: the module's resources stay selected while the other
  // members exist.
  kv::base::ModuleScope scope{kv::res::ondrel::Module()};
  kv::base::ScopedScriptedPrompts prompts;
  kv::test::TempFolder folder{"ondrel-gui-"};
  // Takes its path from the folder, which therefore has to be declared before it.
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
  // Taken by value, so they still tell the first positions after the scrolling below.
  const QRect c1 = dialog.plot->AmplitudeCircle(1), c2 = dialog.plot->AmplitudeCircle(2),
              c3 = dialog.plot->AmplitudeCircle(3);
  EXPECT_LT(c1.center().y(), c3.center().y());
  EXPECT_LT(c3.center().y(), c2.center().y());
  // y grows downwards, so the height of a stem is the bottom line's y less the circle's. Harmonic
  // 3 has 0.5 against 2, a quarter of the tallest stem; two pixels are allowed for rounding.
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
  // Selecting changes the fill of the one circle from pale to strong yellow; that of harmonic 1
  // has to stay pale.
  EXPECT_EQ(selected.pixelColor(c3.center()), QColor(220, 220, 0));
  EXPECT_EQ(selected.pixelColor(c1.center()), QColor(255, 255, 220));
  Shot(dialog, "ondrel_amplitudes");
  // The scroll bar's arrows move the first harmonic shown.
  const int middle = dialog.scroll->height() / 2;
  // Four pixels from the end lies within the arrow button, so the bar moves by a single step and
  // not by a page.
  ClickAt(dialog.scroll, QPoint(dialog.scroll->width() - 4, middle));
  EXPECT_EQ(dialog.plot->First(), 2);
  // With harmonic 2 now the first, each circle has moved one place to the left, and harmonic 3
  // stands where harmonic 2 was.
  EXPECT_EQ(dialog.plot->AmplitudeCircle(3).center().x(), c2.center().x());
  ClickAt(dialog.scroll, QPoint(4, middle));
  EXPECT_EQ(dialog.plot->First(), 1);

  // The list's items are 0 for the amplitudes, 1 for amplitudes and phases, 2 for the table and 3
  // for the XY plot. The selection made above has to survive the change of view.
  Choose(dialog.viewList, 1);
  QApplication::processEvents();
  EXPECT_EQ(dialog.plot->Selected(), 3);
  Shot(dialog, "ondrel_amplitudes_phases");
  Choose(dialog.viewList, 2);
  EXPECT_TRUE(dialog.table->isVisible());
  EXPECT_FALSE(dialog.plot->isVisible());
  // The row is the number of the harmonic, with the mean in row 0. Column 1 holds the amplitude
  // and column 2 the phase in degrees.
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
  // A new object on the same path, so the values come from the file and not from what the dialog's
  // settings hold. The defaults -1 and -12345 are unlike any expected value, so a missing key
  // shows.
  EXPECT_EQ(back.ReadInt("ControlValues", "View", -1), 3);
  for (const char* key : {"WindowX", "WindowY", "WindowCX", "WindowCY"})
    EXPECT_NE(back.ReadInt("MainWindow", key, -12345), -12345) << key;
  EXPECT_EQ(back.ReadInt("Contour", "Part", -1), 1);
  EXPECT_EQ(back.ReadInt("Contour", "Symm1", -1), 1);
  EXPECT_EQ(back.ReadInt("Approx", "NumHarmonics", -1), 5);
}

TEST_F(HarmonicsDialogTest, TheApproximationCountIsBoundedAndRefusalsSayWhy) {
  // Written before the dialog is made, so that it opens with the XY plot and its count edit.
  settings.WriteInt("ControlValues", "View", 3);
  // Above the limit on purpose: the dialog has to open with 1000. The arrow up then stays at 1000
  // without a message, as the next look at Messages() shows.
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
  // Zero is accepted and is the lower bound: the arrow down leaves it at 0, and two clicks up give
  // 2. A message from any of this would turn up in the comparison after "x3".
  Type(dialog.countEdit, "0");
  Click(dialog.countDown);
  EXPECT_EQ(dialog.countEdit->text(), "0");
  Click(dialog.countUp);
  Click(dialog.countUp);
  EXPECT_EQ(dialog.countEdit->text(), "2");
  EXPECT_EQ(dialog.Analysis().numHarmonics, 2);
  Type(dialog.countEdit, "x3");
  // One message for the whole entry, given when the editing ends and not for each key.
  EXPECT_EQ(Messages(), std::vector<std::string>{"Please enter a positive integer."});
  EXPECT_EQ(dialog.countEdit->text(), "x3");  // the typed text stays
  EXPECT_EQ(dialog.Analysis().numHarmonics, 2);
  // A number applies as it is typed, before editing ends.
  dialog.countEdit->setFocus();
  dialog.countEdit->selectAll();
  // No Return follows: the analysis and the plot have to take the 7 from the key alone.
  Key(dialog.countEdit, 0, "7");
  EXPECT_EQ(dialog.Analysis().numHarmonics, 7);
  EXPECT_EQ(dialog.xyPlot->Count(), 7);
  Type(dialog.countEdit, "1");
  Shot(dialog, "ondrel_xy_one_harmonic");
}

TEST_F(HarmonicsDialogTest, ARefusedCountSaysWhyOnceThoughTheBoxTakesTheFocus) {
  settings.WriteInt("ControlValues", "View", 3);
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  // Qt gives the keyboard focus only within the active window. Without this the edit would not
  // lose it to the message box, and the case under test would not arise.
  QApplication::setActiveWindow(&dialog);
  QApplication::processEvents();
  // Real message boxes, as the program shows them: each takes the focus from the edit while
  // it is up, and is answered with OK.
  auto previous = kv::base::SetPromptService(std::make_shared<kv::gui::QtPromptResponder>("Kelvane"));
  QStringList shown;
  QTimer answer;
  // The box runs its own event loop inside Type, and the timer goes on firing there. Each tick
  // that finds a box notes its text and presses OK, which lets Type return.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown << box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  answer.start(10);
  const QString notANumber = "Please enter a positive integer.";
  // For each typed text, the boxes expected and what the edit shows afterwards. A text that is no
  // number stays to be corrected, while 1500 is replaced by the limit.
  struct Case { const char* typed; QStringList messages; const char* after; } cases[] = {
      {"x3", {notANumber}, "x3"},  // the typed text stays
      {"", {notANumber}, ""},
      {"1500", {"Sorry, you can not specify more then 1000 harmonics here.\n"}, "1000"},
      {"12", {}, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    shown.clear();
    Type(dialog.countEdit, c.typed);
    // Gives a second box, put off by the change of focus, the time to open and be noted before the
    // count is checked.
    for (int k = 0; k < 20; ++k) QApplication::processEvents();
    // Joined into one string, so a failure prints every message and a repeated one shows as
    // "text|text".
    EXPECT_EQ(shown.join("|").toStdString(), c.messages.join("|").toStdString());
    EXPECT_EQ(dialog.countEdit->text(), QString(c.after));
  }
  // The number of the last case; the "x" typed next must not change it.
  EXPECT_EQ(dialog.Analysis().numHarmonics, 12);
  // An arrow pressed on a text that is no number: one box too.
  Type(dialog.countEdit, "x");
  // Drops the message that typing "x" gave, so that only the box from the arrow is counted.
  shown.clear();
  Click(dialog.countUp);
  for (int k = 0; k < 20; ++k) QApplication::processEvents();
  EXPECT_EQ(shown.join("|").toStdString(), notANumber.toStdString());
  EXPECT_EQ(dialog.countEdit->text(), "x");
  EXPECT_EQ(dialog.Analysis().numHarmonics, 12);
  // The timer's function refers to locals of this test, so it is stopped before they go. The
  // scripted prompts are then put back in place of the real boxes.
  answer.stop();
  kv::base::SetPromptService(previous);
}

TEST_F(HarmonicsDialogTest, TheContourDialogAppliesAtOnceAndCancelPutsBack) {
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  Choose(dialog.viewList, 2);
  // The captures by reference hold because the function runs inside the Click below, while this
  // test's locals still exist.
  WhenModal<ContourDialog>([&](ContourDialog& c) {
    // A whole period needs no symmetry, so the list is empty and disabled until half a period is
    // chosen.
    EXPECT_FALSE(c.symmetryList->isEnabled());
    EXPECT_EQ(c.symmetryList->count(), 0);
    Choose(c.partList, 1);
    EXPECT_TRUE(c.symmetryList->isEnabled());
    EXPECT_EQ(c.symmetryList->currentIndex(), 0);
    Choose(c.symmetryList, 2);
    // The main dialog shows the choice while the small one is still open, before any OK.
    EXPECT_EQ(dialog.partEdit->text().toStdString(), "Half period (Symmetry to the point O)");
    Shot(c, "ondrel_contour");
    Choose(c.partList, 0);
    EXPECT_EQ(c.symmetryList->count(), 0);
    Choose(c.partList, 1);
    // Going back to the whole period emptied the list, so item 2 must have been remembered
    // elsewhere.
    EXPECT_EQ(c.symmetryList->currentIndex(), 2);  // the last symmetry again
    c.reject();
  });
  // Read after the action was queued but before it can run, since no events are processed until
  // the click; it is still the text of the first state.
  const std::string before = dialog.table->item(2, 1)->text().toStdString();
  Click(dialog.contourButton);
  // The analysis counts from 1 where the lists count from 0: part 1 is list item 0, the whole
  // period, and part 2 is item 1, the half.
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
  // The 400 sections read are taken as half a period, and the symmetry supplies another 400.
  EXPECT_EQ(dialog.Analysis().Sections().size(), 800u);
}

TEST_F(HarmonicsDialogTest, TheQuantityDialogChoosesAndCancelPutsBack) {
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  WhenModal<ValuesDialog>([&](ValuesDialog& v) {
    // Asserted because the next line goes through the pointer.
    ASSERT_NE(v.tree->currentItem(), nullptr);
    EXPECT_EQ(v.tree->currentItem()->data(0, Qt::UserRole).toInt(), 6);
    v.tree->setFocus();
    Key(v.tree, Qt::Key_Up);  // the potential
    EXPECT_EQ(dialog.quantityEdit->text().toStdString(), "Vector potential");
    // The source gives a constant 1 for the potential, which is all mean: it appears in row 0. The
    // sines of the other quantities have a mean of 0.
    EXPECT_EQ(dialog.table->item(0, 1)->text().toStdString(), "1");
    Shot(v, "ondrel_values");
    v.reject();
  });
  Click(dialog.quantityButton);
  EXPECT_EQ(dialog.quantityEdit->text().toStdString(), "Flux density");
  // Cancelling has to read the old quantity again, since the source holds one set of sections and
  // the potential had replaced it.
  EXPECT_EQ(source.reads.back(), 6);
  EXPECT_EQ(dialog.table->item(1, 1)->text().toStdString(), "2");

  // A quantity whose values cannot be read keeps the last results on screen.
  WhenModal<ValuesDialog>([&](ValuesDialog& v) {
    Key(v.tree, Qt::Key_Right);  // open the flux density
    Key(v.tree, Qt::Key_Down);   // its X component
    // The source refuses id 1006 and keeps its sections, so the table still shows the amplitude 2
    // of the flux density.
    EXPECT_EQ(dialog.table->item(1, 1)->text().toStdString(), "2");
    v.accept();
  });
  Click(dialog.quantityButton);
  // The choice itself is kept although its values could not be read.
  EXPECT_EQ(dialog.Analysis().quantity.valueId, 1006);
  EXPECT_EQ(dialog.quantityEdit->text().toStdString(), "Flux density X");
}

// Small, large, zero and negative amplitudes: the table shows each text whole, in a large font
// too (a narrow column cut "0.00012345" to "0.0...").
TEST_F(HarmonicsDialogTest, TheAmplitudeColumnShowsSmallLargeZeroAndNegativeValuesWhole) {
  // Each case gives the values along the contour and the texts expected for harmonics 0 and 1.
  struct Case {
    const char* what;
    std::function<double(double)> values;
    const char* mean;       // harmonic 0's text
    const char* first;      // harmonic 1's text (null: not checked)
  };
  const Case cases[] = {
      {"small", [](double x) { return 1.2345e-4 + 1.2345e-5 * std::sin(x); }, "0.00012345", "1.2345e-5"},
      {"negative", [](double x) { return -1.2345e-4 + 2e-5 * std::sin(x); }, "-1.2345e-4", "0.00002"},
      {"large", [](double x) { return -1.2345e11 + 9.8765e10 * std::sin(x); }, "-1.235e+11", nullptr},
      {"zero", [](double) { return 0.0; }, "0", "0"},
  };
  // The font belongs to the whole application, so it is kept here and put back at the end for the
  // tests that follow. The large one is set before the dialogs are made, so that they take it up.
  const QFont before = QApplication::font();
  QFont large = before;
  large.setPointSize(18);
  QApplication::setFont(large);
  settings.WriteInt("ControlValues", "View", 2);
  for (const Case& c : cases) {
    source.values = c.values;
    // The source computes its sections while reading, so a new function has no effect until this
    // call.
    source.ReadSections(6);
    HarmonicsDialog dialog(source, analysis, settings);
    dialog.show();
    EXPECT_EQ(dialog.table->item(0, 1)->text().toStdString(), c.mean) << c.what;
    if (c.first != nullptr) {
      EXPECT_EQ(dialog.table->item(1, 1)->text().toStdString(), c.first) << c.what;
    }
    const QFontMetrics metrics(dialog.table->font());
    // The width left for text: Qt's item views keep the style's focus margin plus one pixel free
    // on either side of it.
    const int room = dialog.table->columnWidth(1) - 2 * (dialog.table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    for (int n = 0; n < 5; ++n) {
      const QString text = dialog.table->item(n, 1)->text();
      // elidedText returns its argument unchanged only if it fits the room; otherwise the result
      // ends in dots and the comparison fails.
      EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, room), text) << c.what << " harmonic " << n;
    }
    // Comparing with a std::string compares the characters; two plain literals would be compared
    // by address.
    if (c.what == std::string("negative")) Shot(dialog, "ondrel_table_small_values");
  }
  QApplication::setFont(before);
}

TEST_F(HarmonicsDialogTest, CopiesOfTheTable) {
  settings.WriteInt("ControlValues", "View", 2);
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  // With nothing selected the result is empty and the user is told why.
  EXPECT_EQ(dialog.SelectedText(), "");
  EXPECT_EQ(Messages(), std::vector<std::string>{"Please select some harmonics in the list."});
  dialog.table->setFocus();
  dialog.table->selectRow(3);
  dialog.CopySelected();
  // Number, amplitude and phase are separated by tabs, and the line ends with CR LF, also when it
  // is the only one.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "3\t0.49991\t57.3\r\n");
  dialog.CopyAll();
  EXPECT_EQ(QApplication::clipboard()->text().count("\r\n"), 1001);
}

TEST_F(HarmonicsDialogTest, EveryCircleTellsItsHarmonicInATooltip) {
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  QApplication::processEvents();
  AmplitudePlot* p = dialog.plot;
  EXPECT_EQ(ToolTipAt(p, p->AmplitudeCircle(3).center()).toStdString(),
            "Harmonic 3:   Amplitude: 0.49991   Phase: 57.3\u00b0");
  // The expected text comes from the analysis itself, so this checks that the circle leads to the
  // right harmonic; the wording is checked above.
  EXPECT_EQ(ToolTipAt(p, p->AmplitudeCircle(1).center()).toStdString(), analysis.Harmonics()[1].InfoText(1));
  EXPECT_TRUE(ToolTipAt(p, p->AmplitudeCircle(3).center() + QPoint(0, -30)).isEmpty()) << "no circle there";
  // With the phases, the phase circles are tools too; after a scroll the tools follow.
  Choose(dialog.viewList, 1);
  QApplication::processEvents();
  EXPECT_EQ(ToolTipAt(p, p->PhaseCircle(4).center()).toStdString(), analysis.Harmonics()[4].InfoText(4));
  dialog.scroll->setValue(10);
  // No events are processed after the scrolling, so the circle's place and its tip have to follow
  // the bar at once.
  EXPECT_EQ(ToolTipAt(p, p->AmplitudeCircle(12).center()).toStdString(), analysis.Harmonics()[12].InfoText(12));
  QToolTip::hideText();
}

TEST_F(HarmonicsDialogTest, PlotsCopyTheirHarmonicAndTheirPictures) {
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  QApplication::processEvents();
  // Nothing has been clicked yet, so this has to ask for a selection instead of copying.
  dialog.CopySelectedHarmonic();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Please select some harmonic."});
  ClickAt(dialog.plot, dialog.plot->AmplitudeCircle(3).center());
  dialog.CopySelectedHarmonic();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "3\t0.49991\t57.3\r\n");

  // The picture: SVG described by the document's name, on the clipboard as SVG and PNG.
  dialog.CopyPicture(dialog.plot);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat("image/svg+xml"));
  EXPECT_TRUE(data->hasFormat("image/png"));
  const QByteArray svg = data->data("image/svg+xml");
  EXPECT_TRUE(svg.contains("<desc>motor</desc>")) << svg.left(400).toStdString();
  QImage png;
  ASSERT_TRUE(png.loadFromData(data->data("image/png"), "PNG"));
  // The picture has the size of the widget, so a position given by AmplitudeCircle can be looked
  // up in it directly, as the next check does.
  EXPECT_EQ(png.size(), dialog.plot->size());
  EXPECT_EQ(png.pixelColor(dialog.plot->AmplitudeCircle(3).center()), QColor(220, 220, 0)) << "the selected harmonic";

  // On screen the frame has no bottom edge; in a picture it has.
  for (bool picture : {false, true}) {
    QImage image(dialog.plot->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    dialog.plot->Draw(painter, picture);
    // The painter has to finish with the image before its pixels are read.
    painter.end();
    const int bottom = image.height() - 1;
    // Ten pixels are left out at each side, so that the left and right edges do not count. The
    // rest of the bottom row is wholly black in a picture and has no black pixel on screen.
    EXPECT_EQ(CountColour(image, QRect(10, bottom, image.width() - 20, 1), Qt::black), picture ? image.width() - 20 : 0);
    EXPECT_EQ(image.pixelColor(0, image.height() / 2), QColor(Qt::black)) << "the left edge";
  }

  // Saved: the names offered are the document's, with the filters of the string table.
  std::vector<std::string> asked;
  // Stands in for the file dialog: it notes what would have been offered and answers with a path
  // in the test's own folder.
  dialog.chooseSavePath = [&](const QString& name, const QString& filter, const QString& suffix) {
    asked.push_back(name.toStdString() + "|" + filter.toStdString() + "|" + suffix.toStdString());
    return QString::fromStdString((folder.path() / (name.toStdString() + "." + suffix.toStdString())).string());
  };
  dialog.SaveHarmonics();
  dialog.SavePicture(dialog.xyPlot);
  // The filter itself ends in two bars, and the third one is the separator added above: "motor",
  // the filter "Text Files (*.txt)|*.txt||", then "txt".
  EXPECT_EQ(asked, (std::vector<std::string>{"motor|Text Files (*.txt)|*.txt|||txt",
                                             "motor|Scalable Vector Graphics (*.svg)|*.svg|||svg"}));
  QFile text(QString::fromStdString((folder.path() / "motor.txt").string()));
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  // The file was opened without QIODevice::Text, so line ends are compared byte for byte.
  EXPECT_EQ(text.readAll().toStdString(), analysis.TableText());
  QFile picture(QString::fromStdString((folder.path() / "motor.svg").string()));
  ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
  const QByteArray saved = picture.readAll();
  EXPECT_TRUE(saved.startsWith("<?xml"));
  EXPECT_TRUE(saved.contains("<desc>motor</desc>"));
}

TEST_F(HarmonicsDialogTest, TheXYPlotShowsItsLegendUnderThePlot) {
  settings.WriteInt("ControlValues", "View", 3);
  analysis.numHarmonics = 1;  // the approximation then differs from the values
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  QApplication::processEvents();
  const QImage image = dialog.xyPlot->grab().toImage();
  const QRect plot = dialog.xyPlot->PlotRect();
  // The strip under the plot, from two pixels below it down to two pixels short of the image's
  // lower edge.
  const QRect legend(plot.left(), plot.bottom() + 2, plot.width(), image.height() - plot.bottom() - 4);
  // Only the left end of the strip, five digits wide, where the line samples stand, so the names
  // beside them are not counted.
  const QRect samples(plot.left(), legend.top(), 5 * QFontMetrics(dialog.xyPlot->font()).horizontalAdvance('0') + 1,
                      legend.height());
  EXPECT_GE(CountColour(image, samples, ValuesColour()), 20) << "the line of the values";
  EXPECT_GE(CountColour(image, samples, ApproximationColour()), 20) << "the line of the approximation";
  // Both lines inside the plot too.
  EXPECT_GE(CountColour(image, plot, ValuesColour()), 100);
  // With one harmonic of the two the curves part, so neither can hide the other completely.
  EXPECT_GE(CountColour(image, plot, ApproximationColour()), 100);
  Shot(dialog, "ondrel_xy_legend");
}

TEST_F(HarmonicsDialogTest, ResizingMovesAndStretchesTheControlsDownToSevenTenthsOfTheFirstSize) {
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  QApplication::processEvents();
  const QSize first = dialog.size();
  // The quotient is rounded down, as in 725 * 7 / 10 = 507. The layout's own minimum takes over
  // where it is larger.
  EXPECT_EQ(dialog.minimumSize().width(), std::max(first.width() * 7 / 10, dialog.layout()->minimumSize().width()));
  EXPECT_EQ(dialog.minimumSize().height(), std::max(first.height() * 7 / 10, dialog.layout()->minimumSize().height()));
  struct Watched {
    QWidget* w;
    int dx, dy, dw, dh;  // 1: follows the change of the width or the height
  };
  // The edits grow wider, the buttons beside them move right, the plot grows both ways, the scroll
  // bar moves down and grows wider, and Close and Help move with the corner.
  const std::vector<Watched> watched = {
      {dialog.quantityEdit, 0, 0, 1, 0},  {dialog.partEdit, 0, 0, 1, 0},     {dialog.quantityButton, 1, 0, 0, 0},
      {dialog.viewList, 1, 0, 0, 0},      {dialog.contourButton, 1, 0, 0, 0}, {dialog.plot, 0, 0, 1, 1},
      {dialog.scroll, 0, 1, 1, 0},        {dialog.closeButton, 1, 1, 0, 0},  {dialog.helpButton, 1, 1, 0, 0}};
  std::vector<QRect> before;
  for (const Watched& w : watched) before.push_back(w.w->geometry());
  const int dx = 90, dy = 70;
  dialog.resize(first + QSize(dx, dy));
  QApplication::processEvents();
  for (std::size_t k = 0; k < watched.size(); ++k) {
    const QRect now = watched[k].w->geometry(), was = before[k];
    // For the Close button, for example, x grows by 90 and y by 70 while its size stays; for the
    // plot it is the other way round.
    EXPECT_EQ(now.x() - was.x(), watched[k].dx * dx) << k;
    EXPECT_EQ(now.y() - was.y(), watched[k].dy * dy) << k;
    EXPECT_EQ(now.width() - was.width(), watched[k].dw * dx) << k;
    EXPECT_EQ(now.height() - was.height(), watched[k].dh * dy) << k;
  }
  // The plot was laid out again for its new width: more harmonics per page.
  EXPECT_GT(dialog.plot->Page(), 0);
  const int page = dialog.plot->Page();
  // Far below the minimum, so Qt stops at the minimum size, where fewer harmonics fit on a page.
  dialog.resize(10, 10);
  QApplication::processEvents();
  EXPECT_EQ(dialog.size(), dialog.minimumSize());
  EXPECT_LT(dialog.plot->Page(), page);
  EXPECT_EQ(dialog.scroll->maximum(), dialog.plot->ScrollMaximum()) << "the scroll bar follows the page";
  EXPECT_EQ(dialog.scroll->pageStep(), dialog.plot->Page());
  EXPECT_FALSE(dialog.optionsButton->isVisible());
  EXPECT_FALSE(dialog.windowIcon().isNull()) << "the window's icon";
}

TEST_F(HarmonicsDialogTest, HelpOpensTheIndexAndEachSmallDialogItsTopic) {
  HarmonicsDialog dialog(source, analysis, settings);
  // Cleared before the first click, so that the state without a help file is tested before any
  // help window exists.
  dialog.helpFile.clear();
  dialog.show();
  Click(dialog.helpButton);
  EXPECT_EQ(HelpOf(dialog), nullptr) << "without a help file, Help does nothing";

  dialog.helpFile = ONDREL_HELP;
  Click(dialog.helpButton);
  ASSERT_NE(HelpOf(dialog), nullptr);
  EXPECT_EQ(HelpOf(dialog)->Page(), "index.htm");
  EXPECT_TRUE(HelpOf(dialog)->isVisible());
  EXPECT_EQ(HelpOf(dialog)->windowTitle().toStdString(), "Harmonics of a field quantity along a contour");
  Shot(*HelpOf(dialog), "ondrel_help");
  // Links lead to pages of the help, and nowhere else.
  QTextBrowser* browser = HelpOf(dialog)->Browser();
  // The signal is sent directly, as the browser does when a link is clicked, so the test needs no
  // link on the page.
  emit browser->anchorClicked(QUrl("values.htm"));
  EXPECT_EQ(HelpOf(dialog)->Page(), "values.htm");
  // A web address, a local file, a path climbing out of the help folder and a page that does not
  // exist: each has to leave the current page in place.
  for (const char* outside : {"http://example.com/", "file:///etc/passwd", "../../etc/passwd", "missing.htm"}) {
    emit browser->anchorClicked(QUrl(outside));
    EXPECT_EQ(HelpOf(dialog)->Page(), "values.htm") << outside;
  }
  emit browser->anchorClicked(QUrl("index.htm"));
  EXPECT_EQ(HelpOf(dialog)->Page(), "index.htm");
  HelpOf(dialog)->close();
  Key(&dialog, Qt::Key_F1);
  EXPECT_TRUE(HelpOf(dialog)->isVisible()) << "F1 opens it again";
  int windows = 0;
  for (QObject* child : dialog.children()) windows += dynamic_cast<kv::addin_module::HelpWindow*>(child) != nullptr;
  // Counts the dialog's direct children. The window was closed and opened again above, so a second
  // one made by F1 would give 2.
  EXPECT_EQ(windows, 1) << "one help window per dialog";

  // Carry the pages out of the actions below; an empty string at the check means that no help
  // window opened.
  std::string contourPage, valuesPage;
  WhenModal<ContourDialog>([&](ContourDialog& c) {
    // The key goes to the list, not to the dialog: Qt passes a key that a widget ignores on to its
    // parent, and F1 has to work from there too.
    Key(c.partList, Qt::Key_F1);
    if (HelpOf(c) != nullptr) contourPage = HelpOf(c)->Page();
    HelpOf(c)->close();
    Click(c.helpButton);
    EXPECT_TRUE(HelpOf(c) != nullptr && HelpOf(c)->isVisible());
    c.reject();
  });
  Click(dialog.contourButton);
  EXPECT_EQ(contourPage, "contour.htm");
  WhenModal<ValuesDialog>([&](ValuesDialog& v) {
    Key(v.tree, Qt::Key_F1);
    if (HelpOf(v) != nullptr) valuesPage = HelpOf(v)->Page();
    v.reject();
  });
  Click(dialog.quantityButton);
  EXPECT_EQ(valuesPage, "values.htm");
}

TEST_F(HarmonicsDialogTest, TheQuantityTreeShowsTheImagesOfItsItems) {
  // Set before the quantity dialog opens, since the tree is to show the quantities of this kind.
  CurrentProblemKind() = 4;  // stress: a group among the quantities
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  WhenModal<ValuesDialog>([&](ValuesDialog& v) {
    std::map<std::string, QImage> images;
    // The iterator also goes through nested items, whether or not their parents are open, and
    // yields null after the last.
    for (QTreeWidgetItemIterator it(v.tree); *it; ++it) {
      const QIcon icon = (*it)->icon(0);
      EXPECT_FALSE(icon.isNull()) << (*it)->text(0).toStdString();
      // Icons cannot be compared with each other, so each is drawn at 16 by 16 and compared as an
      // image.
      images[(*it)->text(0).toStdString()] = icon.pixmap(16, 16).toImage();
    }
    // Checked first because the operator[] used below would add an empty image for a missing name.
    ASSERT_TRUE(images.count("Failure criteria"));
    ASSERT_TRUE(images.count("Displacement"));
    EXPECT_NE(images["Failure criteria"], images["Displacement"]) << "a group and a vector look different";
    // The mask colour of the bitmap is transparent.
    EXPECT_EQ(images["Displacement"].pixelColor(0, 0).alpha(), 0);
    Shot(v, "ondrel_values_stress");
    v.reject();
  });
  Click(dialog.quantityButton);
}

TEST_F(HarmonicsDialogTest, TheContourPreviewDrawsTheSecondHalfAsTheSymmetrySays) {
  source.ReadSections(5);  // a constant 1
  HarmonicsDialog dialog(source, analysis, settings);
  dialog.show();
  struct Case {
    int symmetry;      // list item
    bool secondAbove;  // the second half above the middle line
  };
  WhenModal<ContourDialog>([&](ContourDialog& c) {
    Choose(c.partList, 1);
    // Under item 1 the constant 1 stays 1 in the second half, above the middle; under items 0 and
    // 2 it becomes -1 and lies below.
    for (const Case& k : {Case{0, false}, Case{1, true}, Case{2, false}}) {
      Choose(c.symmetryList, k.symmetry);
      QApplication::processEvents();
      const QImage image = c.preview->grab().toImage();
      const QRect inner = c.preview->InnerRect();
      const int centre = c.preview->width() / 2;
      // The rectangles keep a few pixels away from the middle lines and the sides, so that each
      // takes in the curve of one quarter only.
      const QRect firstTop(inner.left() + 2, inner.top(), centre - inner.left() - 4, inner.height() / 2 - 2);
      const QRect secondTop(centre + 2, inner.top(), inner.right() - centre - 4, inner.height() / 2 - 2);
      const QRect secondBottom(centre + 2, inner.top() + inner.height() / 2 + 2, inner.right() - centre - 4,
                               inner.height() / 2 - 2);
      EXPECT_GT(CountColour(image, firstTop, ValuesColour()), 20) << "the values read, above the middle";
      EXPECT_GT(CountColour(image, k.secondAbove ? secondTop : secondBottom, ValuesColour()), 20) << k.symmetry;
      // Not a single pixel is allowed on the other side, so a second half drawn both ways would
      // fail here.
      EXPECT_EQ(CountColour(image, k.secondAbove ? secondBottom : secondTop, ValuesColour()), 0) << k.symmetry;
    }
    Shot(c, "ondrel_contour_preview");
    c.accept();
  });
  Click(dialog.contourButton);
}

}  // namespace
}  // namespace ondrel::gui

// The progress window offscreen: its caption follows the integer percentage, Esc cancels only
// while a run pumps and asks for it, Cancel ends the modal state and gives the owner back, and
// its position is remembered (a stored position off the screen centres it over the owner).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "platform/gui/testing/offscreen_application.h"
#include "testing/temp_folder.h"
#include "variation/gui/progress_window.h"
#include "variation/study/application_rules.h"

namespace tvl::gui {
namespace {

class ProgressWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
    window_ = std::make_unique<QMainWindow>();
    window_->resize(800, 600);
    window_->move(100, 100);
    window_->show();
  }
  void Click(QWidget* w) {
    const QPoint at = w->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  static void PostEsc(QWidget* to) {
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b"));
  }
  kv::test::TempFolder home_;
  std::unique_ptr<QMainWindow> window_;
};

TEST_F(ProgressWindowTest, TheCaptionChangesOnlyWithTheIntegerPercentage) {
  ProgressWindow progress;
  ASSERT_TRUE(progress.GoModal("Progress", true, window_.get()));
  progress.SetRange(0, 30, 1);
  std::vector<QString> captions;
  for (int i = 0; i < 30; ++i) {
    progress.StepIt();
    if (captions.empty() || captions.back() != progress.Caption()) captions.push_back(progress.Caption());
  }
  ASSERT_GE(captions.size(), 3u);
  EXPECT_EQ(captions.back(), "Progress [100%]");
  EXPECT_EQ(captions[captions.size() - 2], "Progress [96%]");
  EXPECT_EQ(captions[captions.size() - 3], "Progress [93%]");
  // 30 positions give 30 distinct percentages.
  EXPECT_EQ(captions.size(), 30u);
  EXPECT_EQ(progress.bar->value(), 30);
  progress.SetRange(10, 20, 1);
  progress.SetPos(15);
  EXPECT_EQ(progress.Caption(), "Progress [150%]");
  // A text longer than the window holds is cut, not overrun.
  progress.SetText(std::string(2000, 'x'));
  EXPECT_EQ(progress.text->text().size(), 519);
}

TEST_F(ProgressWindowTest, EscCancelsOnlyWhenTheRunAsksAndGivesTheOwnerBack) {
  ProgressWindow progress;
  ASSERT_TRUE(progress.GoModal("Solving", true, window_.get()));
  EXPECT_FALSE(window_->isEnabled());
  EXPECT_TRUE(progress.isVisible());
  PostEsc(&progress);
  progress.Pump(false);
  EXPECT_FALSE(progress.cancelled);
  EXPECT_FALSE(window_->isEnabled());
  PostEsc(&progress);
  EXPECT_TRUE(progress.PumpMessages());
  EXPECT_TRUE(progress.cancelled);
  EXPECT_FALSE(progress.isVisible());
  EXPECT_TRUE(window_->isEnabled());
  EXPECT_FALSE(progress.Exists());
  // Destroying again (the destructor does too) changes nothing.
  progress.DestroyWindow();
  EXPECT_TRUE(window_->isEnabled());
}

TEST_F(ProgressWindowTest, TheCancelButtonStopsTheRunAndThePositionIsRemembered) {
  QPoint shownAt;
  {
    ProgressWindow progress;
    ASSERT_TRUE(progress.GoModal("Generating", true, window_.get()));
    progress.SetText("Generating problem 1");
    progress.move(120, 140);
    shownAt = progress.pos();
    Click(progress.cancelButton);
    EXPECT_TRUE(progress.cancelled);
    EXPECT_TRUE(window_->isEnabled());
  }
  EXPECT_EQ(static_cast<int>(ToolProfile().GetProfileInt("Settings", "X", 0)), shownAt.x());
  EXPECT_EQ(static_cast<int>(ToolProfile().GetProfileInt("Settings", "Y", 0)), shownAt.y());
  {
    ProgressWindow progress;
    progress.GoModal("Again", true, window_.get());
    EXPECT_EQ(progress.pos(), shownAt);
    progress.persistentPosition = false;
  }
  // A stored X of -5 centres the window over its owner.
  ToolProfile().WriteProfileInt("Settings", "X", -5);
  ProgressWindow centred;
  centred.GoModal("Centred", true, window_.get());
  const QPoint centre = centred.frameGeometry().center();
  EXPECT_LE(std::abs(centre.x() - window_->frameGeometry().center().x()), 2);
  EXPECT_LE(std::abs(centre.y() - window_->frameGeometry().center().y()), 2);
  // The layout: the bar left of the button, both below the four text lines.
  EXPECT_LT(centred.bar->geometry().right(), centred.cancelButton->geometry().left());
  EXPECT_GT(centred.cancelButton->geometry().top(), centred.text->geometry().bottom());
  centred.grab().save(QString(KV_BINARY_DIR) + "/tvl-progress-window.png");
}

}  // namespace
}  // namespace tvl::gui

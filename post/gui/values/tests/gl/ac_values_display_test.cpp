// The harmonic Values window beside the field picture on a real X display (Xvfb): the
// skin-effect wire opened from its problem, a point picked in the picture and the losses over a
// contour listed, the frame grabbed from the screen.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <set>

#include "post/gui/hsfield/ac_panes.h"
#include "post/gui/values/ac_values_wnd.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/tests/hs_examples.h"
#include "post/harmonicdoc/harmonic_document.h"

namespace {

using namespace kv::post::gui;
using namespace DavuZaduzEddy;
namespace fs = std::filesystem;

QApplication& DisplayApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  qputenv("QT_QPA_PLATFORM", "xcb");
  static int argc = 1;
  static char name[] = "kv-post-gui-gl-test";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

void Pump() {
  for (int k = 0; k < 10; ++k) QApplication::processEvents();
}

fs::path Output(const std::string& file) {
  const fs::path dir = fs::path(KV_BINARY_DIR) / "test-output" / "ac-values-display";
  fs::create_directories(dir);
  return dir / file;
}

/// Distinct colours in a rectangle of the image (counted up to a limit).
std::size_t Colours(const QImage& image, const QRect& r) {
  std::set<QRgb> seen;
  for (int y = r.top(); y <= r.bottom() && seen.size() < 200; y += 2)
    for (int x = r.left(); x <= r.right(); x += 2) seen.insert(image.pixel(x, y) & 0xFFFFFF);
  return seen.size();
}

TEST(AcValuesOnTheDisplay, TheValuesWindowShowsBesideTheFieldPicture) {
  DisplayApplication();
  kv::post::gui::testing::SolvedHsExamples();
  kv::post::gui::testing::ProblemWorld world;
  RegisterHsPictureClasses();
  auto harmonic = std::make_unique<HsFieldTemplate>(true);
  InstallHarmonicResultsOpener(harmonic.get());
  world.App().AddDocTemplate(std::move(harmonic));
  const HsFieldFrame::SidePaneMaker previous = HsFieldFrame::SetSidePaneMaker(nullptr);
  InstallAcSidePanes();

  CProblemDoc* problem = world.Problem("skin_effect_wire");
  ASSERT_NE(problem, nullptr);
  problem->OpenResultsDocument();
  ASSERT_NE(problem->GetResultsDocument(), nullptr);
  auto* frame = dynamic_cast<HsFieldFrame*>(problem->GetResultsDocument()->Frames().front());
  ASSERT_NE(frame, nullptr);
  frame->resize(1100, 650);
  frame->show();
  Pump();
  HsFieldView* view = frame->MainView();
  ASSERT_NE(view, nullptr);
  view->ZoomToExtents();
  view->RefreshNow();

  // The Values window opens beside the picture; a click in values-point mode fills it.
  ASSERT_NE(frame->CreateSidePane(0), nullptr);
  AcValuesWnd* values = AcValuesOf(*frame);
  ASSERT_NE(values, nullptr);
  if (!view->PointMode()) view->TogglePointMode();
  Pump();
  const QPoint at = view->PixelOf(1.0f, 0.5f);
  QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &release);
  Pump();
  const auto* x = values->Model().Local().FindItem(AcItems::kX);
  ASSERT_NE(x, nullptr);
  EXPECT_NEAR(x->value, 1.0, 0.05);
  // A circle of 3 mm around the wire: its integrals open in the window.
  view->TogglePointMode();
  view->AddContourLine({3, 0}, {-3, 0}, std::numbers::pi);
  view->AddContourLine({-3, 0}, {3, 0}, std::numbers::pi);
  values->OnDocumentUpdate(2);
  values->Model().ActivateItem(*values->Model().Integral().Root(), false);
  AcIntegralSubtree* joule = values->Model().Integral().FindSubtree(21);
  ASSERT_NE(joule, nullptr);
  values->Model().ActivateItem(*joule, false);
  EXPECT_TRUE(joule->slotItems[1]->HasValue());
  // The local chapter folded so that the losses show in the picture of the screen.
  values->Model().Local().ExpandRoot(false);
  values->Sync();
  values->Tree()->scrollToTop();
  view->RefreshNow();
  Pump();

  // Side by side on the screen: the window and the picture do not overlap.
  const QRect picture(view->viewport()->mapTo(frame, QPoint(0, 0)), view->viewport()->size());
  const QRect tree(values->Tree()->viewport()->mapTo(frame, QPoint(0, 0)), values->Tree()->viewport()->size());
  EXPECT_FALSE(picture.intersects(tree));
  EXPECT_GT(tree.width(), 100);
  EXPECT_GT(picture.width(), tree.width());
  const QImage shot =
      frame->screen()->grabWindow(frame->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(shot.isNull());
  shot.save(QString::fromStdString(Output("values-beside-the-field-picture.png").string()));
  ASSERT_GE(shot.width(), frame->width() - 2);
  // The colour map fills the picture; the window's rows of text mark its tree.
  EXPECT_GT(Colours(shot, picture.adjusted(4, 4, -4, -4)), 8u);
  EXPECT_GT(Colours(shot, tree.adjusted(2, 2, -2, -2)), 2u);

  frame->close();
  HsFieldFrame::SetSidePaneMaker(previous);
  InstallHarmonicResultsOpener(nullptr);
}

}  // namespace

// The stress results of the thick cylinder, solved by the program as a user solves them, in the
// field window of the harmonic and stress postprocessors with its side panes installed as the
// desktop installs them: the legend (range, menu, printing beside the picture), the contour
// commands (drags, Ctrl-clicks on blocks, undo by step), the stress Values window (picked and
// typed points, integrals), the layers, the lines and view-settings dialogs.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStatusBar>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QImage>
#include <QMimeData>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QProgressDialog>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include "data/kinds/kinds.h"
#include "examples/generator/examples.h"
#include "post/gui/tests/general_results_fixture.h"
#include "post/gui/tests/solved_examples.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/headless_host.h"
#include "platform/doc/runtime_class.h"
#include "platform/base/services/prompt.h"
#include "platform/gfx/colours.h"
#include "platform/gfx/recording_dc.h"
#include "platform/gui/picture_view.h"
#include "platform/gui/frames.h"
#include "platform/gui/testing/offscreen_application.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_templates.h"
#include "post/gui/field/field_view.h"
#include "post/gui/values/grid_export_dialog.h"
#include "post/gui/values/multi_tree.h"
#include "post/picture/colour_scale.h"
#include "post/gui/hsfield/stress_view_dialog.h"
#include "post/gui/values/stress_values_wnd.h"
#include "post/gui/hsfield/ac_legend_wnd.h"
#include "post/gui/hsfield/ac_lines_dialog.h"
#include "post/gui/hsfield/ac_panes.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/plots/hs_table_window.h"
#include "post/gui/plots/hs_xyplot_window.h"
#include "post/hsmodel/hs_model.h"
#include "post/stressdoc/stress_document.h"
#include "post/gui/values/values_wnd.h"
#include "post/gui/values/wizard_dialogs.h"
#include "post/values/stress_integrals.h"
#include "post/values/wizards.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/linked_interfaces.h"
#include "problem/document/model_label_names.h"
#include "problem/document/problem_doc.h"
#include "testing/temp_folder.h"

namespace {

using namespace kv::post;
using namespace kv::post::gui;
namespace fs = std::filesystem;
namespace vv = kv::post::valuesview;

using kv::post::gui::testing::Click;
using kv::post::gui::testing::DoubleClick;
using kv::post::gui::testing::DoubleClickItem;
using kv::post::gui::testing::Mouse;

fs::path Output(const std::string& file) {
  const fs::path dir = fs::path(KV_BINARY_DIR) / "test-output" / "stress-field-window";
  fs::create_directories(dir);
  return dir / file;
}


// ---------------------------------------------------------------------------------------------
// The stress postprocessor's windows on the thick cylinder

/// The value an item's row shows ("name symbol = value unit").
double ShownValue(const ValuesTreePane& values, const vv::ValuesItem& item) {
  const QTreeWidgetItem* w = values.WidgetItemOf(item);
  if (w == nullptr) return std::nan("");
  const QString text = w->text(0);
  const int eq = text.indexOf(QStringLiteral(" = "));
  return eq < 0 ? std::nan("") : text.mid(eq + 3).section(' ', 0, 0).toDouble();
}

void PressReturn(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
  QCoreApplication::processEvents();
}


// ---------------------------------------------------------------------------------------------
// The stress results in the field frame of both postprocessors, its side panes installed as
// the desktop installs them: the stress Values window at the left, the legend at the right.

class StressFieldFrameTest : public kv::post::gui::testing::GeneralResultsTest {
protected:
  /// The thick cylinder, solved once for all tests.
  static const fs::path& Solved() {
    static const fs::path folder = [] {
      static kv::test::TempFolder f("stress-field-window-examples");
      kv::post::gui::testing::WriteAndSolveExamples(f.path(), {"thick_cylinder"});
      return f.path();
    }();
    return folder;
  }

  void SetUp() override {
    GeneralResultsTest::SetUp();
    RegisterHsPictureClasses();
    auto hs = std::make_unique<HsFieldTemplate>(false);
    InstallHsStressResultsOpener(hs.get());
    app_.AddDocTemplate(std::move(hs));
    panes_ = HsFieldFrame::SetSidePaneMaker(nullptr);
    commands_ = HsFieldView::SetViewCommands({});
    printer_ = HsFieldView::SetLegendPrinter(nullptr);
    InstallAcSidePanes();
    InstallAcViewCommands();
  }
  void TearDown() override {
    GeneralResultsTest::TearDown();
    InstallHsStressResultsOpener(nullptr);
    HsFieldFrame::SetSidePaneMaker(panes_);
    HsFieldView::SetViewCommands(commands_);
    HsFieldView::SetLegendPrinter(printer_);
  }
  HsFieldFrame::SidePaneMaker panes_;
  HsViewCommands commands_;
  HsFieldView::LegendPrinter printer_;
};

/// The stress results of the thick cylinder in their field frame, shown at a size and zoomed to
/// the model's extents.
HsFieldFrame* OpenCylinder(kv::doc::Application& app, const fs::path& solved, QSize size) {
  auto* doc = dynamic_cast<DavuZaduzStress::ShowDoc*>(app.OpenDocumentFile(solved / "thick_cylinder.res"));
  if (doc == nullptr || doc->Frames().empty()) return nullptr;
  auto* frame = dynamic_cast<HsFieldFrame*>(doc->Frames().front());
  if (frame == nullptr || frame->MainView() == nullptr) return nullptr;
  frame->resize(size);
  frame->show();
  QCoreApplication::processEvents();
  frame->MainView()->ZoomToExtents();
  frame->MainView()->RefreshNow();
  QCoreApplication::processEvents();
  return frame;
}

/// The text a menu item of a view's command shows (the tool bar keeps its own texts).
std::string MenuText(HsFieldView& view, kv::doc::CommandId id) {
  QAction item;
  item.setData(id);
  kv::gui::ActionCmdUI ui(&item, true);
  view.OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr);
  return item.text().toStdString();
}

/// Chooses a command from the legend's context menu.
void ChooseFromLegend(AcLegendWnd& legend, QPoint at, kv::doc::CommandId id) {
  kv::gui::PopupMenu::ScriptChoice([id](QMenu&) { return id; });
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, legend.mapToGlobal(at));
  QApplication::sendEvent(&legend, &event);
  kv::gui::PopupMenu::ScriptChoice({});
  QCoreApplication::processEvents();
}

/// A drag in a view's picture from one model point to another.
void Drag(HsFieldView& view, float x0, float y0, float x1, float y1) {
  const QPoint a = view.PixelOf(x0, y0), b = view.PixelOf(x1, y1);
  Mouse(view.viewport(), QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
  Mouse(view.viewport(), QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton);
  Mouse(view.viewport(), QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
  Mouse(view.viewport(), QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
}

TEST_F(StressFieldFrameTest, TheStressLegendPrintsBesideThePicture) {
  HsFieldFrame* frame = OpenCylinder(app_, Solved(), {900, 600});
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  ASSERT_NE(AcLegendOf(*frame), nullptr);
  values::PictureSettings eight = view->Settings();
  eight.colourCount = 8;
  view->ApplySettings(eight);
  // A page of 3000 by 2000 dots: the legend's eight bands in the right fifth, the picture
  // centred in the rest; without the legend the picture has the whole page.
  kv::gfx::DeviceCaps caps;
  caps.dpiX = caps.dpiY = 300, caps.width = 3000, caps.height = 2000;
  caps.physicalOffsetX = caps.physicalOffsetY = 300;  // no margin kept inside the printable part
  kv::gui::PrintInfo info;
  info.rectDraw = {0, 0, 3000, 2000};
  auto centre = [](const kv::gfx::RecordingDC& d) {
    double lo = 1e9, hi = -1e9;
    for (const kv::gfx::Primitive* p : d.OfKind(kv::gfx::Primitive::Kind::Polygon))
      for (const kv::gfx::PointF& q : p->points) lo = std::min(lo, q.x), hi = std::max(hi, q.x);
    return (lo + hi) / 2;
  };
  auto bandsRight = [](const kv::gfx::RecordingDC& d) {
    int bands = 0;
    for (const kv::gfx::Primitive* p : d.OfKind(kv::gfx::Primitive::Kind::Rectangle))
      if (p->rect.left >= 2400 && p->state.brush.style == kv::gfx::Brush::Solid) ++bands;
    return bands;
  };
  kv::gfx::RecordingDC dc(caps, true);
  view->OnPrint(dc, info);
  EXPECT_EQ(bandsRight(dc), 8);
  EXPECT_NEAR(centre(dc), 1200, 30);
  EXPECT_FALSE(dc.OfKind(kv::gfx::Primitive::Kind::Text).empty());
  frame->CloseSidePane(1);
  QCoreApplication::processEvents();
  kv::gfx::RecordingDC alone(caps, true);
  view->OnPrint(alone, info);
  EXPECT_NEAR(centre(alone), 1500, 30);
  EXPECT_EQ(bandsRight(alone), 0);
}

TEST_F(StressFieldFrameTest, StressResultsOpenWithTheLegendAndTheContourCommands) {
  // The results file opens its problem, whose stress results open in the field frame.
  auto* doc = dynamic_cast<DavuZaduzStress::ShowDoc*>(app_.OpenDocumentFile(Solved() / "thick_cylinder.res"));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->IsOpen());
  ASSERT_FALSE(doc->Frames().empty());
  ASSERT_NE(doc->Problem(), nullptr);
  EXPECT_EQ(doc->Problem()->GetResultsDocument(), doc);
  HsFieldFrame* frame = OpenCylinder(app_, Solved(), {900, 600});
  ASSERT_EQ(frame, doc->Frames().front());
  HsFieldView* view = frame->MainView();

  // The legend opened with the colour map: von Mises stress, 20 colours, 11 boundaries.
  AcLegendWnd* legend = AcLegendOf(*frame);
  ASSERT_NE(legend, nullptr);
  EXPECT_EQ(legend->ValueTexts().size(), 11u);
  EXPECT_EQ(legend->Titles()[0], "von Mises stress");
  legend->repaint();
  const vv::LegendLayout layout = legend->ComputeLayout();
  ASSERT_EQ(layout.bands.size(), 20u);
  // The top band shows the highest colour, the bottom band the lowest.
  const QImage bar = legend->grab().toImage();
  auto bandColour = [&](const QImage& image, const vv::LegendLayout::Band& b) {
    return QColor(image.pixel((b.rect.left + b.rect.right) / 2, (b.rect.top + b.rect.bottom) / 2)).rgb() & 0xFFFFFF;
  };
  auto rgb = [](kv::gfx::COLORREF c) {
    return static_cast<unsigned>(kv::gfx::GetRValue(c)) << 16 | static_cast<unsigned>(kv::gfx::GetGValue(c)) << 8 |
           kv::gfx::GetBValue(c);
  };
  EXPECT_EQ(bandColour(bar, layout.bands.front()), rgb(picture::LevelColor(19, 20)));
  EXPECT_EQ(bandColour(bar, layout.bands.back()), rgb(picture::LevelColor(0, 20)));

  // A dragged interval on the scale becomes the colour range; a double click restores the range
  // of the visible values.
  const auto before = view->Settings().range[2];
  const int x = (layout.scale.left + layout.scale.right) / 2;
  const int y0 = layout.scale.top + (layout.scale.bottom - layout.scale.top) / 4;
  const int y1 = layout.scale.top + (layout.scale.bottom - layout.scale.top) * 3 / 4;
  Mouse(legend, QEvent::MouseButtonPress, {x, y0}, Qt::LeftButton, Qt::LeftButton);
  Mouse(legend, QEvent::MouseMove, {x, y1}, Qt::NoButton, Qt::LeftButton);
  Mouse(legend, QEvent::MouseButtonRelease, {x, y1}, Qt::LeftButton, Qt::NoButton);
  const auto picked = view->Settings().range[2];
  const vv::LegendRect scale{layout.scale.left, layout.scale.top, layout.scale.right, layout.scale.bottom};
  EXPECT_FLOAT_EQ(picked[0], vv::LegendValueAt(scale, before[0], before[1], y1));
  EXPECT_FLOAT_EQ(picked[1], vv::LegendValueAt(scale, before[0], before[1], y0));
  EXPECT_GT(picked[0], before[0]);
  EXPECT_LT(picked[1], before[1]);
  // A band of three pixels changes nothing.
  Mouse(legend, QEvent::MouseButtonPress, {x, y0}, Qt::LeftButton, Qt::LeftButton);
  Mouse(legend, QEvent::MouseButtonRelease, {x, y0 + 3}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(view->Settings().range[2], picked);
  DoubleClick(legend, {x, y0});
  EXPECT_EQ(view->Settings().range[2], before);
  // While an interval is dragged, the status line shows its values.
  Mouse(legend, QEvent::MouseButtonPress, {x, y0}, Qt::LeftButton, Qt::LeftButton);
  Mouse(legend, QEvent::MouseMove, {x, y1}, Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(frame->StatusText().contains(QStringLiteral(" - ")));
  Mouse(legend, QEvent::MouseButtonPress, {x, y0}, Qt::RightButton, Qt::RightButton);  // no change
  Mouse(legend, QEvent::MouseButtonRelease, {x, y0}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(frame->StatusText().isEmpty());
  DoubleClick(legend, {x, y0});

  // The legend's menu: copy puts its picture on the clipboard, black and white greys it.
  QApplication::clipboard()->clear();
  const vv::LegendLayout now = legend->ComputeLayout();  // the status line may have taken height
  ChooseFromLegend(*legend, {x, y0}, AcLegendCommands::kCopy);
  const QImage copied = QApplication::clipboard()->image();
  EXPECT_EQ(copied.size(), legend->size());
  EXPECT_EQ(bandColour(copied, now.bands.front()), rgb(picture::LevelColor(19, 20)));
  ChooseFromLegend(*legend, {x, y0}, AcLegendCommands::kMonochrome);
  EXPECT_TRUE(view->BlackAndWhite());
  EXPECT_EQ(bandColour(legend->grab().toImage(), now.bands.back()),
            rgb(picture::LevelColor(0, 20, picture::ColourScheme::Grey())));
  ChooseFromLegend(*legend, {x, y0}, AcLegendCommands::kMonochrome);
  EXPECT_FALSE(view->BlackAndWhite());

  // A contour drawn by drags in contour mode; the commands close, undo by step and clear it.
  QAction* mode = frame->Action(HsCommands::kContourMode);
  ASSERT_NE(mode, nullptr);
  mode->trigger();
  frame->OnIdleUpdateCmdUI();
  EXPECT_TRUE(mode->isChecked());
  const kv::ui::ModelRect e = view->GetExtents();
  const float cx = (e.left + e.right) / 2, cy = (e.bottom + e.top) / 2, dx = e.Width() / 6, dy = e.Height() / 6;
  Drag(*view, cx - dx, cy - dy, cx + dx, cy - dy);
  Drag(*view, cx + dx, cy - dy, cx + dx, cy + dy);
  values::Contour& contour = view->ContourOf();
  ASSERT_EQ(contour.BranchCount(), 1u);
  EXPECT_EQ(contour.Branches().front().PartCount(), 2u);
  frame->OnIdleUpdateCmdUI();
  QAction* undo = frame->Action(HsCommands::kUndoContour);
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_EQ(MenuText(*view, HsCommands::kUndoContour), "Undo segment");
  QAction* close = frame->Action(HsCommands::kCloseContour);
  ASSERT_TRUE(close->isEnabled());
  close->trigger();
  frame->OnIdleUpdateCmdUI();
  EXPECT_TRUE(contour.Branches().front().Closed());
  EXPECT_FALSE(mode->isChecked());  // closing ends contour mode
  view->RefreshNow();
  QCoreApplication::processEvents();
  frame->grab().save(QString::fromStdString(Output("stress-frame.png").string()));
  undo->trigger();
  EXPECT_FALSE(contour.Branches().front().Closed());
  undo->trigger();
  EXPECT_EQ(contour.Branches().front().PartCount(), 1u);
  frame->Action(HsCommands::kClearContour)->trigger();
  frame->OnIdleUpdateCmdUI();
  EXPECT_EQ(contour.BranchCount(), 0u);
  EXPECT_FALSE(frame->Action(HsCommands::kUndoContour)->isEnabled());

  // Ctrl-clicks in contour mode pick blocks, whatever edge lies near: the contour becomes the
  // boundary of the block, every record the model split it into with it (the cylinder's
  // quarter ring is one block); a Ctrl-click anywhere in it takes it out; undo steps back once.
  mode->trigger();
  frame->OnIdleUpdateCmdUI();
  ASSERT_TRUE(mode->isChecked());
  const double metres = kv::post::hs::UnitMetres(doc->Props().lengthUnit);
  const double ra = 0.1 / metres, rb = 0.2 / metres, ring = std::numbers::pi * (rb * rb - ra * ra) / 4;
  const float bx = e.right * 0.9f * std::cos(0.3f), by = e.right * 0.9f * std::sin(0.3f);
  const int block = view->BlockAt(bx, by);
  ASSERT_GE(block, 0);
  Click(view->viewport(), view->PixelOf(bx, by), Qt::ControlModifier);
  ASSERT_EQ(contour.BranchCount(), 1u);
  EXPECT_TRUE(contour.BlockPicked(block));
  EXPECT_TRUE(contour.Branches().front().Closed());
  EXPECT_NEAR(std::fabs(contour.area), ring, 0.01 * ring);
  view->RefreshNow();
  QCoreApplication::processEvents();
  frame->grab().save(QString::fromStdString(Output("stress-picked-blocks.png").string()));
  const QPoint elsewhere = view->PixelOf(e.right * 0.6f * std::cos(1.2f), e.right * 0.6f * std::sin(1.2f));
  Click(view->viewport(), elsewhere, Qt::ControlModifier);
  EXPECT_FALSE(contour.BlockPicked(block));
  EXPECT_EQ(contour.BranchCount(), 0u);
  frame->OnIdleUpdateCmdUI();
  EXPECT_EQ(MenuText(*view, HsCommands::kUndoContour), "Undo block");
  frame->Action(HsCommands::kUndoContour)->trigger();
  EXPECT_TRUE(contour.BlockPicked(block));
  EXPECT_NEAR(std::fabs(contour.area), ring, 0.01 * ring);
  frame->OnIdleUpdateCmdUI();
  EXPECT_FALSE(frame->Action(HsCommands::kUndoContour)->isEnabled());  // once only

  // The legend's menu closes it, the legend command reopens it; no colour map, no legend.
  QAction* legendAction = frame->Action(HsCommands::kLegend);
  ASSERT_NE(legendAction, nullptr);
  ChooseFromLegend(*legend, {x, y0}, AcLegendCommands::kClose);
  EXPECT_EQ(frame->SidePane(1), nullptr);
  legendAction->trigger();
  ASSERT_NE(AcLegendOf(*frame), nullptr);
  values::PictureSettings without = view->Settings();
  without.displayFlags &= ~HsLayers::kColourMap;
  view->ApplySettings(without);
  QCoreApplication::processEvents();
  EXPECT_EQ(frame->SidePane(1), nullptr);
  frame->OnIdleUpdateCmdUI();
  EXPECT_FALSE(legendAction->isEnabled());
  // Closing the window closes the results, which leave their problem.
  CProblemDoc* problem = doc->Problem();
  frame->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(problem->GetResultsDocument(), nullptr);
}

TEST_F(StressFieldFrameTest, StressValuesWindowShowsPickedValuesAndTheIntegralsOfPickedBlocks) {
  HsFieldFrame* frame = OpenCylinder(app_, Solved(), {1000, 640});
  ASSERT_NE(frame, nullptr);
  HsFieldView* view = frame->MainView();
  auto* doc = view->Stress();
  ASSERT_NE(doc, nullptr);

  // Picking on opens the Values pane, whose local chapter asks for a point.
  EXPECT_EQ(frame->SidePane(0), nullptr);
  QAction* pick = frame->Action(HsCommands::kPointMode);
  ASSERT_NE(pick, nullptr);
  pick->trigger();
  auto* values = dynamic_cast<StressValuesWnd*>(frame->SidePane(0));
  ASSERT_NE(values, nullptr);
  frame->OnIdleUpdateCmdUI();
  EXPECT_TRUE(pick->isChecked());
  values->Sync();
  EXPECT_NE(values->FindItem(vv::LocalTexts::kPickPoint), nullptr);

  // A click shows the 21 values of the results there: the stress headings and the values.
  const kv::ui::ModelRect e = view->GetExtents();
  const float px = e.right * 0.8f * std::cos(0.4f), py = e.right * 0.8f * std::sin(0.4f);
  Click(view->viewport(), view->PixelOf(px, py));
  values->Sync();
  ASSERT_NE(values->FindItem(vv::LocalTexts::kStresses), nullptr);
  const vv::ValuesItem* x = values->FindItem(vv::ItemIds::kCartesianX);
  ASSERT_NE(x, nullptr);
  const DavuZaduzStress::LocalValues at = doc->EvaluateAtPoint(x->value, values->FindItem(vv::ItemIds::kCartesianY)->value);
  EXPECT_NEAR(x->value, px, 0.02 * e.Width());
  for (int q : {2, 9, 10, 0}) {
    const vv::ValuesItem* item = values->FindItem(q);
    ASSERT_NE(item, nullptr) << q;
    EXPECT_FLOAT_EQ(static_cast<float>(item->value), at[static_cast<std::size_t>(q)]) << q;
    EXPECT_NEAR(ShownValue(*values, *item), at[static_cast<std::size_t>(q)], 1e-5 * std::fabs(at[static_cast<std::size_t>(q)]) + 1e-30) << q;
  }
  // A typed point; a refused text stays in the editor and says why.
  DoubleClickItem(*values, vv::ItemIds::kCartesianX);
  QLineEdit* editor = values->LabelEditor();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("1 2 3"));
  PressReturn(editor);
  ASSERT_EQ(values->LabelEditor(), editor);
  EXPECT_FALSE(values->Message()->text().isEmpty());
  const float tx = e.right * 0.7f * std::cos(1.0f), ty = e.right * 0.7f * std::sin(1.0f);
  editor->setText(QString("%1 : %2").arg(tx).arg(ty));
  PressReturn(editor);
  values->Sync();
  EXPECT_EQ(values->LabelEditor(), nullptr);
  // The point as typed (to the text's digits).
  EXPECT_NEAR(values->FindItem(vv::ItemIds::kCartesianX)->value, tx, 1e-5 * e.Width());
  EXPECT_NEAR(values->FindItem(vv::ItemIds::kCartesianY)->value, ty, 1e-5 * e.Width());
  const DavuZaduzStress::LocalValues typed = doc->EvaluateAtPoint(values->FindItem(vv::ItemIds::kCartesianX)->value,
                                                                  values->FindItem(vv::ItemIds::kCartesianY)->value);
  ASSERT_NE(values->FindItem(2), nullptr);
  EXPECT_FLOAT_EQ(static_cast<float>(values->FindItem(2)->value), typed[2]);
  // A double click on a quantity shows it as the colour map, the legend following.
  DoubleClickItem(*values, 9);
  EXPECT_EQ(view->Settings().colourQuantity, 9);
  ASSERT_NE(AcLegendOf(*frame), nullptr);
  EXPECT_EQ(AcLegendOf(*frame)->Titles()[0], doc->QuantityName(9));

  // Contour mode ends picking; Ctrl-clicks pick a block into the contour's region.
  QAction* mode = frame->Action(HsCommands::kContourMode);
  mode->trigger();
  frame->OnIdleUpdateCmdUI();
  EXPECT_FALSE(view->PointMode());
  EXPECT_FALSE(pick->isChecked());
  const float bx = e.right * 0.9f * std::cos(0.3f), by = e.right * 0.9f * std::sin(0.3f);
  const int block = view->BlockAt(bx, by);
  ASSERT_GE(block, 0);
  Click(view->viewport(), view->PixelOf(bx, by), Qt::ControlModifier);
  ASSERT_TRUE(view->ContourOf().BlockPicked(block));

  // The integrals command fills the integral chapter with the stress quantities; opened, the
  // cross section area is the block's (the quarter ring) and the values are the engine's.
  QAction* integrals = frame->Action(HsCommands::kIntegrals);
  ASSERT_NE(integrals, nullptr);
  frame->OnIdleUpdateCmdUI();
  ASSERT_TRUE(integrals->isEnabled());
  integrals->trigger();
  values->Sync();
  frame->OnIdleUpdateCmdUI();
  EXPECT_TRUE(integrals->isChecked());
  vv::IntegralValuesChapter& chapter = values->Model().Integral();
  for (int id : {103, 100, 22, 23, 24}) EXPECT_NE(values->FindItem(vv::ItemIds::kIntegralBase + id), nullptr) << id;
  const int area = vv::ItemIds::kIntegralBase + 103, force = vv::ItemIds::kIntegralBase + 22;
  DoubleClickItem(*values, area);
  DoubleClickItem(*values, force);
  auto* areaTree = dynamic_cast<vv::QuantitySubtree*>(values->FindItem(area));
  auto* forceTree = dynamic_cast<vv::QuantitySubtree*>(values->FindItem(force));
  ASSERT_TRUE(areaTree && forceTree);
  ASSERT_TRUE(areaTree->expanded && forceTree->expanded);
  ASSERT_EQ(areaTree->children.size(), 1u);
  EXPECT_EQ(forceTree->children.size(), 4u);  // magnitude, angle and the two components
  const values::IntegralResult engineArea =
      values::ComputeStressIntegralValue(*doc, view->ContourOf(), areaTree->entry.Code());
  EXPECT_DOUBLE_EQ(areaTree->children.front()->value, engineArea[0]);
  const double metres = kv::post::hs::UnitMetres(doc->Props().lengthUnit);
  const double ra = 0.1 / metres, rb = 0.2 / metres, ring = std::numbers::pi * (rb * rb - ra * ra) / 4;
  EXPECT_NEAR(engineArea[0], ring, 0.01 * ring);
  // The picked records with all their triangles: the mesh's area, not the arcs' (the mesh
  // follows the curved edges by chords).
  std::vector<int> picked;
  for (std::size_t b = 0; b < doc->Model().Mesh().blocks.size(); ++b)
    if (view->ContourOf().BlockPicked(static_cast<int>(b))) picked.push_back(static_cast<int>(b));
  ASSERT_FALSE(picked.empty());
  values::IntegralResult meshArea;
  values::IntegrateStressOverBlocks(*doc, 103, picked, meshArea);
  const double u = doc->Model().Factor();
  EXPECT_NEAR(engineArea[0], meshArea[0] * u * u, 1e-9 * engineArea[0]);
  EXPECT_NEAR(ShownValue(*values, *areaTree->children.front()), engineArea[0], 1e-5 * engineArea[0]);
  const values::IntegralResult engineForce =
      values::ComputeStressIntegralValue(*doc, view->ContourOf(), forceTree->entry.Code());
  ASSERT_GT(std::hypot(engineForce[0], engineForce[1]), 0);
  EXPECT_NEAR(forceTree->children.front()->value, std::hypot(engineForce[0], engineForce[1]),
              1e-9 * std::hypot(engineForce[0], engineForce[1]));
  // A click on a quantity's image opens it, another closes it.
  const int length = vv::ItemIds::kIntegralBase + 100;
  for (const bool open : {true, false}) {
    values->Sync();
    QTreeWidgetItem* lengthRow = values->WidgetItemOf(*values->FindItem(length));
    ASSERT_NE(lengthRow, nullptr);
    values->Tree()->scrollToItem(lengthRow);
    const QRect rowRect = values->Tree()->visualItemRect(lengthRow);
    Click(values->Tree()->viewport(), {rowRect.left() + 6, rowRect.center().y()});
    QCoreApplication::processEvents();
    values->Sync();
    EXPECT_EQ(values->FindItem(length)->expanded, open);
  }
  values->grab().save(QString::fromStdString(Output("stress-values-integrals.png").string()));
  frame->grab().save(QString::fromStdString(Output("stress-values-beside-picture.png").string()));

  // The block taken out and picked again: the window's contour follows the view's each time,
  // and the area is the engine's again.
  Click(view->viewport(), view->PixelOf(bx, by), Qt::ControlModifier);
  values->Sync();
  EXPECT_EQ(values->ContourOf().BranchCount(), 0u);
  Click(view->viewport(), view->PixelOf(bx, by), Qt::ControlModifier);
  values->Sync();
  EXPECT_EQ(values->ContourOf().BranchCount(), 1u);
  DoubleClickItem(*values, area);
  areaTree = dynamic_cast<vv::QuantitySubtree*>(values->FindItem(area));
  ASSERT_NE(areaTree, nullptr);
  if (!areaTree->expanded) DoubleClickItem(*values, area);
  areaTree = dynamic_cast<vv::QuantitySubtree*>(values->FindItem(area));
  ASSERT_NE(areaTree, nullptr);
  ASSERT_TRUE(areaTree->expanded);
  ASSERT_FALSE(areaTree->children.empty());
  EXPECT_DOUBLE_EQ(areaTree->children.front()->value,
                   values::ComputeStressIntegralValue(*doc, view->ContourOf(), areaTree->entry.Code())[0]);
  EXPECT_TRUE(chapter.IsCached(103));

  // The Values menu (181): the caret row's quantity in colours, its row blue.
  std::map<kv::doc::CommandId, bool> offered;
  kv::gui::PopupMenu::ScriptChoice([&](QMenu& menu) {
    for (QAction* a : menu.actions()) offered[kv::gui::CommandOf(a)] = a->isEnabled();
    return ValuesCommands::kColourMap;
  });
  QTreeWidgetItem* row = values->WidgetItemOf(*values->FindItem(10));
  ASSERT_NE(row, nullptr);
  values->Tree()->scrollToItem(row);
  const QPoint rowAt = values->Tree()->visualItemRect(row).center();
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, rowAt, values->Tree()->viewport()->mapToGlobal(rowAt));
  QApplication::sendEvent(values->Tree()->viewport(), &menuEvent);
  kv::gui::PopupMenu::ScriptChoice({});
  QCoreApplication::processEvents();
  values->Sync();
  EXPECT_TRUE(offered[ValuesCommands::kColourMap]);
  EXPECT_TRUE(offered[ValuesCommands::kEnterPoint]);
  EXPECT_EQ(view->Settings().colourQuantity, 10);
  EXPECT_EQ(values->WidgetItemOf(*values->FindItem(10))->foreground(0).color(), QColor(0, 0, 255));

  // The Values command closes the pane.
  QAction* pane = frame->Action(HsCommands::kValuesPane);
  frame->OnIdleUpdateCmdUI();
  EXPECT_TRUE(pane->isChecked());
  pane->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(frame->SidePane(0), nullptr);
  frame->OnIdleUpdateCmdUI();
  EXPECT_FALSE(pane->isChecked());
}

TEST_F(StressFieldFrameTest, TheThickCylinderOpensWithItsValuesWindowLegendLayersAndContourWindows) {
  auto* doc = dynamic_cast<DavuZaduzStress::ShowDoc*>(app_.OpenDocumentFile(Solved() / "thick_cylinder.res"));
  ASSERT_NE(doc, nullptr);
  auto* frame = dynamic_cast<HsFieldFrame*>(doc->Frames().front());
  ASSERT_NE(frame, nullptr);
  frame->resize(1100, 700);
  frame->show();
  QCoreApplication::processEvents();
  HsFieldView* view = frame->MainView();
  ASSERT_NE(view, nullptr);
  view->ZoomToExtents();
  view->RefreshNow();

  // The legend of the colour map (von Mises): its name, 20 bands and 11 boundaries.
  AcLegendWnd* legend = AcLegendOf(*frame);
  ASSERT_NE(legend, nullptr);
  EXPECT_EQ(legend->Titles()[0], doc->QuantityName(2));
  EXPECT_EQ(legend->ValueTexts().size(), 11u);
  EXPECT_EQ(legend->ComputeLayout().bands.size(), 20u);

  // The Values button opens the stress Values window in the frame.
  frame->OnIdleUpdateCmdUI();
  QAction* pane = frame->Action(HsCommands::kValuesPane);
  ASSERT_NE(pane, nullptr);
  EXPECT_FALSE(pane->isChecked());
  pane->trigger();
  auto* values = dynamic_cast<StressValuesWnd*>(frame->SidePane(0));
  ASSERT_NE(values, nullptr);
  EXPECT_TRUE(pane->isChecked());

  // Values-point mode: a click shows the results' values there.
  frame->Action(HsCommands::kPointMode)->trigger();
  EXPECT_TRUE(view->PointMode());
  const kv::ui::ModelRect e = view->GetExtents();
  const float px = e.right * 0.8f * std::cos(0.4f), py = e.right * 0.8f * std::sin(0.4f);
  Click(view->viewport(), view->PixelOf(px, py));
  values->Sync();
  const vv::ValuesItem* x = values->FindItem(vv::ItemIds::kCartesianX);
  ASSERT_NE(x, nullptr);
  EXPECT_NEAR(x->value, px, 0.02 * e.Width());
  const DavuZaduzStress::LocalValues at = doc->EvaluateAtPoint(x->value, values->FindItem(vv::ItemIds::kCartesianY)->value);
  for (int q : {2, 9, 0}) {
    const vv::ValuesItem* item = values->FindItem(q);
    ASSERT_NE(item, nullptr) << q;
    EXPECT_FLOAT_EQ(static_cast<float>(item->value), at[static_cast<std::size_t>(q)]) << q;
  }
  // A double click on a quantity makes it the colour map; the legend follows.
  DoubleClickItem(*values, 9);
  EXPECT_EQ(view->Settings().colourQuantity, 9);
  EXPECT_EQ(legend->Titles()[0], doc->QuantityName(9));

  // The Values window's layer commands reach the picture: the displacement vectors and the
  // principal-stress crosses of the caret's quantity.
  const QImage before = view->viewport()->grab().toImage();
  values->Sync();
  values->Tree()->setCurrentItem(values->WidgetItemOf(*values->FindItem(0)));
  ASSERT_TRUE(values->OnCmdMsg(ValuesCommands::kVectors, 0, nullptr, nullptr));
  EXPECT_TRUE(view->Settings().displayFlags & HsLayers::kDisplacements);
  values->Sync();
  values->Tree()->setCurrentItem(values->WidgetItemOf(*values->FindItem(1)));
  ASSERT_TRUE(values->OnCmdMsg(ValuesCommands::kTensors, 0, nullptr, nullptr));
  EXPECT_TRUE(view->Settings().displayFlags & HsLayers::kCrosses);
  view->RefreshNow();
  const QImage after = view->viewport()->grab().toImage();
  EXPECT_NE(before, after);
  frame->grab().save(QString::fromStdString(Output("thick-cylinder-stress-frame.png").string()));

  // A radial line from the bore to the outer face typed into the lines dialog: the Values
  // window integrates over it.
  const double metres = kv::post::hs::UnitMetres(doc->Props().lengthUnit);
  const float ra = static_cast<float>(0.1 / metres), rb = static_cast<float>(0.2 / metres);
  const float ca = std::cos(0.6f), sa = std::sin(0.6f);
  frame->OnIdleUpdateCmdUI();
  QAction* lines = frame->Action(HsCommands::kLinesDialog);
  ASSERT_TRUE(lines->isVisible());
  ASSERT_TRUE(lines->isEnabled());
  bool typed = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<AcLinesDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    typed = true;
    for (const float r : {ra, rb}) {
      dialog->first->setText(QString::number(r * ca, 'g', 9));
      dialog->second->setText(QString::number(r * sa, 'g', 9));
      dialog->ok->click();
    }
    dialog->reject();
  });
  lines->trigger();
  ASSERT_TRUE(typed);
  ASSERT_EQ(view->ContourOf().BranchCount(), 1u);
  EXPECT_EQ(view->ContourOf().Branches().front().parts.size(), 1u);
  EXPECT_EQ(values->ContourOf().BranchCount(), 1u);
  frame->OnIdleUpdateCmdUI();
  QAction* integrals = frame->Action(HsCommands::kIntegrals);
  ASSERT_TRUE(integrals->isVisible());
  ASSERT_TRUE(integrals->isEnabled());
  integrals->trigger();
  values->Sync();
  frame->OnIdleUpdateCmdUI();
  EXPECT_TRUE(values->Model().Integral().IsShowingValues());
  EXPECT_TRUE(integrals->isChecked());
  // Its length is the wall's thickness.
  const int length = vv::ItemIds::kIntegralBase + 100;
  DoubleClickItem(*values, length);
  auto* lengthTree = dynamic_cast<vv::QuantitySubtree*>(values->FindItem(length));
  ASSERT_NE(lengthTree, nullptr);
  ASSERT_FALSE(lengthTree->children.empty());
  EXPECT_NEAR(lengthTree->children.front()->value, rb - ra, 1e-4 * (rb - ra));
  // The length unit changed to metres: the window's contour and its integral follow.
  ASSERT_EQ(doc->Props().lengthUnit, 1);
  ASSERT_TRUE(doc->OnCmdMsg(40011, 0, nullptr, nullptr));
  values->Sync();
  ASSERT_EQ(values->ContourOf().BranchCount(), 1u);
  EXPECT_NEAR(values->ContourOf().Branches().front().length, (rb - ra) * 1e-3, (rb - ra) * 1e-7);
  lengthTree = dynamic_cast<vv::QuantitySubtree*>(values->FindItem(length));
  ASSERT_NE(lengthTree, nullptr);
  ASSERT_FALSE(lengthTree->children.empty());
  EXPECT_NEAR(lengthTree->children.front()->value, (rb - ra) * 1e-3, (rb - ra) * 1e-7);
  ASSERT_TRUE(doc->OnCmdMsg(40012, 0, nullptr, nullptr));
  values->Sync();

  // The XY plot and the table of the contour open from the frame's buttons.
  ASSERT_TRUE(frame->Action(HsCommands::kXYPlot)->isEnabled());
  frame->Action(HsCommands::kXYPlot)->trigger();
  ASSERT_TRUE(frame->Action(HsCommands::kTable)->isEnabled());
  frame->Action(HsCommands::kTable)->trigger();
  int plots = 0, tables = 0;
  for (kv::doc::View* v : doc->Views()) plots += dynamic_cast<HsXYPlotView*>(v) != nullptr, tables += dynamic_cast<HsTableView*>(v) != nullptr;
  EXPECT_EQ(plots, 1);
  EXPECT_EQ(tables, 1);

  // The picture settings file keeps the picture and the contour of a stress view.
  const fs::path file = Solved() / "cylinder-picture.kps";
  std::string error;
  ASSERT_TRUE(view->SavePictureSettingsTo(file, &error)) << error;
  const values::PictureSettings saved = view->Settings();
  values::PictureSettings changed = saved;
  changed.colourCount = 7;
  changed.displayFlags &= ~HsLayers::kCrosses;
  view->ApplySettings(changed);
  view->ClearContour();
  ASSERT_TRUE(view->LoadPictureSettingsFrom(file, &error)) << error;
  EXPECT_EQ(view->Settings().colourCount, saved.colourCount);
  EXPECT_EQ(view->Settings().colourQuantity, 9);
  EXPECT_TRUE(view->Settings().displayFlags & HsLayers::kCrosses);
  EXPECT_EQ(view->ContourOf().BranchCount(), 1u);
  EXPECT_FALSE(view->LoadPictureSettingsFrom(Solved() / "none.kps", &error));

  // Printing with the legend beside the picture: the legend's bands in the page's right fifth.
  kv::gfx::DeviceCaps caps;
  caps.dpiX = caps.dpiY = 300, caps.width = 3000, caps.height = 2000;
  caps.physicalOffsetX = caps.physicalOffsetY = 300;
  kv::gui::PrintInfo info;
  info.rectDraw = {0, 0, 3000, 2000};
  kv::gfx::RecordingDC dc(caps, true);
  view->OnPrint(dc, info);
  int bands = 0;
  for (const kv::gfx::Primitive* p : dc.OfKind(kv::gfx::Primitive::Kind::Rectangle))
    if (p->rect.left >= 2400 && p->state.brush.style == kv::gfx::Brush::Solid) ++bands;
  EXPECT_EQ(bands, saved.colourCount);

  // A new window of the frame shows the same picture and contour, with the Values window and
  // the legend that its source shows.
  kv::doc::Frame* made = doc->GetDocTemplate()->CreateNewFrame(doc, frame);
  ASSERT_NE(made, nullptr);
  doc->GetDocTemplate()->InitialUpdateFrame(made, doc, true);
  auto* second = dynamic_cast<HsFieldFrame*>(made);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, frame);
  QCoreApplication::processEvents();
  EXPECT_NE(dynamic_cast<StressValuesWnd*>(second->SidePane(0)), nullptr);
  ASSERT_NE(AcLegendOf(*second), nullptr);
  EXPECT_EQ(second->MainView()->Settings().colourQuantity, view->Settings().colourQuantity);
  EXPECT_EQ(second->MainView()->ContourOf().BranchCount(), 1u);
  EXPECT_EQ(AcLegendOf(*second)->Titles()[0], doc->QuantityName(view->Settings().colourQuantity));
  second->DestroyFrame();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The Values button closes the pane again.
  pane->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(frame->SidePane(0), nullptr);
}


TEST_F(StressFieldFrameTest, TheViewSettingsDialogSetsTheLayersScalesAndRangeAndCancelGivesThemBack) {
  auto* doc = dynamic_cast<DavuZaduzStress::ShowDoc*>(app_.OpenDocumentFile(Solved() / "thick_cylinder.res"));
  ASSERT_NE(doc, nullptr);
  auto* frame = dynamic_cast<HsFieldFrame*>(doc->Frames().front());
  ASSERT_NE(frame, nullptr);
  frame->resize(1000, 640);
  frame->show();
  QCoreApplication::processEvents();
  HsFieldView* view = frame->MainView();
  frame->OnIdleUpdateCmdUI();
  QAction* settings = frame->Action(HsCommands::kViewSettings);
  ASSERT_TRUE(settings->isVisible());
  ASSERT_TRUE(settings->isEnabled());
  const values::PictureSettings opening = view->Settings();
  // Runs the dialog, `act` acting in it while it is open.
  const auto withDialog = [&](const std::function<void(StressViewDialog&)>& act) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<StressViewDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      seen = true;
      act(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    settings->trigger();
    return seen;
  };

  // Apply: a new deformation scale and cross scale of the strains reach the view; a colour
  // count of 2 is refused with its text kept and the dialog open; then OK takes the rest.
  ASSERT_TRUE(withDialog([&](StressViewDialog& d) {
    EXPECT_EQ(d.quantities->currentRow(), 2);
    EXPECT_EQ(d.quantities->count(), 21);
    d.deformationScale->setText(QStringLiteral("1234"));
    d.crosses->setCurrentRow(1);
    d.crossScale->setText(QStringLiteral("0.5"));
    d.layers[4]->setChecked(true);
    d.apply->click();
    EXPECT_FLOAT_EQ(view->Settings().deformationScale, 1234);
    EXPECT_EQ(view->Settings().tensorKind, 1);
    EXPECT_FLOAT_EQ(view->Settings().tensorScale[1], 0.5f);
    EXPECT_TRUE(view->Settings().displayFlags & HsLayers::kCrosses);
    d.colours->setText(QStringLiteral("2"));
    d.ok->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.colours->text(), QStringLiteral("2"));
    EXPECT_FALSE(d.error->text().isEmpty());
    d.colours->setText(QStringLiteral("12"));
    d.quantities->setCurrentRow(9);
    d.minimum->setText(QStringLiteral("5e6"));
    d.maximum->setText(QStringLiteral("-5e6"));
    d.layers[2]->setChecked(false);
    d.ok->click();
    EXPECT_FALSE(d.isVisible());
  }));
  EXPECT_EQ(view->Settings().colourCount, 12);
  EXPECT_EQ(view->Settings().colourQuantity, 9);
  // A reversed range is put in order.
  EXPECT_FLOAT_EQ(view->Settings().range[9][0], -5e6f);
  EXPECT_FLOAT_EQ(view->Settings().range[9][1], 5e6f);
  EXPECT_FALSE(view->Settings().displayFlags & HsLayers::kGrid);
  QCoreApplication::processEvents();
  ASSERT_NE(AcLegendOf(*frame), nullptr);
  EXPECT_EQ(AcLegendOf(*frame)->Titles()[0], doc->QuantityName(9));
  EXPECT_EQ(AcLegendOf(*frame)->ComputeLayout().bands.size(), 12u);

  // Default fills the focused edit with the visible values' default; Cancel gives back the
  // settings of the opening, whatever was applied.
  const values::PictureSettings kept = view->Settings();
  ASSERT_TRUE(withDialog([&](StressViewDialog& d) {
    d.layers[3]->setChecked(true);
    EXPECT_TRUE(d.vectorScale->isEnabled());
    d.vectorScale->setText(QStringLiteral("77"));
    d.vectorScale->setFocus();
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(d.vectorScale, &in);
    ASSERT_TRUE(d.defaults->isEnabled());
    d.defaults->click();
    EXPECT_EQ(d.vectorScale->text().toFloat(),
              QString::number(view->VisibleDefaults().vectorScale.front(), 'g', 6).toFloat());
    d.grab().save(QString::fromStdString(Output("stress-view-dialog.png").string()));
    d.deformationScale->setText(QStringLiteral("9"));
    d.apply->click();
    EXPECT_FLOAT_EQ(view->Settings().deformationScale, 9);
    d.cancel->click();
  }));
  EXPECT_FLOAT_EQ(view->Settings().deformationScale, kept.deformationScale);
  EXPECT_EQ(view->Settings().colourCount, 12);
  (void)opening;
}

}  // namespace

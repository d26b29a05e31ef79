// The circuit results window of the harmonic postprocessor on the circuit-fed wire example,
// solved by the program: the field view's circuit command opens it with its element tree; the
// tree's values follow the analytic current of the circuit; a click in the schematic selects the
// element's node in the tree, a node chosen in the tree draws its element in the highlight
// colour, Ctrl adds to the selection; tool tips by element kind; the phase box; the copy texts and
// the kept layout.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <string>

#include "circuit/document/circuit_doc.h"
#include "platform/gui/testing/offscreen_application.h"
#include "post/gui/values/ac_values_wnd.h"
#include "post/gui/circuit/hs_circuit_window.h"
#include "post/gui/circuit/tests/circuit_window_checks.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/plots/hs_table_window.h"
#include "post/gui/plots/hs_xyplot_window.h"
#include "post/gui/tests/hs_examples.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "ui/gui/dialogs/kv_dialog.h"

namespace {

using namespace kv::post::gui;
namespace fs = std::filesystem;

fs::path Output(const std::string& file) {
  const fs::path dir = fs::path(KV_BINARY_DIR) / "test-output" / "hs-circuit-window";
  fs::create_directories(dir);
  return dir / file;
}

void Click(QWidget* target, QPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent press(QEvent::MouseButtonPress, p, target->mapToGlobal(p), button, button, keys);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, target->mapToGlobal(p), button, Qt::NoButton, keys);
  QApplication::sendEvent(target, &release);
}

/// The number after " = " of an item text.
double ValueOf(const QString& text) {
  const int at = text.indexOf(QStringLiteral(" = "));
  return at < 0 ? NAN : text.mid(at + 3).section(QLatin1Char(' '), 0, 0).toDouble();
}

/// The child (at any depth) of an item whose text starts with a prefix.
QTreeWidgetItem* ChildStarting(QTreeWidgetItem* item, const QString& prefix) {
  for (int c = 0; c < item->childCount(); ++c) {
    if (item->child(c)->text(0).startsWith(prefix)) return item->child(c);
    if (QTreeWidgetItem* deeper = ChildStarting(item->child(c), prefix)) return deeper;
  }
  return nullptr;
}

/// Red pixels (the highlight pen) in a picture.
int RedPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80) ++n;
    }
  return n;
}

class HsCircuitWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { kv::post::gui::testing::SolvedHsExamples(); }
  void SetUp() override {
    kv::gui::testing::OffscreenApplication();
    world_ = std::make_unique<kv::post::gui::testing::ProblemWorld>();
    RegisterHsPictureClasses();
    auto harmonic = std::make_unique<HsFieldTemplate>(true);
    InstallHarmonicResultsOpener(harmonic.get());
    world_->App().AddDocTemplate(std::move(harmonic));
  }
  void TearDown() override {
    world_.reset();
    InstallHarmonicResultsOpener(nullptr);
  }

  HsFieldFrame* OpenField(const std::string& name) {
    CProblemDoc* problem = world_->Problem(name);
    if (problem == nullptr) return nullptr;
    problem->OpenResultsDocument();
    kv::doc::Document* results = problem->GetResultsDocument();
    if (results == nullptr || results->Frames().empty()) return nullptr;
    auto* frame = dynamic_cast<HsFieldFrame*>(results->Frames().front());
    if (frame == nullptr) return nullptr;
    frame->resize(700, 560);
    frame->show();
    QCoreApplication::processEvents();
    return frame;
  }

  std::unique_ptr<kv::post::gui::testing::ProblemWorld> world_;
};

TEST_F(HsCircuitWindowTest, TheFedWiresCircuitShowsItsCurrentAndTheSelectionInBothViews) {
  HsFieldFrame* field = OpenField("circuit_wire");
  ASSERT_NE(field, nullptr);
  DavuZaduzEddy::ShowDoc& doc = *field->MainView()->Eddy();
  ASSERT_NE(doc.CircuitResults(), nullptr);
  // The field view's circuit command opens the window, a second time brings it forward.
  ASSERT_TRUE(field->OnCmdMsg(HsCommands::kCircuit, 0, nullptr, nullptr));
  HsCircuitFrame* frame = nullptr;
  for (kv::doc::Frame* f : doc.Frames())
    if (auto* c = dynamic_cast<HsCircuitFrame*>(f)) frame = c;
  ASSERT_NE(frame, nullptr);
  field->OnCmdMsg(HsCommands::kCircuit, 0, nullptr, nullptr);
  EXPECT_EQ(doc.Frames().size(), 2u);
  frame->resize(760, 480);
  frame->show();
  QCoreApplication::processEvents();
  HsCircuitView* schematic = frame->CircuitView();
  ASSERT_NE(schematic, nullptr);
  EXPECT_TRUE(frame->ControlShown(HsCircuitCommands::kPhaseBox));
  EXPECT_FALSE(frame->ControlShown(HsCircuitCommands::kTimeBox));

  // The tree is open: source, resistor and field element by name, each with its values; the
  // field element's current is the analytic one.
  HsCircuitTree* tree = frame->TreePane();
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  for (int r = 1; r < 3; ++r)
    EXPECT_LE(QString::compare(tree->topLevelItem(r - 1)->text(0), tree->topLevelItem(r)->text(0), Qt::CaseInsensitive), 0);
  const DavuZaduzEddy::CShowCircuitDoc& circuit = *doc.CircuitResults();
  int source = -1, resistor = -1, wire = -1, block = -1;
  for (std::size_t i = 0; i < circuit.Count(); ++i) {
    const int type = circuit.GetElementRecord(i).device.type;
    (type == 4 ? source : type == 1 ? resistor : type == 6 ? block : wire) = static_cast<int>(i);
  }
  ASSERT_GE(source, 0);
  ASSERT_GE(resistor, 0);
  ASSERT_GE(block, 0);
  ASSERT_GE(wire, 0);
  EXPECT_EQ(tree->ElementItem(wire), nullptr);  // wires have no node
  const double current = std::abs(kv::examples::CircuitWireCurrent());
  QTreeWidgetItem* fieldNode = tree->ElementItem(block);
  ASSERT_NE(fieldNode, nullptr);
  // Current first (level 0, RMS), then its parts below it; then the voltage.
  ASSERT_GE(fieldNode->childCount(), 2);
  EXPECT_NEAR(ValueOf(fieldNode->child(0)->text(0)), current * std::sqrt(0.5), 0.02 * current);
  QTreeWidgetItem* abs = ChildStarting(fieldNode->child(0), QStringLiteral("Abs"));
  ASSERT_NE(abs, nullptr);
  EXPECT_NEAR(ValueOf(abs->text(0)), current, 0.02 * current);
  // The resistor has its parameter first: R in ohms.
  QTreeWidgetItem* resistorNode = tree->ElementItem(resistor);
  ASSERT_NE(resistorNode, nullptr);
  ASSERT_EQ(resistorNode->childCount(), 3);
  EXPECT_NEAR(ValueOf(resistorNode->child(0)->text(0)), 1e-3, 1e-7);

  // Tool tips: three lines over the resistor, two over the field element, none over a wire.
  const CCircuitDoc* drawing = schematic->Circuit();
  ASSERT_NE(drawing, nullptr);
  auto centreOf = [&](int element) {
    int live = -1;
    for (const auto& e : drawing->Elements()) {
      if (e == nullptr) continue;
      if (++live != element) continue;
      const CircRectF r = e->GetBounds();
      return schematic->PixelOf((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    return QPoint(-1, -1);
  };
  const QPoint atResistor = centreOf(resistor), atBlock = centreOf(block), atWire = centreOf(wire);
  ASSERT_EQ(schematic->ElementAt(atResistor), resistor);
  ASSERT_EQ(schematic->ElementAt(atBlock), block);
  EXPECT_EQ(schematic->TipAt(atResistor).split(QStringLiteral("\r\n")).size(), 3);
  EXPECT_EQ(schematic->TipAt(atBlock).split(QStringLiteral("\r\n")).size(), 2);
  if (schematic->ElementAt(atWire) == wire) {
    EXPECT_TRUE(schematic->TipAt(atWire).isEmpty());
  }

  // A click on the resistor selects its node; Ctrl+click adds the field element.
  schematic->RenderNow();
  const int redBefore = RedPixels(schematic->viewport()->grab().toImage());
  Click(schematic->viewport(), atResistor);
  EXPECT_TRUE(schematic->IsSelected(resistor));
  EXPECT_EQ(circuit.GetElementRecord(static_cast<std::size_t>(resistor)).state, 1);
  EXPECT_TRUE(tree->GetItemState(resistorNode, kv::gui::TVIS_SELECTED));
  EXPECT_FALSE(tree->GetItemState(fieldNode, kv::gui::TVIS_SELECTED));
  Click(schematic->viewport(), atBlock, Qt::ControlModifier);
  EXPECT_TRUE(schematic->IsSelected(resistor));
  EXPECT_TRUE(schematic->IsSelected(block));
  EXPECT_TRUE(tree->GetItemState(fieldNode, kv::gui::TVIS_SELECTED));
  schematic->RenderNow();
  const QImage both = schematic->viewport()->grab().toImage();
  both.save(QString::fromStdString(Output("two-selected.png").string()));
  EXPECT_GT(RedPixels(both), redBefore + 20);

  // A node chosen in the tree alone selects its element in the schematic.
  QTreeWidgetItem* sourceNode = tree->ElementItem(source);
  ASSERT_NE(sourceNode, nullptr);
  const QRect row = tree->visualItemRect(sourceNode);
  Click(tree->viewport(), row.center());
  QCoreApplication::processEvents();
  EXPECT_TRUE(schematic->IsSelected(source));
  EXPECT_FALSE(schematic->IsSelected(resistor));
  EXPECT_FALSE(schematic->IsSelected(block));
  frame->grab().save(QString::fromStdString(Output("circuit-frame.png").string()));
  // The editor's zoom: a window dragged around a device, and back.
  kv::post::gui::testing::CheckZoomWindowAndBack(*schematic, Output("circuit-frame.png").parent_path());

  // A phase typed into the box is the document's; the field frame and the tree follow.
  QTreeWidgetItem* atPhase = ChildStarting(fieldNode, QStringLiteral("At phase"));
  ASSERT_NE(atPhase, nullptr);
  const QString before = atPhase->text(0);
  QLineEdit* edit = frame->PhaseBox()->lineEdit();
  edit->setText(QStringLiteral("450"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(doc.GetPhase(), 90);
  EXPECT_EQ(field->PhaseBox()->currentText().toStdString(), "90");
  fieldNode = tree->ElementItem(block);
  atPhase = ChildStarting(fieldNode, QStringLiteral("At phase"));
  ASSERT_NE(atPhase, nullptr);
  EXPECT_NE(atPhase->text(0), before);

  // The XY plot command goes to the field view with a contour: disabled until it has one.
  kv::doc::CmdUI xy(HsCircuitCommands::kXYPlot);
  schematic->OnCmdMsg(HsCircuitCommands::kXYPlot, kv::doc::kUpdateCode, &xy, nullptr);
  EXPECT_FALSE(xy.Enabled());
  field->MainView()->AddContourLine({0.5f, 0.1f}, {5.0f, 0.1f}, 0);
  kv::doc::CmdUI xy2(HsCircuitCommands::kXYPlot);
  schematic->OnCmdMsg(HsCircuitCommands::kXYPlot, kv::doc::kUpdateCode, &xy2, nullptr);
  EXPECT_TRUE(xy2.Enabled());
  ASSERT_TRUE(schematic->OnCmdMsg(HsCircuitCommands::kXYPlot, 0, nullptr, nullptr));
  bool plotted = false;
  for (kv::doc::View* v : doc.Views()) plotted = plotted || dynamic_cast<HsXYPlotView*>(v) != nullptr;
  EXPECT_TRUE(plotted);

  // The tree pane closes and opens again by its command.
  ASSERT_TRUE(schematic->OnCmdMsg(HsCircuitCommands::kTreePane, 0, nullptr, nullptr));
  EXPECT_EQ(frame->TreePane(), nullptr);
  ASSERT_TRUE(schematic->OnCmdMsg(HsCircuitCommands::kTreePane, 0, nullptr, nullptr));
  ASSERT_NE(frame->TreePane(), nullptr);
  EXPECT_EQ(frame->TreePane()->topLevelItemCount(), 3);
}

// The program's help as the windows see it: the topics opened and the ids the active window gave.
class RecordingHelp : public kv::ui::HelpContext {
public:
  void Notify(unsigned long id) override { active.push_back(id); }
  void PushHelpId() override {}
  unsigned long PopHelpId() override { return 0; }
  void OpenHelp(unsigned long id) override { opened.push_back(id); }
  std::vector<unsigned long> active, opened;
};

TEST_F(HsCircuitWindowTest, BothViewsRunAddinCommandsAndTheWindowGivesItsHelpTopics) {
  HsFieldFrame* field = OpenField("circuit_wire");
  ASSERT_NE(field, nullptr);
  RecordingHelp help;
  kv::ui::HelpContext::SetCurrent(&help);
  struct Uninstall {
    ~Uninstall() { kv::ui::HelpContext::SetCurrent(nullptr); }
  } uninstall;
  HsCircuitFrame* frame = ShowHsCircuitWindow(*field->MainView()->Eddy());
  ASSERT_NE(frame, nullptr);
  frame->resize(760, 480);
  frame->show();
  QCoreApplication::processEvents();
  ASSERT_NE(frame->TreePane(), nullptr);
  // Each element node shows the image of its kind, each value line one of its own.
  HsCircuitTree* tree = frame->TreePane();
  for (int r = 0; r < tree->topLevelItemCount(); ++r) {
    SCOPED_TRACE(tree->topLevelItem(r)->text(0).toStdString());
    const QImage icon = tree->topLevelItem(r)->icon(0).pixmap(16, 16).toImage();
    int drawn = 0;
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x) drawn += qAlpha(icon.pixel(x, y)) > 128;
    EXPECT_GT(drawn, 10);
    ASSERT_GT(tree->topLevelItem(r)->childCount(), 0);
  }
  tree->expandAll();
  QCoreApplication::processEvents();
  tree->grab().save(QString::fromStdString(Output("circuit-tree-images.png").string()));
  // The add-in commands of the schematic and of the tree run for a results window (kind 3).
  std::vector<std::pair<kv::doc::CommandId, int>> ran;
  AcValuesWnd::AddinRunner previous =
      AcValuesWnd::SetAddinRunner([&](kv::doc::CommandId id, int kind) { ran.emplace_back(id, kind); });
  EXPECT_TRUE(frame->CircuitView()->OnCmdMsg(15000, kv::doc::kCommandCode, nullptr, nullptr));
  EXPECT_TRUE(frame->TreePane()->OnCmdMsg(19000, kv::doc::kCommandCode, nullptr, nullptr));
  EXPECT_FALSE(frame->TreePane()->OnCmdMsg(14999, kv::doc::kCommandCode, nullptr, nullptr));
  AcValuesWnd::SetAddinRunner(std::move(previous));
  EXPECT_EQ(ran, (std::vector<std::pair<kv::doc::CommandId, int>>{{15000, 3}, {19000, 3}}));
  // Help: the schematic is the target until the tree has the focus; a given id stands, none
  // gives the target's own topic or the window's.
  frame->ActivateFrame();
  ASSERT_FALSE(help.active.empty());
  EXPECT_EQ(help.active.back(), 0x20000u + 146);
  EXPECT_EQ(frame->HelpTarget(), frame->CircuitView());
  EXPECT_EQ(frame->CommandHelpId(0), 0x20000u + 146);
  EXPECT_EQ(frame->CommandHelpId(0x10000u + 32905), 0x10000u + 32905);
  kv::post::gui::testing::CheckMenuItemHelp([&] { return frame->CommandHelpId(0); });
  frame->TreePane()->setProperty("helpId", 0x20000u + 1106);
  QApplication::setActiveWindow(frame);
  frame->TreePane()->setFocus();
  QCoreApplication::processEvents();
  ASSERT_TRUE(frame->TreePane()->hasFocus());
  EXPECT_EQ(frame->HelpTarget(), frame->TreePane());
  EXPECT_EQ(frame->CommandHelpId(0), 0x20000u + 1106);
  EXPECT_TRUE(frame->OnCommandHelp(0));
  ASSERT_EQ(help.opened.size(), 1u);
  EXPECT_EQ(help.opened.back(), frame->CommandHelpId(0));
  // The field and XY plot windows give theirs as they become active.
  field->ActivateFrame();
  EXPECT_EQ(help.active.back(), 0x20000u + 143);
  field->MainView()->AddContourLine({0.1f, 0.05f}, {1.5f, 0.05f}, 0);
  HsXYPlotFrame* plot = OpenHsXYPlot(*field->MainView());
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(help.active.back(), 0x20000u + 138);
  // The table of a circuit-fed problem carries the circuit button; it brings the circuit
  // window forward.
  HsTableFrame* table = OpenHsTable(*field->MainView());
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->CircuitAction(), nullptr);
  EXPECT_TRUE(table->CircuitAction()->isVisible());
  table->OnIdleUpdateCmdUI();
  EXPECT_TRUE(table->CircuitAction()->isEnabled());
  const std::size_t frames = field->MainView()->GetDocument()->Frames().size();
  help.active.clear();
  table->CircuitAction()->trigger();
  EXPECT_EQ(field->MainView()->GetDocument()->Frames().size(), frames);
  ASSERT_FALSE(help.active.empty());
  EXPECT_EQ(help.active.back(), 0x20000u + 146);
}

TEST(HsCircuitItemText, CopyTextsSplitNameSymbolValueAndUnit) {
  const std::string sep(1, kv::ui::ListSeparator());
  struct Case {
    const char* text;
    int mode;
    std::string expected;
  } cases[] = {
      {"Current I = 0.5 A", 1, "Current\t I\t0.5\t A"},
      {"Current I = 0.5 A", 0, "Current  I = 0.5  A"},
      {"Current I = 0.5 A", 2, "Current" + sep + " I" + sep + "0.5" + sep + " A"},
      {"Re = 0.25 A", 1, "Re\t \t0.25\t A"},  // no symbol: a blank stands for it
      {"Phi = 30", 1, "Phi\t \t30"},
      {"Copper", 1, "Copper"},
  };
  for (const Case& c : cases) EXPECT_EQ(CircuitItemCopyText(c.text, c.mode), c.expected) << c.text << " mode " << c.mode;
}

TEST(HsCircuitLayoutRules, TheStoredLayoutKeepsOnlyTheSchematic) {
  HsCircuitLayout layout;
  EXPECT_EQ(layout.ViewsText(), "schematics 1 0 0  0 0 0  0 0 0  0 0 0 ");
  // A general circuit window's record: the schematic's place is read, the other panes stay hidden.
  layout.Load(1, "schematics 1 1 0 currents 1 0 1");
  EXPECT_EQ(layout.Mode(), 1);
  EXPECT_TRUE(layout.At(0).visible);
  EXPECT_EQ(layout.At(0).row, 1);
  EXPECT_EQ(layout.Rows(), 2);
  EXPECT_EQ(layout.Columns(), 1);
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(layout.At(i).visible);
  layout.Load(7, "");  // a mode outside 0-2 is ignored
  EXPECT_EQ(layout.Mode(), 1);
  // One pane: nothing moves; two side by side.
  EXPECT_FALSE(layout.Arrange(0));
  EXPECT_EQ(layout.Rows(), 1);
  layout.SetVisible(1, true);
  EXPECT_TRUE(layout.Arrange(1));
  EXPECT_EQ(layout.Rows(), 1);
  EXPECT_EQ(layout.Columns(), 2);
  EXPECT_EQ(layout.At(1).column, 1);
}

}  // namespace

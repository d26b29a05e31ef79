// The properties pane beside the 2D model window: it follows what is selected in the window,
// an edited label becomes one undo entry of the model, and a refused spacing text puts the row
// back, posts its message and leaves the model and the undo list alone; in a model extended
// level by level the height rows add and remove a height of the selected edge.
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "common/resource_texts.h"
#include "model/document/label_names.h"
#include "model/exchange/model_properties.h"
#include "model/gui/model_props_pane.h"
#include "model/gui/model_props_sheet.h"
#include "platform/base/services/prompt.h"
#include "sketch_fixture.h"
#include "view3d/visual/scene_export.h"
#include "platform/gui/testing/grid_typing.h"

namespace sketch_test {
namespace {

constexpr double kMm = 1e-3;
namespace cmd = kv::sketch2d::cmd;
namespace p = ModelSpace::props;
using kv::ui::PropertyItem;

class PaneTest : public SketchWindow {
protected:
  void SetUp() override {
    SketchWindow::SetUp();
    if (IsSkipped()) return;
    pane = std::make_unique<kv::ui::CPropertiesPane>();
    pane->resize(320, 520);
    pane->show();
    controller = kv::sketch2d::PaneControllerOf(&doc());
    ASSERT_NE(controller, nullptr);
    pane->SetController(controller);
    view->zoomToRect({-6 * kMm, -6 * kMm}, {6 * kMm, 6 * kMm});
    Pump();
    Trigger(cmd::kDrawMode);
    Drag({-4 * kMm, 3 * kMm}, {-2 * kMm, 3 * kMm});
    Drag({-4 * kMm, -3 * kMm}, {-2 * kMm, -3 * kMm});
    Trigger(cmd::kSelectMode);
  }
  void TearDown() override {
    pane.reset();
    SketchWindow::TearDown();
  }
  /// The main frame refreshes the pane when the model posts its refresh; here the test does.
  void Refresh() {
    pane->PostRefresh(true, 0);
    Pump(4);
  }
  /// The row of an id inside the group of another id.
  PropertyItem* Row(std::uint32_t group, std::uint32_t id) {
    PropertyItem* g = pane->Grid().FindItemByData(p::kSelection);
    PropertyItem* inner = g ? g->FindByData(group) : nullptr;
    return inner ? inner->FindByData(id) : (g ? g->FindByData(id) : nullptr);
  }
  /// Types a text into the row's editor and presses Enter, as a user does.
  void Type(PropertyItem* item, const QString& text) {
    ASSERT_TRUE(kv::gui::testing::TypeIntoRow(pane->Grid(), item, text));
    Pump(2);
  }

  std::unique_ptr<kv::ui::CPropertiesPane> pane;
  kv::ui::PropertyPaneController* controller = nullptr;
};

TEST_F(PaneTest, FollowsTheSelectionAndEditsTheLabelAsOneUndoEntry) {
  Refresh();
  EXPECT_EQ(pane->Grid().FindItemByData(p::kSelection), nullptr);  // nothing selected yet
  ASSERT_NE(pane->Grid().FindItemByData(p::kModel), nullptr);
  EXPECT_EQ(pane->Caption(), ModelSpace::ModelPropertiesCaption(doc()));

  Click({-3 * kMm, 3 * kMm});
  ASSERT_EQ(doc().viewSelectionCounts[1], 1);
  Refresh();
  PropertyItem* length = Row(p::kOneEdge, p::kLength);
  ASSERT_NE(length, nullptr);
  EXPECT_NEAR(std::get<float>(length->Value()) * doc().UnitFactor(), 2 * kMm, 1e-7);

  const int entries = doc().History().current;
  PropertyItem* label = Row(p::kOneEdge, p::kLabel);
  ASSERT_NE(label, nullptr);
  Type(label, "Coil");
  ASSERT_EQ(doc().History().current, entries + 1);
  std::string name;
  doc().History().At(entries)->Operation()->GetName(name);
  EXPECT_EQ(name, kv::common::LoadResString(32146));
  int labelled = 0;
  ModelSpace::CMaEdgePool::Cursor ec;
  for (ModelSpace::maEdge* e = ec.First(doc().GetEdgePool()); e; e = ec.Next())
    if (const char* n = ModelSpace::GetEdgeLabelName(doc(), e)) labelled += std::string(n) == "Coil";
  EXPECT_EQ(labelled, 1);
  Pump(4);  // the pane refills from the model
  label = Row(p::kOneEdge, p::kLabel);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->ValueText(), "Coil");

  // Both edges: counts instead of geometry.
  view->runCommand(cmd::kSelectAll);
  Refresh();
  EXPECT_EQ(Row(p::kEdges, p::kLength), nullptr);
  ASSERT_NE(Row(p::kEdges, p::kCount), nullptr);
  EXPECT_EQ(std::get<float>(Row(p::kEdges, p::kCount)->Value()), 2.0f);
  EXPECT_EQ(Row(p::kEdges, p::kLabel)->ValueText(), "");  // the labels differ

  EXPECT_FALSE(pane->Grid().isHeaderHidden());
  EXPECT_EQ(pane->Grid().GetHeaderCtrl()->GetColumnText(1), "Value");
  QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
  pane->Grid().Model().ExpandAll();
  pane->Grid().Model().Reset();
  Pump(2);
  pane->grab().save(QString(KV_BINARY_DIR) + "/screenshots/model-properties-pane.png");
}

TEST_F(PaneTest, ARefusedSpacingTextRevertsAndPostsItsMessage) {
  Click({-3 * kMm, 3 * kMm});
  Refresh();
  PropertyItem* spacing = Row(0, p::kSpacing);
  ASSERT_NE(spacing, nullptr);
  const std::string before = spacing->ValueText();
  const int entries = doc().History().current;
  kv::base::ScopedScriptedPrompts prompts({kv::base::IDOK});
  Type(spacing, "0.5 mm");
  EXPECT_EQ(spacing->ValueText(), before);
  EXPECT_EQ(doc().History().current, entries);
  Pump(4);
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(prompts.Asked()[0].text, kv::common::LoadResString(p::kNotANumber));

  // A good value: the two end nodes take it, in one entry.
  Type(spacing, "0.25");
  EXPECT_EQ(doc().History().current, entries + 1);
  int own = 0;
  ModelSpace::CMaNodePool::Cursor nc;
  for (ModelSpace::maNode* n = nc.First(doc().GetNodePool()); n; n = nc.Next())
    if (n->flags & ModelSpace::kNodeOwnSpacing) {
      ++own;
      EXPECT_NEAR(n->spacing, 0.25 * doc().UnitFactor(), 1e-9);
    }
  EXPECT_EQ(own, 2);
}

TEST_F(PaneTest, HeightRowsAddAndRemoveAHeightAndARefusedTextSaysWhy) {
  ModelSpace::CoordinateFormat f = *doc().GetModelSettings();
  f.levels = true;
  doc().SetModelSettings(f);
  Click({-3 * kMm, 3 * kMm});
  ASSERT_EQ(doc().viewSelectionCounts[1], 1);
  Refresh();
  EXPECT_EQ(Row(p::kOneEdge, p::kLabel), nullptr);  // no labels in a model with levels
  EXPECT_EQ(controller->GetHelpId(), 1403u);
  auto heightRows = [&] {
    std::vector<PropertyItem*> out;
    PropertyItem* group = Row(p::kOneEdge, p::kHeights);
    for (std::size_t i = 0; group && i < group->SubItemCount(); ++i) out.push_back(group->SubItem(i));
    return out;
  };
  auto selectedHeights = [&] {
    std::vector<double> out;
    for (const auto& m : ModelSpace::MergeSelectionHeights(doc(), doc().GetSelectionContext(), 1)) out.push_back(m.height);
    return out;
  };
  std::vector<PropertyItem*> rows = heightRows();
  ASSERT_FALSE(rows.empty());
  const std::size_t first = rows.size();
  ASSERT_EQ(rows.back()->Data(), p::kNewHeight);

  // Typing into the empty last row adds the height: one entry, and the pane shows it.
  const int entries = doc().History().current;
  Type(rows.back(), "2");
  EXPECT_EQ(doc().History().current, entries + 1);
  const std::vector<double> added = selectedHeights();
  EXPECT_EQ(std::count_if(added.begin(), added.end(), [&](double h) { return std::abs(h - 2 * doc().UnitFactor()) < 1e-12; }), 1);
  Pump(4);
  rows = heightRows();
  ASSERT_EQ(rows.size(), first + 1);
  EXPECT_EQ(rows.front()->ValueText(), "2");

  // A text that is not a number: the row goes back, the message says why, nothing changes.
  {
    kv::base::ScopedScriptedPrompts prompts({kv::base::IDOK});
    Type(rows.back(), "2 mm");
    EXPECT_EQ(rows.back()->ValueText(), "");
    EXPECT_EQ(doc().History().current, entries + 1);
    Pump(4);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, kv::common::LoadResString(p::kNotANumber));
  }
  EXPECT_EQ(selectedHeights(), added);

  QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
  pane->Grid().Model().ExpandAll();
  pane->Grid().Model().Reset();
  Pump(2);
  pane->grab().save(QString(KV_BINARY_DIR) + "/screenshots/model-properties-pane-heights.png");

  // Emptying the row of the height removes it again.
  rows = heightRows();
  Type(rows.front(), "");
  EXPECT_EQ(doc().History().current, entries + 2);
  Pump(4);
  EXPECT_EQ(heightRows().size(), first);
  EXPECT_EQ(selectedHeights().size(), added.size() - 1);
}

// The selected node's position, in the length unit (millimetres here), typed into one of
// its rows; the coordinates not typed stay as they were.
TEST_F(PaneTest, ATypedNodePositionMovesTheNodeAsOneUndoEntry) {
  view->runCommand(cmd::kUnitFirst + 1);
  ASSERT_EQ(doc().UnitFactor(), kMm);
  struct Case {
    std::uint32_t group, id;
    const char* text;
  } cases[] = {
      {p::kCartesian, p::kX, "-5"},
      {p::kCartesian, p::kY, "4.5"},
      {p::kPolar, p::kPolarRadius, "10"},
      {p::kPolar, p::kPolarAngle, "90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Click({-4 * kMm, 3 * kMm});
    ASSERT_EQ(doc().viewSelectionCounts[0] + doc().viewSelectionCounts[1], 1);
    ModelSpace::maNode* node = nullptr;
    ModelSpace::CMaNodePool::Cursor nc;
    for (ModelSpace::maNode* n = nc.First(doc().GetNodePool()); n; n = nc.Next())
      if (std::abs(n->x + 4 * kMm) < 0.2 * kMm && std::abs(n->y - 3 * kMm) < 0.2 * kMm) node = n;
    ASSERT_NE(node, nullptr);
    const double x0 = node->x / kMm, y0 = node->y / kMm, v = std::stod(c.text);
    const double r0 = std::hypot(x0, y0), a0 = std::atan2(y0, x0), rad = v / 57.29577951308232;
    const double want[4][2] = {{v, y0}, {x0, v}, {v * std::cos(a0), v * std::sin(a0)}, {r0 * std::cos(rad), r0 * std::sin(rad)}};
    const std::size_t k = static_cast<std::size_t>(&c - cases);
    Refresh();
    PropertyItem* row = Row(c.group, c.id);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->AllowEdit());
    const auto before = Records(doc());
    const int entries = doc().History().current;
    Type(row, c.text);
    ASSERT_EQ(doc().History().current, entries + 1);
    EXPECT_NEAR(node->x / kMm, want[k][0], 1e-5);
    EXPECT_NEAR(node->y / kMm, want[k][1], 1e-5);
    EXPECT_EQ(Records(doc()).size(), before.size());
    Pump(4);  // the pane refills from the model
    PropertyItem* shown = Row(c.group, c.id);
    ASSERT_NE(shown, nullptr);
    EXPECT_NEAR(std::stod(shown->ValueText()), v, 1e-4);
    // Undo puts the node (and its edge) back.
    doc().OnEditUndo();
    Pump(4);
    EXPECT_EQ(Records(doc()), before);
    view->runCommand(cmd::kDeselectAll);
  }
}

// A single edge's end point typed: that end node moves alone, and the edge stays selected.
TEST_F(PaneTest, ATypedEndPointOfTheSelectedEdgeMovesThatNode) {
  view->runCommand(cmd::kUnitFirst + 1);
  for (std::uint32_t end : {p::kFirstPoint, p::kSecondPoint}) {
    SCOPED_TRACE(end);
    Click({-3 * kMm, 3 * kMm});
    ASSERT_EQ(doc().viewSelectionCounts[1], 1);
    Refresh();
    PropertyItem* x = Row(end, p::kX);
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(x->AllowEdit());
    ASSERT_NE(Row(p::kOneEdge, p::kLength), nullptr);
    const double length = std::get<float>(Row(p::kOneEdge, p::kLength)->Value());
    const double x0 = std::stod(x->ValueText());
    const double x1 = x0 < -3 ? x0 - 1 : x0 + 1;  // a millimetre outwards
    const auto before = Records(doc());
    const int entries = doc().History().current;
    Type(x, QString::number(x1));
    ASSERT_EQ(doc().History().current, entries + 1);
    EXPECT_EQ(doc().viewSelectionCounts[0], 0);
    EXPECT_EQ(doc().viewSelectionCounts[1], 1);
    Refresh();
    ASSERT_NE(Row(p::kOneEdge, p::kLength), nullptr);
    EXPECT_NEAR(std::get<float>(Row(p::kOneEdge, p::kLength)->Value()), length + 1, 1e-3);
    EXPECT_NEAR(std::stod(Row(end, p::kX)->ValueText()), x1, 1e-4);
    doc().OnEditUndo();
    Pump(4);
    EXPECT_EQ(Records(doc()), before);
    EXPECT_EQ(doc().viewSelectionCounts[1], 1);
    view->runCommand(cmd::kDeselectAll);
  }
}

// A half circle drawn in the window takes a typed sweep: one entry, the ends stay.
TEST_F(PaneTest, ATypedSweepReshapesTheSelectedArc) {
  Trigger(cmd::kDrawMode);
  bar->angleCombo().Combo()->setCurrentIndex(2);  // 180 degrees
  Pump();
  Drag({4 * kMm, 0}, {2 * kMm, 0});
  Trigger(cmd::kSelectMode);
  ModelSpace::maEdge* arc = nullptr;
  ModelSpace::CMaEdgePool::Cursor ec;
  for (ModelSpace::maEdge* e = ec.First(doc().GetEdgePool()); e; e = ec.Next())
    if (e->IsArc()) arc = e;
  ASSERT_NE(arc, nullptr);
  const auto mid = arc->Midpoint();
  Click({mid.x, mid.y});
  ASSERT_EQ(doc().viewSelectionCounts[1], 1);
  Refresh();
  PropertyItem* sweep = Row(p::kOneEdge, p::kArcAngle);
  ASSERT_NE(sweep, nullptr);
  ASSERT_TRUE(sweep->AllowEdit());
  EXPECT_NEAR(std::stod(sweep->ValueText()), 180, 1e-3);
  const auto* first = arc->FirstNode();
  const auto* second = arc->SecondNode();
  const int entries = doc().History().current;
  Type(sweep, "90");
  ASSERT_EQ(doc().History().current, entries + 1);
  EXPECT_NEAR(arc->ArcAngleBetween() * 57.29577951308232, 90, 1e-3);
  EXPECT_EQ(arc->FirstNode(), first);
  EXPECT_EQ(arc->SecondNode(), second);
  Refresh();
  ASSERT_NE(Row(p::kOneEdge, p::kArcAngle), nullptr);
  EXPECT_NEAR(std::stod(Row(p::kOneEdge, p::kArcAngle)->ValueText()), 90, 1e-3);
  QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
  pane->grab().save(QString(KV_BINARY_DIR) + "/screenshots/model-properties-pane-arc.png");
  view->redraw();
  kv::visual::GrabPicture(view->renderWindow()).save(QString(KV_BINARY_DIR) + "/screenshots/model-window-reshaped-arc.png");
  doc().OnEditUndo();
  EXPECT_NEAR(arc->ArcAngleBetween() * 57.29577951308232, 180, 1e-3);
}

TEST_F(PaneTest, ARefusedNodePositionKeepsTheTypedTextAndSaysWhy) {
  view->runCommand(cmd::kUnitFirst + 1);
  Click({-4 * kMm, 3 * kMm});
  Refresh();
  const auto before = Records(doc());
  const int entries = doc().History().current;
  struct Case {
    std::uint32_t group, id;
    const char* text;
    unsigned message;
    bool refills;  // the refused step went through the model, which refills the pane
  } cases[] = {
      {p::kCartesian, p::kX, "-5 mm", p::kNotANumber, false},
      {p::kCartesian, p::kY, "-3", kv::res::kelvane::IDS_MOVE_REFUSED, true},  // onto the other edge's node
      {p::kPolar, p::kPolarRadius, "-2", p::kNegativeRadius, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    kv::base::ScopedScriptedPrompts prompts({kv::base::IDOK});
    PropertyItem* row = Row(c.group, c.id);
    ASSERT_NE(row, nullptr);
    Type(row, c.text);
    if (c.refills) Refresh();  // as the main frame does when the model posts its refresh
    Pump(4);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].text, kv::common::LoadResString(c.message));
    row = Row(c.group, c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ValueText(), c.text);
    EXPECT_EQ(doc().History().current, entries);
    EXPECT_EQ(doc().History().total, entries);
    EXPECT_EQ(Records(doc()), before);
  }
  QDir().mkpath(QString(KV_BINARY_DIR) + "/screenshots");
  pane->grab().save(QString(KV_BINARY_DIR) + "/screenshots/model-properties-pane-node.png");
}

TEST_F(PaneTest, ThePropertiesCommandOpensTheSheetAndAppliesItsLabelAtOk) {
  Click({-3 * kMm, -3 * kMm});
  ASSERT_EQ(doc().viewSelectionCounts[1], 1);
  const int entries = doc().History().current;
  bool seen = false;
  QTimer::singleShot(50, [&] {
    auto* sheet = dynamic_cast<kv::sketch2d::ModelPropsSheet*>(QApplication::activeModalWidget());
    if (sheet == nullptr) return;
    seen = true;
    kv::sketch2d::ModelPropertyPage* edges = sheet->PageOf(1);
    if (edges == nullptr || edges->labelCombo() == nullptr) return sheet->PressButton(kv::base::IDCANCEL);
    QLineEdit* line = edges->labelCombo()->lineEdit();
    line->setFocus();
    line->selectAll();
    for (QChar c : QString("Return")) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(line, &press);
    }
    sheet->PressButton(kv::base::IDOK);
  });
  view->runCommand(cmd::kProperties);
  Pump(4);
  ASSERT_TRUE(seen);
  EXPECT_EQ(doc().History().current, entries + 1);
  int labelled = 0;
  ModelSpace::CMaEdgePool::Cursor ec;
  for (ModelSpace::maEdge* e = ec.First(doc().GetEdgePool()); e; e = ec.Next())
    if (const char* n = ModelSpace::GetEdgeLabelName(doc(), e)) labelled += std::string(n) == "Return";
  EXPECT_EQ(labelled, 1);
}

}  // namespace
}  // namespace sketch_test

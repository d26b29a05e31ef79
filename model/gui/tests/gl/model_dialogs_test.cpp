#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <QApplication>
#include <QRadioButton>
#include <QTimer>

#include "model/gui/copy_move_dialog.h"
#include "model/gui/model_dialogs.h"
#include "sketch_fixture.h"

namespace sketch_test {
namespace {

class DialogTest : public SketchWindow {};

TEST_F(DialogTest, NodesDialogAddsOneUndoableNodePerOk) {
  kv::sketch2d::NodesDialog dialog(*view);
  dialog.first()->setText("0.002");
  dialog.second()->setText("0.001");
  const int entries = doc().History().current;
  ASSERT_TRUE(dialog.addNode());
  EXPECT_EQ(Records(doc()).count("node 20000 10000"), 1u);
  EXPECT_EQ(doc().History().current, entries + 1);
  // The same place again: no second node, but an entry of its own.
  ASSERT_TRUE(dialog.addNode());
  EXPECT_EQ(Records(doc()).count("node 20000 10000"), 1u);
  EXPECT_EQ(doc().History().current, entries + 2);
  // A refused coordinate keeps what was typed and says why.
  dialog.second()->setText("1,5");
  EXPECT_FALSE(dialog.addNode());
  EXPECT_EQ(dialog.second()->text(), "1,5");
  EXPECT_FALSE(dialog.message()->text().isEmpty());
  // Polar: length 1, angle 90 lies exactly on the y axis.
  ModelSpace::CoordinateFormat f = *doc().GetModelSettings();
  f.polar = true;
  doc().SetModelSettings(f);
  kv::sketch2d::NodesDialog polar(*view);
  polar.first()->setText("0.003");
  polar.second()->setText("90");
  ASSERT_TRUE(polar.addNode());
  ModelSpace::CMaNodePool::Cursor nc;
  bool found = false;
  for (ModelSpace::maNode* n = nc.First(doc().GetNodePool()); n; n = nc.Next())
    found |= n->x == 0.0f && n->y == 0.003f;
  EXPECT_TRUE(found);
}

TEST_F(DialogTest, GridDialogRefusesStepsAndAppliesWhatItShows) {
  kv::sketch2d::GridDialog dialog(*view);
  dialog.separate()->setChecked(true);
  dialog.stepX()->setText("0.3");
  dialog.stepY()->setText("-1");
  EXPECT_FALSE(dialog.applyToGrid());
  EXPECT_EQ(dialog.stepY()->text(), "-1");
  EXPECT_FALSE(dialog.message()->text().isEmpty());
  // One common step: y follows x and the refusal is gone.
  dialog.separate()->setChecked(false);
  EXPECT_EQ(dialog.stepY()->text(), "0.3");
  EXPECT_FALSE(dialog.stepY()->isEnabled());
  dialog.originX()->setText("0.1");
  ASSERT_TRUE(dialog.applyToGrid());
  EXPECT_DOUBLE_EQ(view->grid().stepX(), 0.3);
  EXPECT_DOUBLE_EQ(view->grid().stepY(), 0.3);
  EXPECT_DOUBLE_EQ(view->grid().originX(), 0.1);
  // The step stays until the next zoom, which keeps its pixel size as the target.
  Pump();
  EXPECT_DOUBLE_EQ(view->grid().stepX(), 0.3);
  EXPECT_GT(view->grid().targetPixels(), 0);
  // The grid off: the other controls go grey.
  dialog.shown()->setChecked(false);
  EXPECT_FALSE(dialog.stepX()->isEnabled());
  EXPECT_FALSE(dialog.snap()->isEnabled());
  ASSERT_TRUE(dialog.applyToGrid());
  EXPECT_FALSE(view->grid().isShown());
  // With the grid hidden, a point snaps to a node within 4 pixels only.
  const double px = view->grid().pixelSize();
  const kv::sketch2d::Pt p{0.123456, 0.654321};
  const kv::sketch2d::Pt r = view->grid().snap(p);
  EXPECT_DOUBLE_EQ(r.x, p.x);
  (void)px;
}

}  // namespace
}  // namespace sketch_test

namespace sketch_test {
namespace {

TEST_F(SketchWindow, LengthUnitCommandsChangeTheUnitAndTheExtentOfAnEmptyModel) {
  view->runCommand(40012);  // millimetre
  EXPECT_EQ(doc().GetModelSettings()->lengthUnit, 1);
  EXPECT_EQ(view->commandState(40012).second, 1);
  EXPECT_EQ(view->commandState(40011).second, 0);
  const RectF r = doc().GetModelRect();
  EXPECT_FLOAT_EQ(r.right, 1e-3f);
  // The grid's step follows in nice millimetres.
  Pump();
  const double mm = view->grid().stepX() / 1e-3;
  const double mantissa = mm / std::pow(10.0, std::floor(std::log10(mm) + 1e-9));
  EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 || std::fabs(mantissa - 5) < 1e-6) << mm;
  // The same unit again changes nothing.
  view->runCommand(40012);
  EXPECT_EQ(doc().GetModelSettings()->lengthUnit, 1);
}

/// Fills the copy and move dialog when it opens and presses OK.
void AnswerCopyMove(const char* dx, const char* count) {
  QTimer::singleShot(0, [dx, count] {
    auto* dialog = dynamic_cast<kv::sketch2d::CopyMoveDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->kindButton(0)->click();
    dialog->field(kv::sketch2d::CopyMoveDialog::kVectorX)->setText(dx);
    dialog->field(kv::sketch2d::CopyMoveDialog::kVectorY)->setText("0");
    if (count) dialog->field(kv::sketch2d::CopyMoveDialog::kCount)->setText(count);
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

TEST_F(DialogTest, CopyAndMoveCommandsRunTheDialogAsOneUndoStepEach) {
  ModelSpace::RememberedTransform(ModelSpace::kCopyMode) = {};
  ModelSpace::RememberedTransform(ModelSpace::kMoveMode) = {};
  kv::sketch2d::NodesDialog nodes(*view);
  nodes.first()->setText("0.002");
  nodes.second()->setText("0.001");
  ASSERT_TRUE(nodes.addNode());
  view->runCommand(kv::sketch2d::cmd::kSelectAll);
  const int entries = doc().History().current;
  AnswerCopyMove("0.001", nullptr);
  view->runCommand(kv::sketch2d::cmd::kMoveDialog);
  EXPECT_EQ(Records(doc()).count("node 30000 10000"), 1u);
  EXPECT_EQ(Records(doc()).count("node 20000 10000"), 0u);
  EXPECT_EQ(doc().History().current, entries + 1);

  view->runCommand(kv::sketch2d::cmd::kSelectAll);
  AnswerCopyMove("0.001", "2");
  view->runCommand(kv::sketch2d::cmd::kCopyDialog);
  for (const char* n : {"node 30000 10000", "node 40000 10000", "node 50000 10000"})
    EXPECT_EQ(Records(doc()).count(n), 1u) << n;
  view->runCommand(57643);  // one undo takes both copies back
  Pump();
  EXPECT_EQ(Records(doc()).count("node 40000 10000"), 0u);
  EXPECT_EQ(Records(doc()).count("node 30000 10000"), 1u);
}

}  // namespace
}  // namespace sketch_test

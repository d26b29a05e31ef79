// Model edits made through automation while the desktop shows the model: the run of edits is
// one undo entry, and the user's Ctrl+Z in the model's window takes all of them back.

#include <numbers>

#include "app/desktop/tests/desktop_fixture.h"
#include "automation/objects/document_thunk.h"
#include "automation/objects/value_objects.h"
#include "examples/generator/examples.h"
#include "model/document/model_doc.h"

namespace kv::desktop::testing {
namespace {

using kv::com::BString;
using kv::com::ComPtr;
using kv::com::S_OK;

class DesktopAutomationTest : public DesktopTest {};

ComPtr<Autoplex::Point> P(double x, double y) {
  ComPtr<Autoplex::Point> p;
  EXPECT_EQ(Autoplex::CoPoint::Make(x, y, p.Put()), S_OK);
  return p;
}

TEST_F(DesktopAutomationTest, CtrlZInTheModelWindowTakesBackTheBatchedEdits) {
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", nullptr, "coaxial_capacitor"), "");
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start(), StartResult::Running);
  auto* model = dynamic_cast<ModelSpace::CModelDocImpl*>(
      app->OpenDocumentFile(folder / "examples" / "coaxial_capacitor.mod"));
  ASSERT_NE(model, nullptr);
  Pump();
  ASSERT_EQ(Main().Children().size(), 1u);

  ComPtr<Autoplex::IModel> object;
  ASSERT_EQ(Autoplex::QueryThunkInterface(model, Autoplex::IModel::iid, reinterpret_cast<void**>(object.Put())), S_OK);
  ComPtr<Autoplex::Shapes> shapes;
  ASSERT_EQ(object->get_Shapes(shapes.Put()), S_OK);
  std::int32_t before = 0, count = 0;
  ASSERT_EQ(shapes->get_Count(&before), S_OK);
  const int entries = model->History().current;

  // A ring outside the example's circles, labelled and meshed: four edits of a script.
  ComPtr<Autoplex::ShapeRange> r, blocks, outer;
  ASSERT_EQ(shapes->AddEdge(P(8, 0).Get(), P(-8, 0).Get(), std::numbers::pi, r.Put()), S_OK);
  ASSERT_EQ(shapes->AddEdge(P(-8, 0).Get(), P(8, 0).Get(), std::numbers::pi, r.Put()), S_OK);
  ASSERT_EQ(shapes->get_Blocks(blocks.Put()), S_OK);
  ASSERT_EQ(blocks->Nearest(P(6.5, 0.5).Get(), outer.Put()), S_OK);
  ASSERT_EQ(outer->put_Label(BString::FromUtf8("Air")), S_OK);
  ASSERT_EQ(shapes->get_Count(&count), S_OK);
  EXPECT_GT(count, before);
  EXPECT_EQ(model->History().current, entries + 1) << "the script's edits are one entry";

  // The user makes the model's window the active one and presses Ctrl+Z.
  Main().MdiArea().setActiveSubWindow(Main().Children()[0]->SubWindow());
  Pump();
  ASSERT_EQ(Main().ActiveChild(), Main().Children()[0]);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
  QApplication::sendEvent(Main().MdiArea().viewport(), &press);
  Pump();
  ASSERT_EQ(shapes->get_Count(&count), S_OK);
  EXPECT_EQ(count, before);
  EXPECT_EQ(model->History().current, entries);
}

}  // namespace
}  // namespace kv::desktop::testing

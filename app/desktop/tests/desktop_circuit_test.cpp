// The circuit editor in the desktop: a circuit file opens in the circuit frame with its tool bar
// and editing view, New Window opens a second frame on the same circuit, and a problem linked
// to the circuit reaches it.

#include <QMdiSubWindow>
#include <QToolBar>

#include "app/desktop/tests/desktop_fixture.h"
#include "circuit/document/circuit_doc.h"
#include "circuit/gui/circuit_frame.h"
#include "circuit/gui/circuit_view.h"
#include "examples/generator/examples.h"
#include "problem/document/problem_doc.h"

namespace kv::desktop {
namespace {

using testing::DesktopTest;
using testing::Pump;

class DesktopCircuitTest : public DesktopTest {};

TEST_F(DesktopCircuitTest, ACircuitOpensInTheCircuitFrameAndANewWindowSharesIt) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "examples", &written, "rl_coil"), "");
  app->Settings().openLastProblem = false;
  ASSERT_EQ(Start(), StartResult::Running);
  auto* doc = dynamic_cast<CCircuitDoc*>(app->OpenDocumentFile(folder / "examples" / "rl_coil.kcr"));
  ASSERT_NE(doc, nullptr);
  Pump();
  ASSERT_EQ(Main().Children().size(), 1u);
  auto* frame = dynamic_cast<kv::circuit_gui::CCircuitFrame*>(Main().Children()[0]);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->ToolBar(), nullptr);
  EXPECT_FALSE(frame->ToolBar()->actions().isEmpty());
  auto* view = dynamic_cast<kv::circuit_gui::CCircuitView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetCircuitDocument(), doc);
  EXPECT_EQ(doc->GetElementCount(), 8);

  // Window / New Window: a second frame with its own view on the same circuit; closing it
  // leaves the first.
  ASSERT_TRUE(kv::doc::SendCommand(*frame, 57648));
  Pump();
  ASSERT_EQ(Main().Children().size(), 2u);
  auto* second = dynamic_cast<kv::circuit_gui::CCircuitFrame*>(Main().Children()[1]);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetActiveView(), view);
  EXPECT_EQ(doc->Views().size(), 2u);
  second->close();
  Pump();
  EXPECT_EQ(Main().Children().size(), 1u);
  EXPECT_EQ(doc->Views().size(), 1u);

  // The problem that names the circuit links it while both are open.
  auto* problem = dynamic_cast<CProblemDoc*>(app->OpenDocumentFile(written.at(0).problem));
  ASSERT_NE(problem, nullptr);
  Pump();
  EXPECT_EQ(doc->LinkedProblem(), problem);
}

}  // namespace
}  // namespace kv::desktop

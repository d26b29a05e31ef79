// The circuit editor in the desktop: a circuit file opens in the circuit frame with its tool bar
// and editing view, New Window opens a second frame on the same circuit, and a problem linked
// to the circuit reaches it.

#include <QMdiSubWindow>
#include <QToolBar>

#include "app/desktop/tests/desktop_fixture.h"
#include "circuit/document/circuit_block_check.h"
#include "circuit/document/circuit_doc.h"
#include "circuit/gui/circuit_pages.h"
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
  // Unlinked, the problem's commands find no handler in the circuit.
  EXPECT_FALSE(doc->OnCmdMsg(ProblemCommands::kSolve, kv::doc::kHandlerQueryCode, nullptr, nullptr));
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

  // The tools from the main frame's menu reach the circuit's view.
  ASSERT_TRUE(kv::doc::SendCommand(Main(), 32892));
  EXPECT_EQ(view->Mode(), kv::circuit_gui::kModeDrawWire);
  ASSERT_TRUE(kv::doc::SendCommand(Main(), 32885));
  EXPECT_EQ(view->Mode(), kv::circuit_gui::kModeSelect);

  // The problem that names the circuit links it while both are open.
  auto* problem = dynamic_cast<CProblemDoc*>(app->OpenDocumentFile(written.at(0).problem));
  ASSERT_NE(problem, nullptr);
  Pump();
  EXPECT_EQ(doc->LinkedProblem(), problem);

  // Block labels against the linked problem: the rod conducts; the air is no conductor; a
  // name the model lacks is refused; the block's tip tells why it does not suit.
  struct Case {
    const char* name;
    int reason;
  };
  for (const Case& c : {Case{"Rod", 0}, Case{"Air", 5}, Case{"Nowhere", 1}})
    EXPECT_EQ(CheckCircuitBlockLabel(*problem, c.name, true), c.reason) << c.name;
  CCircDevice* block = nullptr;
  for (const auto& e : doc->Elements())
    if (auto* d = dynamic_cast<CCircDevice*>(e.get()); d && d->type == CircuitType::kBlock) block = d;
  ASSERT_NE(block, nullptr);
  std::string tip;
  EXPECT_FALSE(view->GetToolTipText(tip, block->index, *block, *doc));
  block->name = "Air";
  ASSERT_TRUE(view->GetToolTipText(tip, block->index, *block, *doc));
  EXPECT_EQ(tip, GetBlockLabelReason(5));
  block->name = "Rod";
  // The problem's commands reach it through the circuit.
  EXPECT_TRUE(doc->OnCmdMsg(ProblemCommands::kSolve, kv::doc::kHandlerQueryCode, nullptr, nullptr));
  // A kind-7 problem has no phases: the generator's page and pane leave them out.
  EXPECT_FALSE(kv::circuit_gui::CircuitShowsPhase(*doc, CircuitType::kVoltageSource));
}

}  // namespace
}  // namespace kv::desktop

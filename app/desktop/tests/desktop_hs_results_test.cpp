// The AC and stress examples' results opened from the command line, as a user opens them after
// solving: each AC example shows its field picture in an AC field frame with the phase box, the
// stress example in the same field frame in its stress mode.
#include "app/desktop/tests/desktop_fixture.h"

#include <QImage>

#include "examples/generator/examples.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "problem/document/problem_doc.h"

namespace kv::desktop {
namespace {

class DesktopHsResultsTest : public testing::DesktopTest {};

TEST_F(DesktopHsResultsTest, EachAcAndStressExampleOpensFromTheCommandLineIntoItsFrame) {
  struct Case {
    const char* name;
    bool harmonic;
  };
  for (const Case c : {Case{"skin_effect_wire", true}, Case{"lossy_dielectric", true}, Case{"billet_field", true},
                       Case{"circuit_wire", true}, Case{"thick_cylinder", false}}) {
    SCOPED_TRACE(c.name);
    std::vector<kv::examples::WrittenExample> written;
    ASSERT_EQ(kv::examples::WriteExamples(folder / c.name, &written, c.name), "");
    const std::filesystem::path results = testing::SolveInBatch(written.at(0).problem);
    ASSERT_FALSE(results.empty()) << "solved in batch";

    testing::MessageBoxWatcher boxes;
    ASSERT_EQ(Start({results.string()}), StartResult::Running);
    testing::Pump();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n|").toStdString();
    const auto children = Main().Children();
    ASSERT_EQ(children.size(), 1u);
    auto* view = dynamic_cast<kv::ui::CFloatView*>(children[0]->GetActiveView());
    ASSERT_NE(view, nullptr);
    // Both open in the harmonic and stress field frame: the phase box for AC results only.
    auto* frame = dynamic_cast<kv::post::gui::HsFieldFrame*>(children[0]);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->ControlShown(kv::post::gui::HsFrameCommands::kPhaseBox), c.harmonic);
    EXPECT_EQ(frame->Stress() != nullptr, !c.harmonic);
    EXPECT_NE(dynamic_cast<kv::post::gui::HsFieldView*>(view), nullptr);
    // The colour map's legend beside the picture.
    EXPECT_NE(frame->SidePane(1), nullptr);
    view->RenderNow();
    int drawn = 0;
    const QImage& image = view->BaseImage();
    image.save(QString::fromStdString((std::filesystem::path(KV_BINARY_DIR) / "test-output" / (std::string("desktop-") + c.name + ".png")).string()));
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) drawn += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(drawn, 200);
    session->Finish();
    session.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Activating a results window makes its problem the current one, while the problem's own
// window shows; a problem whose window is hidden stays out of use.
TEST_F(DesktopHsResultsTest, AnActivatedResultsWindowMakesItsShownProblemCurrent) {
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder / "current", &written, "coaxial_capacitor"), "");
  ASSERT_EQ(kv::examples::WriteExamples(folder / "current", &written, "skin_effect_wire"), "");
  ASSERT_EQ(written.size(), 2u);
  const std::filesystem::path coax = written[0].problem, wire = written[1].problem;
  const std::filesystem::path results = testing::SolveInBatch(coax);
  ASSERT_FALSE(results.empty()) << "solved in batch";
  testing::MessageBoxWatcher boxes;
  ASSERT_EQ(Start({coax.string(), results.string(), wire.string()}), StartResult::Running);
  testing::Pump(50);
  CProblemDoc* first = nullptr;
  CProblemDoc* second = nullptr;
  for (CProblemDoc* p : app->GetProblemDocuments()) {
    if (std::filesystem::equivalent(p->pathName, coax)) first = p;
    if (std::filesystem::equivalent(p->pathName, wire)) second = p;
  }
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first->GetResultsDocument(), nullptr) << boxes.Texts().join("|").toStdString();
  kv::gui::ChildFrameWindow* picture = nullptr;
  for (kv::gui::ChildFrameWindow* child : Main().Children()) {
    kv::doc::View* view = child->GetActiveView();
    if (view != nullptr && view->GetDocument() == first->GetResultsDocument()) picture = child;
  }
  ASSERT_NE(picture, nullptr);
  // The problem's own window: its tree.
  ASSERT_FALSE(first->Views().empty());
  auto* tree = dynamic_cast<QWidget*>(first->Views().front());
  ASSERT_NE(tree, nullptr);
  // The picture activated anew, after no child was active.
  const auto activate = [&](kv::gui::ChildFrameWindow* child) {
    Main().MdiArea().setActiveSubWindow(nullptr);
    testing::Pump(30);
    child->ActivateFrame(true);
    testing::Pump(30);
  };
  second->MakeCurrent();
  ASSERT_EQ(app->GetCurrentProblem(), second);
  activate(picture);
  EXPECT_EQ(app->GetCurrentProblem(), first) << "the picture's problem, whose window shows";
  second->MakeCurrent();
  tree->hide();
  testing::Pump(30);
  activate(picture);
  EXPECT_EQ(app->GetCurrentProblem(), second) << "the picture's problem has no window showing";
  tree->show();
}

}  // namespace
}  // namespace kv::desktop

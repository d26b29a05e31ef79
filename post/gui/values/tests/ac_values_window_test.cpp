// The harmonic Values window and the AC wizards on the skin-effect wire example, solved by the
// program as a user solves it: values at typed points at several phases, the losses over the
// region of a drawn contour, the impedance wizard's R and internal L against the Kelvin-function
// values and the engine, the inductance wizard by field energy page by page, and reopening the
// wizards from their results in the Values window.
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QFocusEvent>
#include <QListWidget>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "core/numerics/physical_constants.h"
#include "examples/generator/examples.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/headless_host.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/testing/offscreen_application.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/acvalues/ac_texts.h"
#include "post/acvalues/ac_wizards.h"
#include "platform/gui/painter_dc.h"
#include "post/gui/hsfield/ac_animation.h"
#include "post/gui/hsfield/ac_legend_wnd.h"
#include "post/gui/hsfield/ac_lines_dialog.h"
#include "post/acvaluesview/ac_contour_drawing.h"
#include "platform/base/services/prompt.h"
#include <QComboBox>
#include <QPushButton>
#include "post/gui/hsfield/ac_view_dialog.h"
#include "common/problem_kind.h"
#include "post/valuesview/values_model.h"
#include "post/picture/colour_scale.h"
#include "post/gui/values/ac_values_wnd.h"
#include "post/gui/hsfield/hs_painting.h"
#include "post/gui/values/ac_wizards.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/linked_interfaces.h"
#include "problem/document/model_label_names.h"
#include "problem/document/problem_doc.h"
#include "testing/temp_folder.h"

namespace {

using namespace kv::post::gui;
using namespace DavuZaduzEddy;
namespace fs = std::filesystem;
constexpr double kPi = std::numbers::pi;

// Writes and solves the example on the first call and gives the same folder on later calls, so the
// slow solve happens once per process. Problems are recorded with ADD_FAILURE because ASSERT needs
// a function that returns void; the path is returned even then, and SetUp stops at its own checks
// if no results can be opened.
const fs::path& SolvedWire() {
  static const fs::path folder = [] {
    // Static, so that the folder object outlives the lambda; its path is used by the tests until
    // the process ends.
    static kv::test::TempFolder folder("ac-values-window");
    const fs::path f = folder.path();
    const std::string written = kv::examples::WriteExamples(f, nullptr, "skin_effect_wire");
    if (!written.empty()) ADD_FAILURE() << written;
    // The solver runs as a separate process without an X display. The single quotes keep paths
    // with spaces whole, and both output streams go to batch.log beside the problem, which is the
    // place to look when a solve fails.
    const std::string command = "env -u DISPLAY '" + (fs::path(KV_BINARY_DIR) / "bin" / "KelvaneFennic").string() +
                                "' -batch '" + (f / "skin_effect_wire.pbm").string() + "' > '" + (f / "batch.log").string() +
                                "' 2>&1";
    // std::system waits for the solver, so the results exist before a test opens them. The number
    // printed is the raw status: on Linux an exit code of 1 shows as 256.
    if (const int status = std::system(command.c_str()); status != 0) ADD_FAILURE() << "the batch solve ended with " << status;
    return f;
  }();
  return folder;
}

// Pictures go below the build folder and stay there for a person to look at; the tests write them
// but don't read them back. Creating a folder that already exists is no error, so each call may do
// it.
fs::path Output(const std::string& file) {
  const fs::path dir = fs::path(KV_BINARY_DIR) / "test-output" / "ac-values";
  fs::create_directories(dir);
  return dir / file;
}

// Delivers the event straight to the target before returning, without the window system. button is
// the one that changed and buttons the state after the change: a release passes NoButton for the
// latter, and a drag passes NoButton for the former with LeftButton held.
void Mouse(QWidget* target, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, p, target->mapToGlobal(p), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Item rectangles are in viewport coordinates, so the events go to the viewport and not to the
// tree. A null item fails the check, but ASSERT leaves only this helper and the calling test runs
// on.
void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
  ASSERT_NE(item, nullptr);
  // Scrolling comes first: the rectangle of an item outside the visible part could not be hit.
  tree->scrollToItem(item);
  const QRect r = tree->visualItemRect(item);
  const QPoint p(r.left() + 20, r.center().y());
  Mouse(tree->viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  Mouse(tree->viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  QCoreApplication::processEvents();
}

// Sends press, release, double click, release, the order in which Qt reports a real double click,
// so the tree also sees the single click that makes the item current. The events posted meanwhile
// are run before returning, and callers look for the opened editor or wizard right away.
void DoubleClickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
  ASSERT_NE(item, nullptr);
  tree->scrollToItem(item);
  const QRect r = tree->visualItemRect(item);
  const QPoint p(r.left() + 20, r.center().y());
  Mouse(tree->viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  Mouse(tree->viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  Mouse(tree->viewport(), QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
  Mouse(tree->viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  QCoreApplication::processEvents();
}

// The key events carry no text, so this suits keys such as Return and would type nothing into an
// edit; the tests set texts with setText instead.
void Key(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
  QCoreApplication::processEvents();
}

// Sums the power series of the Bessel function of the first kind for a complex argument. The first
// loop makes the leading term (z/2)^n / n!, and each later term follows from the one before: for n
// = 0 they are 1, -z²/4, z⁴/64. There is no convergence test, just 80 terms, so it is meant for
// moderate |z|; at large |z| big terms cancel and digits are lost.
Phasor BesselJ(int n, Phasor z) {
  Phasor term = 1, sum = 0;
  for (int k = 1; k <= n; ++k) term *= z / (2.0 * k);
  for (int m = 0; m < 80; ++m) {
    sum += term;
    term *= -(z * z / 4.0) / (static_cast<double>(m + 1) * (m + 1 + n));
  }
  return sum;
}

// Gives each test the solved wire opened afresh, a result document on it and a shown Values
// window. The solve is shared by all tests, while contour, phase and wizard state start new, so a
// test may change them freely.
class AcValuesWindowTest : public ::testing::Test {
protected:
  // Solving here keeps the long wait out of the first test's own time.
  static void SetUpTestSuite() { SolvedWire(); }
  void SetUp() override {
    // Qt needs its application object before the first widget is made.
    kv::gui::testing::OffscreenApplication();
    app_.SetQuiet(true);
    // The template below names its document class by this string, so the two have to agree.
    kv::doc::RuntimeClass::Register<CProblemDoc>("CProblemDoc");
    auto problems = std::make_unique<kv::doc::DocTemplate>(129, "CProblemDoc", "", "");
    // Seven fields separated by line breaks, told apart only by their place; the leading break
    // leaves the first one empty.
    problems->SetDocStrings("\nProblem\nProblem\nProblem Files (*.pbm)\n.pbm\nKelvane.Problem\nKelvane Problem");
    app_.AddDocTemplate(std::move(problems));
    ProblemDocumentServices services;
    services.openLabels = [](int dataKind, const std::string& file) { return OpenDataLabelLibrary(dataKind, file); };
    services.readMeshNodeCount = [](const std::string& model) { return ReadModelMeshNodeCount(model); };
    services.readModelLabelNames = [](const std::string& model, int kind, bool levels, std::vector<LabelNameRecord>& names) {
      ReadModelLabelNames(model.c_str(), kind, levels, names);
    };
    // What this call and the next return is kept, and TearDown hands it back, so that one test's
    // services and evaluator don't stay set for the next.
    previous_ = SetProblemDocumentServices(services);
    evaluator_ = InstallAcLocalEvaluator();
    // The cast gives null both when nothing was opened and when the document is of another class.
    // A failed ASSERT in SetUp skips the test body, but TearDown still runs and copes with a
    // window_ that is still null.
    problem_ = dynamic_cast<CProblemDoc*>(app_.OpenDocumentFile(SolvedWire() / "skin_effect_wire.pbm"));
    ASSERT_NE(problem_, nullptr);
    // doc_ is a member of the fixture and not a heap object, so it must not delete itself when it
    // is closed.
    doc_.autoDelete = false;
    doc_.Open(*problem_);
    ASSERT_TRUE(doc_.IsOpen());
    window_ = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(window_.get());
    // The parent widget owns the pane, hence the raw pointer. It is given contour_ itself: a test
    // changes the contour later and then announces it with a kContour update.
    values_ = new AcValuesWnd(doc_, contour_, window_.get());
    layout->addWidget(values_);
    window_->resize(420, 640);
    window_->show();
    // Lets the layout settle, as the mouse helpers need real item rectangles.
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    // The widgets go before the documents they show; deleting window_ also deletes values_, which
    // must not be used afterwards. The process-wide services and evaluator are put back last.
    window_.reset();
    app_.GetDocManager().CloseAllDocuments(true);
    SetProblemDocumentServices(previous_);
    SetPointEvaluator(evaluator_);
  }
  // Looks an item up by its code and gives its row in the tree, or null when the chapter has no
  // such item. Sync runs first so that the tree matches the model. Tests call this again after
  // each change instead of keeping a row, since a later Sync may replace it.
  QTreeWidgetItem* Widget(int code, kv::post::valuesview::ValuesChapter& chapter) {
    values_->Sync();
    const kv::post::valuesview::ValuesItem* item = chapter.FindItem(code);
    return item ? values_->WidgetItemOf(*item) : nullptr;
  }
  /// The wire's internal impedance per metre from the Kelvin functions, and its external L.
  static Phasor KelvinImpedance(double omega) {
    // Radius in metres and conductivity in S/m; they have to match the example's wire.
    const double a = 2e-3, sigma = 5.8e7;
    // The root is 1/δ, with δ the skin depth, so k = (1 - j)/δ. At 50 Hz, for instance, δ is about
    // 9.3 mm, well above the 2 mm radius.
    const Phasor k = Phasor(1, -1) * std::sqrt(omega * kv::physics::kMu0 * sigma / 2);
    // For small k·a, J1 is about k·a/2 and the result tends to the DC resistance 1/(πa²σ), here
    // about 1.37 mΩ per metre. omega must be above zero: at zero this is 0/0.
    return k * BesselJ(0, k * a) / (2 * kPi * a * sigma * BesselJ(1, k * a));
  }
  // Field between the wire's surface at 2 mm and a radius of 6 mm: 2e-7 · ln 3, about 0.22 µH per
  // metre.
  static double ExternalInductance() { return kv::physics::kMu0 / (2 * kPi) * std::log(6e-3 / 2e-3); }

  kv::doc::HeadlessHost host_;
  kv::doc::Application app_;
  ProblemDocumentServices previous_;
  PointEvaluator evaluator_;
  // Owned by app_, which closes it in TearDown.
  CProblemDoc* problem_ = nullptr;
  ShowDoc doc_;
  // Shared with the Values window and the lines dialog, so edits made by either side are seen by
  // the test.
  AcContour contour_;
  std::unique_ptr<QWidget> window_;
  AcValuesWnd* values_ = nullptr;
};

// Types the same point at three phases and checks the shown current density in two ways: against
// its own modulus and argument, and against a direct call of the evaluator. After that come a
// refused label, polar input and copying.
TEST_F(AcValuesWindowTest, LocalValuesAtTypedPointsAtSeveralPhases) {
  AcValuesModel& model = values_->Model();
  // The chapter heading switches point picking; a pick shows the groups.
  int toggles = 0;
  values_->togglePointMode = [&] { ++toggles; };
  DoubleClickItem(values_->Tree(), Widget(AcItems::kLocalRoot, model.Local()));
  EXPECT_EQ(toggles, 1);
  // Typed and shown coordinates are in document units, so 1.2 stands for 1.2e-3 m.
  ASSERT_EQ(doc_.Model().Factor(), 1000);  // the example is drawn in millimetres
  // Fills the chapter with a point, as the x item that is double-clicked below exists only then.
  values_->ShowPointValues(1, 0);
  ASSERT_NE(Widget(AcItems::kX, model.Local()), nullptr);
  // One code serves three ways here: as the item of the value at the phase, as the offset from
  // kModulus and kArgument, and as the index into the evaluator's result.
  const int jAt = MakeQuantityCode(8, 0, doc_.Kind());
  for (double phase : {0.0, 60.0, 135.0}) {
    doc_.SetPhase(phase);
    // The window learns of the new phase through this update, so it has to follow SetPhase.
    values_->OnDocumentUpdate(AcHints::kPhase | AcHints::kSecondPass);
    // Double click on the x item opens its label editor; a typed point is evaluated on Return.
    DoubleClickItem(values_->Tree(), Widget(AcItems::kX, model.Local()));
    ASSERT_NE(values_->LabelEditor(), nullptr);
    // One label takes both coordinates, separated by a colon, though the editor was opened on the
    // x item.
    values_->LabelEditor()->setText(QStringLiteral("1.2 : -0.9"));  // millimetres
    Key(values_->LabelEditor(), Qt::Key_Return);
    QCoreApplication::processEvents();
    // An accepted label closes its editor, which the window then reports as null.
    EXPECT_EQ(values_->LabelEditor(), nullptr);
    EXPECT_FLOAT_EQ(static_cast<float>(model.Local().FindItem(AcItems::kY)->value), -0.9f);
    const double modulus = model.Local().FindItem(AcItems::kModulus + jAt)->value;
    const double argument = model.Local().FindItem(AcItems::kArgument + jAt)->value;
    const double atPhase = model.Local().FindItem(jAt)->value;
    // With an argument of 0 and a phase of 60 degrees the value is half the modulus. The tolerance
    // is a share of the modulus and not of the value, since the value itself can pass through
    // zero.
    EXPECT_NEAR(atPhase, modulus * std::cos((phase - argument) * kPi / 180), 1e-4 * modulus) << phase;
    // Compared exactly: the window has to evaluate the same float point with the same evaluator,
    // without rounding in between.
    EXPECT_EQ(atPhase, AcEvaluator(doc_).EvaluateAt(1.2f, -0.9f)[static_cast<std::size_t>(jAt)]);
    // The shown text carries the value.
    EXPECT_TRUE(Widget(jAt, model.Local())->text(0).contains(QStringLiteral(" = "))) << phase;
  }
  // A refused label keeps the editor with its text and says why.
  DoubleClickItem(values_->Tree(), Widget(AcItems::kRadius, model.Local()));
  ASSERT_NE(values_->LabelEditor(), nullptr);
  // The radius label wants a radius and an angle, so a lone number is refused.
  values_->LabelEditor()->setText(QStringLiteral("1"));
  Key(values_->LabelEditor(), Qt::Key_Return);
  ASSERT_NE(values_->LabelEditor(), nullptr);
  EXPECT_EQ(values_->LabelEditor()->text(), QStringLiteral("1"));
  EXPECT_FALSE(values_->Message()->text().isEmpty());
  values_->LabelEditor()->setText(QStringLiteral("1 : 90"));
  Key(values_->LabelEditor(), Qt::Key_Return);
  // An exact zero is asked for at 90 degrees, although a plain cosine of a rounded π/2 leaves a
  // tiny rest.
  EXPECT_EQ(model.Local().FindItem(AcItems::kX)->value, 0);
  // Copy puts the caret item's text on the clipboard.
  values_->Tree()->setCurrentItem(Widget(jAt, model.Local()));
  values_->CopySelected();
  EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral(" = ")));
  doc_.SetPhase(0);
  values_->OnDocumentUpdate(AcHints::kPhase);
  window_->grab().save(QString::fromStdString(Output("local-values.png").string()));
}

// Compares the loss inside a circle around the wire with the integral over the copper alone, then
// with the analytic resistance.
TEST_F(AcValuesWindowTest, LossesOverTheRegionOfADrawnContour) {
  AcValuesModel& model = values_->Model();
  // The circle of 3 mm lies between the wire's surface at 2 mm and the outer 6 mm, so the contour
  // cuts through air and not through copper.
  const double r = 3e-3 * doc_.Model().Factor();  // copper and a ring of air inside (document units)
  contour_.AddPart({r, 0}, {}, {-r, 0}, {}, kPi);
  // Half a turn from where the first arc ended back to its start, which closes the circle.
  contour_.AddPart({-r, 0}, {}, {r, 0}, {}, kPi);
  contour_.Update(1e-6);
  values_->OnDocumentUpdate(AcHints::kContour);
  DoubleClickItem(values_->Tree(), Widget(AcItems::kIntegralRoot, model.Integral()));
  ASSERT_NE(model.Integral().FindSubtree(21), nullptr);
  QTreeWidgetItem* joule = Widget(AcItems::kIntegral + 21, model.Integral());
  ASSERT_NE(joule, nullptr);
  // The integral's heading is there at once, but its values are worked out only when it is opened
  // by the double click below.
  EXPECT_EQ(joule->childCount(), 0);
  DoubleClickItem(values_->Tree(), joule);
  AcIntegralSubtree* s = model.Integral().FindSubtree(21);
  ASSERT_FALSE(s->children.empty());
  // The row is looked up again because opening the integral changed the chapter.
  EXPECT_GT(Widget(AcItems::kIntegral + 21, model.Integral())->childCount(), 0);
  // The point (0, 0) is the wire's axis, so the block found there carries the copper label.
  const int copper = doc_.BlockLabelIndex(static_cast<std::size_t>(doc_.Model().FindBlockAt(0, 0)));
  const double P = IntegrateOverLabel(doc_, 21, copper).value[4] / 2;
  // The air ring adds no loss, so the region inside the contour and the copper label must agree,
  // here to 0.1 percent.
  EXPECT_NEAR(s->slotItems[1]->value, P, 1e-3 * P);
  // The mean loss is R |I|^2 / 2 with the wire's AC resistance.
  const double omega = 2 * kPi * doc_.Props().frequency;
  // P = R |I|² / 2 gives R = 2P only because the current's amplitude is 1 A, which the inductance
  // wizard's test checks. The 2 percent leave room for the mesh against the closed formula.
  EXPECT_NEAR(2 * P, KelvinImpedance(omega).real(), 0.02 * KelvinImpedance(omega).real());
  values_->Tree()->expandAll();
  QCoreApplication::processEvents();
  window_->grab().save(QString::fromStdString(Output("integral-values.png").string()));
}

// Checks the wizard's numbers against the analytic impedance and against the engine called
// directly, then finishes and reopens it.
TEST_F(AcValuesWindowTest, ImpedanceWizardGivesTheKelvinResistanceAndInternalInductance) {
  AcValuesModel& model = values_->Model();
  ASSERT_NE(model.Impedance(), nullptr);
  DoubleClickItem(values_->Tree(), Widget(AcItems::kImpedanceChapter, *model.Impedance()));
  AcImpedanceWizardDialog* wizard = values_->Impedance();
  ASSERT_NE(wizard, nullptr);
  ASSERT_EQ(wizard->ConductorTree()->topLevelItemCount(), 1);
  ClickItem(wizard->ConductorTree(), wizard->ConductorTree()->topLevelItem(0));
  ASSERT_EQ(wizard->Selected().size(), 1u);
  // Selecting the conductor is enough to get a result; no button is pressed in between.
  const ImpedanceResult z = wizard->Page().Result();
  const double omega = 2 * kPi * doc_.Props().frequency;
  const Phasor Zi = KelvinImpedance(omega);
  EXPECT_NEAR(z.resistance, Zi.real(), 0.02 * Zi.real());
  // The wizard's L covers the whole field, so the part outside the wire is taken off before the
  // rest is compared with Im Z / ω. The tolerance is 2 percent of the internal part alone.
  EXPECT_NEAR(z.inductance - ExternalInductance(), Zi.imag() / omega, 0.02 * Zi.imag() / omega);
  const std::vector<ImpedanceConductor> list = BuildImpedanceConductorList(doc_);
  ASSERT_EQ(list.size(), 1u);
  // The call takes pointers into list, so the list has to stay alive and unchanged until it
  // returns.
  const ImpedanceResult engine = ComputeImpedance({&list[0]}, doc_.Props().frequency);
  // Exact equality, unlike the analytic check above: wizard and engine have to do the same
  // calculation on the same input.
  EXPECT_EQ(z.resistance, engine.resistance);
  EXPECT_EQ(z.inductance, engine.inductance);
  // The field shows six significant digits, so the expected value goes through the same rounding:
  // 0.00137234567 would be compared as 0.00137235.
  EXPECT_EQ(wizard->resistance->text().toDouble(), std::stod(QString::number(z.resistance, 'g', 6).toStdString()));
  // The wire is a plane problem: the impedance is for its depth.
  EXPECT_TRUE(wizard->depthNote->isVisibleTo(wizard));
  EXPECT_EQ(wizard->depthNote->text(), QStringLiteral("Z, R, X and L are for a depth of 1 m."));
  // The Values window shows the results while the wizard runs.
  values_->Sync();
  QTreeWidgetItem* rItem = Widget(WizardItems::kResistance, *model.Impedance());
  ASSERT_NE(rItem, nullptr);
  EXPECT_TRUE(rItem->text(0).contains(QStringLiteral("R = ")));
  QCoreApplication::processEvents();
  wizard->grab().save(QString::fromStdString(Output("impedance-wizard.png").string()));
  wizard->finish->click();
  QCoreApplication::processEvents();
  // The selection is kept in the model by label name, which is what lets a new wizard select the
  // conductor again.
  EXPECT_EQ(model.Impedance()->selected, std::vector<std::string>{"Copper"});
  // Reopened from its result, the wizard starts with the conductor selected again.
  DoubleClickItem(values_->Tree(), Widget(WizardItems::kResistance, *model.Impedance()));
  // Fetched anew, since the pointer from before belongs to the finished run.
  wizard = values_->Impedance();
  ASSERT_NE(wizard, nullptr);
  EXPECT_TRUE(wizard->ConductorTree()->topLevelItem(0)->isSelected());
  EXPECT_EQ(wizard->Page().Result().resistance, z.resistance);
  wizard->cancel->click();
  window_->grab().save(QString::fromStdString(Output("impedance-results.png").string()));
}

// Walks the energy path from the method choice to the result, including a page that may not be
// left yet, and reopens the finished result.
TEST_F(AcValuesWindowTest, InductanceWizardByFieldEnergyPageByPage) {
  AcValuesModel& model = values_->Model();
  DoubleClickItem(values_->Tree(), Widget(AcItems::kInductanceChapter, *model.Inductance()));
  AcInductanceWizardDialog* wizard = values_->Inductance();
  ASSERT_NE(wizard, nullptr);
  EXPECT_FALSE(wizard->back->isVisible());
  wizard->byEnergy->click();
  wizard->next->click();
  ASSERT_EQ(wizard->Pages()->currentIndex(), AcInductanceWizard::kEnergy);
  wizard->computeEnergy->click();
  const double W = FieldEnergy(doc_);
  // The energy is already in the Values model while the wizard is still open.
  EXPECT_DOUBLE_EQ(model.Inductance()->FindItem(WizardItems::kEnergy)->value, W);
  wizard->next->click();
  ASSERT_EQ(wizard->Pages()->currentIndex(), AcInductanceWizard::kCurrent);
  // Nothing selected: the page refuses to be left.
  wizard->next->click();
  EXPECT_EQ(wizard->Pages()->currentIndex(), AcInductanceWizard::kCurrent);
  EXPECT_FALSE(wizard->failure->text().isEmpty());
  QTreeWidgetItem* group = wizard->CurrentTree()->topLevelItem(0);
  ASSERT_NE(group, nullptr);
  // Top-level rows are groups; the conductor to pick is a child of the first one.
  ClickItem(wizard->CurrentTree(), group->child(0));
  wizard->failure->clear();
  // The loss test's formula 2P = R relies on this amplitude of 1 A.
  EXPECT_NEAR(wizard->Wizard().current, 1, 1e-3);
  wizard->next->click();
  ASSERT_EQ(wizard->Pages()->currentIndex(), AcInductanceWizard::kComplete);
  EXPECT_TRUE(wizard->finish->isVisible());
  const double I = wizard->Wizard().current;
  EXPECT_DOUBLE_EQ(wizard->Wizard().inductance, 4 * W / (I * I));
  const double omega = 2 * kPi * doc_.Props().frequency;
  // The energy covers the whole field, so the internal and the external part are added here.
  const double expected = KelvinImpedance(omega).imag() / omega + ExternalInductance();
  EXPECT_NEAR(wizard->Wizard().inductance, expected, 0.02 * expected);
  EXPECT_TRUE(wizard->resultText->text().endsWith(QStringLiteral("W and L are for a depth of 1 m.")))
      << wizard->resultText->text().toStdString();
  QCoreApplication::processEvents();
  wizard->grab().save(QString::fromStdString(Output("inductance-wizard.png").string()));
  wizard->finish->click();
  // Reopened at its result item, the wizard shows the result page of the energy method.
  DoubleClickItem(values_->Tree(), Widget(WizardItems::kEnergyResult, *model.Inductance()));
  wizard = values_->Inductance();
  ASSERT_NE(wizard, nullptr);
  EXPECT_EQ(wizard->Pages()->currentIndex(), AcInductanceWizard::kComplete);
  EXPECT_TRUE(wizard->Wizard().energyMethod);
  wizard->cancel->click();
}

}  // namespace

namespace {

// The phases start at 0 and stay below 360, as 360 would repeat the first frame. A step that
// doesn't divide the period leaves a shorter last gap: 7 degrees give 52 phases ending at 51 · 7 =
// 357. A step of 360 gives the single phase 0, and a step of 0 gives no phases.
TEST(AcPhaseAnimationRules, PhaseListsOfOnePeriod) {
  struct Case {
    double step;
    std::size_t count;
    double last;
  } cases[] = {{5, 72, 355}, {7, 52, 357}, {120, 3, 240}, {360, 1, 0}, {0.5, 720, 359.5}};
  for (const Case& c : cases) {
    const std::vector<double> phases = AcPhaseAnimation::PhaseSteps(c.step);
    ASSERT_EQ(phases.size(), c.count) << c.step;
    EXPECT_EQ(phases.front(), 0);
    EXPECT_DOUBLE_EQ(phases.back(), c.last) << c.step;
  }
  EXPECT_TRUE(AcPhaseAnimation::PhaseSteps(0).empty());
}

// Records one period in steps of 30 degrees, compares frames with each other and with a fresh
// drawing, then lets the playback run and stops it. The document's phase of 20 degrees before the
// start has to be back at the end.
TEST_F(AcValuesWindowTest, AnimationOverOnePeriodRecordsFramesThatChangeWithThePhase) {
  const int code = MakeQuantityCode(8, 0, doc_.Kind());  // the total current density at the phase
  kv::post::values::PictureSettings s = HarmonicInitialSettings(doc_.Kind(), 20);
  s.displayFlags = HsLayers::kColourMap;
  s.colourQuantity = code;
  // The largest amplitude bounds the value at any phase, so a range of ±peak gives all frames one
  // colour scale. It is read under the amplitude's code but set for the code of the value at the
  // phase.
  const double peak = doc_.RangeMax()[static_cast<std::size_t>(MakeQuantityCode(8, 2, doc_.Kind()))];
  s.range[static_cast<std::size_t>(code)] = {static_cast<float>(-peak), static_cast<float>(peak)};
  HsPicture picture;
  picture.settings = s;
  const float* b = doc_.Model().Bounds();
  // The two y bounds may come in either order, hence min and max.
  const float x0 = b[0], x1 = b[2], y0 = std::min(b[1], b[3]), y1 = std::max(b[1], b[3]);
  // The longer side gets 180 of the 200 pixels, and the origin leaves 10 pixels at the edge.
  picture.scale = 180.0 / std::max(x1 - x0, y1 - y0);
  picture.originX = static_cast<float>(10 - x0 * picture.scale), picture.originY = static_cast<float>(10 - y0 * picture.scale);
  picture.visible = {x0, y0, x1, y1};
  auto render = [&] {
    QImage image = kv::gui::MakeImage(200, 200);
    kv::gui::ImageDC dc(image);
    DrawHarmonicPicture(dc, doc_, picture);
    return image;
  };
  // A phase that is no multiple of 30, so that the restored value can't be mistaken for a frame's.
  doc_.SetPhase(20);
  AcPhaseAnimation animation(doc_, render);
  std::vector<double> boxed;
  animation.onPhase = [&](double phase) { boxed.push_back(phase); };
  animation.Start(30);
  EXPECT_TRUE(animation.Recording());
  // Recording moves on through the event loop, so the loop has to be run here. The count limits
  // the number of passes, and the check after it tells a finished recording from one that ran out
  // of passes.
  for (int i = 0; i < 2000 && animation.Recording(); ++i) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_FALSE(animation.Recording());
  ASSERT_EQ(animation.FrameCount(), 12);
  EXPECT_EQ(animation.FramePhases(), AcPhaseAnimation::PhaseSteps(30));
  // Only the first twelve calls belong to the check; the list also takes later ones, the last
  // being the restored phase.
  EXPECT_EQ(std::vector<double>(boxed.begin(), boxed.begin() + 12), AcPhaseAnimation::PhaseSteps(30));
  // Every frame is the picture at its phase: a quarter period apart they differ, a half
  // period apart the current density changes its sign.
  const QImage f0 = animation.Frame(0), f3 = animation.Frame(3), f6 = animation.Frame(6);
  f0.save(QString::fromStdString(Output("animation-0.png").string()));
  f3.save(QString::fromStdString(Output("animation-90.png").string()));
  int differing = 0;
  // Every second pixel in both directions gives 10000 samples, so 200 differing ones are 2
  // percent.
  for (int y = 0; y < f0.height(); y += 2)
    for (int x = 0; x < f0.width(); x += 2) differing += f0.pixel(x, y) != f3.pixel(x, y);
  EXPECT_GT(differing, 200);
  EXPECT_NE(f0, f6);
  doc_.SetPhase(0);
  const QImage again = render();
  int changed = 0;
  for (int y = 0; y < f0.height(); ++y)
    for (int x = 0; x < f0.width(); ++x) changed += (f0.pixel(x, y) & 0xFFFFFF) != (again.pixel(x, y) & 0xFFFFFF);
  EXPECT_EQ(changed, 0);
  // The playback shows the frames in turn on the GUI thread.
  ASSERT_TRUE(animation.Playing());
  // Twenty presses are enough to bring the delay between frames down to 0, as checked below, which
  // keeps the playback short.
  for (int i = 0; i < 20; ++i) animation.Faster();
  QElapsedTimer clock;
  clock.start();
  while (animation.FramesPlayed() < 14 && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // Fourteen is more than the twelve frames recorded, so the playback must have passed the end and
  // begun again. The clock keeps a stalled playback from hanging the test.
  EXPECT_GE(animation.FramesPlayed(), 14);
  EXPECT_EQ(animation.Speed().Delay(), 0);
  animation.Stop();
  EXPECT_FALSE(animation.Playing());
  // Stop gives the document its phase from before the recording and reports it through onPhase
  // once more.
  EXPECT_EQ(doc_.GetPhase(), 20);
  EXPECT_EQ(boxed.back(), 20);
}

}  // namespace

namespace {

/// The wire's picture fitted into a square of side pixels.
HsPicture WirePicture(const ShowDoc& doc, int code, int side) {
  HsPicture picture;
  picture.settings = HarmonicInitialSettings(doc.Kind(), 20);
  picture.settings.displayFlags = HsLayers::kColourMap;
  picture.settings.colourQuantity = code;
  // Only the entry of this code gets the range of the results; the others keep their initial
  // values.
  picture.settings.range[static_cast<std::size_t>(code)] = {doc.RangeMin()[static_cast<std::size_t>(code)],
                                                            doc.RangeMax()[static_cast<std::size_t>(code)]};
  const float* b = doc.Model().Bounds();
  const float x0 = b[0], x1 = b[2], y0 = std::min(b[1], b[3]), y1 = std::max(b[1], b[3]);
  // Leaves 10 pixels at the edge, so side has to be above 20: for 400 the longer side of the
  // drawing takes 380 pixels.
  picture.scale = (side - 20) / std::max(x1 - x0, y1 - y0);
  picture.originX = static_cast<float>(10 - x0 * picture.scale), picture.originY = static_cast<float>(10 - y0 * picture.scale);
  picture.visible = {x0, y0, x1, y1};
  return picture;
}

TEST_F(AcValuesWindowTest, LegendBesideThePictureAndTheValuesWindow) {
  const int code = MakeQuantityCode(8, 2, doc_.Kind());  // the amplitude of the current density
  HsPicture picture = WirePicture(doc_, code, 400);
  QImage image = kv::gui::MakeImage(400, 400);
  {
    kv::gui::ImageDC dc(image);
    DrawHarmonicPicture(dc, doc_, picture);
  }
  // SetUp gave the window a QHBoxLayout, which makes the cast valid.
  auto* row = static_cast<QHBoxLayout*>(window_->layout());
  auto* shown = new QLabel(window_.get());
  shown->setPixmap(QPixmap::fromImage(image));
  row->insertWidget(0, shown);
  // The legend asks for the picture through this function, so the change to the display flags at
  // the end reaches it with the next Recalculate.
  AcLegendWnd* legend = new AcLegendWnd(doc_, [&] { return &picture; }, window_.get());
  row->insertWidget(1, legend);
  std::pair<float, float> picked{0, 0};
  int resets = 0, closes = 0;
  legend->onRange = [&](float a, float b) { picked = {a, b}; };
  legend->onReset = [&] { ++resets; };
  legend->onClose = [&] { ++closes; };
  legend->Recalculate();
  legend->setFixedWidth(std::max(120, legend->PreferredWidth(1200)));
  window_->resize(1100, 640);
  values_->ShowPointValues(1, 0.5);
  QCoreApplication::processEvents();
  ASSERT_EQ(legend->ValueTexts().size(), 11u);
  EXPECT_EQ(legend->Titles()[0], GetQuantityName(doc_, 8));
  EXPECT_NE(legend->Titles()[1].find(GetQuantitySymbol(doc_, 8)), std::string::npos);
  // The top band shows the highest colour, the bottom band the lowest.
  legend->repaint();
  const kv::post::valuesview::LegendLayout layout = legend->ComputeLayout();
  const QImage bar = legend->grab().toImage();
  ASSERT_FALSE(layout.bands.empty());
  auto colourOf = [&](const kv::post::valuesview::LegendLayout::Band& b) {
    return QColor(bar.pixel((b.rect.left + b.rect.right) / 2, (b.rect.top + b.rect.bottom) / 2));
  };
  // Levels count from 0, so 19 is the highest of the 20 colours.
  const kv::gfx::COLORREF top = kv::post::picture::LevelColor(19, 20, picture.pens.scheme);
  EXPECT_EQ(colourOf(layout.bands.front()), QColor(kv::gfx::GetRValue(top), kv::gfx::GetGValue(top), kv::gfx::GetBValue(top)));
  // A band dragged over the upper half asks for the upper half of the range.
  const int x = (layout.scale.left + layout.scale.right) / 2;
  const int mid = (layout.scale.top + layout.scale.bottom) / 2;
  Mouse(legend, QEvent::MouseButtonPress, {x, layout.scale.top}, Qt::LeftButton, Qt::LeftButton);
  // A move reports no changed button but the left one as held, which makes it a drag.
  Mouse(legend, QEvent::MouseMove, {x, mid}, Qt::NoButton, Qt::LeftButton);
  Mouse(legend, QEvent::MouseButtonRelease, {x, mid}, Qt::LeftButton, Qt::NoButton);
  const auto range = picture.settings.range[static_cast<std::size_t>(code)];
  EXPECT_NEAR(picked.second, range[1], 0.02 * (range[1] - range[0]));
  // For a range of 0 to 1e6 the drag asks for about 5e5 to 1e6. The tolerances allow for positions
  // being whole pixels.
  EXPECT_NEAR(picked.first, (range[0] + range[1]) / 2, 0.05 * (range[1] - range[0]));
  // Three pixels change nothing; a double click asks for the reset.
  picked = {0, 0};
  Mouse(legend, QEvent::MouseButtonPress, {x, mid}, Qt::LeftButton, Qt::LeftButton);
  Mouse(legend, QEvent::MouseButtonRelease, {x, mid + 3}, Qt::LeftButton, Qt::NoButton);
  // picked was set to zero before the click, so a call of onRange with any other upper value would
  // show here.
  EXPECT_EQ(picked.second, 0);
  Mouse(legend, QEvent::MouseButtonDblClick, {x, mid}, Qt::LeftButton, Qt::LeftButton);
  Mouse(legend, QEvent::MouseButtonRelease, {x, mid}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(resets, 1);
  window_->grab().save(QString::fromStdString(Output("values-beside-picture.png").string()));
  // Without the colour map the legend asks to be closed.
  picture.settings.displayFlags = HsLayers::kIsolines;
  legend->Recalculate();
  EXPECT_EQ(closes, 1);
}

}  // namespace

namespace {

// Goes through refused input, a valid Apply, the Default button and Cancel on one dialog. applied
// collects each settings record the dialog hands out, so its size shows whether a step applied
// anything.
TEST_F(AcValuesWindowTest, ViewSettingsDialogRefusesAppliesAndRestores) {
  const int amplitude = MakeQuantityCode(8, 2, doc_.Kind()), atPhase = MakeQuantityCode(8, 0, doc_.Kind());
  HsPicture picture = WirePicture(doc_, amplitude, 400);
  std::vector<kv::post::values::PictureSettings> applied;
  const float width = doc_.Model().Bounds()[2] - doc_.Model().Bounds()[0];
  // Worked out anew on each call from the ranges the document has at that moment, so the result
  // depends on the current phase.
  auto defaults = [&] { return HarmonicDefaults(doc_, doc_.RangeMin().data(), doc_.RangeMax().data(), width, 20); };
  doc_.SetPhase(10);
  AcViewDialog dialog(doc_, picture.settings, [&](const kv::post::values::PictureSettings& s) { applied.push_back(s); },
                      defaults);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.quantities->count(), 22);
  EXPECT_EQ(dialog.vectors->count(), 4);
  // The dialog opens on the code in the settings: quantity 8 with component 2, the amplitude.
  EXPECT_TRUE(dialog.component[2]->isChecked());
  EXPECT_EQ(dialog.quantities->currentRow(), 8);
  // Two colours are refused with the reason, the text kept; three are taken.
  dialog.colours->setText(QStringLiteral("2"));
  EXPECT_FALSE(dialog.Apply());
  EXPECT_EQ(dialog.error->text(), QString::fromStdString(kv::post::valuesview::StringOfId(34029)));
  EXPECT_EQ(dialog.colours->text(), QStringLiteral("2"));
  EXPECT_TRUE(applied.empty());
  dialog.colours->setText(QStringLiteral("3"));
  // The colour count is valid by now, so this refusal can only come from the step.
  dialog.isolineStep->setText(QStringLiteral("0"));
  EXPECT_FALSE(dialog.Apply());
  EXPECT_EQ(dialog.error->text(), QString::fromStdString(kv::post::valuesview::StringOfId(32774)));
  dialog.isolineStep->setText(QStringLiteral("1e-8"));
  // The maximum typed below the minimum: the two are swapped when applied.
  dialog.minimum->setText(QStringLiteral("5e5"));
  dialog.maximum->setText(QStringLiteral("1e5"));
  dialog.phase->setText(QStringLiteral("45"));
  dialog.apply->click();
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].colourCount, 3);
  // Typed as 5e5 and 1e5, the pair arrives in rising order.
  EXPECT_EQ(applied[0].range[static_cast<std::size_t>(amplitude)][0], 1e5f);
  EXPECT_EQ(applied[0].range[static_cast<std::size_t>(amplitude)][1], 5e5f);
  // The first isoline lies at 0.3 of the step: 0.3 · 1e-8.
  EXPECT_FLOAT_EQ(applied[0].firstIsoline, 0.3e-8f);
  EXPECT_EQ(doc_.GetPhase(), 45);
  // Another component edits the range of its own code.
  dialog.component[0]->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.minimum->text().toFloat(), picture.settings.range[static_cast<std::size_t>(atPhase)][0]);
  // Default: the focused edit receives the default of the values in view.
  dialog.maximum->setFocus();
  // The focus event is sent by hand, as setFocus need not deliver one when the window isn't
  // active. The dialog uses it to know which field the Default button fills.
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(dialog.maximum, &in);
  EXPECT_TRUE(dialog.defaults->isEnabled());
  dialog.defaults->click();
  // Both sides of the comparison have to be at the same phase, since the ranges of values at a
  // phase change with it.
  doc_.SetPhase(45);
  // The edit holds six digits, so the expected default is rounded the same way before comparing.
  EXPECT_FLOAT_EQ(dialog.maximum->text().toFloat(), std::stof(QString::number(defaults().range[static_cast<std::size_t>(atPhase)][1], 'g', 6).toStdString()));
  QFocusEvent phaseIn(QEvent::FocusIn);
  QApplication::sendEvent(dialog.phase, &phaseIn);
  // The phase field has no default, so the button is off while that field has the focus.
  EXPECT_FALSE(dialog.defaults->isEnabled());
  dialog.grab().save(QString::fromStdString(Output("view-dialog.png").string()));
  // Cancel after Apply gives back the opening's settings and phase.
  dialog.cancel->click();
  // Cancel goes through the same callback as Apply, so the opening's settings arrive as a second
  // record.
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[1].colourCount, picture.settings.colourCount);
  EXPECT_EQ(applied[1].range, picture.settings.range);
  EXPECT_EQ(doc_.GetPhase(), 10);
  doc_.SetPhase(0);
}

// The list order is not the numeric order: for this kind quantity 2 follows 0, and 1 comes only
// after 18. A row therefore has to be turned into a quantity through this list and can't be used
// as one. An unknown kind gives an empty list.
TEST(AcViewDialogRules, QuantityOrderOfTheKinds) {
  const std::vector<int>& eight = AcQuantityOrder(KindCode(ProblemKind::AcConduction));
  ASSERT_EQ(eight.size(), 21u);
  EXPECT_EQ(eight[0], 0);
  EXPECT_EQ(eight[1], 2);
  EXPECT_EQ(eight[18], 1);  // after 18
  EXPECT_EQ(eight[17], 18);
  EXPECT_EQ(AcQuantityOrder(KindCode(ProblemKind::AcMagnetics)).size(), 22u);
  EXPECT_EQ(AcVectorOrder(KindCode(ProblemKind::AcConduction)).size(), 5u);
  EXPECT_TRUE(AcQuantityOrder(0).empty());
}

}  // namespace

namespace {

// Whole turns are dropped and the sign is kept: 450 - 360 = 90, and -450 becomes -90. Blanks
// around the number are accepted; an empty text or anything after the number, even a degree sign,
// is refused.
TEST(AcLinesDialogRules, ArcAngleTexts) {
  struct Case {
    const char* text;
    bool ok;
    double angle;
  } cases[] = {{"450", true, 90}, {"-90", true, -90}, {" 30 ", true, 30}, {"-450", true, -90}, {"12x", false, 0},
               {"90\u00b0", false, 0}, {"", false, 0}};
  for (const Case& c : cases) {
    double a = 0;
    EXPECT_EQ(AcLinesDialog::ParseAngle(QString::fromUtf8(c.text), a), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a, c.angle) << c.text;
    }
  }
}

// Builds a contour point by point in the dialog, first abandoning one after its start point, then
// closing a triangle, and finally draws the result over the picture twice.
TEST_F(AcValuesWindowTest, LinesDialogBuildsTheContourFromTypedPoints) {
  app_.SetQuiet(false);  // the question is asked
  // The answers are used in order, yes for the first question and no for the second; Asked must
  // then hold exactly two.
  kv::base::ScopedScriptedPrompts prompts({kv::base::IDYES, kv::base::IDNO});
  int changes = 0, closed = 0;
  // Starts at -1 so that the expected 0 proves the callback ran.
  double angleBack = -1;
  auto* dialog = new AcLinesDialog(doc_, contour_, 0.05, 0, window_.get());
  dialog->onContourChanged = [&] { ++changes; };
  dialog->onClosed = [&] { ++closed; };
  dialog->onArcAngle = [&](double a) { angleBack = a; };
  dialog->show();
  const QString addFirst = dialog->ok->text();
  dialog->first->setText(QStringLiteral("3"));
  dialog->second->setText(QStringLiteral("0"));
  dialog->ok->click();
  // The first point is only the start marker.
  ASSERT_EQ(contour_.BranchCount(), 1u);
  ASSERT_EQ(contour_.Branches()[0].parts.size(), 1u);
  // A branch can't hold a bare point, so the start is kept as a part of length zero until the next
  // point turns it into a real line.
  EXPECT_EQ(contour_.Branches()[0].parts[0].Length(), 0);
  EXPECT_NE(dialog->ok->text(), addFirst);
  // Closing now asks: yes keeps the dialog open, no forgets the start point.
  dialog->cancel->click();
  EXPECT_TRUE(dialog->isVisible());
  dialog->cancel->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(contour_.Empty());
  EXPECT_EQ(prompts.Asked().size(), 2u);
  EXPECT_EQ(angleBack, 0);

  dialog = new AcLinesDialog(doc_, contour_, 0.05, 0, window_.get());
  dialog->onClosed = [&] { ++closed; };
  dialog->show();
  // The lambda holds dialog by reference and so works on the second dialog. It types one point in
  // document units and presses the button.
  auto add = [&](const char* x, const char* y) {
    dialog->first->setText(QString::fromUtf8(x));
    dialog->second->setText(QString::fromUtf8(y));
    dialog->ok->click();
  };
  add("3", "0");
  add("3", "3");
  // The marker became the first real part.
  ASSERT_EQ(contour_.Branches()[0].parts.size(), 1u);
  EXPECT_DOUBLE_EQ(contour_.Branches()[0].parts[0].Length(), 3);
  // A refused angle keeps its text, and the buttons only say so.
  dialog->angle->setEditText(QStringLiteral("90\u00b0"));
  add("0", "3");
  // The refused angle stops the whole step: the typed point is not added either.
  EXPECT_EQ(contour_.Branches()[0].parts.size(), 1u);
  EXPECT_FALSE(dialog->error->text().isEmpty());
  dialog->angle->setEditText(QStringLiteral("450"));
  EXPECT_EQ(dialog->ArcAngle(), 90);
  add("0", "3");
  ASSERT_EQ(contour_.Branches()[0].parts.size(), 2u);
  // A radius above zero marks an arc. A quarter turn over a chord of 3 has a radius of 3 / √2,
  // about 2.12.
  EXPECT_GT(contour_.Branches()[0].parts[1].radius, 0);
  // Taking the arc back shows the end of the line before it.
  dialog->remove->click();
  EXPECT_EQ(contour_.Branches()[0].parts.size(), 1u);
  EXPECT_EQ(dialog->second->text(), QStringLiteral("3"));
  dialog->angle->setEditText(QStringLiteral("0"));
  add("0", "3");
  // The third side ends where the contour began; the right triangle with legs of 3 and 3 has the
  // area 3 · 3 / 2 = 4.5.
  add("3", "0");  // back at the start: closed, and the dialog goes
  EXPECT_TRUE(contour_.Branches()[0].closed);
  EXPECT_NEAR(contour_.TotalArea(), 4.5, 1e-9);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(dialog->isVisible());
  app_.SetQuiet(true);
  // Drawn over the picture: filled (a closed branch of positive area), and erased again by a
  // second drawing on screen.
  const HsPicture picture = WirePicture(doc_, MakeQuantityCode(8, 2, doc_.Kind()), 400);
  QImage image = kv::gui::MakeImage(400, 400);
  {
    kv::gui::ImageDC dc(image);
    DrawHarmonicPicture(dc, doc_, picture);
  }
  const QImage before = image.copy();
  // Takes the picture's own scale and origin, so that the contour lies over the drawing.
  const ContourMapping mapping{picture.scale, picture.originX, picture.originY};
  const kv::gfx::Pen pen{kv::gfx::Pen::Solid, 2, kv::gfx::RGB(255, 255, 255)};
  {
    kv::gui::ImageDC dc(image);
    DrawAcContour(dc, contour_, mapping, pen);
  }
  image.save(QString::fromStdString(Output("contour-drawing.png").string()));
  EXPECT_NE(image, before);
  {
    kv::gui::ImageDC dc(image);
    // The second drawing must undo the first pixel for pixel, which works only with the same
    // contour, mapping and pen.
    DrawAcContour(dc, contour_, mapping, pen);
  }
  EXPECT_EQ(image, before);
}

}  // namespace

namespace {

// Moves one conductor between the list and the two sides and follows the flux the wizard works
// out: psi for side A alone, twice that with the doubling entry, and ten times more with ten
// turns.
TEST_F(AcValuesWindowTest, InductanceWizardFluxPageSidesAndTheDoublingEntry) {
  AcValuesModel& model = values_->Model();
  DoubleClickItem(values_->Tree(), Widget(AcItems::kInductanceChapter, *model.Inductance()));
  AcInductanceWizardDialog* wizard = values_->Inductance();
  ASSERT_NE(wizard, nullptr);
  wizard->byFlux->click();
  wizard->next->click();
  ASSERT_EQ(wizard->Pages()->currentIndex(), AcInductanceWizard::kFlux);
  MultiTree* source = wizard->FluxTree(AcInductanceWizardDialog::kSource);
  MultiTree* a = wizard->FluxTree(AcInductanceWizardDialog::kSideA);
  MultiTree* b = wizard->FluxTree(AcInductanceWizardDialog::kSideB);
  // Without a closed contour the inside-contour entry is not offered.
  EXPECT_EQ(source->FindItemByText(QString::fromStdString(kv::post::valuesview::StringOfId(35464))), nullptr);
  QTreeWidgetItem* copper = nullptr;
  // The row is found by how its text begins, so anything shown after the name doesn't matter.
  for (int i = 0; i < source->topLevelItemCount(); ++i)
    if (source->topLevelItem(i)->text(0).startsWith(QStringLiteral("Copper"))) copper = source->topLevelItem(i);
  ASSERT_NE(copper, nullptr);
  EXPECT_FALSE(wizard->toA->isEnabled());
  ClickItem(source, copper);
  EXPECT_TRUE(wizard->toA->isEnabled());
  wizard->toA->click();
  ASSERT_EQ(a->topLevelItemCount(), 1);
  const int copperRecord = doc_.BlockLabelIndex(static_cast<std::size_t>(doc_.Model().FindBlockAt(0, 0)));
  // The sign of a side's flux depends on the current's direction; the wizard is compared with the
  // magnitude.
  const double psiA = std::abs(SideFlux(doc_, {copperRecord}));
  EXPECT_NEAR(wizard->Wizard().flux, psiA, 1e-6 * psiA);
  // The doubling entry on side B counts side A twice.
  QTreeWidgetItem* doubling = source->FindItemByText(QString::fromStdString(kv::post::valuesview::StringOfId(35460)));
  ASSERT_NE(doubling, nullptr);
  ClickItem(source, doubling);
  wizard->toB->click();
  EXPECT_NEAR(wizard->Wizard().flux, 2 * psiA, 1e-6 * psiA);
  // A conductor moved to the side that holds the doubling entry goes back to the list.
  ClickItem(a, a->topLevelItem(0));
  wizard->fromA->click();
  ClickItem(source, source->FindItemByText(copper->text(0)));
  wizard->toB->click();
  // The one entry on side B is still the doubling entry: the conductor was not added to it, and
  // the next line finds it in the list again.
  EXPECT_EQ(b->topLevelItemCount(), 1);
  EXPECT_NE(source->FindItemByText(copper->text(0)), nullptr);
  // Ten turns: ten times the flux; an empty turns field is refused.
  ClickItem(source, source->FindItemByText(copper->text(0)));
  wizard->toA->click();
  wizard->fluxTurns->setText(QStringLiteral("10"));
  // Ten turns times the doubled flux make 20 psi.
  EXPECT_NEAR(wizard->Wizard().flux, 20 * psiA, 1e-5 * psiA);
  wizard->fluxTurns->setText(QString());
  EXPECT_FALSE(wizard->failure->text().isEmpty());
  wizard->next->click();
  // Leaving the page checks the field again, so the wizard stays until a valid number of turns is
  // typed.
  EXPECT_EQ(wizard->Pages()->currentIndex(), AcInductanceWizard::kFlux);
  wizard->fluxTurns->setText(QStringLiteral("1"));
  wizard->next->click();
  ASSERT_EQ(wizard->Pages()->currentIndex(), AcInductanceWizard::kCurrent);
  // The sides are kept for the next run.
  EXPECT_EQ(model.Inductance()->sideA.size(), 1u);
  EXPECT_EQ(model.Inductance()->sideB.size(), 1u);
  wizard->cancel->click();
}

}  // namespace

namespace {

// Every page of both wizards shows its title and subtitle in the fonts the resource strings
// describe.
TEST_F(AcValuesWindowTest, WizardPagesShowTheirTitleAndSubtitleInTheFontsOfTheirStrings) {
  const auto title = FontSpecOfString(kWizardTitleFont), subtitle = FontSpecOfString(kWizardSubtitleFont);
  // Both are dereferenced below, so the test stops here if either string gave no font.
  ASSERT_TRUE(title && subtitle);
  // Looks the labels up by object name at any depth, so each name may occur just once below a
  // page. A failed ASSERT leaves only the lambda; the remaining pages are still checked, and the
  // trace names the page at fault.
  auto check = [&](QWidget* page, const QString& where) {
    SCOPED_TRACE(where.toStdString());
    for (auto [name, spec] : {std::pair{"page-title", &*title}, {"page-subtitle", &*subtitle}}) {
      const auto labels = page->findChildren<QLabel*>(QString::fromUtf8(name));
      ASSERT_EQ(labels.size(), 1) << name;
      const QFont f = labels[0]->font();
      EXPECT_EQ(f.family(), QString::fromStdString(spec->face)) << name;
      EXPECT_EQ(f.pointSize(), spec->points) << name;
      EXPECT_EQ(f.bold(), spec->bold) << name;
      EXPECT_EQ(f.italic(), spec->italic) << name;
      EXPECT_FALSE(labels[0]->text().isEmpty()) << name;
    }
  };
  AcValuesModel& model = values_->Model();
  DoubleClickItem(values_->Tree(), Widget(AcItems::kImpedanceChapter, *model.Impedance()));
  ASSERT_NE(values_->Impedance(), nullptr);
  check(values_->Impedance(), QStringLiteral("impedance"));
  values_->Impedance()->cancel->click();
  DoubleClickItem(values_->Tree(), Widget(AcItems::kInductanceChapter, *model.Inductance()));
  AcInductanceWizardDialog* wizard = values_->Inductance();
  ASSERT_NE(wizard, nullptr);
  ASSERT_GT(wizard->Pages()->count(), 1);
  // Pages that are not on show are checked too, as all of them exist from the start.
  for (int i = 0; i < wizard->Pages()->count(); ++i) check(wizard->Pages()->widget(i), QStringLiteral("inductance page %1").arg(i));
  wizard->cancel->click();
}

}  // namespace

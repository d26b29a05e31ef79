// Label contents driven from another process: a client reads a label's content, changes it,
// hands it back and saves; the data file equals the one the data layer writes for the same
// values, and the batch program's solve of the saved problem shows the analytic change.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "automation/idl/autoplex.h"
#include "automation/idl/labels.h"
#include "automation/idl/results.h"
#include "automation/server/automation_server.h"
#include "data/library/data_labels.h"
#include "data/records/label_records.h"
#include "examples/generator/examples.h"
#include "platform/base/io/file.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/registry/activation.h"
#include "platform/com/remote/remote.h"
#include "platform/com/remote/runtime_folder.h"
#include "post/processing/general_labels.h"
#include "problem/file/problem_file.h"
#include "results/results_file.h"
#include "results/results_layout.h"
#include "results/results_mesh.h"
#include "results/results_records.h"
#include "results/results_triangles.h"
#include "results/stress_records.h"
#include "automation/testing/remote_sandbox.h"
#include "testing/bytes.h"

namespace Autoplex {
namespace {

namespace fs = std::filesystem;
using kv::com::BString;
using kv::com::ComPtr;
using kv::com::HRESULT;
using kv::com::Variant;

// The same constant builds the knots of the replaced B-H curve and the exact core flux, so the two
// agree on the permeability to the last digit.
constexpr double kMu0 = 4e-7 * std::numbers::pi;

// A data file without its change stamp (bytes 6-9: when its labels last changed).
std::string DataFileBytes(const fs::path& path) {
  // Two files saved at different moments differ in the stamp even when their labels are equal, so
  // the four bytes go before any comparison. A file of 10 bytes keeps 6; a shorter one comes back
  // whole, since erasing at position 6 of a shorter string could throw.
  std::string bytes = kv::test::ReadBytes(path.string());
  return bytes.size() >= 10 ? bytes.erase(6, 4) : bytes;
}

// Runs through the shell, so the program and the problem path are quoted to survive spaces, and
// the output is discarded: the exit code is the only report. -1 stands for a command that did not
// end by a normal exit and cannot be mistaken for an exit code, which lies in 0 to 255.
int RunBatch(const fs::path& problem) {
  const std::string command = std::string("\"") + KELVANE_FENNIC + "\" -batch \"" + problem.string() + "\" >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The potential of a solved problem's final results at points of its mesh.
class SolvedPotential {
public:
  // Builds everything in the constructor body, in order of need: the mesh from the model file, the
  // label facts from the data file, then the layout from both, without which the final layer
  // cannot be read. A failure on the way is thrown, so a constructed object can be queried at
  // once.
  SolvedPotential(const fs::path& problem, const fs::path& results) {
    std::string error;
    std::optional<ProblemProps> props = ReadProblemPropsFromFile(problem.string(), &error);
    if (!props) throw std::runtime_error(error);
    mesh_ = std::make_unique<kv::post::ResultsMesh>(kv::post::ResultsMesh::Load(props->GetModelPath()));
    kv::base::File data(props->GetDataPath(), kv::base::File::modeRead);
    summary_ = ReadDataFileSummary(data);
    // The mesh knows its labels by name and list only; the callback looks each one up in the data
    // file's summary. The summary is a member, not a local, so the label data found in it lives as
    // long as this object.
    const kv::post::GeneralLabels labels =
        kv::post::LoadGeneralLabels(*mesh_, props->kind, [this](const std::string& name, int list) -> const LabelData* {
          return summary_.lists[static_cast<std::size_t>(list)].Find(name.c_str());
        });
    kv::base::File file;
    kv::base::FileException failure;
    if (!file.Open(results, kv::base::File::modeRead, &failure)) throw failure;
    const kv::post::ResultsFileHeader header = kv::post::ReadResultsFrame(file);
    layout_ = std::make_unique<kv::post::ResultsLayout>(
        *mesh_, kv::post::ResultsProblem{props->kind, props->geometryClass == 1, false, false}, labels.Facts());
    const kv::post::LayerTable table = kv::post::ReadLayerTable(file, header, false);
    // The layer is read from the current position of the file, so the seek to record 0 has to come
    // between reading the table and reading the layer.
    file.Seek(static_cast<std::int64_t>(table.RecordOffset(0)), kv::base::File::begin);
    kv::post::ReadGeneralFinalLayer(file, *layout_, layer_, file.GetLength());
    triangles_ = kv::post::TriangulateResults(*layout_);
  }

  // Interpolates linearly in the triangle that holds the point: Locate fills w with the weights of
  // its three corners. With weights 0.5, 0.25, 0.25 and corner potentials 1, 0, 0 the result is
  // 0.5. A point in no triangle gives a negative index and is thrown as an error, never answered
  // with a nearby value.
  double At(double x, double y) const {
    std::array<double, 3> w{};
    const std::ptrdiff_t i = triangles_.Locate(x, y, &w);
    if (i < 0) throw std::runtime_error("a point outside the mesh");
    const auto& t = triangles_.triangles[static_cast<std::size_t>(i)];
    return w[0] * layer_.U[t.node[0]] + w[1] * layer_.U[t.node[1]] + w[2] * layer_.U[t.node[2]];
  }

private:
  // Declared ahead of the layout built from it, so it is also destroyed after it.
  std::unique_ptr<kv::post::ResultsMesh> mesh_;
  DataFileSummary summary_;
  std::unique_ptr<kv::post::ResultsLayout> layout_;
  kv::post::GeneralFinalLayer layer_;
  kv::post::ResultsTriangulation triangles_;
};

// The displacement of a solved plane stress problem at points of its mesh.
class SolvedDisplacement {
public:
  // Takes the same path as SolvedPotential, but derives the label facts itself from the block
  // records and reads the layer with the stress reader.
  SolvedDisplacement(const fs::path& problem, const fs::path& results) {
    std::string error;
    std::optional<ProblemProps> props = ReadProblemPropsFromFile(problem.string(), &error);
    if (!props) throw std::runtime_error(error);
    mesh_ = std::make_unique<kv::post::ResultsMesh>(kv::post::ResultsMesh::Load(props->GetModelPath()));
    kv::base::File data(props->GetDataPath(), kv::base::File::modeRead);
    const DataFileSummary summary = ReadDataFileSummary(data);
    // One entry for each mesh label, at the same index. A label with no data keeps the default
    // facts; one with data counts as material when its first elastic coefficient is not zero.
    std::vector<kv::post::BlockLabelFacts> facts(mesh_->labels.size());
    for (std::size_t i = 0; i < mesh_->labels.size(); ++i)
      if (const LabelData* label = summary.lists[0].Find(mesh_->labels[i].name.c_str())) {
        BlockDataSA block;
        block.LoadFromLabel(*label, false);
        facts[i].material = block.elasticity[0] != 0;
      }
    layout_ = std::make_unique<kv::post::ResultsLayout>(*mesh_, kv::post::ResultsProblem{4, false, false, false}, facts);
    kv::base::File file(results, kv::base::File::modeRead);
    const kv::post::ResultsFileHeader header = kv::post::ReadResultsFrame(file);
    const kv::post::LayerTable table = kv::post::ReadLayerTable(file, header, false);
    file.Seek(static_cast<std::int64_t>(table.RecordOffset(0)), kv::base::File::begin);
    // The stress layer is sized for the layout before the read, a step the general layer above
    // does not take.
    layer_.Resize(*layout_);
    kv::post::ReadStressFinalLayer(file, *layout_, layer_, file.GetLength());
    triangles_ = kv::post::TriangulateResults(*layout_);
  }

  /// The radial component at (x, y).
  double RadialAt(double x, double y) const {
    std::array<double, 3> w{};
    const std::ptrdiff_t i = triangles_.Locate(x, y, &w);
    if (i < 0) throw std::runtime_error("a point outside the mesh");
    const auto& t = triangles_.triangles[static_cast<std::size_t>(i)];
    double dx = 0, dy = 0;
    for (int k = 0; k < 3; ++k) dx += w[k] * layer_.D[t.node[k]].x, dy += w[k] * layer_.D[t.node[k]].y;
    return (dx * x + dy * y) / std::hypot(x, y);
  }

private:
  std::unique_ptr<kv::post::ResultsMesh> mesh_;
  std::unique_ptr<kv::post::ResultsLayout> layout_;
  kv::post::StressFinalLayer layer_;
  kv::post::ResultsTriangulation triangles_;
};

class RemoteLabels : public ::testing::Test {
protected:
  // Start reports failure as a text, empty on success. A failure here is fatal, so the test body
  // does not run, but TearDown still does and must cope with a sandbox that never started.
  void SetUp() override {
    ASSERT_EQ(sandbox_.Start("kvl", "KvLabelTests", KELVANE_FENNIC), "");
    root_ = sandbox_.root();
  }

  void TearDown() override {
    // The process id is asked for before Quit, while the server is still there to be found; Stop
    // needs it afterwards. The client's reference is dropped between the two, so that no call goes
    // to a server already stopped.
    const std::optional<pid_t> server = sandbox_.ServerPid();
    if (application_) application_->Quit();
    application_.Reset();
    sandbox_.Stop(server);
  }

  /// Writes the example, keeps a copy of its data file as the reference and opens it in the server.
  ComPtr<IProblem> Open(const std::string& example, const std::string& dataExtension) {
    EXPECT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, example), "");
    fs::create_directories(root_ / "reference");
    // The copy is taken before the server opens the file, so it holds the example untouched.
    // copy_file refuses to overwrite, so an example can be opened this way once per sandbox.
    fs::copy_file(root_ / "work" / (example + dataExtension), root_ / "reference" / (example + dataExtension));
    EXPECT_EQ(kv::com::CreateInstance("Kelvane.Application", nullptr, kv::com::CtxLocalServer, IApplication::iid,
                                      reinterpret_cast<void**>(application_.Put())),
              kv::com::S_OK);
    if (!application_) return {};
    ComPtr<Documents> problems;
    application_->get_Problems(problems.Put());
    ComPtr<IDocument> document;
    EXPECT_EQ(problems->Open(BString::FromUtf8((root_ / "work" / (example + ".pbm")).string()), document.Put()),
              kv::com::S_OK);
    ComPtr<IProblem> problem;
    if (document) document->QueryInterface(IProblem::iid, reinterpret_cast<void**>(problem.Put()));
    return problem;
  }

  // get_Content hands out the general dispatch interface; the typed one is then asked of that
  // object. The result is empty when the content is of another type, so asserting on it also tests
  // the type.
  template <class Itf>
  static ComPtr<Itf> ContentOf(Label* label) {
    ComPtr<kv::com::IDispatch> content;
    EXPECT_EQ(label->get_Content(content.Put()), kv::com::S_OK);
    ComPtr<Itf> itf;
    if (content) content->QueryInterface(Itf::iid, reinterpret_cast<void**>(itf.Put()));
    return itf;
  }

  static ComPtr<Label> BlockLabel(IProblem* problem, const char* name) {
    ComPtr<Labels> blocks;
    // The server numbers the label lists 3 for blocks, 2 for edges and 1 for vertices, while the
    // data layer counts 0, 1, 2 in the same order: one is 3 minus the other.
    EXPECT_EQ(problem->get_Labels(3, blocks.Put()), kv::com::S_OK);
    ComPtr<Label> label;
    if (blocks) {
      EXPECT_EQ(blocks->get_Item(Variant::FromUtf8(name), label.Put()), kv::com::S_OK);
    }
    return label;
  }

  /// Saves the problem's data, then solves a copy of the problem's files with the batch program.
  void SaveAndSolveInBatch(IProblem* problem, const std::string& example, const std::string& dataExtension) {
    ComPtr<IDataDoc> data;
    ASSERT_EQ(problem->get_DataDoc(data.Put()), kv::com::S_OK);
    ASSERT_EQ(data->Save(), kv::com::S_OK);
    fs::create_directories(root_ / "batch");
    for (const std::string& ext : {std::string(".pbm"), std::string(".mod"), dataExtension})
      fs::copy_file(root_ / "work" / (example + ext), root_ / "batch" / (example + ext));
    ASSERT_EQ(RunBatch(root_ / "batch" / (example + ".pbm")), 0);
  }

  /// The reference data file with one block label rebuilt through the data layer.
  template <class Record>
  std::string ReferenceWith(int kind, const std::string& file, const char* label,
                            const std::function<void(Record&)>& change) {
    const fs::path path = root_ / "reference" / file;
    std::shared_ptr<DataLabels> labels = DataLabels::Open(kind, path.string().c_str(), nullptr);
    if (!labels) return {};
    LabelData* record = labels->FindLabel(label, 0);
    if (!record) return {};
    Record data;
    data.LoadFromLabel(*record);
    change(data);
    data.StoreToLabel(*record);
    // The record was changed directly through its pointer, so the labels are marked as modified by
    // hand before the save that depends on the mark.
    labels->SetModified(true);
    labels->SaveIfModified();
    return DataFileBytes(path);
  }

  fs::path root_;
  // Has to be released in TearDown: members are destroyed in reverse order, so the sandbox would
  // otherwise go first and leave this reference to a stopped server.
  ComPtr<IApplication> application_;
  kv::automation::testing::RemoteSandbox sandbox_;
};

// The coaxial capacitor's outer dielectric doubled: the potential between the dielectrics
// follows the two logarithms with the new ratio of the permittivities.
TEST_F(RemoteLabels, APermittivityDoubledGivesTheAnalyticPotential) {
  ComPtr<IProblem> problem = Open("coaxial_capacitor", ".des");
  ASSERT_TRUE(problem);
  ComPtr<Label> ptfe = BlockLabel(problem.Get(), "PTFE");
  ASSERT_TRUE(ptfe);
  ComPtr<LabelBlockES> block = ContentOf<LabelBlockES>(ptfe.Get());
  ASSERT_TRUE(block) << "the content crosses the processes as the electrostatics block";
  double eps = 0;
  // The value here is relative, while the record holds the absolute one in single precision, about
  // 1.86e-11 for 2.1. The read-back is therefore only near 2.1, and later steps use eps as read,
  // not the literal, to arrive at the same bytes.
  ASSERT_EQ(block->get_PermittivityX(kv::com::VARIANT_FALSE, &eps), kv::com::S_OK);
  EXPECT_NEAR(eps, 2.1, 1e-5);
  ASSERT_EQ(block->put_PermittivityX(kv::com::VARIANT_FALSE, 2 * eps), kv::com::S_OK);
  ASSERT_EQ(block->put_PermittivityY(kv::com::VARIANT_FALSE, 2 * eps), kv::com::S_OK);
  // The refused value must leave the one put before it in place; a trace of -1 would show in the
  // file comparison below.
  EXPECT_EQ(block->put_PermittivityY(kv::com::VARIANT_FALSE, -1), static_cast<HRESULT>(0x80047530u));
  ASSERT_EQ(ptfe->put_Content(block.Get()), kv::com::S_OK);

  SaveAndSolveInBatch(problem.Get(), "coaxial_capacitor", ".des");
  const double doubled = 2 * eps;
  const std::string expected = ReferenceWith<BlockDataES>(0, "coaxial_capacitor.des", "PTFE", [&](BlockDataES& es) {
    es.permittivity.x = es.permittivity.y = static_cast<float>(doubled * 8.85418781762039e-12);
  });
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(DataFileBytes(root_ / "work" / "coaxial_capacitor.des"), expected);

  const double r1 = 1e-3, r2 = 3e-3, r3 = 5e-3, eps1 = 2.25;
  // For a potential of 1 at r1 and 0 at r3, q is the common factor of both logarithms, as the same
  // charge crosses both layers. With 2.25 inside and 4.2 outside, q = 1 / (0.4883 + 0.1216) =
  // 1.640, and the interface at r2 sits at 0.199.
  const double q = 1 / (std::log(r2 / r1) / eps1 + std::log(r3 / r2) / doubled);
  const SolvedPotential solved(root_ / "batch" / "coaxial_capacitor.pbm", root_ / "batch" / "coaxial_capacitor.res");
  for (double r : {2e-3, 3e-3, 4e-3}) {
    const double exact = r <= r2 ? 1 - q / eps1 * std::log(r / r1) : q / doubled * std::log(r3 / r);
    const double a = std::numbers::pi / 6;
    EXPECT_NEAR(solved.At(r * std::cos(a), r * std::sin(a)), exact, 2e-3) << "r = " << r;
    // Guards against a solve of the unchanged problem passing: with 2.1 in place of 4.2 the
    // potentials at 2, 3 and 4 mm differ by about 0.084, 0.133 and 0.058.
    EXPECT_GT(std::fabs(exact - kv::examples::CoaxialPotential(r)), 0.02) << "the change is well above the tolerance";
  }
}

// The toroidal core's B-H curve replaced through its curve object by a straight one of
// relative permeability 500: the flux across the core is mu0 mur N I / (2 pi) ln(c/b).
TEST_F(RemoteLabels, ABhCurveReplacedGivesTheAnalyticCoreFlux) {
  ComPtr<IProblem> problem = Open("toroidal_core", ".dms");
  ASSERT_TRUE(problem);
  ComPtr<Label> core = BlockLabel(problem.Get(), "Core");
  ASSERT_TRUE(core);
  ComPtr<LabelBlockMS> block = ContentOf<LabelBlockMS>(core.Get());
  ASSERT_TRUE(block);
  kv::com::VariantBool nonlinear = kv::com::VARIANT_FALSE;
  block->get_Nonlinear(&nonlinear);
  EXPECT_EQ(nonlinear, kv::com::VARIANT_TRUE);
  constexpr double kMuR = 500;
  ComPtr<Spline> curve;
  ASSERT_EQ(block->NewBHCurve(curve.Put()), kv::com::S_OK);
  ComPtr<Point> point;
  std::int32_t index = 0;
  // The first coordinate is B and the second is H = B / (mu0 mur): 0.5 T gives about 796 A/m and 2
  // T about 3183 A/m, all on one line through the origin.
  for (double b : {0.5, 1.0, 1.5, 2.0}) {
    ASSERT_EQ(application_->MakePoint(b, b / (kMu0 * kMuR), point.Put()), kv::com::S_OK);
    ASSERT_EQ(curve->Add(point.Get(), &index), kv::com::S_OK);
  }
  EXPECT_EQ(index, 5) << "after the knot (0, 0) of the new curve";
  curve->put_Flag(kv::com::VARIANT_TRUE);
  EXPECT_EQ(curve->Check(), kv::com::S_OK);
  // Two steps hand the curve back: first into the block, then the block into the label. The
  // label's saved record depends on both.
  ASSERT_EQ(block->put_BHCurve(curve.Get()), kv::com::S_OK);
  ASSERT_EQ(core->put_Content(block.Get()), kv::com::S_OK);

  SaveAndSolveInBatch(problem.Get(), "toroidal_core", ".dms");
  const std::string expected = ReferenceWith<BlockDataMS>(1, "toroidal_core.dms", "Core", [&](BlockDataMS& ms) {
    // The origin is set by hand here, because the client's new curve already came with that knot;
    // without it the two records would hold five and four knots.
    ms.bhCurve.Clear();
    ms.bhCurve.SetPoint(0, 0);
    for (double b : {0.5, 1.0, 1.5, 2.0}) ms.bhCurve.SetPoint(b, b / (kMu0 * kMuR));
  });
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(DataFileBytes(root_ / "work" / "toroidal_core.dms"), expected);

  const SolvedPotential solved(root_ / "batch" / "toroidal_core.pbm", root_ / "batch" / "toroidal_core.res");
  // The flux per unit depth between two radii is the difference of the vector potential there. It
  // is averaged over the angles 11.25, 33.75, 56.25 and 78.75 degrees, which evens out the local
  // error of the mesh.
  double flux = 0;
  for (int k = 0; k < 4; ++k) {
    const double a = std::numbers::pi / 2 * (k + 0.5) / 4;
    flux += (solved.At(3e-3 * std::cos(a), 3e-3 * std::sin(a)) - solved.At(6e-3 * std::cos(a), 6e-3 * std::sin(a))) / 4;
  }
  // With mur 500 and 300 ampere-turns this is 0.03 ln 2 = 0.0208 Wb/m. The field runs from about
  // 10 T at 3 mm to 5 T at 6 mm, beyond the last knot at 2 T, so the match also rests on the curve
  // being continued there with the same slope.
  const double exact = kMu0 * kMuR * 300 / (2 * std::numbers::pi) * std::log(2.0);
  EXPECT_NEAR(flux, exact, 0.02 * exact);
}

// The thick cylinder's steel made twice as stiff and its bore pressure raised by half: the
// bore's radial displacement follows Lame's solution with the new values.
TEST_F(RemoteLabels, AStifferCylinderUnderMorePressureGivesTheLameDisplacement) {
  ComPtr<IProblem> problem = Open("thick_cylinder", ".dsa");
  ASSERT_TRUE(problem);
  ComPtr<Label> steel = BlockLabel(problem.Get(), "Steel");
  ASSERT_TRUE(steel);
  ComPtr<LabelBlockSA> block = ContentOf<LabelBlockSA>(steel.Get());
  ASSERT_TRUE(block);
  double young = 0, poisson = 0;
  block->get_Young(&young);
  block->get_Poisson(&poisson);
  EXPECT_NEAR(young, 2e11, 1e5);
  EXPECT_NEAR(poisson, 0.3, 1e-6);
  ASSERT_EQ(block->put_Young(2 * young), kv::com::S_OK);
  // Refused at the limit itself, so the record keeps 0.3; the reference below leaves Poisson's
  // ratio alone for that reason.
  EXPECT_EQ(block->put_Poisson(0.5), static_cast<HRESULT>(0x80047532u));
  // Allowable stresses: a put with index 2 fills both sets, then index 1 the second alone; a
  // negative component is refused and changes neither set.
  ComPtr<HMatrix> allowable;
  ASSERT_EQ(block->get_AllowableStress(0, allowable.Put()), kv::com::S_OK);
  allowable->put_XX(2.5e8);
  allowable->put_YY(2.4e8);
  allowable->put_XY(1.4e8);
  ASSERT_EQ(block->put_AllowableStress(2, allowable.Get()), kv::com::S_OK);
  // Only XX and XY are changed, so the matrix still carries YY = 2.4e8 from before; that is why
  // the second set expects 2.4e8 as well.
  allowable->put_XX(3e8);
  allowable->put_XY(1.5e8);
  ASSERT_EQ(block->put_AllowableStress(1, allowable.Get()), kv::com::S_OK);
  allowable->put_XY(-1);
  EXPECT_EQ(block->put_AllowableStress(2, allowable.Get()), static_cast<HRESULT>(0x80047535u));
  EXPECT_EQ(block->put_AllowableStress(0, nullptr), kv::com::E_POINTER);
  // Two sets of XX, YY, XY in a row, so set s starts at 3 * s. All six values are exactly
  // representable in single precision, which lets them be compared for equality with the doubles
  // read back.
  const float expectedSets[6] = {2.5e8f, 2.4e8f, 1.4e8f, 3e8f, 2.4e8f, 1.5e8f};
  for (int set = 0; set < 2; ++set) {
    ComPtr<HMatrix> read;
    ASSERT_EQ(block->get_AllowableStress(set, read.Put()), kv::com::S_OK);
    double xx = 0, yy = 0, xy = 0;
    read->get_XX(&xx);
    read->get_YY(&yy);
    read->get_XY(&xy);
    EXPECT_EQ(xx, expectedSets[3 * set]) << set;
    EXPECT_EQ(yy, expectedSets[3 * set + 1]) << set;
    EXPECT_EQ(xy, expectedSets[3 * set + 2]) << set;
  }
  ASSERT_EQ(steel->put_Content(block.Get()), kv::com::S_OK);

  ComPtr<Labels> edges;
  // List 2 holds the edge labels. The bore is a label of its own, so its content is handed back
  // separately from the steel's.
  ASSERT_EQ(problem->get_Labels(2, edges.Put()), kv::com::S_OK);
  ComPtr<Label> bore;
  ASSERT_EQ(edges->get_Item(Variant::FromUtf8("Bore"), bore.Put()), kv::com::S_OK);
  ComPtr<LabelEdgeSA> edge = ContentOf<LabelEdgeSA>(bore.Get());
  ASSERT_TRUE(edge);
  double pressure = 0;
  edge->get_PressureValue(&pressure);
  EXPECT_EQ(pressure, 1e7);
  std::int32_t condition = -1;
  edge->get_ConditionType(&condition);
  EXPECT_EQ(condition, 2);
  ASSERT_EQ(edge->put_PressureValue(1.5 * pressure), kv::com::S_OK);
  ASSERT_EQ(bore->put_Content(edge.Get()), kv::com::S_OK);

  SaveAndSolveInBatch(problem.Get(), "thick_cylinder", ".dsa");
  const fs::path reference = root_ / "reference" / "thick_cylinder.dsa";
  {
    // Both labels are changed in one opening of the reference and saved once. ReferenceWith
    // handles a single block label, so it does not fit here.
    std::shared_ptr<DataLabels> labels = DataLabels::Open(4, reference.string().c_str(), nullptr);
    ASSERT_TRUE(labels);
    BlockDataSA sa;
    sa.LoadFromLabel(*labels->FindLabel("Steel", 0), false);
    const float e = static_cast<float>(2 * young);
    sa.elasticity[0] = sa.elasticity[1] = sa.elasticity[2] = e;
    // The one Young's modulus the client puts reaches four coefficients: the three moduli and the
    // shear modulus E / (2 (1 + nu)), here 4e11 * 0.5 / 1.3 = 1.54e11. The arithmetic stays in
    // single precision, because the files are compared to the bit.
    sa.elasticity[6] = e * 0.5f / (sa.elasticity[3] + 1);
    std::copy(expectedSets, expectedSets + 6, sa.allowable);
    sa.StoreToLabel(*labels->FindLabel("Steel", 0), false);
    EdgeDataSA edgeData;
    edgeData.LoadFromLabel(*labels->FindLabel("Bore", 1));
    edgeData.pressure.SetConstant(1.5e7f);
    edgeData.StoreToLabel(*labels->FindLabel("Bore", 1));
    labels->SetModified(true);
    labels->SaveIfModified();
  }
  EXPECT_EQ(DataFileBytes(root_ / "work" / "thick_cylinder.dsa"), DataFileBytes(reference));

  const double a = 0.1, b = 0.2, p = 1.5e7, e = 2 * young, nu = poisson;
  // With a = 0.1, b = 0.2 and p = 1.5e7, A is 5e6 and B is 2e5, so the displacement is 1.3 / 4e11
  // * (2e5 + 2e6) = 7.15e-6 m. That is 1.5 / 2 = 0.75 of the example's own value, a change far
  // above the 2 % tolerance.
  const double A = p * a * a / (b * b - a * a), B = p * a * a * b * b / (b * b - a * a);
  const double exact = (1 + nu) / e * ((1 - 2 * nu) * A * a + B / a);
  const SolvedDisplacement solved(root_ / "batch" / "thick_cylinder.pbm", root_ / "batch" / "thick_cylinder.res");
  double mean = 0;
  for (int k = 0; k < 4; ++k) {
    const double angle = std::numbers::pi / 2 * (k + 0.5) / 4;
    mean += solved.RadialAt(a * std::cos(angle), a * std::sin(angle)) / 4;
  }
  EXPECT_NEAR(mean, exact, 0.02 * exact);
}

// The record of a label as the data layer reads and writes it, its curves rebuilt from their
// knots as a curve object hands them back.
void RebuildCurve(SplineMisc& curve) {
  std::vector<std::pair<float, float>> knots;
  for (int k = 0; k < curve.Count(); ++k) knots.emplace_back(curve.GetKnot(k)->x, curve.GetKnot(k)->y);
  curve.Clear();
  for (auto [x, y] : knots) curve.SetPoint(x, y);
}

// The record type must be named by the caller, which also lets a plain lambda convert to the
// function parameter. Without one, the record is stored just as it was loaded.
template <class Record>
void LoadAndStore(LabelData& label, const std::function<void(Record&)>& curves = {}) {
  Record record;
  record.LoadFromLabel(label);
  if (curves) curves(record);
  record.StoreToLabel(label);
}

// Picks the record type from the problem kind and the label's list: 0 for blocks, 1 for edges, the
// rest for vertices. Several kinds share a record, such as 2 and 3 for heat. A new kind needs a
// case in each of the three switches: an unknown one leaves a block label untouched, but sends
// edges and vertices through the ES records.
void ThroughTheDataLayer(int kind, int list, LabelData& label) {
  if (list == 0) {
    switch (kind) {
      case 0: return LoadAndStore<BlockDataES>(label);
      case 8: return LoadAndStore<BlockDataEC>(label);
      case 5: return LoadAndStore<BlockDataCF>(label, [](BlockDataCF& r) { RebuildCurve(r.conductivityCurve); });
      case 9:
        return LoadAndStore<BlockDataTV>(label, [](BlockDataTV& r) {
          RebuildCurve(r.permittivityCurve);
          RebuildCurve(r.conductivityCurve);
        });
      case 2:
      case 3:
        return LoadAndStore<BlockDataHT>(label, [](BlockDataHT& r) {
          RebuildCurve(r.conductivityCurve);
          RebuildCurve(r.capacityCurve);
          RebuildCurve(r.heatSource.curve);
        });
      case 1:
      case 7:
        return LoadAndStore<BlockDataMS>(label, [](BlockDataMS& r) {
          RebuildCurve(r.bhCurve);
          RebuildCurve(r.conductivity.curve);
        });
      case 6:
        return LoadAndStore<BlockDataHE>(label, [](BlockDataHE& r) {
          RebuildCurve(r.bhCurve);
          RebuildCurve(r.effectiveCurve);
          RebuildCurve(r.conductivity.curve);
        });
      // Written out because this record's load and store take a second argument, which
      // LoadAndStore does not pass.
      case 4: {
        BlockDataSA record;
        record.LoadFromLabel(label, false);
        record.StoreToLabel(label, false);
        return;
      }
      default: return;
    }
  }
  if (list == 1) {
    switch (kind) {
      case 1:
      case 7: return LoadAndStore<EdgeDataMS>(label);
      case 6:
      case 8: return LoadAndStore<EdgeDataHE>(label);
      case 2:
      case 3: return LoadAndStore<EdgeDataHT>(label);
      case 4: return LoadAndStore<EdgeDataSA>(label);
      default: return LoadAndStore<EdgeDataES>(label);
    }
  }
  switch (kind) {
    case 6:
    case 8: return LoadAndStore<VertexDataHE>(label);
    case 2:
    case 3: return LoadAndStore<VertexDataHT>(label);
    case 4: return LoadAndStore<VertexDataSA>(label);
    default: return LoadAndStore<VertexDataES>(label);
  }
}

// Every label of every example read by a client and handed back unchanged: each data file is
// the one the data layer writes for the same records.
TEST_F(RemoteLabels, EveryExamplesLabelsHandedBackEqualTheDataLayersFiles) {
  ASSERT_EQ(kv::examples::WriteExamples(root_ / "work"), "");
  fs::create_directories(root_ / "reference");
  ASSERT_EQ(kv::com::CreateInstance("Kelvane.Application", nullptr, kv::com::CtxLocalServer, IApplication::iid,
                                    reinterpret_cast<void**>(application_.Put())),
            kv::com::S_OK);
  ComPtr<Documents> problems;
  application_->get_Problems(problems.Put());
  for (const kv::examples::Example& example : kv::examples::Examples()) {
    const std::string file = example.name + example.dataExtension;
    fs::copy_file(root_ / "work" / file, root_ / "reference" / file);
    // Opened from a copy made before the server touches the example, and kept open through the
    // loop: its labels are both the list of names to visit and the records to rewrite.
    std::shared_ptr<DataLabels> reference =
        DataLabels::Open(example.kind, (root_ / "reference" / file).string().c_str(), nullptr);
    ASSERT_TRUE(reference) << example.name;

    ComPtr<IDocument> document;
    ASSERT_EQ(problems->Open(BString::FromUtf8((root_ / "work" / (example.name + ".pbm")).string()), document.Put()),
              kv::com::S_OK)
        << example.name;
    ComPtr<IProblem> problem;
    document->QueryInterface(IProblem::iid, reinterpret_cast<void**>(problem.Put()));
    ASSERT_TRUE(problem);
    int handedBack = 0;
    for (int list = 0; list < 3; ++list) {
      // Taken by reference, since ThroughTheDataLayer rewrites the label in place.
      for (LabelData& label : reference->GetList(list).Labels()) {
        ComPtr<Labels> labels;
        ASSERT_EQ(problem->get_Labels(3 - list, labels.Put()), kv::com::S_OK);
        ComPtr<Label> item;
        // A name of the full 16 characters may have no terminating zero, so its length is bounded
        // before the string is made.
        ASSERT_EQ(labels->get_Item(Variant::FromUtf8(std::string(label.name, strnlen(label.name, 16))), item.Put()),
                  kv::com::S_OK);
        ComPtr<kv::com::IDispatch> content;
        ASSERT_EQ(item->get_Content(content.Put()), kv::com::S_OK);
        ASSERT_TRUE(content) << example.name << " " << label.name;
        ASSERT_EQ(item->put_Content(content.Get()), kv::com::S_OK);
        // Handing content back rewrites the record even when no value changes, so the reference
        // goes through the same load and store; comparing with the untouched example would test
        // something else.
        ThroughTheDataLayer(example.kind, list, label);
        ++handedBack;
      }
    }
    // Without this, an example with no labels would compare equal without having tested anything.
    EXPECT_GT(handedBack, 0) << example.name;
    ComPtr<IDataDoc> data;
    ASSERT_EQ(problem->get_DataDoc(data.Put()), kv::com::S_OK);
    ASSERT_EQ(data->Save(), kv::com::S_OK);
    reference->SetModified(true);
    reference->SaveIfModified();
    EXPECT_EQ(DataFileBytes(root_ / "work" / file), DataFileBytes(root_ / "reference" / file)) << example.name;
    // Closed before the next example is opened, so the server does not gather open problems over
    // the loop.
    problem->Close(kv::com::VARIANT_FALSE, BString::FromUtf8(""));
  }
}

}  // namespace
}  // namespace Autoplex

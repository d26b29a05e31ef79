// The post-processing step on a problem document: the raw file under the hand-over name becomes
// the final file under the results name; after a failure or a stop the results file of the
// last complete solve stays as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/wait.h>

#include "core/progress/exception.h"
#include "data/library/data_labels.h"
#include "platform/base/io/file.h"
#include "platform/base/services/background_release.h"
#include "platform/base/services/prompt.h"
#include "post/processing/estimate.h"
#include "post/processing/general_post.h"
#include "post/processing/harmonic/ac_labels.h"
#include "post/processing/results_dump.h"
#include "post/processing/stress/stress_post.h"
#include "post/testing/raw_hand_back.h"
#include "results/results_file.h"
#include "results/results_records.h"
#include "results/stress_records.h"
#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/testing/solver_fixture.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using kv::base::File;

std::vector<std::uint8_t> Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Square {
  TempFolder folder{"post-frame"};
  ProblemProps props;
  std::unique_ptr<OpenProblem> problem;

  /// A unit square of one material; extraEdgeLabel labels its bottom edge with a label the data
  /// does not define; moreItems adds items to the material's label.
  Square(int kind, bool extraEdgeLabel = false, const std::function<void(LabelData&)>& moreItems = {}) {
    ModelBuilder model;
    model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
    model.LabelArea({0.5, 0.5}, "M");
    if (extraEdgeLabel) model.LabelEdges([](Point a, Point b) { return a.y == 0 && b.y == 0; }, "Ghost");
    model.Mesh();
    model.Save(folder / "p.mod");
    const int dataKind = kind == ProblemKind::TransientHeat ? 2 : kind == ProblemKind::TransientMagnetics ? 1 : kind;
    const std::string data = "p" + DataExtension(dataKind);
    LabelFile labels(dataKind, folder / data);
    LabelData& material = labels.Add(0, "M");
    LabelFile::Floats(material, ItemCode::kMaterial, {2, 2});
    if (moreItems) moreItems(material);
    labels.Save();
    props.kind = kind;
    props.files[kModelSlot] = "p.mod";
    props.files[kDataSlot] = data;
    if (ProblemProps::IsTransient(kind)) {
      props.outputSchedule = {0, 0.5f, 0.1f, 0};
      props.computeSchedule = {0, 0.5f, 0.1f, 0};
    }
    WriteProblemFile(folder / "p.pbm", props);
    problem = std::make_unique<OpenProblem>(folder / "p.pbm");
  }

  /// The labels as the solver's side knows them: every label, "M" the material.
  static const LabelData* KnowEveryLabel(const std::string& name, int kind) {
    static LabelData material, other;
    if (kind != ProblemKind::Electrostatics || name != "M") return &other;
    if (material.items.empty()) {
      const float pair[2] = {2, 2};
      material.AddItem(pair, ItemCode::kMaterial, sizeof pair);
    }
    return &material;
  }

  /// Writes a raw file of `layers` layers with U = x + 2y (times 0.1, 0.2, ...) under the
  /// hand-over name, where the solver leaves it.
  std::vector<std::uint8_t> WriteRaw(int layers) {
    const ResultsMesh mesh = ResultsMesh::Load((folder / "p.mod").string());
    LabelFinder find = KnowEveryLabel;
    ResultsProblem p = ResultsProblemOf(problem->Doc());
    p.layered = RawLayersTimed(problem->Doc());
    const GeneralLabels labels = LoadGeneralLabels(mesh, props.kind, find);
    const ResultsLayout layout(mesh, p, labels.Facts());
    {
      File file(folder / "p.res.part", File::modeCreate | File::modeWrite);
      WriteResultsFrame(file, {12345, 0, 0});
      GeneralRawLayer raw;
      raw.Resize(layout);
      for (int i = 0; i < layers; ++i) {
        raw.time = 0.1f * static_cast<float>(i + 1);
        for (std::size_t v = 0; v < mesh.vertices.size(); ++v) raw.U[v] = mesh.vertices[v].x + 2 * mesh.vertices[v].y + i;
        WriteGeneralRawLayer(file, layout, raw);
      }
      WriteResultsFrame(file, {12345, static_cast<std::uint16_t>(layers), 0});
    }
    return Bytes(folder / "p.res.part");
  }
  int Run(SolveDialog& dialog) {
    problem->Doc().SetSolving(true);
    const int result = PostProcessResults(problem->Doc(), dialog);
    problem->Doc().SetSolving(false);
    return result;
  }
  /// Files of the folder other than the problem's own (temporaries and a raw file left over).
  int StrayFiles() const {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("p.", 0) != 0 || name == "p.res.part" || name.find(".tmp-") != std::string::npos) ++n;
    }
    return n;
  }
};

TEST(PostFrame, SteadyProblemGetsTheRawHeaderAndARecordEndingWithTheImportFlag) {
  Square square(0);
  const std::vector<std::uint8_t> raw = square.WriteRaw(1);
  SolveDialog dialog;
  ASSERT_EQ(square.Run(dialog), 0) << square.problem->Doc().GetSolveError().GetText();
  const std::vector<std::uint8_t> final = Bytes(square.folder / "p.res");
  EXPECT_EQ(std::vector<std::uint8_t>(final.begin(), final.begin() + 44), std::vector<std::uint8_t>(raw.begin(), raw.begin() + 44));
  EXPECT_EQ(std::vector<std::uint8_t>(final.end() - 4, final.end()), std::vector<std::uint8_t>(4, 0));
  EXPECT_EQ(square.StrayFiles(), 0);  // the moved raw file is gone
}

TEST(PostFrame, TransientProblemGetsOneTimeAndOneEqualRecordPerLayer) {
  Square square(3);
  square.WriteRaw(5);
  SolveDialog dialog;
  ASSERT_EQ(square.Run(dialog), 0) << square.problem->Doc().GetSolveError().GetText();
  File file(square.folder / "p.res", File::modeRead);
  const ResultsFileHeader h = ReadResultsFrame(file);
  EXPECT_EQ(h.layerCount, 5);
  const LayerTable table = ReadLayerTable(file, h, true);
  ASSERT_EQ(table.times.size(), 5u);
  EXPECT_FLOAT_EQ(table.times[4], 0.5f);
  EXPECT_EQ(file.GetLength(), 44u + 20u + 5u * static_cast<std::uint64_t>(h.layerSize));
}

TEST(PostFrame, FailureOrStopKeepsTheResultsOfTheLastCompleteSolve) {
  const std::vector<std::uint8_t> earlier = {'E', 'R', ' ', '3', '1', '0', 'o', 'l', 'd'};
  const auto withEarlierResults = [&](Square& square) {
    std::ofstream(square.folder / "p.res", std::ios::binary).write(reinterpret_cast<const char*>(earlier.data()),
                                                                     static_cast<std::streamsize>(earlier.size()));
  };
  {
    Square square(0, true);  // the edge label "Ghost" is not in the data
    withEarlierResults(square);
    square.WriteRaw(1);
    SolveDialog dialog;
    EXPECT_EQ(square.Run(dialog), -1);
    EXPECT_EQ(Bytes(square.folder / "p.res"), earlier);
    EXPECT_EQ(square.StrayFiles(), 0);  // neither the raw file nor the final file begun is left
    EXPECT_NE(square.problem->Doc().GetSolveError().GetText().find("Ghost"), std::string::npos);
  }
  {
    Square square(0);
    withEarlierResults(square);
    square.WriteRaw(1);
    SolveDialog dialog;
    dialog.RequestStop();  // a stop by automation: no question, a silent stop
    EXPECT_EQ(square.Run(dialog), -1);
    EXPECT_EQ(Bytes(square.folder / "p.res"), earlier);
    EXPECT_EQ(square.StrayFiles(), 0);
  }
  {
    Square square(0);
    SolveDialog dialog;  // no raw file at all
    EXPECT_EQ(square.Run(dialog), -1);
    EXPECT_FALSE(square.problem->Doc().GetSolveError().IsOk());
  }
}

TEST(PostFrame, AResultsStepReportsAMessageByItsNumberAndStaysSilentOnACancel) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    bool reported;
    std::string text;
  };
  const Case cases[] = {
      {"message", [] { throw kv::lib::MessageError(static_cast<int>(kMsgFieldsNotFinite), "test"); }, true,
       ProblemText(kMsgFieldsNotFinite)},
      {"cancel", [] { throw kv::lib::Exception::Cancelled(); }, false, {}},
      // Another failure of the long operations is neither a cancel nor a message.
      {"other", [] { throw kv::lib::Exception(2, 5, "test", "detail"); }, true, {}},
  };
  for (const Case& c : cases) {
    Square square(0);
    square.WriteRaw(1);
    SolveDialog dialog;
    EXPECT_EQ(RunResultsStep(square.problem->Doc(), dialog, [&](const std::string&, const std::string&) { c.fail(); }),
              -1)
        << c.what;
    const auto& error = square.problem->Doc().GetSolveError();
    EXPECT_EQ(!error.IsOk(), c.reported) << c.what;
    if (!c.text.empty()) {
      EXPECT_EQ(error.GetText(), c.text) << c.what;
    }
    EXPECT_EQ(square.StrayFiles(), 0) << c.what;
  }
}

TEST(PostFrame, ALinkPlantedAtTheResultsNameIsReplacedNotFollowed) {
  Square square(0);
  const std::filesystem::path victim = square.folder / "victim";
  std::ofstream(victim) << "keep";
  std::filesystem::create_symlink(victim, square.folder / "p.res");
  const std::vector<std::uint8_t> raw = square.WriteRaw(1);
  SolveDialog dialog;
  ASSERT_EQ(square.Run(dialog), 0) << square.problem->Doc().GetSolveError().GetText();
  EXPECT_FALSE(std::filesystem::is_symlink(square.folder / "p.res"));
  const std::vector<std::uint8_t> victimBytes = Bytes(victim);
  EXPECT_EQ(std::string(victimBytes.begin(), victimBytes.end()), "keep");
  const std::vector<std::uint8_t> final = Bytes(square.folder / "p.res");  // the final file, in its own right
  ASSERT_GE(final.size(), 44u);
  EXPECT_EQ(std::vector<std::uint8_t>(final.begin(), final.begin() + 44), std::vector<std::uint8_t>(raw.begin(), raw.begin() + 44));
}

// The job hands the raw file back once it has read it whole (closed, before the final file is
// there), and the final file is the same whether the raw file goes then or stays; a raw file
// that cannot be read whole is never handed back.
TEST(PostFrame, TheRawFileIsHandedBackOnceReadWholeAndTheFinalFileIsTheSame) {
  Square square(0);
  const std::vector<std::uint8_t> raw = square.WriteRaw(1);
  GeneralPostJob job;
  job.modelPath = (square.folder / "p.mod").string();
  job.problem = ResultsProblemOf(square.problem->Doc());
  job.findLabel = Square::KnowEveryLabel;
  job.rawPath = (square.folder / "p.res.part").string();
  job.finalPath = (square.folder / "kept.res").string();
  PostProcessGeneralFiles(job);
  const std::string kept = post_test::FileText(job.finalPath);
  ASSERT_GT(kept.size(), 100u);
  post_test::ExpectRawHandedBackOnceReadWhole(job, square.folder, std::string(raw.begin(), raw.end()), 7, kept,
                                              [](GeneralPostJob& j) { PostProcessGeneralFiles(j); });
}

TEST(EstimateFailure, ReachesTheUserAsAMessageWithoutABoxUnderTheQuietFlag) {
  kv::base::ScopedScriptedPrompts prompts;
  {
    Square square(0);  // no results file
    SolveDialog dialog;
    EXPECT_EQ(EstimateRefinement(square.problem->Doc(), dialog), -1);
    EXPECT_FALSE(square.problem->Doc().GetSolveError().IsOk());
    EXPECT_FALSE(square.problem->Doc().GetSolveError().GetText().empty());
  }
  {
    Square square(0, true);  // a label of the model missing from the data: message 3012
    // Final results made by a label finder that knows every label, as if the data had lost
    // one since the solve.
    GeneralPostJob job;
    job.rawPath = (square.folder / "p.res.part").string();
    job.finalPath = (square.folder / "p.res").string();
    job.modelPath = (square.folder / "p.mod").string();
    job.problem = ResultsProblemOf(square.problem->Doc());
    job.findLabel = Square::KnowEveryLabel;
    square.WriteRaw(1);
    PostProcessGeneralFiles(job);
    SolveDialog dialog;
    EXPECT_EQ(EstimateRefinement(square.problem->Doc(), dialog), -1);
    EXPECT_EQ(square.problem->Doc().GetSolveError().GetMessageId(), 3012);
    EXPECT_NE(square.problem->Doc().GetSolveError().GetText().find("Ghost"), std::string::npos);
  }
  EXPECT_TRUE(prompts.Asked().empty());  // the problems run quietly, as under automation
}

TEST(ResultsDump, ListsEveryEntityOfTheFinalFile) {
  Square square(0);
  square.WriteRaw(1);
  SolveDialog dialog;
  ASSERT_EQ(square.Run(dialog), 0);
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  DumpResults(out, (square.folder / "p.mod").string(), (square.folder / "p.des").string(),
                     (square.folder / "p.res").string(), {});
  std::fclose(out);
  const std::string listing(text, size);
  std::free(text);
  const ResultsMesh mesh = ResultsMesh::Load((square.folder / "p.mod").string());
  int vertices = 0, blocks = 0;
  for (std::size_t pos = 0; (pos = listing.find("\nvertex ", pos)) != std::string::npos; ++pos) ++vertices;
  for (std::size_t pos = 0; (pos = listing.find("\nblock ", pos)) != std::string::npos; ++pos) ++blocks;
  EXPECT_EQ(vertices, static_cast<int>(mesh.vertices.size()));
  EXPECT_GE(blocks, 1);
  EXPECT_NE(listing.find("at (1, 0) m: V 1 V, E ("), std::string::npos) << listing.substr(0, 400);  // U = x + 2y at (1, 0)
  EXPECT_NE(listing.find("permeability import: 0"), std::string::npos);
  // A file that is not a results file is refused naming it.
  EXPECT_THROW(DumpResults(stdout, (square.folder / "p.mod").string(), (square.folder / "p.des").string(),
                                  (square.folder / "p.mod").string(), {}),
               kv::base::ArchiveException);
}

/// The listing of a results file of the square.
std::string DumpText(const Square& square, const DumpOptions& options = {}) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  const std::string data = square.props.files[kDataSlot];
  try {
    DumpResults(out, (square.folder / "p.mod").string(), (square.folder / data).string(),
                (square.folder / "p.res").string(), options);
  } catch (...) {
    std::fclose(out);
    std::free(text);
    throw;
  }
  std::fclose(out);
  const std::string listing(text, size);
  std::free(text);
  return listing;
}

/// Writes the final file of the square for its kind through the results layout, as the
/// post-processing of each family does: potential 10 + x + 2y (AC: imaginary part 0.5), field
/// (-1, -2) (AC: imaginary part (0, -0.25)), rate 3, rate field (0.5, 0.25), source 5,
/// displacement (x, y) / 1000 and strain (0.001, 0.002, 0.0005); layered kinds get two layers
/// at 0.1 s and 0.2 s; a circuit of one element (voltage 1, current 2; AC 1+2j and 3+4j) and
/// conductor values 7+8j.
void WriteFinalFile(const Square& square, int kind, bool circuit) {
  const ResultsMesh mesh = ResultsMesh::Load((square.folder / "p.mod").string());
  LabelData material, other;
  {
    // The data as written, read back through a finder over its file.
    kv::base::File dataFile(square.folder / square.props.files[kDataSlot], File::modeRead);
    const DataFileSummary summary = ReadDataFileSummary(dataFile);
    material = *summary.lists[0].Find("M");
  }
  const LabelFinder find = [&](const std::string& name, int list) -> const LabelData* {
    return list == 0 && name == "M" ? &material : &other;
  };
  const bool layered = kind == ProblemKind::TransientHeat || kind == ProblemKind::TransientMagnetics || kind == ProblemKind::TransientElectric;
  const ResultsProblem problem{kind, false, layered, circuit};
  const ResultsFamily family = FamilyOfKind(kind);
  std::vector<BlockLabelFacts> facts;
  AcLabels ac;
  if (family == ResultsFamily::ac) {
    ac = LoadAcLabels(mesh, kind, find);
    facts = ac.Facts();
  } else if (family == ResultsFamily::stress) {
    facts = StressLabelFacts(mesh, find);
  } else {
    facts = LoadGeneralLabels(mesh, kind, find).Facts();
  }
  const ResultsLayout layout(mesh, problem, facts);
  CircuitSection section;
  if (circuit) {
    section.count = 1;
    // Voltage and current of the element; complex for AC.
    const std::vector<float> element = kind == ProblemKind::AcMagnetics ? std::vector<float>{1, 2, 3, 4} : std::vector<float>{1, 2};
    section.values.resize(4 * element.size());
    std::memcpy(section.values.data(), element.data(), section.values.size());
  }
  File file(square.folder / "p.res", File::modeCreate | File::modeReadWrite);
  WriteResultsFrame(file, {12345, 0, 0});
  if (family == ResultsFamily::ac) {
    AcFinalLayer layer;
    layer.Resize(layout, ac.ConductorCount(layout));
    layer.circuit = section;
    for (std::size_t c = 0; c < layer.conductors.size(); c += 2) layer.conductors[c] = 7, layer.conductors[c + 1] = 8;
    ForEachLayoutNode(layout, [&](std::size_t i, double x, double y, bool) {
      layer.re[i] = 10 + x + 2 * y;
      layer.im[i] = 0.5;
    });
    for (std::size_t s = 0; s < layout.VectorCount(); ++s) layer.Fre[s] = {-1, -2}, layer.Fim[s] = {0, -0.25};
    WriteAcFinalLayer(file, layout, layer);
    return;
  }
  if (family == ResultsFamily::stress) {
    StressFinalLayer layer;
    layer.Resize(layout);
    ForEachLayoutNode(layout, [&](std::size_t i, double x, double y, bool) { layer.D[i] = {x / 1000, y / 1000}; });
    for (StrainTriple& e : layer.E) e = {0.001, 0.002, 0.0005};
    WriteStressFinalLayer(file, layout, layer);
    return;
  }
  GeneralFinalLayer layer;
  layer.Resize(layout);
  layer.circuit = section;
  ForEachLayoutNode(layout, [&](std::size_t i, double x, double y, bool) {
    layer.U[i] = 10 + x + 2 * y;
    layer.X[i] = 3;
  });
  for (Vec2d& v : layer.V) v = {-1, -2};
  for (Vec2d& w : layer.W) w = {0.5, 0.25};
  for (double& q : layer.Q) q = 5;
  const std::vector<float> times = layered ? std::vector<float>{0.1f, 0.2f} : std::vector<float>{};
  file.Seek(static_cast<std::int64_t>(kResultsBodyOffset + 4 * times.size()), File::begin);
  const std::uint64_t first = file.GetPosition();
  for (std::size_t i = 0; i < std::max<std::size_t>(times.size(), 1); ++i) WriteGeneralFinalLayer(file, layout, layer);
  const std::int32_t size = layered ? static_cast<std::int32_t>((file.GetPosition() - first) / times.size()) : 0;
  WriteFrameAndLayerTable(file, {12345, static_cast<std::uint16_t>(std::max<std::size_t>(times.size(), 1)), size}, times);
}

TEST(ResultsDump, EveryKindIsReadThroughItsFamilysLayoutAndNamedWithUnits) {
  struct Case {
    int kind;
    bool circuit;
    std::vector<float> conductivity;  ///< item 50 of the material, when given
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0, false, {}, {"kind 0 (electrostatics)", "at (1, 0) m: V 11 V, E (-1, -2) V/m\n"}},
      {1, false, {}, {"at (1, 0) m: A 11 Wb/m, B (-1, -2) T\n"}},
      {2, false, {}, {"at (1, 0) m: T 11 K, -grad T (-1, -2) K/m\n"}},
      {3, false, {}, {"kind 3 (transient heat transfer)", "layer 1: time 0.2 s\n", "at (1, 0) m: T 11 K, -grad T (-1, -2) K/m\n"}},
      {4, false, {}, {"kind 4 (stress analysis)", "at (1, 0) m: D (0.001, 0) m, strain (xx, yy, xy) (0.001, 0.002, 0.0005) 1\n",
                      "import flag: 0\n"}},
      {5, false, {}, {"at (1, 0) m: V 11 V, E (-1, -2) V/m\n"}},
      {6, true, {5.8e7f}, {"kind 6 (AC magnetics)", "element 0: voltage 1+2j V, current 3+4j A\n",
                           "conductor 0: source J 7+8j A/m2\n", "at (1, 0) m: A 11+0.5j Wb/m, B (-1+0j, -2-0.25j) T\n"}},
      {7, true, {5.8e7f}, {"kind 7 (transient magnetics)", "layer 1: time 0.2 s\n", "element 0: voltage 1 V, current 2 A\n",
                           "at (1, 0) m: A 11 Wb/m, B (-1, -2) T, dA/dt 3 V/m\n", "source J 5 A/m2\n"}},
      // The 10 V corner of AC conduction, where the general family's reading found -9.30.
      {8, false, {1e-4f, 1e-4f}, {"kind 8 (AC conduction)", "conductors: 0\n",
                                  "at (0, 0) m: V 10+0.5j V, E (-1+0j, -2-0.25j) V/m\n",
                                  "at (1, 0) m: V 11+0.5j V, E (-1+0j, -2-0.25j) V/m\n"}},
      {9, false, {}, {"kind 9 (transient electric)", "at (1, 0) m: V 11 V, E (-1, -2) V/m, dV/dt 3 V/s, -grad dV/dt (0.5, 0.25) V/(m s)\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    Square square(c.kind, false, [&](LabelData& material) {
      // Stress materials are their elastic constants; others may conduct.
      if (c.kind == ProblemKind::Stress) LabelFile::Floats(material, ItemCode::kSecondMaterial, {2e11f, 2e11f});
      if (!c.conductivity.empty()) material.AddItem(c.conductivity.data(), ItemCode::kSecondMaterial, 4 * c.conductivity.size());
    });
    WriteFinalFile(square, c.kind, c.circuit);
    DumpOptions options;
    options.circuit = c.circuit;  // the kind is the data file's (a layered one made transient)
    std::string listing;
    ASSERT_NO_THROW(listing = DumpText(square, options));
    for (const std::string& text : c.expected) EXPECT_NE(listing.find(text), std::string::npos) << text << "\n" << listing.substr(0, 600);
    const ResultsMesh mesh = ResultsMesh::Load((square.folder / "p.mod").string());
    std::size_t vertices = 0;
    for (std::size_t pos = 0; (pos = listing.find("\nvertex ", pos)) != std::string::npos; ++pos) ++vertices;
    EXPECT_EQ(vertices, mesh.vertices.size() * ((c.kind == ProblemKind::TransientHeat || c.kind == ProblemKind::TransientMagnetics || c.kind == ProblemKind::TransientElectric) ? 2 : 1));
  }
}

/// Runs kv-res-dump, which sits beside the test program; its standard error in err.
int RunDumpTool(const Square& square, const std::vector<std::string>& arguments, std::string& err) {
  const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kv-res-dump";
  std::string command = "'" + tool.string() + "'";
  for (const std::string& a : arguments) command += " '" + a + "'";
  const std::filesystem::path errPath = square.folder / "err.txt";
  command += " >/dev/null 2>'" + errPath.string() + "'";
  const int status = std::system(command.c_str());
  std::ifstream in(errPath);
  err.assign(std::istreambuf_iterator<char>(in), {});
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ResultsDump, TheToolRefusesWhatItCannotReadWithItsReason) {
  Square square(0);
  WriteFinalFile(square, 0, false);
  const std::string model = (square.folder / "p.mod").string(), data = (square.folder / "p.des").string(),
                    results = (square.folder / "p.res").string(), empty = (square.folder / "empty.res").string(),
                    folder = square.folder.Path().string();
  std::ofstream(empty).close();
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{model, data, results}, 0, ""},
      {{model, data, results, "--kind", "12"}, 2, "unknown kind of analysis: 12"},
      {{model, data, results, "--kind", "x"}, 2, "unknown kind of analysis: x"},
      {{model, data, results, "--kind", "-1"}, 2, "unknown kind of analysis: -1"},
      {{model, data, results, "--kind"}, 2, "unknown kind of analysis"},
      {{model, data, results, "--kind", "0", "--circuit"}, 2, "only kinds 6 and 7 have a circuit section"},
      {{model, data, results, "--circuit"}, 1, "kind 0 has no circuit section"},
      {{model, data, results, "--layer", "3"}, 1, "has no layer 3"},
      {{model, data, folder}, 1, "'" + folder + "' is not a regular file"},
      {{folder, data, results}, 1, "'" + folder + "' is not a regular file"},
      {{model, data, empty}, 1, "'" + empty + "' is empty or truncated"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(RunDumpTool(square, c.arguments, err), c.status) << c.message << "\n" << err;
    if (c.message.empty())
      EXPECT_EQ(err, "");
    else
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

}  // namespace

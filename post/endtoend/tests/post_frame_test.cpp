// The post-processing step on a problem document: the raw file under the hand-over name becomes
// the final file under the results name; after a failure or a stop the results file of the
// last complete solve stays as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/base/io/file.h"
#include "platform/base/services/prompt.h"
#include "post/processing/estimate.h"
#include "post/processing/general_post.h"
#include "post/processing/results_dump.h"
#include "post/results/results_file.h"
#include "post/results/results_records.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/testing/solver_fixture.h"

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
  /// does not define.
  Square(int kind, bool extraEdgeLabel = false) {
    ModelBuilder model;
    model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
    model.LabelArea({0.5, 0.5}, "M");
    if (extraEdgeLabel) model.LabelEdges([](Point a, Point b) { return a.y == 0 && b.y == 0; }, "Ghost");
    model.Mesh();
    model.Save(folder / "p.mod");
    const int dataKind = kind == 3 ? 2 : kind == 7 ? 1 : kind;
    const std::string data = "p" + DataExtension(dataKind);
    LabelFile labels(dataKind, folder / data);
    LabelFile::Floats(labels.Add(0, "M"), 0, {2, 2});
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
    if (kind != 0 || name != "M") return &other;
    if (material.items.empty()) {
      const float pair[2] = {2, 2};
      material.AddItem(pair, 0, sizeof pair);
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
  DumpGeneralResults(out, (square.folder / "p.mod").string(), (square.folder / "p.des").string(),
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
  EXPECT_NE(listing.find("(1, 0) U 1 V ("), std::string::npos) << listing.substr(0, 400);  // U = x + 2y at (1, 0)
  EXPECT_NE(listing.find("permeability import: 0"), std::string::npos);
  // A file that is not a results file is refused naming it.
  EXPECT_THROW(DumpGeneralResults(stdout, (square.folder / "p.mod").string(), (square.folder / "p.des").string(),
                                  (square.folder / "p.mod").string(), {}),
               kv::base::ArchiveException);
}

}  // namespace

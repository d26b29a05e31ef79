#pragma once
// End-to-end fixtures of the 2D solver tests: a model built in code and meshed with the
// program's mesher, a data file of labels, a problem file, the solve, and the raw results
// read back through the results layout with the coordinates of every node.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/records/label_data.h"
#include "model/services/model_builder.h"
#include "results/results_file.h"
#include "results/results_layout.h"
#include "results/results_records.h"
#include "problem/document/problem_doc.h"
#include "problem/props/problem_props.h"

class CProblemDoc;
struct FloatPair;
class DataLabels;
class SolveDialog;

namespace solver_testing {

struct Point {
  double x = 0, y = 0;
};

/// A temporary folder removed with the object.
class TempFolder {
public:
  explicit TempFolder(const std::string& name);
  ~TempFolder();
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& file) const { return path_ / file; }

private:
  std::filesystem::path path_;
};

/// A 2D model drawn, labelled and meshed in code: the model's builder, in double
/// coordinates, throwing std::runtime_error where it reports an error.
class ModelBuilder {
public:
  /// A straight edge (angle 0) or an arc of the given angle (radians, counter-clockwise from
  /// a to b) between two nodes found or added; the spacing is set at both nodes.
  void Edge(Point a, Point b, float spacing, double angle = 0);
  /// A closed polygon of straight edges.
  void Polygon(const std::vector<Point>& corners, float spacing);
  /// A circle about (cx, cy) as two half arcs between (cx ± r, cy).
  void Circle(double cx, double cy, double r, float spacing);

  /// Labels the area containing the point.
  void LabelArea(Point inside, const char* name);
  /// Labels every edge whose two end nodes satisfy the test.
  void LabelEdges(const std::function<bool(Point first, Point second)>& test, const char* name);
  /// Labels the node at a point.
  void LabelNode(Point p, const char* name);

  /// Meshes every labelled area.
  void Mesh();
  /// Saves the model file.
  void Save(const std::filesystem::path& path);

  ModelSpace::CModelDocImpl& Doc() { return builder_.Document(); }

private:
  ModelSpace::ModelBuilder builder_;
};

/// A data file of label records for a data kind, written with raw items.
class LabelFile {
public:
  LabelFile(int dataKind, const std::filesystem::path& path);
  ~LabelFile();
  /// A new record in list 0 (blocks), 1 (edges) or 2 (vertices).
  LabelData& Add(int list, const char* name);
  /// Appends an item of floats (a plain value item).
  static void Floats(LabelData& label, std::uint16_t tag, std::initializer_list<float> values);
  /// A material pair item as stored (StoredPermittivityPair, StoredReluctivityPair); tag 0, or
  /// 1 in polar axes.
  static void Pair(LabelData& label, std::uint16_t tag, const FloatPair& pair);
  /// A source-like item with a leading uint16 mode word, then floats.
  static void ModeFloats(LabelData& label, std::uint16_t tag, std::uint16_t mode, std::initializer_list<float> values);
  /// A formula item (the formula bit is added to the tag; formulas take the odd code of a pair,
  /// 101 for a potential, 21 for a source).
  static void FormulaText(LabelData& label, std::uint16_t tag, const std::string& text);
  void Save();
  std::shared_ptr<DataLabels> Labels() const { return labels_; }

private:
  std::shared_ptr<DataLabels> labels_;
};

/// The data file extension of a data kind (".des", ".dms", ".dht", ".dcf", ...).
std::string DataExtension(int dataKind);

/// Writes a problem file beside the model and data files (stored names relative).
void WriteProblemFile(const std::filesystem::path& problemPath, const ProblemProps& props);

/// An opened problem with its labels loaded, ready for the solver.
class OpenProblem {
public:
  /// quiet: the application's quiet flag (no message boxes); otherwise prompts go to the
  /// headless host, which records them and answers from its script.
  explicit OpenProblem(const std::filesystem::path& problemPath, bool quiet = true);
  ~OpenProblem();
  void ScriptPrompts(std::vector<int> answers);
  std::vector<std::string> PromptTexts() const;
  CProblemDoc& Doc() { return *doc_; }
  /// A solver entry (problem, solve dialog) -> 0 or 0xFFFFFFFF.
  using Solver = std::function<std::uint32_t(CProblemDoc&, SolveDialog&)>;
  /// Runs a solver directly, the scalar one unless given (the problem counts as solving meanwhile).
  std::uint32_t Solve(const Solver& solver = {});
  /// The same as a plain entry pointer (SolverSpace::SolveProblem or a twin's).
  using SolverEntry = std::uint32_t (*)(CProblemDoc&, SolveDialog&);
  SolveDialog& Dialog() { return *dialog_; }

private:
  struct Host;
  std::unique_ptr<Host> host_;
  CProblemDoc* doc_ = nullptr;
  std::unique_ptr<SolveDialog> dialog_;
};

/// The raw results of a solve read back with the results layout.
struct RawResults {
  kv::post::ResultsMesh mesh;
  std::unique_ptr<kv::post::ResultsLayout> layout;
  kv::post::ResultsFileHeader header;
  std::vector<kv::post::GeneralRawLayer> layers;
  std::vector<Point> points;   ///< per layout node
  std::vector<bool> inUse;     ///< per layout node
  std::vector<int> nodeBlock;  ///< per layout node: the block of a block inner node, else -1

  /// Largest |U - exact| over the nodes in use of a layer.
  double MaxError(std::size_t layer, const std::function<double(Point)>& exact) const;
  /// Root mean square of U - exact over the nodes in use of a layer.
  double RmsError(std::size_t layer, const std::function<double(Point)>& exact) const;
  /// Index of the node in use nearest to a point.
  std::size_t NearestNode(Point p) const;
  /// Value of the node in use nearest to a point.
  double ValueNear(std::size_t layer, Point p) const;
  std::size_t NodesInUse() const;
};

/// Reads the raw results of a problem (facts from its data file's block labels).
RawResults ReadRawResults(const std::filesystem::path& problemPath, const ProblemProps& props);

/// One problem of a test: its folder, model, data file and properties, solved end to end.
class SolverCase {
public:
  SolverCase(const std::string& name, int kind, int geometryClass = 0);
  LabelData& Block(const char* name) { return labels.Add(0, name); }
  LabelData& Edge(const char* name) { return labels.Add(1, name); }
  LabelData& Vertex(const char* name) { return labels.Add(2, name); }
  /// Meshes and saves the model, saves labels and problem, runs the solver; returns its result
  /// and keeps the failure text.
  std::uint32_t Run();
  /// Mesh, save and write the files only (for tests that open and solve themselves).
  void Prepare();
  /// Run, expecting success, then the raw results.
  RawResults Solve();
  std::filesystem::path ProblemPath() const { return folder / "p.pbm"; }
  std::filesystem::path ResultsPath() const { return folder / "p.res"; }
  /// The hand-over file of the solve chain: the linked input before the solver, the raw
  /// results after it (StagedResultsPathOf).
  std::filesystem::path StagedPath() const { return folder / "p.res.part"; }

  TempFolder folder;
  ModelBuilder model;
  LabelFile labels;
  ProblemProps props;
  OpenProblem::Solver solver;  ///< the solver Run calls; empty: the scalar solver
  std::string errorText;
  int errorMessage = 0;
};

/// Mesh sizes of two runs and their errors: the observed order log(e1/e2)/log(h1/h2).
inline double ObservedOrder(double h1, double e1, double h2, double e2) {
  return std::log(e1 / e2) / std::log(h1 / h2);
}

}  // namespace solver_testing

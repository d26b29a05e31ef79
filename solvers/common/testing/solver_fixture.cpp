/*
 * Carries a solver test from a model built in code to node values that can be compared with an
 * exact solution. The model and label wrappers write their files, a problem document is saved
 * beside them, and a second document opens that file and is passed to the solver. The solver
 * leaves a staged raw file, which is read back with a layout rebuilt from the same mesh, labels
 * and properties. Saving and opening both replace the process-wide document services for a while
 * and put the previous ones back, so these lifetimes must nest. Most failures on the way surface
 * as std::runtime_error.
 */
#include "solvers/common/testing/solver_fixture.h"

#include "data/records/label_records.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unistd.h>

#include "data/library/data_labels.h"
#include "data/records/item_streams.h"
#include "model/document/model_doc.h"
#include "platform/base/io/file.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/headless_host.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/model_label_names.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/skeleton/solver_entry.h"

namespace solver_testing {

using namespace ModelSpace;

// The process id separates test programs running at once, and the atomic counter separates folders
// within one process. A folder left behind under the same name is emptied first.
TempFolder::TempFolder(const std::string& name) {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("kv-solver-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// ---- model

namespace {

ModelSpace::ModelBuilder::Point ToModel(Point p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// The model builder reports failure as text and success as an empty string; this turns the text
// into an exception.
void ThrowOnError(const std::string& error) {
  if (!error.empty()) throw std::runtime_error(error);
}

}  // namespace

void ModelBuilder::Edge(Point a, Point b, float spacing, double angle) {
  builder_.AddEdge(ToModel(a), ToModel(b), angle, spacing);
}

// The modulo closes the outline: four corners give the edges 0-1, 1-2, 2-3 and 3-0.
void ModelBuilder::Polygon(const std::vector<Point>& corners, float spacing) {
  for (std::size_t i = 0; i < corners.size(); ++i) Edge(corners[i], corners[(i + 1) % corners.size()], spacing);
}

void ModelBuilder::Circle(double cx, double cy, double r, float spacing) {
  builder_.AddCircleThrough(ToModel({cx + r, cy}), ToModel({cx - r, cy}), spacing);
}

void ModelBuilder::LabelArea(Point inside, const char* name) { ThrowOnError(builder_.LabelAreaAt(ToModel(inside), name)); }

// Node coordinates were narrowed to float by ToModel on the way in, so the test sees 0.1 as about
// 0.1000000015. Predicates should compare with a margin, not for equality.
void ModelBuilder::LabelEdges(const std::function<bool(Point, Point)>& test, const char* name) {
  ThrowOnError(builder_.LabelEdges(
      [&](ModelSpace::ModelBuilder::Point a, ModelSpace::ModelBuilder::Point b) { return test({a.x, a.y}, {b.x, b.y}); },
      name));
}

void ModelBuilder::LabelNode(Point p, const char* name) { ThrowOnError(builder_.LabelNodeAt(ToModel(p), name)); }

void ModelBuilder::Mesh() { ThrowOnError(builder_.Mesh()); }

void ModelBuilder::Save(const std::filesystem::path& path) { ThrowOnError(builder_.Save(path)); }

// ---- labels

LabelFile::LabelFile(int dataKind, const std::filesystem::path& path) {
  // An earlier file at this path is deleted before opening, so none of its labels can carry over.
  std::filesystem::remove(path);
  labels_ = DataLabels::Open(dataKind, path.c_str(), nullptr);
  if (!labels_) throw std::runtime_error("cannot open " + path.string());
  // Whatever labels Open supplied are dropped from the three lists, leaving only those made
  // through Add. The front name is fetched anew on each pass because the removal changes the list.
  for (int list = 0; list < 3; ++list)
    while (labels_->GetList(list).Count() > 0) labels_->GetList(list).Remove(labels_->GetList(list).Labels().front().name);
}

LabelFile::~LabelFile() = default;

LabelData& LabelFile::Add(int list, const char* name) { return labels_->GetList(list).Add(name); }

void LabelFile::Floats(LabelData& label, std::uint16_t tag, std::initializer_list<float> values) {
  std::vector<float> v(values);
  label.AddItem(v.data(), tag, v.size() * sizeof(float));
}

void LabelFile::Pair(LabelData& label, std::uint16_t tag, const FloatPair& pair) { Floats(label, tag, {pair.x, pair.y}); }

// The item is packed without padding: a mode and three floats take 14 bytes, with the floats at
// offsets 2, 6 and 10. A struct would align the floats to 4, hence the copying by memcpy.
void LabelFile::ModeFloats(LabelData& label, std::uint16_t tag, std::uint16_t mode, std::initializer_list<float> values) {
  std::vector<std::uint8_t> bytes(2 + 4 * values.size());
  std::memcpy(bytes.data(), &mode, 2);
  std::size_t at = 2;
  for (float f : values) {
    std::memcpy(bytes.data() + at, &f, 4);
    at += 4;
  }
  label.AddItem(bytes.data(), tag, bytes.size());
}

void LabelFile::FormulaText(LabelData& label, std::uint16_t tag, const std::string& text) {
  // The size includes the terminating zero, so a formula of five characters is stored as six
  // bytes.
  label.AddItem(text.c_str(), static_cast<std::uint16_t>(tag | kTagFormula), text.size() + 1);
}

void LabelFile::Save() {
  // The flag is set by hand so that SaveIfModified has a reason to write.
  labels_->SetModified(true);
  if (!labels_->SaveIfModified()) throw std::runtime_error("cannot save " + labels_->Path());
}

std::string DataExtension(int dataKind) {
  return BuiltInDefaultExtension(1, 0, dataKind);
}

// ---- problem

namespace {

// Remembers the current folder when constructed and returns to it when destroyed, also when an
// exception unwinds the scope.
struct RestoreFolder {
  std::filesystem::path folder = std::filesystem::current_path();
  ~RestoreFolder() {
    std::error_code ignored;
    std::filesystem::current_path(folder, ignored);
  }
};

ProblemDocumentServices TestServices() {
  ProblemDocumentServices services;
  services.openLabels = [](int dataKind, const std::string& file) { return OpenDataLabelLibrary(dataKind, file); };
  services.readMeshNodeCount = [](const std::string& model) { return ReadModelMeshNodeCount(model); };
  services.readModelLabelNames = [](const std::string& model, int kind, bool levels, std::vector<LabelNameRecord>& names) {
    ReadModelLabelNames(model.c_str(), kind, levels, names);
  };
  return services;
}

}  // namespace

// The application environment an open document lives in. Being the first member, restore is
// destroyed last, after the application and the headless host are gone. The destructor body runs
// before any member goes, so the previous services are back in place first.
struct OpenProblem::Host {
  RestoreFolder restore;
  kv::doc::HeadlessHost host;
  kv::doc::Application app;
  kv::doc::DocTemplate* problems = nullptr;
  ProblemDocumentServices previous;
  explicit Host(bool quiet) {
    app.SetQuiet(quiet);
    auto t = std::make_unique<kv::doc::DocTemplate>(1, "", "", "");
    // The pointer is taken before ownership moves to the application, and stays usable as long as
    // the application keeps the template.
    problems = t.get();
    app.AddDocTemplate(std::move(t));
    previous = SetProblemDocumentServices(TestServices());
  }
  ~Host() { SetProblemDocumentServices(previous); }
};

void WriteProblemFile(const std::filesystem::path& problemPath, const ProblemProps& props) {
  RestoreFolder restore;
  kv::doc::HeadlessHost host;
  kv::doc::Application app;
  app.SetQuiet(true);
  auto t = std::make_unique<kv::doc::DocTemplate>(1, "", "", "");
  kv::doc::DocTemplate* problems = t.get();
  app.AddDocTemplate(std::move(t));
  const ProblemDocumentServices previous = SetProblemDocumentServices(TestServices());
  // Made absolute up front, so a later change of the current folder cannot redirect the save.
  const std::filesystem::path path = std::filesystem::absolute(problemPath);
  auto* written = new CProblemDoc();
  problems->AddDocument(written);
  written->Document::SetPathName(path, false);
  // Only the ProblemProps part of the document is assigned; the rest of its state stays as it was.
  static_cast<ProblemProps&>(*written) = props;
  written->pathName = path.string();
  // The outcome is kept rather than thrown at once, so that the document is closed and the
  // services are restored before a failure is reported. The document is not touched after
  // OnCloseDocument.
  const bool saved = written->OnSaveDocument(path);
  written->OnCloseDocument();
  SetProblemDocumentServices(previous);
  if (!saved) throw std::runtime_error("saving " + path.string() + " failed");
}

// The host must exist before the document, which is added to its template. Labels are loaded only
// after the file has opened, since the properties read from it name the data files.
OpenProblem::OpenProblem(const std::filesystem::path& problemPath, bool quiet) : host_(std::make_unique<Host>(quiet)) {
  const std::filesystem::path path = std::filesystem::absolute(problemPath);
  doc_ = new CProblemDoc();
  host_->problems->AddDocument(doc_);
  if (!doc_->OnOpenDocument(path)) throw std::runtime_error("opening " + path.string() + " failed");
  doc_->LoadDataLabels();
  doc_->LoadLibraryLabels();
  dialog_ = std::make_unique<SolveDialog>();
}

OpenProblem::~OpenProblem() {
  // The document is closed while the host is still alive; the members follow in reverse order, the
  // dialog before the host.
  if (doc_) doc_->OnCloseDocument();
}

void OpenProblem::ScriptPrompts(std::vector<int> answers) { host_->host.ScriptPrompts(std::move(answers)); }

std::vector<std::string> OpenProblem::PromptTexts() const {
  std::vector<std::string> texts;
  for (const kv::base::Prompt& p : host_->host.Prompts()) texts.push_back(p.text);
  return texts;
}

std::uint32_t OpenProblem::Solve(const Solver& solver) {
  doc_->SetSolving(true);
  // Clearing first ensures that an error found afterwards belongs to this run and not to an
  // earlier one.
  doc_->GetSolveError().Clear();
  const std::uint32_t result = solver ? solver(*doc_, *dialog_) : SolverSpace::SolveProblem(*doc_, *dialog_);
  doc_->SetSolving(false);
  return result;
}

// ---- one case

SolverCase::SolverCase(const std::string& name, int kind, int geometryClass)
    : folder(name), labels(ProblemProps::DataKindOf(kind), folder / ("p" + DataExtension(ProblemProps::DataKindOf(kind)))) {
  // The folder is declared before labels, so it already exists when labels asks it for a path. The
  // data file name is built from the same kind here and there; the two must agree or the problem
  // would point to another file.
  props.kind = kind;
  props.geometryClass = geometryClass;
  props.files[kModelSlot] = "p.mod";
  props.files[kDataSlot] = "p" + DataExtension(ProblemProps::DataKindOf(kind));
}

// Changes to model, labels or props reach the files only through this call. The stored names are
// relative, so the files must stay in one folder.
void SolverCase::Prepare() {
  model.Mesh();
  model.Save(folder / "p.mod");
  labels.Save();
  WriteProblemFile(ProblemPath(), props);
}

std::uint32_t SolverCase::Run() {
  Prepare();
  OpenProblem problem(ProblemPath());
  const std::uint32_t result = problem.Solve(solver);
  // The error is copied out because the document holding it is closed when this function returns.
  errorText = problem.Doc().GetSolveError().GetText();
  errorMessage = problem.Doc().GetSolveError().GetMessageId();
  return result;
}

RawResults SolverCase::Solve() {
  const std::uint32_t result = Run();
  if (result != 0) throw std::runtime_error("solve failed: " + errorText);
  return ReadRawResults(ProblemPath(), props);
}

// ---- raw results

double RawResults::MaxError(std::size_t layer, const std::function<double(Point)>& exact) const {
  // Stays 0 when no node is in use; a layer index out of range throws through at().
  double worst = 0;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (inUse[i]) worst = std::max(worst, std::fabs(layers.at(layer).U[i] - exact(points[i])));
  return worst;
}

// Each node in use counts equally, whatever area it stands for. Errors of 3 and 4 at two nodes
// give sqrt(25 / 2), about 3.54; no nodes give 0.
double RawResults::RmsError(std::size_t layer, const std::function<double(Point)>& exact) const {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (inUse[i]) {
      const double d = layers.at(layer).U[i] - exact(points[i]);
      sum += d * d;
      ++n;
    }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

std::size_t RawResults::NearestNode(Point p) const {
  double best = std::numeric_limits<double>::max();
  std::size_t at = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!inUse[i]) continue;
    const double d = std::hypot(points[i].x - p.x, points[i].y - p.y);
    // The strict comparison lets the lowest index win a tie. With no node in use the result is 0,
    // which is then not a node in use.
    if (d < best) {
      best = d;
      at = i;
    }
  }
  return at;
}

double RawResults::ValueNear(std::size_t layer, Point p) const { return layers.at(layer).U[NearestNode(p)]; }

std::size_t RawResults::NodesInUse() const {
  std::size_t n = 0;
  for (bool b : inUse) n += b ? 1 : 0;
  return n;
}

RawResults ReadRawResults(const std::filesystem::path& problemPath, const ProblemProps& props) {
  const std::filesystem::path folder = std::filesystem::absolute(problemPath).parent_path();
  RawResults r;
  r.mesh = kv::post::ResultsMesh::Load((folder / props.files[kModelSlot]).string());
  std::vector<kv::post::BlockLabelFacts> facts(r.mesh.labels.size());
  const int dataKind = ProblemProps::DataKindOf(props.kind);
  std::shared_ptr<DataLabels> labels = DataLabels::Open(dataKind, (folder / props.files[kDataSlot]).c_str(), nullptr);
  for (std::size_t i = 0; i < facts.size(); ++i) {
    // A label skipped here, or one without a record of its name in the data file, keeps its
    // default facts.
    if (!(r.mesh.labels[i].kinds & 0x1) || !labels) continue;
    const LabelData* data = labels->FindLabel(r.mesh.labels[i].name.c_str(), 0);
    if (!data) continue;
    // The facts come from the solver's own record loader, so both sides judge material and
    // conductivity by the same rules.
    SolverSpace::BlockLabelRecord record;
    SolverSpace::LoadBlockLabel(record, *data, props.kind);
    facts[i].material = (record.flags & SolverSpace::BlockLabelFlag::kUsed) != 0;
    facts[i].conducting = record.HasConductivity();
  }
  kv::post::ResultsProblem p;
  p.kind = props.kind;
  p.axisymmetric = props.geometryClass == 1;
  // Both conditions are needed: a steady kind is never layered, even with a schedule entry left in
  // its properties.
  p.layered = ProblemProps::IsTransient(props.kind) && props.outputSchedule[2] != 0;
  p.circuit = props.HasCircuit();
  r.layout = std::make_unique<kv::post::ResultsLayout>(r.mesh, p, std::move(facts));
  // The raw values are read from the staged file, not from the final results path. The layout must
  // be complete by now because each layer is read with it.
  kv::base::File file(kv::post::StagedResultsPathOf(std::filesystem::absolute(problemPath).string()), kv::base::File::modeRead);
  r.header = kv::post::ReadResultsFrame(file);
  // The layers follow the header one after another, so they have to be read in file order.
  for (int i = 0; i < r.header.layerCount; ++i) {
    kv::post::GeneralRawLayer layer;
    kv::post::ReadGeneralRawLayer(file, *r.layout, layer, file.GetLength());
    r.layers.push_back(std::move(layer));
  }
  const kv::post::ResultsLayout& layout = *r.layout;
  r.points.assign(layout.NodeCount(), Point{});
  r.inUse.assign(layout.NodeCount(), false);
  r.nodeBlock.assign(layout.NodeCount(), -1);
  // Vertices take the first layout indices, so v serves for both; edge and block nodes start at
  // bases given by the layout.
  for (std::size_t v = 0; v < r.mesh.vertices.size(); ++v) {
    r.points[v] = {r.mesh.vertices[v].x, r.mesh.vertices[v].y};
    r.inUse[v] = layout.VertexInUse(v);
  }
  for (std::size_t e = 0; e < r.mesh.edges.size(); ++e) {
    const kv::post::MeshEdge& edge = r.mesh.edges[e];
    for (int k = 0; k < edge.InnerNodes(); ++k) {
      const std::size_t i = layout.EdgeNodeBase(e) + static_cast<std::size_t>(k);
      // Coordinates are stored as x, y pairs: node 1 reads entries 2 and 3. If the array is too
      // short, the point stays at the origin.
      if (2u * k + 1 < edge.inner.size()) r.points[i] = {edge.inner[2u * k], edge.inner[2u * k + 1]};
      r.inUse[i] = layout.EdgeInUse(e);
    }
  }
  for (std::size_t b = 0; b < r.mesh.blocks.size(); ++b) {
    const kv::post::MeshBlock& block = r.mesh.blocks[b];
    for (std::int32_t k = 0; k < block.innerCount; ++k) {
      const std::size_t i = layout.BlockNodeBase(b) + static_cast<std::size_t>(k);
      if (2u * k + 1 < block.inner.size()) r.points[i] = {block.inner[2u * k], block.inner[2u * k + 1]};
      // A node inside a block shares the block's use flag, and only these nodes get a block
      // number; vertices and edge nodes keep -1.
      r.inUse[i] = layout.BlockInUse(b);
      r.nodeBlock[i] = static_cast<int>(b);
    }
  }
  return r;
}

}  // namespace solver_testing

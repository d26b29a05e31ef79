/*
 * Opens the solved problem behind a link, checks that it shares the target's mesh, and reads its
 * final results so that linked steps can turn them into nodal loads. A source is usable once its
 * constructor returns: by then labels, layout, slot tables and the layer nearest the wanted time
 * are settled, and the read methods only seek and decode. The target side is loaded separately
 * from the problem about to be solved. The step runner wraps the whole job, turning exceptions
 * thrown by the work into a return code, a removed output file and a reported message.
 */
#include "post/processing/linked/linked_source.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>

#include "common/problem_kind.h"
#include "core/progress/exception.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file_exception.h"
#include "post/processing/general_post.h"
#include "post/processing/stress/stress_post.h"
#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"
#include "problem/solve/solve_dialog.h"

namespace kv::post {

using kv::base::ArchiveException;
using kv::base::File;
using kv::base::FileException;

// Lists for each block the vector slots of its nodes: first the boundary walked in loop order,
// then the inner nodes. Blocks that are unused or unmeshed keep an empty table, so a block's index
// still finds its own table.
std::vector<std::vector<std::int32_t>> BlockSlotTables(const ResultsLayout& L) {
  const ResultsMesh& m = L.Mesh();
  // The vector slot of every vertex edge end: the sector that holds it.
  const std::vector<std::int32_t> endSlot = VertexEndSlots(L);
  std::vector<std::vector<std::int32_t>> tables(m.blocks.size());
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    if (!L.BlockInUse(b) || !m.blocks[b].meshed) continue;
    std::vector<std::int32_t>& t = tables[b];
    for (std::int32_t r : m.Loop(b)) {
      // A loop entry packs edge and direction: the low bit is set when the edge is walked
      // backwards, so 7 means edge 3 reversed.
      const std::size_t e = static_cast<std::size_t>(r >> 1);
      const std::size_t v = static_cast<std::size_t>(m.Origin(r));
      // A negative end slot means that no sector is recorded for this edge end; the vertex's base
      // slot then serves.
      t.push_back(endSlot[static_cast<std::size_t>(r)] >= 0 ? endSlot[static_cast<std::size_t>(r)]
                                                           : static_cast<std::int32_t>(L.VertexVectorBase(v)));
      const int n = m.edges[e].InnerNodes();
      for (int j = 0; j < n; ++j) {
        // Inner edge nodes have two slots, one for each side of the edge, and a reversed walk
        // takes them from the far end. With 3 inner nodes, the first step of a reversed edge gives
        // k = 2 and slot base + 5; a forward one gives base + 0.
        const std::size_t k = static_cast<std::size_t>((r & 1) ? n - 1 - j : j);
        t.push_back(static_cast<std::int32_t>(L.EdgeVectorBase(e) + 2 * k + static_cast<std::size_t>(r & 1)));
      }
    }
    for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k)
      t.push_back(static_cast<std::int32_t>(L.BlockVectorBase(b) + static_cast<std::size_t>(k)));
  }
  return tables;
}

namespace {

// The time stamp is compared along with the counts, so a mesh built again with equal counts is
// still refused. The counts per edge and block matter because node positions are derived from
// them.
bool SameMesh(const ResultsMesh& a, const ResultsMesh& b) {
  const auto& x = a.header;
  const auto& y = b.header;
  if (x.timeStamp != y.timeStamp || x.edgeCount != y.edgeCount || x.nodeCount != y.nodeCount ||
      x.areaCount != y.areaCount || x.labelCount != y.labelCount || x.meshNodeCount != y.meshNodeCount)
    return false;
  if (a.edges.size() != b.edges.size() || a.blocks.size() != b.blocks.size()) return false;
  for (std::size_t e = 0; e < a.edges.size(); ++e)
    if (a.edges[e].innerCount != b.edges[e].innerCount) return false;
  for (std::size_t k = 0; k < a.blocks.size(); ++k)
    if (a.blocks[k].innerCount != b.blocks[k].innerCount || a.blocks[k].linkCount != b.blocks[k].linkCount) return false;
  return true;
}

}  // namespace

// A negative wantedTime selects the time stored in the link; zero is a real time. Throws when the
// problem cannot be opened, the mesh differs or the results cannot be read.
LinkedSource::LinkedSource(CProblemDoc& owner, int link, const ResultsMesh& targetMesh, double wantedTime) {
  doc_ = owner.OpenLinkedProblem(link);
  if (!doc_) throw LinkedInputFailure{ProblemText(kMsgCannotOpenProblem, owner.GetLinkPath(link))};
  try {
    kind_ = doc_->kind;
    find_ = ProblemLabelFinder(*doc_);
    mesh_ = ResultsMesh::Load(doc_->GetModelPath());
    // Values are taken node by node in the target's mesh order: a source solved on another
    // model or mesh would hand out the values of other nodes.
    if (!SameMesh(mesh_, targetMesh)) throw LinkedInputFailure{ProblemText(kMsgLinkedOtherMesh, doc_->pathName)};
    ResultsProblem problem = ResultsProblemOf(*doc_);
    std::vector<BlockLabelFacts> facts;
    // The kind decides which label set is filled. The harmonic set stays a member because reading
    // an AC record later needs its conductor count.
    if (ProblemProps::IsHarmonic(kind_)) {
      ac_ = LoadAcLabels(mesh_, kind_, find_);
      facts = ac_.Facts();
      frequency_ = doc_->frequency;
    } else if (kind_ == ProblemKind::Stress) {
      facts = StressLabelFacts(mesh_, find_);
    } else {
      general_ = LoadGeneralLabels(mesh_, kind_, find_);
      facts = general_.Facts();
    }
    layout_ = std::make_unique<ResultsLayout>(mesh_, problem, std::move(facts));
    slots_ = BlockSlotTables(*layout_);
    file_ = std::make_unique<File>(ResultsPathOf(doc_->pathName), File::modeRead | File::shareDenyNone);
    const ResultsFileHeader header = ReadResultsFrame(*file_);
    table_ = ReadLayerTable(*file_, header, problem.layered);
    const double t = wantedTime >= 0 ? wantedTime : owner.links[static_cast<std::size_t>(link)].time;
    layer_ = table_.layered ? table_.NearestLayer(t) : 0;
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the opened document
    // must be closed here before the exception goes on.
    CloseUnviewedProblem(doc_);
    doc_ = nullptr;
    throw;
  }
}

LinkedSource::~LinkedSource() { CloseUnviewedProblem(doc_); }

// The layer's record ends after layerSize bytes in a layered file and at the end of the file
// otherwise; the reader gets this end as its limit.
void LinkedSource::ReadGeneral(GeneralFinalLayer& out, std::size_t layer) {
  const std::uint64_t at = table_.RecordOffset(layer);
  file_->Seek(static_cast<std::int64_t>(at), File::begin);
  const std::uint64_t end = table_.layered ? at + static_cast<std::uint64_t>(table_.layerSize) : file_->GetLength();
  ReadGeneralFinalLayer(*file_, *layout_, out, end);
}

// Takes the record at index 0. Valid only for a harmonic source, since the AC labels are loaded
// for no other kind.
void LinkedSource::ReadAc(AcFinalLayer& out) {
  file_->Seek(static_cast<std::int64_t>(table_.RecordOffset(0)), File::begin);
  ReadAcFinalLayer(*file_, *layout_, out, ac_.ConductorCount(*layout_), file_->GetLength());
}

// Follows the source's own temperature link and returns one value per node, or an empty vector
// when there is no such link. Nodes outside the used vertices, edges and blocks keep
// kUnsetNodeValue, which callers must test for.
std::vector<float> SourceTemperatures(LinkedSource& source, const ResultsMesh& targetMesh) {
  CProblemDoc& doc = source.Doc();
  int link = -1;
  for (int i = 0; i < std::clamp(doc.linkCount, 0, 3) && link < 0; ++i)
    if (doc.links[static_cast<std::size_t>(i)].tag == 20) link = i;
  if (link < 0) return {};
  LinkedSource heat(doc, link, targetMesh);
  GeneralFinalLayer rec;
  heat.ReadGeneral(rec);
  const ResultsLayout& L = heat.Layout();
  std::vector<float> t(L.NodeCount(), kUnsetNodeValue);
  const auto take = [&](std::size_t n) { t[n] = static_cast<float>(rec.U[n]); };
  // The target's indices can address the heat source's layout because its constructor has already
  // refused a different mesh.
  for (std::size_t v = 0; v < targetMesh.vertices.size(); ++v)
    if (L.VertexInUse(v)) take(v);
  for (std::size_t e = 0; e < targetMesh.edges.size(); ++e)
    if (L.EdgeInUse(e))
      for (int k = 0; k < targetMesh.edges[e].InnerNodes(); ++k) take(L.EdgeNodeBase(e) + static_cast<std::size_t>(k));
  for (std::size_t b = 0; b < targetMesh.blocks.size(); ++b)
    if (L.BlockInUse(b))
      for (std::int32_t k = 0; k < targetMesh.blocks[b].innerCount; ++k) take(L.BlockNodeBase(b) + static_cast<std::size_t>(k));
  return t;
}

// Evaluates the conductivity at the mean of the two node temperatures, so 300 and 320 give 310. If
// there are no temperatures or either node is unset, the item's own temperature at the point is
// used instead.
double SourceConductivityAt(const DataItemPairRO& c, const std::vector<float>& temperatures, std::size_t a,
                            std::size_t b, double x, double y) {
  if (!temperatures.empty() && temperatures[a] != kUnsetNodeValue && temperatures[b] != kUnsetNodeValue)
    return DataItemValueAt(c.value, (static_cast<double>(temperatures[a]) + temperatures[b]) / 2, x, y, 0);
  return DataItemValueAt(c.value, c.TemperatureAt(x, y, 0), x, y, 0);
}

// The order matters: labels are read against the loaded mesh, the layout needs their facts, and
// the triangulation needs the layout.
void LoadLinkedTarget(LinkedTarget& target, CProblemDoc& problem, bool stress) {
  target.doc = &problem;
  target.axisymmetric = problem.geometryClass == 1;
  target.depth = problem.zLength;
  target.mesh = ResultsMesh::Load(problem.GetModelPath());
  const LabelFinder find = ProblemLabelFinder(problem);
  std::vector<BlockLabelFacts> facts;
  if (stress) facts = StressLabelFacts(target.mesh, find);
  else if (problem.IsHarmonic()) facts = LoadAcLabels(target.mesh, problem.kind, find).Facts();
  else facts = LoadGeneralLabels(target.mesh, problem.kind, find).Facts();
  target.layout = std::make_unique<ResultsLayout>(target.mesh, ResultsProblemOf(problem), std::move(facts));
  target.triangulation = TriangulateResults(*target.layout);
}

// Adds the triangle's loss to its three nodes, edge by edge, with linear node weights. m carries
// four times the mid-edge density: for a uniform q, pa = pb = q and m = 4q give each edge
// 20qD/120, together qD/2, which is q times the area. heat must already cover the node indices and
// is added to, so neighbouring triangles accumulate.
void IntegrateLossDensity(const LinkedTarget& target, const ResultsTriangle& t,
                          const std::function<void(int a, int b, double& pa, double& pb, double& m)>& edgeValues,
                          std::vector<double>& heat) {
  // The absolute value makes the result independent of the node order; a triangle without area
  // adds nothing.
  const double D = std::fabs(target.triangulation.DoubleArea(t));
  if (D == 0) return;
  for (int e = 0; e < 3; ++e) {
    const int a = e, b = (e + 1) % 3, c = (e + 2) % 3;
    double pi = 0, pj = 0, M = 0;
    edgeValues(a, b, pi, pj, M);
    const std::size_t i = t.node[static_cast<std::size_t>(a)], j = t.node[static_cast<std::size_t>(b)],
                      k = t.node[static_cast<std::size_t>(c)];
    if (!target.axisymmetric) {
      heat[j] += (2 * M + pj - pi) * D / 120;
      heat[i] += (2 * M + pi - pj) * D / 120;
      heat[k] += M * D / 120;
    } else {
      // Here Y is the radius and weights the integral. A uniform q sums to q times the area times
      // the mean of the three radii, with no factor of 2π.
      const double ri = target.Y(i), rj = target.Y(j), rk = target.Y(k);
      heat[k] += (ri + rj + rk) * M * D / 360;
      heat[j] += ((3 * rj + 2 * ri + rk) * M + 3 * pj * rj - (2 * rj + rk) * pi) * D / 360;
      heat[i] += ((3 * ri + 2 * rj + rk) * M + 3 * pi * ri - (2 * ri + rk) * pj) * D / 360;
    }
  }
}

// Returns 0 only after the work and the commit have both succeeded. An output that cannot be
// opened is handled apart, before any work starts.
int RunLinkedStep(CProblemDoc& problem, SolveDialog& dialog, const std::function<void(File& out)>& work) {
  dialog.ResetTimer();
  dialog.SetStatus(kMsgLinkedStarting);
  dialog.SetPhase(1);
  dialog.SetProgress(0, SolveDialog::kSimpleBar);
  // The linked input waits for the solver under the hand-over name, put there complete; the
  // results file of the last solve stays untouched.
  const std::filesystem::path path = StagedResultsPathOf(problem.pathName);
  std::unique_ptr<kv::base::AtomicSaveFile> out;
  try {
    out = std::make_unique<kv::base::AtomicSaveFile>(path, 0644, kv::base::SaveLinks::replace);
  } catch (const FileException& e) {
    problem.GetSolveError().SetFromException(e);
    problem.ShowSolveMessage(e.what());
    return -1;
  }
  std::string failure;
  bool silent = false;
  try {
    work(*out);
    // Committing inside the try block sends a failed commit down the same cleanup path as failed
    // work.
    out->Commit();
    return 0;
  } catch (const FileException& e) {
    failure = e.what();
  } catch (const ArchiveException& e) {
    failure = e.what();
  } catch (const MissingLabel& missing) {
    failure = ProblemText(missing.message) + missing.name;
  } catch (const LinkedInputFailure& f) {
    failure = f.text;
  } catch (const kv::lib::MessageError& e) {
    failure = ProblemText(static_cast<unsigned>(e.MessageId()));
  } catch (const kv::lib::Exception& e) {
    // A cancel still returns -1 and removes the file, but no failure is reported for it.
    silent = e.IsCancel();
    if (!silent) failure = e.what();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The solver never sees a half-written input, nor one an earlier step left.
  out.reset();
  // The error_code overload keeps a failed removal from throwing, so the original failure still
  // gets reported.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (!silent) problem.ReportSolveFailure(failure);
  return -1;
}

// index counts from zero and the finished item is included: index 1 of 3 shows 66 in the text,
// which truncates, and 67 on the bar, which rounds. A count of zero shows as complete.
void LinkedProgress(CProblemDoc& problem, SolveDialog& dialog, std::size_t index, std::size_t count) {
  CheckResultsCancel(problem, dialog);
  const double f = count ? static_cast<double>(index + 1) / static_cast<double>(count) : 1.0;
  const int percent = static_cast<int>(f * 100);
  dialog.SetControlStatus(SolveDialog::kStatusLine, kMsgLinkedPercent, percent, '%');
  dialog.SetProgress(static_cast<int>(std::lround(f * 100)), SolveDialog::kSimpleBar);
  dialog.SetPhase(1);
}

// Returns the last matching link, or -1. An empty kinds list accepts every source kind.
int FindCouplingLink(const CProblemDoc& problem, int tag, std::initializer_list<ProblemKind> kinds) {
  int found = -1;
  const int count = std::clamp(problem.linkCount, 0, 3);
  for (int i = 0; i < count; ++i) {
    const ProblemLink& link = problem.links[static_cast<std::size_t>(i)];
    if (link.tag != tag) continue;
    if (kinds.size() == 0 || std::find(kinds.begin(), kinds.end(), KindFromCode(link.linkedKind)) != kinds.end()) found = i;
  }
  return found;
}

// Gives each block its conductor number, or -1 for none, counting in label order and then block
// order. A shared label with two outermost blocks followed by a separate one with two yields 0, 0,
// 1, 2.
std::vector<std::int32_t> AcConductorOfBlocks(const LinkedSource& src) {
  const ResultsMesh& m = src.Mesh();
  const std::vector<AcConductorFacts> facts = src.Ac().ConductorFacts();
  const bool circuit = src.Layout().Problem().circuit;
  std::vector<std::int32_t> of(m.blocks.size(), -1);
  std::int32_t next = 0;
  for (std::size_t l = 0; l < facts.size() && l < m.labels.size(); ++l) {
    if (!(m.labels[l].kinds & 0x1)) continue;
    const AcConductorFacts& f = facts[l];
    const bool separate = f.separate && (circuit || !f.sourceZero);
    if (!((circuit && f.conducting) || f.totalCurrent || separate)) continue;
    // A label that is not separate uses up one number even when no outermost block carries it, so
    // later numbers do not depend on that.
    const std::int32_t shared = separate ? -1 : next++;
    for (std::size_t b = 0; b < m.blocks.size(); ++b)
      if (m.blocks[b].label == static_cast<std::int32_t>(l) && m.blocks[b].container < 0) of[b] = separate ? next++ : shared;
  }
  // An enclosed block takes the number of the nearest numbered container with its own label,
  // looking past containers with other labels. The guard ends the walk after 64 levels, so a
  // circular container chain cannot hang it.
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    std::int32_t c = m.blocks[b].container;
    for (int guard = 0; c >= 0 && of[b] < 0 && guard < 64; ++guard) {
      if (m.blocks[static_cast<std::size_t>(c)].label == m.blocks[b].label) of[b] = of[static_cast<std::size_t>(c)];
      c = m.blocks[static_cast<std::size_t>(c)].container;
    }
  }
  return of;
}

}  // namespace kv::post

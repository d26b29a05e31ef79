/*
 * Carries an AC problem from its files to its raw results, apart from solving the field equations
 * themselves. The steps share one EddyModel and build on each other: the mesh comes first, the
 * layout needs the block records, linked input needs the layout, and the triangles need both for
 * their conductivities. PrescribeEddyNodes then reads the positions and in-use flags left by
 * BuildEddyTriangles, and BuildEddyConductors sums over the finished triangles. Source assembly,
 * conductor currents and the raw layer use what these leave in the model. Input that cannot be
 * used ends the solve with an exception.
 */
#include "solvers/harmonic/skeleton/eddy_shared.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <unordered_set>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "common/problem_kind.h"
#include "data/library/data_labels.h"
#include "platform/base/io/file_exception.h"
#include "results/results_file.h"
#include "results/results_triangles.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/problem_doc.h"
#include "problem/props/problem_props.h"
#include "solvers/common/equations/parallel_blocks.h"
#include "solvers/common/labels/bind_labels.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/skeleton/coupling_flags.h"
#include "solvers/common/skeleton/results_driver.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "kit/format/single_precision.h"

namespace SolverSpaceEddy {

using SolverSpace::RaiseMessageText;
using SolverSpace::SolverMessage;
using namespace kv::post;

namespace {

inline constexpr int kMsgLinkUnavailable = 3136;     ///< %1 the linked problem
inline constexpr int kMsgNetlistUnavailable = 3134;

/// The key of a triangle of a block by its local corner numbers (in any order).
std::uint64_t TriangleKey(std::int32_t a, std::int32_t b, std::int32_t c) {
  std::int32_t t[3] = {a, b, c};
  // Sorting makes the key independent of the corner order. The three numbers take 21 bits each, so
  // keys are distinct while corner numbers stay below 2097152; corners 7, 2, 5 pack as 2, 5, 7
  // from the high bits down.
  std::sort(t, t + 3);
  return (static_cast<std::uint64_t>(t[0]) << 42) ^ (static_cast<std::uint64_t>(t[1]) << 21) ^ static_cast<std::uint64_t>(t[2]);
}

}  // namespace

// The conductivity at a point, 0 outside AC magnetics or for a label that does not conduct. The
// label's own temperature applies unless linked temperatures were read and corners are given with
// a value at each of the three. Corners at 20, 30 and 40 give 30; if one has no linked value, the
// label's temperature is used instead of a mean of two.
double EddyModel::SigmaAt(const AcBlockLabelRecord& l, double x, double y, const std::int32_t* corners) const {
  if (kind != ProblemKind::AcMagnetics || !l.Conducting(6)) return 0;
  double t = l.conductivity.TemperatureAt(x, y, 0);
  if (!linked.temperature.empty() && corners) {
    double sum = 0;
    bool all = true;
    for (int i = 0; i < 3; ++i) {
      const float v = linked.temperature[static_cast<std::size_t>(corners[i])];
      all = all && v > SolverSpace::kNoLinkedTemperature;
      sum += v;
    }
    if (all) t = sum / 3;
  }
  return DataItemValueAt(l.conductivity.value, t, x, y, 0);
}

const LabelData* FindEddyLabelData(const CProblemDoc& problem, const char* name, int labelKind) {
  return SolverSpace::FindProblemLabel(problem, name, labelKind);
}

// Like FindEddyLabelData, but a missing label is raised as an error. The code relies on
// RaiseMessageText not returning, since the pointer is dereferenced right after it.
const LabelData& RequireEddyLabelData(const CProblemDoc& problem, const std::string& name, int labelKind) {
  const LabelData* d = FindEddyLabelData(problem, name.c_str(), labelKind);
  if (!d) {
    // Indexed by label kind: 0 block, 1 edge, 2 vertex. The clamp keeps any other kind inside the
    // array.
    const int missing[3] = {SolverSpace::kMsgBlockLabelMissing, SolverSpace::kMsgEdgeLabelMissing, SolverSpace::kMsgVertexLabelMissing};
    RaiseMessageText(missing[std::clamp(labelKind, 0, 2)], name);
  }
  return *d;
}

// Settles the flags that depend on the whole problem. A total current counts as induced only in a
// conducting label at nonzero frequency; BuildEddyConductors then gives the conductor an unknown
// voltage, whereas without the flag its density is simply current over area. The bit is cleared
// otherwise, so repeating the call with another omega gives the right state.
void PrepareEddyBlockRecord(AcBlockLabelRecord& r, const EddyModel& model) {
  const int kind = model.kind;
  if (!model.axisymmetric) r.flags &= ~AcBlockFlag::kInverseRadius;
  if ((r.flags & AcBlockFlag::kTotalCurrent) && r.Conducting(kind) && model.omega != 0) r.flags |= AcBlockFlag::kInduced;
  else r.flags &= ~AcBlockFlag::kInduced;
}

// Both lists run parallel to the mesh labels, so an edge's or vertex's label number indexes them
// directly. An entry stays null when the label is not used for that kind, and one label can fill
// both.
void LoadEddyBoundaryLabels(EddyModel& model, const CProblemDoc& problem) {
  const std::size_t n = model.mesh->labels.size();
  model.edges.clear();
  model.vertices.clear();
  model.edges.resize(n);
  model.vertices.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const MeshLabel& l = model.mesh->labels[i];
    if (l.kinds & 0x2) {
      const LabelData& d = RequireEddyLabelData(problem, l.name, 1);
      model.edges[i] = std::make_unique<AcEdgeLabelRecord>();
      LoadEddyEdgeLabel(*model.edges[i], d);
    }
    if (l.kinds & 0x4) {
      const LabelData& d = RequireEddyLabelData(problem, l.name, 2);
      model.vertices[i] = std::make_unique<AcVertexLabelRecord>();
      LoadEddyVertexLabel(*model.vertices[i], d);
    }
  }
}

// Needs the context's problem and model.kind, which LoadEddyMesh sets, because what a link may
// supply depends on the kind.
void OpenEddyLinkedInput(SolverSpace::SolveContext& ctx, EddyModel& model) {
  CProblemDoc& problem = ctx.problem;
  if (problem.linkCount <= 0) return;
  // The linked input waits under another name; the context deletes it at the end.
  kv::base::FileException openError;
  const std::filesystem::path temporary = MoveToTemporaryName(kv::post::StagedResultsPathOf(problem.pathName));
  if (!ctx.linked.Open(temporary, kv::base::File::modeRead | kv::base::File::shareExclusive, &openError)) {
    // The context gets the path even though the open failed, so that it can still delete the
    // renamed file.
    ctx.linked.SetFilePath(temporary);
    throw openError;
  }
  // What the AC solver takes of linked problems: the temperatures that its conductivities
  // follow and the permeability of a magnetostatic or transient magnetic problem, both in AC
  // magnetics. Tag 10 gives it nothing (its results serve stress problems).
  const ProblemProps& props = problem.GetProps();
  // Bounded by the array as well, so a larger stored count cannot index past the links.
  const int count = std::clamp(props.linkCount, 0, static_cast<int>(props.links.size()));
  for (int i = 0; i < count; ++i) {
    const ProblemLink& link = props.links[static_cast<std::size_t>(i)];
    bool usable = false;
    switch (link.tag) {
      case 10: usable = true; break;
      case 20: usable = model.kind == ProblemKind::AcMagnetics; break;
      case 35: usable = model.kind == ProblemKind::AcMagnetics && (link.linkedKind == ProblemKind::Magnetostatics || link.linkedKind == ProblemKind::TransientMagnetics); break;
      default: break;
    }
    // A link this solver cannot use stops the solve instead of being ignored.
    if (!usable) RaiseMessageText(kMsgLinkUnavailable, link.file);
  }
  // These flags decide later which sections ReadEddyLinkedInput expects in the file.
  model.linked.coupling = SolverSpace::CollectCouplingFlags(props);
}

void OpenEddyResultsFile(SolverSpace::SolveContext& ctx) { SolverSpace::BeginRawResults(ctx); }

void LoadEddyMesh(EddyModel& model, const CProblemDoc& problem, const char* where) {
  model.kind = problem.kind;
  model.axisymmetric = problem.geometryClass == 1;
  model.zLength = problem.zLength;
  // The stamp before the reading: a change meanwhile makes the kept mesh one of another state.
  model.meshStamp = kv::post::StampModelFile(problem.GetModelPath());
  model.mesh = std::make_unique<ResultsMesh>(ResultsMesh::Load(problem.GetModelPath()));
  // Around an axis y is the radius, so a vertex at negative y cannot be solved.
  if (model.axisymmetric)
    for (const MeshVertex& v : model.mesh->vertices)
      if (v.y < 0) throw SolverMessage(SolverSpace::kMsgBelowAxis, where);
}

Netlist LoadEddyNetlist(const CProblemDoc& problem) {
  // A problem that names a circuit must load it, so that the file and every reader agree on
  // the circuit section.
  const NetlistLoader loader = GetNetlistLoader();
  Netlist netlist;
  // A loader that is not installed and one that fails are reported alike; the test for the first
  // keeps an empty function from being called.
  if (!loader || !loader(problem, netlist)) RaiseMessageText(kMsgNetlistUnavailable);
  return netlist;
}

// Block records must be in place: they decide which labels have a material or conduct. Facts are
// indexed by mesh label, and a label without a record keeps the defaults. A layout with no block
// in use is an error, as there would be nothing to solve.
void MakeEddyLayout(EddyModel& model) {
  ResultsProblem p;
  p.kind = model.kind;
  p.axisymmetric = model.axisymmetric;
  p.circuit = model.circuit;
  std::vector<BlockLabelFacts> facts(model.mesh->labels.size());
  for (std::size_t i = 0; i < facts.size(); ++i)
    if (const AcBlockLabelRecord* r = model.blockRecords[i]) {
      facts[i].material = (r->flags & AcBlockFlag::kMaterial) != 0;
      facts[i].conducting = r->Conducting(model.kind);
    }
  model.layout = std::make_unique<ResultsLayout>(*model.mesh, p, std::move(facts));
  if (model.layout->BlocksInUse().empty()) throw SolverMessage(SolverSpace::kMsgNoUsedBlock, "MakeEddyLayout");
}

// Reads the linked sections in file order: block materials, node temperatures, then the
// per-triangle values of nonlinear blocks. Nothing carries a position, so each read relies on the
// layout matching the one the file was written with. Count checks on the way and the test for
// leftover bytes at the end catch a mismatch.
void ReadEddyLinkedInput(kv::base::File& f, EddyModel& model) {
  using SolverSpace::Coupling::kBlockMaterial;
  using SolverSpace::Coupling::kTemperatures;
  const std::uint32_t coupling = model.linked.coupling;
  if (!(coupling & (kBlockMaterial | kTemperatures))) return;
  const auto damaged = [&] { throw kv::base::ArchiveException(kv::base::ArchiveException::badIndex, f.PathText()); };
  const auto readInt = [&] {
    std::int32_t v = 0;
    f.ReadExact(&v, 4);
    return v;
  };
  const auto readDoubles = [&](std::vector<double>& out, std::size_t n) {
    // Tested before allocating, so a count too large for the rest of the file fails as end of file
    // and not as a huge allocation.
    if (n * sizeof(double) > f.BytesLeft()) kv::base::FileException::ThrowEndOfFile(f.PathText());
    out.assign(n, 0.0);
    if (n) f.ReadExact(out.data(), n * sizeof(double));
  };
  f.SeekToBegin();
  ReadResultsFrame(f);
  const ResultsLayout& L = *model.layout;
  const ResultsMesh& m = *model.mesh;
  std::vector<ImportedMaterial>& imported = model.linked.imported;
  std::vector<float>& temperature = model.linked.temperature;
  const std::vector<std::int32_t>& used = L.BlocksInUse();
  if (coupling & kBlockMaterial) {
    // Per block in use: nonlinear (per-point values later) or the stored pair and its axes.
    imported.assign(m.blocks.size(), ImportedMaterial{});
    for (std::int32_t b : used) {
      ImportedMaterial& r = imported[static_cast<std::size_t>(b)];
      // The declarators are evaluated left to right, so c is the first integer in the file and d
      // the second.
      const std::int32_t c = readInt(), d = readInt();
      if (c != 0 && c != 1) damaged();
      r.present = true;
      r.perTriangle = c == 1;
      r.entry.mode = c;
      if (c == 0) {
        f.ReadExact(r.entry.pair, 8);
        r.entry.polar = d & 1;
        // The pair is stored as the data files hold it: reluctivities, as the equations take them.
        for (int k = 0; k < 2; ++k) r.material[k] = r.entry.pair[k];
      }
    }
  }
  if (coupling & kTemperatures) {
    // Nodes not in use have no bytes in the file and keep this marker, which SigmaAt recognises as
    // no linked value.
    temperature.assign(L.NodeCount(), SolverSpace::kNoLinkedTemperature);
    kv::post::ForEachLayoutNode(L, [&](std::size_t n, double, double, bool inUse) {
      if (inUse) f.ReadExact(&temperature[n], 4);
    });
  }
  if (coupling & kBlockMaterial)
    for (std::int32_t bi : used) {
      const std::size_t b = static_cast<std::size_t>(bi);
      ImportedMaterial& r = imported[b];
      if (!r.perTriangle) continue;
      // One reluctivity per triangle: per mesh link the triangle on side 1, then (inner
      // links) the one on side 0, each once; then per boundary link and per inner node.
      const MeshBlock& mb = m.blocks[b];
      std::vector<std::uint64_t> order;
      std::unordered_set<std::uint64_t> seen;
      if (mb.meshed)
        for (std::int32_t k = 0; k < mb.linkCount; ++k)
          for (std::int32_t half : {2 * k + 1, 2 * k}) {
            // The first boundaryCount links lie on the block's boundary and have a triangle on one
            // side only.
            if (half == 2 * k && k < mb.boundaryCount) continue;
            std::array<std::int32_t, 3> c{};
            if (!TurnTriangle(m, b, half, c)) continue;
            const std::uint64_t key = TriangleKey(c[0], c[1], c[2]);
            // A triangle is met from several of its links. Its first meeting fixes its place in
            // the list, and the values read below are matched to triangles by that place alone.
            if (seen.insert(key).second) order.push_back(key);
          }
      std::vector<double> values;
      readDoubles(values, order.size());
      for (std::size_t k = 0; k < order.size(); ++k) r.triangles[order[k]] = values[k];
      const std::int32_t boundary = readInt();
      // The stored counts must equal the mesh's: otherwise the values belong to other points and
      // the following reads would be out of step.
      if (boundary != mb.boundaryCount) damaged();
      readDoubles(r.entry.boundary, static_cast<std::size_t>(boundary));
      const std::int32_t inner = readInt();
      if (inner != mb.innerCount) damaged();
      readDoubles(r.entry.inner, static_cast<std::size_t>(inner));
    }
  if (f.BytesLeft() != 0) damaged();
}

// Works in passes: node positions, in-use flags, corner search per block, triangle geometry,
// conductivities. Linked materials and temperatures must have been read before, as both enter the
// triangles. If a pass fails, the triangle list is emptied before the exception goes on, so no
// half-filled list remains.
void BuildEddyTriangles(EddyModel& model) {
  const ResultsLayout& L = *model.layout;
  const ResultsMesh& m = *model.mesh;
  const std::size_t nodes = L.NodeCount();
  std::vector<double>& x_ = model.x;
  std::vector<double>& y_ = model.y;
  x_.assign(nodes, 0);
  y_.assign(nodes, 0);
  model.inUse.assign(nodes, false);
  model.triangles.clear();
  // The nodes' positions and whether their entities are in use, as ForEachLayoutNode gives
  // them: the positions entity by entity in parallel (the vertices, the edges' inner nodes,
  // the blocks'), the flags (bits that neighbouring nodes share) on this thread, a range per
  // entity.
  const auto blockInner = [&](std::size_t b) { return static_cast<std::size_t>(std::max<std::int32_t>(m.blocks[b].innerCount, 0)); };
  // The coordinates are stored as x, y pairs, so node k sits at 2k and 2k + 1.
  const auto inner = [&](std::size_t base, const std::vector<float>& at, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      x_[base + k] = at[2 * k];
      y_[base + k] = at[2 * k + 1];
    }
  };
  SolverSpace::ParallelForChunks(m.vertices.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) {
      x_[v] = m.vertices[v].x;
      y_[v] = m.vertices[v].y;
    }
  });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m.edges.size(), 64), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t e = r.begin(); e < r.end(); ++e) inner(L.EdgeNodeBase(e), m.edges[e].inner, static_cast<std::size_t>(m.edges[e].InnerNodes()));
  });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m.blocks.size(), 4), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t b = r.begin(); b < r.end(); ++b) inner(L.BlockNodeBase(b), m.blocks[b].inner, blockInner(b));
  });
  for (std::size_t v = 0; v < m.vertices.size(); ++v) model.inUse[v] = L.VertexInUse(v);
  const auto flag = [&](std::size_t base, std::size_t count, bool inUse) {
    if (inUse) std::fill(model.inUse.begin() + static_cast<std::ptrdiff_t>(base), model.inUse.begin() + static_cast<std::ptrdiff_t>(base + count), true);
  };
  for (std::size_t e = 0; e < m.edges.size(); ++e) flag(L.EdgeNodeBase(e), static_cast<std::size_t>(m.edges[e].InnerNodes()), L.EdgeInUse(e));
  for (std::size_t b = 0; b < m.blocks.size(); ++b) flag(L.BlockNodeBase(b), blockInner(b), L.BlockInUse(b));
  // The blocks' triangles found in parallel, each block's as its corners (local numbers) in a
  // list of its own; then, at the offsets of the blocks in order, each made in place in the
  // model's list, in parallel again, with the conductivities of the blocks whose items have
  // no formula (a formula is evaluated on this thread, whose formula variables it reads). A
  // failure is reported for the first failing block, and within a block for its first
  // failing triangle, as one pass block by block would.
  struct Found {
    std::vector<std::int32_t> local;             ///< boundary nodes in loop order, then inner nodes
    std::vector<std::array<std::int32_t, 3>> corners;  ///< sorted local corners, in half order
    std::exception_ptr failure;                  ///< what ended the search, after these corners
  };
  std::vector<Found> found(m.blocks.size());
  tbb::parallel_for(std::size_t{0}, m.blocks.size(), [&](std::size_t b) {
    const MeshBlock& mb = m.blocks[b];
    // Leaves an empty entry, which takes no room in the offsets below.
    if (!L.BlockInUse(b)) return;
    Found& f = found[b];
    try {
      if (!mb.meshed) RaiseMessageText(SolverSpace::kMsgBlockNotMeshed, m.labels[static_cast<std::size_t>(mb.label)].name);
      std::vector<std::int32_t>& local = f.local;
      for (std::int32_t r : m.Loop(b)) {
        const std::size_t e = static_cast<std::size_t>(r >> 1);
        local.push_back(m.Origin(r));
        const int n = m.edges[e].InnerNodes();
        // Bit 0 of r tells the direction in which the loop runs along the edge. A reversed edge
        // gives its inner nodes backwards: three of them come as 2, 1, 0.
        for (int j = 0; j < n; ++j)
          local.push_back(static_cast<std::int32_t>(L.EdgeNodeBase(e)) + ((r & 1) ? n - 1 - j : j));
      }
      if (static_cast<std::int32_t>(local.size()) != mb.boundaryCount)
        throw SolverMessage(SolverSpace::kMsgCorruptMesh, "BuildGeometry", "boundary count");
      // Inner node k gets local number boundaryCount + k, the numbering used by the half-links'
      // nodes.
      for (std::int32_t k = 0; k < mb.innerCount; ++k) local.push_back(static_cast<std::int32_t>(L.BlockNodeBase(b)) + k);
      // Triangles: consecutive half-links around a node whose far nodes are linked, each taken
      // at the first half (in half order) that finds it.
      const std::vector<std::int32_t>& head = m.halfHead[b];
      // Halves h and h ^ 1 are the two directions of one link, so 4 and 5 belong to link 2.
      // head[h] is the node a half points to, and head[h ^ 1] the one it leaves.
      const std::int32_t halves = 2 * mb.linkCount;
      const std::size_t nodeCount = local.size();
      // The halves leaving each node, in half order: node k's are leaving[from[k] .. from[k + 1]).
      std::vector<std::int32_t> from(nodeCount + 1, 0), leaving(static_cast<std::size_t>(halves));
      // Each half is counted one place after its node, so that the running sum turns counts into
      // start positions: nodes with 2, 0 and 3 leaving halves give 0, 2, 2, 5.
      for (std::int32_t h = 0; h < halves; ++h) {
        const std::int32_t o = head[static_cast<std::size_t>(h ^ 1)];
        // As h runs over the halves, h ^ 1 runs over them too, so this checks the head of each
        // half before it serves as an index.
        if (o < 0 || static_cast<std::size_t>(o) >= nodeCount) throw SolverMessage(SolverSpace::kMsgCorruptMesh, "BuildGeometry", "node");
        ++from[static_cast<std::size_t>(o) + 1];
      }
      for (std::size_t k = 1; k <= nodeCount; ++k) from[k] += from[k - 1];
      {
        // A second copy of the starts serves as write positions, leaving from intact. Filling in
        // rising h keeps each node's list sorted, which foundBefore relies on to stop early.
        std::vector<std::int32_t> at(from.begin(), from.end() - 1);
        for (std::int32_t h = 0; h < halves; ++h) leaving[static_cast<std::size_t>(at[static_cast<std::size_t>(head[static_cast<std::size_t>(h ^ 1)])]++)] = h;
      }
      const auto linked = [&](std::int32_t a, std::int32_t c) {
        if (a < 0 || static_cast<std::size_t>(a) >= nodeCount) return false;
        for (std::int32_t p = from[static_cast<std::size_t>(a)]; p < from[static_cast<std::size_t>(a) + 1]; ++p)
          if (head[static_cast<std::size_t>(leaving[static_cast<std::size_t>(p)])] == c) return true;
        return false;
      };
      // The corners (sorted) of the triangle half h finds; false when it finds none.
      const auto finds = [&](std::int32_t h, std::array<std::int32_t, 3>& t) {
        // Half h runs from o to a, and the next half leads to the candidate third corner c. The
        // three form a triangle only if a link from a to c closes it.
        const std::int32_t o = head[static_cast<std::size_t>(h ^ 1)], a = head[static_cast<std::size_t>(h)];
        const std::int32_t nh = m.HalfNext(mb, h);
        if (nh < 0 || nh >= halves) return false;
        const std::int32_t c = head[static_cast<std::size_t>(nh)];
        if (c == a || c == o || !linked(a, c)) return false;
        t = {o, a, c};
        // Sorted corners let two finds of the same triangle be compared directly, whichever half
        // found it.
        std::sort(t.begin(), t.end());
        return true;
      };
      // Whether an earlier half, between two of the corners, finds the same triangle.
      const auto foundBefore = [&](std::int32_t h, const std::array<std::int32_t, 3>& t) {
        // A half that finds this triangle runs between two of its corners, so looking at the
        // halves leaving the three corners is enough and no set of seen triangles is needed.
        for (const std::int32_t u : t)
          for (std::int32_t p = from[static_cast<std::size_t>(u)]; p < from[static_cast<std::size_t>(u) + 1]; ++p) {
            const std::int32_t g = leaving[static_cast<std::size_t>(p)];
            if (g >= h) break;
            const std::int32_t v = head[static_cast<std::size_t>(g)];
            if (v != t[0] && v != t[1] && v != t[2]) continue;
            std::array<std::int32_t, 3> other;
            if (finds(g, other) && other == t) return true;
          }
        return false;
      };
      // 3 T = 2 L - B for T triangles over L links, B of them on the boundary.
      f.corners.reserve(static_cast<std::size_t>(2 * mb.linkCount) / 3 + 1);
      for (std::int32_t h = 0; h < halves; ++h) {
        // finds merely returns false for a bad next half; testing it here first makes damaged mesh
        // data an error instead of a missing triangle.
        const std::int32_t nh = m.HalfNext(mb, h);
        if (nh < 0 || nh >= halves) throw SolverMessage(SolverSpace::kMsgCorruptMesh, "BuildGeometry", "half-link");
        std::array<std::int32_t, 3> t;
        if (!finds(h, t) || foundBefore(h, t)) continue;
        for (int i = 0; i < 3; ++i)
          if (t[i] < 0 || static_cast<std::size_t>(t[i]) >= local.size()) throw SolverMessage(SolverSpace::kMsgCorruptMesh, "BuildGeometry", "node");
        f.corners.push_back(t);
      }
    } catch (...) {
      f.failure = std::current_exception();
    }
  });
  // Blocks with 3, 0 and 2 triangles give offsets 0, 3, 3, 5. Each block then writes a range of
  // its own, so the parallel pass needs no lock and the order does not depend on the threads.
  std::vector<std::size_t> offset(found.size() + 1, 0);
  for (std::size_t b = 0; b < found.size(); ++b) offset[b + 1] = offset[b] + found[b].corners.size();
  model.triangles.resize(offset.back());
  // Evaluates the conductivity at each triangle's centroid, passing the nodes along for linked
  // temperatures. It needs tri.n, so it runs after the block's geometry is made.
  const auto sigmas = [&](std::size_t b) {
    const AcBlockLabelRecord* label = model.BlockLabel(static_cast<std::int32_t>(b));
    for (std::size_t k = offset[b]; k < offset[b + 1]; ++k) {
      EddyTriangle& tri = model.triangles[k];
      const double x1 = x_[tri.n[0]], y1 = y_[tri.n[0]], x2 = x_[tri.n[1]], y2 = y_[tri.n[1]], x3 = x_[tri.n[2]], y3 = y_[tri.n[2]];
      const double cx = (x1 + x2 + x3) / 3, cy = (y1 + y2 + y3) / 3;
      tri.sigma = label ? model.SigmaAt(*label, cx, cy, tri.n) : 0;
    }
  };
  const auto withFormula = [&](std::size_t b) {
    const AcBlockLabelRecord* label = model.BlockLabel(static_cast<std::int32_t>(b));
    return label && (label->conductivity.value.IsFormula() || label->conductivity.temperature.IsFormula());
  };
  // The conductivities' failures come after every block's triangles are made, as they did.
  std::vector<std::exception_ptr> sigmaFailure(found.size());
  tbb::parallel_for(std::size_t{0}, found.size(), [&](std::size_t b) {
    Found& f = found[b];
    const ImportedMaterial* imported = model.linked.ImportedFor(static_cast<std::int32_t>(b));
    try {
      for (std::size_t k = 0; k < f.corners.size(); ++k) {
        const std::array<std::int32_t, 3>& t = f.corners[k];
        EddyTriangle& tri = model.triangles[offset[b] + k];
        tri.sigma = 0;
        // Negative means that no linked reluctivity was given for this triangle.
        tri.importedNu = -1;
        for (int i = 0; i < 3; ++i) tri.edgeWeight[i] = 1;
        // From the block's local numbers to the model's node numbers, which index positions,
        // temperatures and unknowns.
        for (int i = 0; i < 3; ++i) tri.n[i] = f.local[static_cast<std::size_t>(t[i])];
        tri.block = static_cast<std::int32_t>(b);
        const double x1 = x_[tri.n[0]], y1 = y_[tri.n[0]], x2 = x_[tri.n[1]], y2 = y_[tri.n[1]], x3 = x_[tri.n[2]], y3 = y_[tri.n[2]];
        // Twice the signed area. Sorting the corners lost their orientation, so the sign can be
        // either and is applied to b and c below.
        const double twice = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
        tri.area = 0.5 * std::fabs(twice);
        // The negated comparison also catches a NaN area, and the second test an infinite one.
        if (!(tri.area > 0) || !std::isfinite(tri.area)) throw SolverMessage(SolverSpace::kMsgDegenerateTriangle, "BuildGeometry");
        const double cy = (y1 + y2 + y3) / 3;
        if (imported && imported->perTriangle) {
          // Looked up by local corner numbers, the numbering under which ReadEddyLinkedInput
          // stored the values. No entry means that the mesh and the linked values disagree.
          const auto it = imported->triangles.find(TriangleKey(t[0], t[1], t[2]));
          if (it == imported->triangles.end()) throw SolverMessage(SolverSpace::kMsgCorruptMesh, "BuildGeometry", "imported triangle");
          tri.importedNu = it->second;
        }
        // Axisymmetric conduction takes the centroid's radius as a factor here; axisymmetric
        // magnetics puts its radius into the edge weights instead.
        tri.r = model.axisymmetric && model.kind == ProblemKind::AcConduction ? cy : 1.0;
        if (model.AxisymmetricMagnetic())
          for (int i = 0; i < 3; ++i) {
            // The radius at the middle of the edge from corner i to the next, rounded to float.
            // Corners at radii 1 and 3 give weight 1 / 2; an edge lying on the axis gets 0 instead
            // of a division by zero.
            const float rm = static_cast<float>((y_[tri.n[i]] + y_[tri.n[(i + 1) % 3]]) * 0.5);
            tri.edgeWeight[i] = rm > 0 ? 1 / static_cast<double>(rm) : 0.0;
          }
        // Edges i and i + 2 are the two that meet at corner i. With unit weights and r = 1 this is
        // area * 2 / 6, a third of the area per corner.
        for (int i = 0; i < 3; ++i) tri.nodeWeight[i] = tri.area * tri.r / 6 * (tri.edgeWeight[i] + tri.edgeWeight[(i + 2) % 3]);
        // Divided by twice the area, b and c are the gradient of the corner's linear shape
        // function. The sign makes them right for corners in clockwise order too.
        const double sign = twice > 0 ? 1.0 : -1.0;
        for (int i = 0; i < 3; ++i) {
          const int j = (i + 1) % 3, k2 = (i + 2) % 3;
          tri.b[i] = sign * (y_[static_cast<std::size_t>(tri.n[j])] - y_[static_cast<std::size_t>(tri.n[k2])]);
          tri.c[i] = sign * (x_[static_cast<std::size_t>(tri.n[k2])] - x_[static_cast<std::size_t>(tri.n[j])]);
        }
      }
    } catch (...) {
      f.failure = std::current_exception();  // before the search's end: the block's first
    }
    // Blocks with a formula wait for the serial loop at the end, and a failed block has no
    // finished triangles to evaluate.
    if (!f.failure && !f.corners.empty() && !withFormula(b)) {
      try {
        sigmas(b);
      } catch (...) {
        sigmaFailure[b] = std::current_exception();
      }
    }
    // Frees the block's lists as soon as they are used; the offsets already hold the counts needed
    // later.
    f.local = {};
    f.corners = {};
  });
  // Going through the blocks in order picks the same failure on each run, whichever thread failed
  // first.
  for (const Found& f : found)
    if (f.failure) {
      model.triangles.clear();
      std::rethrow_exception(f.failure);
    }
  for (const std::exception_ptr& e : sigmaFailure)
    if (e) {
      model.triangles.clear();
      std::rethrow_exception(e);
    }
  for (std::size_t b = 0; b + 1 < offset.size(); ++b)
    if (offset[b] != offset[b + 1] && withFormula(b)) sigmas(b);
}

// Later rules override earlier ones: labelled edges fix their nodes, a vertex's own potential
// replaces what its edges give, and the axis comes last. Positions and in-use flags must come from
// BuildEddyTriangles.
void PrescribeEddyNodes(EddyModel& model) {
  const ResultsLayout& L = *model.layout;
  const ResultsMesh& m = *model.mesh;
  const std::size_t nodes = L.NodeCount();
  std::vector<bool>& fixed = model.fixed;
  std::vector<Complex>& value = model.fixedValue;
  const std::vector<double>& x = model.x;
  const std::vector<double>& y = model.y;
  fixed.assign(nodes, false);
  value.assign(nodes, Complex(0, 0));
  std::vector<Complex> sum(m.vertices.size(), Complex(0, 0));
  std::vector<int> count(m.vertices.size(), 0);
  const bool flux = model.AxisymmetricMagnetic();
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!L.EdgeInUse(e) || m.edges[e].label < 0) continue;
    const AcEdgeLabelRecord* r = model.edges[static_cast<std::size_t>(m.edges[e].label)].get();
    if (!r || !(r->flags & AcEdgeFlag::kPotential)) continue;
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) {
      const std::size_t i = L.EdgeNodeBase(e) + static_cast<std::size_t>(k);
      fixed[i] = true;
      value[i] = EdgeFixedPhasorAt(r, x[i], y[i], flux);
    }
    // End vertices only collect here, since several labelled edges can meet in one. The loop over
    // the vertices settles them as the mean: edges giving 2 and 4 make 3.
    for (std::int32_t vi : m.edges[e].vertex) {
      const std::size_t v = static_cast<std::size_t>(vi);
      fixed[v] = true;
      sum[v] += EdgeFixedPhasorAt(r, x[v], y[v], flux);
      ++count[v];
    }
  }
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    // Keeps a vertex outside the solved region from counting as a fixed node.
    if (!L.VertexInUse(v)) {
      fixed[v] = false;
      continue;
    }
    const std::int32_t l = m.vertices[v].label;
    const AcVertexLabelRecord* r = l >= 0 ? model.vertices[static_cast<std::size_t>(l)].get() : nullptr;
    if (r && (r->flags & AcVertexFlag::kPotential)) {
      fixed[v] = true;
      value[v] = ItemPairPhasorAt(r->potential, x[v], y[v]);
    } else if (count[v] > 0) {
      value[v] = sum[v] / static_cast<double>(count[v]);
    }
  }
  // Around the axis r A vanishes on it.
  if (flux)
    for (std::size_t i = 0; i < nodes; ++i)
      if (model.inUse[i] && y[i] == 0) {
        fixed[i] = true;
        value[i] = 0;
      }
}

void CheckEddyFieldFixed(const EddyModel& model) {
  // The field is fixed by a prescribed node, or (omega not 0) by a conducting block of AC magnetics.
  bool fieldFixed = std::find(model.fixed.begin(), model.fixed.end(), true) != model.fixed.end();
  // A conducting triangle adds a term with omega times sigma on the potential itself, which fixes
  // its level. At omega = 0 that term vanishes, and without a prescribed node the potential would
  // be open to an added constant.
  if (!fieldFixed && model.omega != 0 && model.kind == ProblemKind::AcMagnetics)
    for (const EddyTriangle& t : model.triangles)
      if (t.sigma != 0) fieldFixed = true;
  if (!fieldFixed) throw SolverMessage(SolverSpace::kMsgFieldNotFixed, "CheckEddyFieldFixed");
}

// Groups blocks into conductors, sums their areas and weights and settles how each is driven.
// Returns the number of conductor unknowns that the field equations gain. The triangles must be
// finished, since the weights contain their conductivities, and the call changes flags in the
// block records that source assembly reads later.
std::int32_t BuildEddyConductors(EddyModel& model, SeriesBlocks series) {
  using namespace AcBlockFlag;
  using Conductor = EddyConductor;
  const ResultsMesh& m = *model.mesh;
  const int kind = model.kind;
  const bool withCircuit = model.circuit;
  std::vector<AcBlockLabelRecord*>& blocks_ = model.blockRecords;
  std::vector<EddyConductor>& conductors_ = model.conductors;
  std::vector<std::int32_t>& blockConductor_ = model.blockConductor;
  conductors_.clear();
  blockConductor_.assign(m.blocks.size(), -1);
  for (AcBlockLabelRecord* r : blocks_) {
    if (!r) continue;
    // Without a source there is no voltage to divide over separate blocks, so the label needs no
    // conductors of its own on that account.
    if (!withCircuit && (r->flags & kSeparate) && r->source.amplitude.IsZero()) r->flags &= ~kSeparate;
    // In a problem with a circuit, conducting labels take their drive from it, whatever their own
    // source says.
    if (withCircuit && r->Conducting(kind)) r->flags |= kInduced | kTotalCurrent | kSource;
  }
  for (std::size_t l = 0; l < blocks_.size(); ++l) {
    const AcBlockLabelRecord* r = blocks_[l];
    if (!r || !(r->flags & (kTotalCurrent | kSeparate))) continue;
    const bool conducting = r->Conducting(kind);
    const bool separate = (r->flags & kSeparate) != 0;
    Conductor proto;
    proto.label = static_cast<std::int32_t>(l);
    // A conductor has one source value for its whole extent, so the items are evaluated at the
    // origin and not per triangle.
    const Complex source = r->SourceAt(0, 0);
    if (withCircuit && conducting) {
      proto.drive = Conductor::circuit;
      proto.unitDensity = false;
    } else if (r->flags & kTotalCurrent) {
      // With induced current the density is not uniform, so the voltage that yields the given
      // current becomes an unknown. Without it the density is known at once as current over area.
      proto.drive = (r->flags & kInduced) ? Conductor::totalCurrent : Conductor::known;
      proto.given = source;
    } else {
      proto.drive = Conductor::known;  // voltage driven: density sigma U / depth
      proto.unitDensity = false;
      // The voltage per unit of conductor length; the conductivity comes in as a factor during
      // assembly.
      proto.given = conducting ? source / model.LoopLength() : Complex(0, 0);
    }
    const std::size_t first = conductors_.size();
    for (std::size_t b = 0; b < m.blocks.size(); ++b) {
      if (m.blocks[b].label != static_cast<std::int32_t>(l) || m.blocks[b].container >= 0) continue;
      // A label with three blocks makes three conductors when separate, otherwise one holding all
      // three. Blocks inside a container are left to the loop further down.
      if (separate || conductors_.size() == first) conductors_.push_back(proto);
      conductors_.back().blocks.push_back(static_cast<std::int32_t>(b));
      blockConductor_[b] = static_cast<std::int32_t>(conductors_.size() - 1);
    }
    if (conductors_.size() == first) conductors_.push_back(proto);  // a label without blocks of its own
  }
  for (Conductor& k : conductors_) {
    const AcBlockLabelRecord& l = *blocks_[static_cast<std::size_t>(k.label)];
    k.radial = model.AxisymmetricMagnetic() && (l.Conducting(kind) || (l.flags & kInverseRadius));
    // The voltage around a full turn is spread over 2 pi of angle; the division by the radius
    // comes from the radial weights.
    if (model.AxisymmetricMagnetic() && k.drive == Conductor::circuit) k.unit = 1 / (2 * std::numbers::pi);
  }
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    std::int32_t c = m.blocks[b].container;
    // Walks outward through the containers to the first one that has a conductor and the same
    // label, and joins it. The guard ends the walk after 64 steps, even if the containers formed a
    // ring.
    for (int guard = 0; c >= 0 && blockConductor_[b] < 0 && guard < 64; ++guard) {
      if (blockConductor_[static_cast<std::size_t>(c)] >= 0 &&
          m.blocks[static_cast<std::size_t>(c)].label == m.blocks[b].label) blockConductor_[b] = blockConductor_[static_cast<std::size_t>(c)];
      c = m.blocks[static_cast<std::size_t>(c)].container;
    }
  }
  // Areas and weights; a separate-block label shares its voltage by the blocks' weights. Whether
  // a block conducts is taken once per block (a constant or a curve: no formula is evaluated).
  std::vector<char> blockConducts(m.blocks.size(), 0);
  for (std::size_t b = 0; b < m.blocks.size(); ++b)
    if (blockConductor_[b] >= 0) blockConducts[b] = model.BlockLabel(static_cast<std::int32_t>(b))->Conducting(kind);
  // The terms of the conductors' triangles in parallel, chunk by chunk; added to their
  // conductors' sums in triangle order beside that.
  struct Terms {
    std::int32_t conductor;
    double area[3], weight[3];
  };
  // Rounded up, so that a last, partly filled chunk has its list too.
  std::vector<std::vector<Terms>> terms((model.triangles.size() + SolverSpace::kNodeChunk - 1) / SolverSpace::kNodeChunk);
  SolverSpace::OrderedChunkPipeline(
      model.triangles.size(),
      [&](std::size_t chunk, std::size_t begin, std::size_t end) {
        for (std::size_t e = begin; e < end; ++e) {
          const EddyTriangle& t = model.triangles[e];
          const std::int32_t c = blockConductor_[static_cast<std::size_t>(t.block)];
          if (c < 0) continue;
          const Conductor& k = conductors_[static_cast<std::size_t>(c)];
          const bool conducts = blockConducts[static_cast<std::size_t>(t.block)] != 0;
          // Room for the rest of the chunk is taken once, at its first conductor triangle; chunks
          // without one allocate nothing.
          if (terms[chunk].empty()) terms[chunk].reserve(end - e);
          Terms& out = terms[chunk].emplace_back();
          out.conductor = c;
          for (int j = 0; j < 3; ++j) {
            // The area follows the conductor's own radial setting, while the weight below takes
            // the radius in any axisymmetric magnetic problem and includes sigma. The weight thus
            // measures conductance, the area only the extent that a uniform density fills.
            out.area[j] = EddyModel::ShapeWeight(t, j, k.radial);
            out.weight[j] = (conducts ? t.sigma : 1.0) * EddyModel::ShapeWeight(t, j, model.AxisymmetricMagnetic());
          }
        }
      },
      [&](std::size_t chunk) {
        // A run of one conductor's terms is summed in registers (the same additions in the
        // same order): the sums are this stretch's critical path.
        std::int32_t at = -1;
        double area = 0, weight = 0;
        for (const Terms& t : terms[chunk]) {
          if (t.conductor != at) {
            if (at >= 0) {
              conductors_[static_cast<std::size_t>(at)].area = area;
              conductors_[static_cast<std::size_t>(at)].weight = weight;
            }
            // The sums continue from the stored values, because a conductor can return in a later
            // run or chunk.
            at = t.conductor;
            area = conductors_[static_cast<std::size_t>(at)].area;
            weight = conductors_[static_cast<std::size_t>(at)].weight;
          }
          for (int j = 0; j < 3; ++j) {
            area += t.area[j];
            weight += t.weight[j];
          }
        }
        if (at >= 0) {
          conductors_[static_cast<std::size_t>(at)].area = area;
          conductors_[static_cast<std::size_t>(at)].weight = weight;
        }
        // Swapping with an empty vector releases the memory at once, which clear would not do.
        std::vector<Terms>().swap(terms[chunk]);
      });
  // Picks conducting, voltage-driven conductors of separate labels, whose blocks form a series
  // connection.
  const auto seriesLabel = [&](const Conductor& k) {
    const AcBlockLabelRecord& l = *blocks_[static_cast<std::size_t>(k.label)];
    return k.drive == Conductor::known && !k.unitDensity && (l.flags & kSeparate) && l.Conducting(kind);
  };
  if (series == SeriesBlocks::unknownVoltages) {
    // The blocks of a conducting voltage-driven separate-block label are in series: each
    // block's voltage is unknown, their sum is the given voltage and their currents are
    // equal (at frequency 0 the voltage divides by the blocks' conductances).
    for (Conductor& k : conductors_) k.series = seriesLabel(k);
  } else {
    // The label's voltage divides over its blocks in series by their resistances, 1 / weight.
    for (Conductor& k : conductors_) {
      if (k.drive != Conductor::known || k.unitDensity || !(blocks_[static_cast<std::size_t>(k.label)]->flags & kSeparate)) continue;
      double inverseSum = 0;
      for (const Conductor& o : conductors_)
        if (o.label == k.label && o.weight > 0) inverseSum += 1 / o.weight;
      // Weights 1 and 3 give an inverse sum of 4/3, so the blocks take 3/4 and 1/4 of the voltage:
      // the poorer conductor gets more. Only weights are read from the other conductors, so
      // changing given inside the loop does no harm.
      if (k.weight > 0 && inverseSum > 0) k.given *= (1 / k.weight) / inverseSum;
    }
  }
  // Unknowns are numbered in conductor order; the number selects the conductor's vector in
  // unitLoads.
  std::int32_t unknowns = 0;
  for (Conductor& k : conductors_) {
    const char* name = blocks_[static_cast<std::size_t>(k.label)]->name;
    if (k.series) {
      // A series block without weight would carry no current at any voltage, so its equation could
      // not be solved.
      if (!(k.weight > 0)) RaiseMessageText(SolverSpace::kMsgConductorWithoutWeight, name);
      k.unknown = unknowns++;
    } else if (k.drive == Conductor::known && k.unitDensity) {
      if (!(k.area > 0)) RaiseMessageText(SolverSpace::kMsgConductorWithoutWeight, name);
      // The uniform density that carries the given current: 6 over an area of 3 gives 2.
      k.drive0 = k.given / k.area;
    } else if (k.drive == Conductor::known) {
      k.drive0 = k.given;
    } else {
      // Left here are circuit-driven conductors and total currents with induction. Both get an
      // unknown voltage and need a positive area and weight.
      if (!(k.area > 0) || !(k.weight > 0)) RaiseMessageText(SolverSpace::kMsgConductorWithoutWeight, name);
      k.unknown = unknowns++;
    }
  }
  return unknowns;
}

// Adds to vectors the caller has sized: loads with an entry per node, unitLoads with one such
// vector per conductor unknown. A conductor with an unknown voltage contributes its load for a
// drive of 1, to be scaled once the drive is known; one with a known drive goes straight into
// loads.
void AssembleEddySourceLoads(const EddyModel& model, std::vector<Complex>& loads, std::vector<std::vector<Complex>>& unitLoads) {
  const int kind = model.kind;
  for (const EddyTriangle& t : model.triangles) {
    const AcBlockLabelRecord& l = *model.BlockLabel(t.block);
    const std::int32_t ci = model.blockConductor[static_cast<std::size_t>(t.block)];
    if (ci >= 0) {
      const EddyConductor& k = model.conductors[static_cast<std::size_t>(ci)];
      // A voltage drives a density proportional to the local conductivity, so sigma enters per
      // triangle unless the drive is already a density.
      const double shape = (k.unitDensity ? 1.0 : (kind == ProblemKind::AcMagnetics ? t.sigma : 1.0)) * k.unit;
      if (k.unknown >= 0) {
        std::vector<Complex>& unit = unitLoads[static_cast<std::size_t>(k.unknown)];
        for (int i = 0; i < 3; ++i) unit[static_cast<std::size_t>(t.n[i])] += shape * EddyModel::ShapeWeight(t, i, k.radial);
      } else {
        for (int i = 0; i < 3; ++i) loads[static_cast<std::size_t>(t.n[i])] += k.drive0 * shape * EddyModel::ShapeWeight(t, i, k.radial);
      }
    } else if ((l.flags & AcBlockFlag::kSource) && !(model.circuit && l.Conducting(kind))) {
      // Sources outside conductors. Conducting labels in a circuit problem are left out, as their
      // current comes from the circuit and would otherwise count twice.
      const double cx = (model.x[t.n[0]] + model.x[t.n[1]] + model.x[t.n[2]]) / 3;
      const double cy = (model.y[t.n[0]] + model.y[t.n[1]] + model.y[t.n[2]]) / 3;
      const bool conducting = l.Conducting(kind) && kind == ProblemKind::AcMagnetics;
      // In a conducting label the source is a voltage, one value for the label, turned into a
      // density by sigma over the length. Elsewhere it is a density and may vary from triangle to
      // triangle.
      const Complex f = conducting ? l.SourceAt(0, 0) * t.sigma / model.LoopLength() : l.SourceAt(cx, cy);
      const bool radial = model.AxisymmetricMagnetic() && (conducting || (l.flags & AcBlockFlag::kInverseRadius));
      for (int i = 0; i < 3; ++i)
        loads[static_cast<std::size_t>(t.n[i])] += f * (kind == ProblemKind::AcConduction ? t.area / 3 : EddyModel::ShapeWeight(t, i, radial));
    }
  }
}

// Gaussian elimination with row pivoting for the small dense system of the conductors. Matrix and
// right-hand side are taken by value because the elimination overwrites them. An empty system
// returns an empty result.
std::vector<Complex> SolveConductorSystem(std::vector<std::vector<Complex>> A, std::vector<Complex> r, const char* where) {
  const std::size_t n = r.size();
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t p = c;
    for (std::size_t q = c + 1; q < n; ++q)
      if (std::abs(A[q][c]) > std::abs(A[p][c])) p = q;
    // Also true for a NaN pivot, which would otherwise be divided by.
    if (!(std::abs(A[p][c]) > 0)) throw SolverMessage(SolverSpace::kMsgBadPivot, where, "conductors");
    std::swap(A[p], A[c]);
    std::swap(r[p], r[c]);
    for (std::size_t q = c + 1; q < n; ++q) {
      const Complex f = A[q][c] / A[c][c];
      for (std::size_t k = c; k < n; ++k) A[q][k] -= f * A[c][k];
      r[q] -= f * r[c];
    }
  }
  std::vector<Complex> x(n, Complex(0, 0));
  for (std::size_t c = n; c-- > 0;) {
    Complex s = r[c];
    for (std::size_t k = c + 1; k < n; ++k) s -= A[c][k] * x[k];
    x[c] = s / A[c][c];
  }
  return x;
}

// The net current of one conductor: the part driven by the given voltage or density, less the part
// that the changing field induces in it.
Complex EddyConductorCurrent(const EddyModel& model, std::size_t conductor, const std::vector<Complex>& x, Complex drive) {
  // With the node weights of the assembly, so that the measure matches the discrete equations.
  // The terms of the conductor's triangles are taken in parallel, chunk by chunk into lists of
  // their own, and added in triangle order beside that, chunk after chunk as they are ready.
  const EddyConductor& c = model.conductors[conductor];
  const std::int32_t which = static_cast<std::int32_t>(conductor);
  const std::size_t count = model.triangles.size();
  std::vector<std::vector<Complex>> terms((count + SolverSpace::kNodeChunk - 1) / SolverSpace::kNodeChunk);
  // Changed only by add, which runs for one chunk at a time in order, so it needs no lock and
  // rounds the same way on each run.
  Complex sum = 0;
  const auto add = [&](std::size_t chunk) {
    for (const Complex& v : terms[chunk]) sum += v;
    std::vector<Complex>().swap(terms[chunk]);
  };
  const EddyTriangle* triangles = model.triangles.data();
  SolverSpace::OrderedChunkPipeline(count, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    std::vector<Complex>& out = terms[chunk];
    for (std::size_t k = begin; k < end; ++k) {
      const EddyTriangle& t = triangles[k];
      if (model.blockConductor[static_cast<std::size_t>(t.block)] != which) {
        // The triangles come block by block: the rest of this block's are passed over at once.
        const std::int32_t block = t.block;
        // A binary search for the end of this block's run. One is subtracted because the loop's
        // own increment then steps to the next block's first triangle.
        k = static_cast<std::size_t>(std::partition_point(triangles + k + 1, triangles + end, [&](const EddyTriangle& u) { return u.block == block; }) -
                                     triangles) - 1;
        continue;
      }
      if (out.empty()) out.reserve(3 * (end - k));
      const double shape = (c.unitDensity ? 1.0 : (model.kind == ProblemKind::AcMagnetics ? t.sigma : 1.0)) * c.unit;
      for (int j = 0; j < 3; ++j)
        out.push_back(drive * shape * EddyModel::ShapeWeight(t, j, c.radial) -
                      Complex(0, model.omega * t.sigma) * x[static_cast<std::size_t>(t.n[j])] * t.nodeWeight[j]);
    }
  }, add);
  return sum;
}

// The representative density of a conductor for the results, from the label's conductivity at its
// own temperature and not from linked temperatures. A conductivity of 0 or less is replaced by 1,
// so the result is then the drive itself and not zero.
Complex EddyConductorDensity(const EddyModel& model, const EddyConductor& c) {
  const AcBlockLabelRecord& l = *model.blockRecords[static_cast<std::size_t>(c.label)];
  const double s = (c.unitDensity || model.kind != ProblemKind::AcMagnetics) ? 1.0 : std::max(0.0f, l.conductivity.ValueAtOwnTemperature());
  return c.drive0 * c.unit * (c.unitDensity ? 1.0 : (s != 0 ? s : 1.0));
}

// Expects one value per layout node. Conductors beyond the end of densities keep what Resize gave
// them.
void FillEddyRawLayer(const EddyModel& model, const std::vector<Complex>& values, const std::vector<Complex>& densities,
                      AcRawLayer& layer) {
  layer.Resize(*model.layout, model.conductors.size());
  // The entries follow in the order of the blocks in use, the order in which ReadEddyLinkedInput
  // reads them.
  layer.blocks.flag = static_cast<std::int32_t>(model.linked.coupling & SolverSpace::Coupling::kBlockMaterial);
  layer.blocks.entries.clear();
  if (layer.blocks.flag)
    for (std::int32_t b : model.layout->BlocksInUse()) layer.blocks.entries.push_back(model.linked.imported[static_cast<std::size_t>(b)].entry);
  for (std::size_t i = 0; i < model.conductors.size() && i < densities.size(); ++i) {
    // Real and imaginary parts alternate: conductor 2 occupies places 4 and 5.
    layer.conductors[2 * i] = static_cast<float>(densities[i].real());
    layer.conductors[2 * i + 1] = static_cast<float>(densities[i].imag());
  }
  // The node values copied and checked chunk by chunk in parallel: values the file cannot
  // hold (beyond the float range) are a failure, never results.
  std::atomic<bool> storable = true;
  SolverSpace::ParallelForChunks(values.size(), [&](std::size_t begin, std::size_t end) {
    // Each chunk gathers its verdict locally and touches the shared flag only on failure. The flag
    // goes from true to false and not back, so the order of the chunks does not matter.
    bool ok = true;
    for (std::size_t i = begin; i < end; ++i) {
      layer.re[i] = values[i].real();
      layer.im[i] = values[i].imag();
      ok = ok && FiniteInSingle(layer.re[i]) && FiniteInSingle(layer.im[i]);
    }
    if (!ok) storable = false;
  });
  if (!storable || !AllFiniteInSingle(layer.conductors))
    throw SolverMessage(SolverSpace::kMsgNonFinite, "FillEddyRawLayer");
}

// Appends one record of 16 bytes, the voltage and then the current as four floats. The order of
// the calls is the order in the layer, and a value out of float range throws before anything is
// added.
void AppendEddyCircuitValues(AcRawLayer& layer, Complex voltage, Complex current) {
  const float v[4] = {static_cast<float>(voltage.real()), static_cast<float>(voltage.imag()),
                      static_cast<float>(current.real()), static_cast<float>(current.imag())};
  if (!AllFiniteInSingle(v)) throw SolverMessage(SolverSpace::kMsgNonFinite, "AppendEddyCircuitValues");
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(v);
  layer.circuit.values.insert(layer.circuit.values.end(), bytes, bytes + 16);
}

}  // namespace SolverSpaceEddy

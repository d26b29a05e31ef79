/*
 * Turns the raw displacements of a solved stress problem into strains and writes both to the final
 * results file. PostProcessStressFiles drives the work: it loads the mesh, builds the layout and
 * the discontinuity marks from the labels, reads the raw layer, recovers the strains and saves
 * them atomically. RecoverStrains gathers least-squares sums block by block and leaves those of
 * boundary nodes unsolved, so that sums of one node from several blocks can be added before
 * StrainFromSums solves them. Mesh, layout, marks and raw layer must belong together, because they
 * share node, edge and label indices without translation.
 */
#include "post/processing/stress/stress_post.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>
#include <string>

#include "core/formula/formula.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "post/processing/estimate.h"
#include "post/processing/general_post.h"
#include "results/results_file.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "problem/steps/solve_steps.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace kv::post {

using kv::base::ArchiveException;
using kv::base::File;

// Adds one neighbour at offset (dx, dy) whose displacement differs by (du, dv). The weight is one
// over the cubed distance, so near neighbours dominate. For dx = 2, dy = 0, du = 0.002: d2 = 4, w
// = 1/8, sxx grows by 0.5 and sxu by 0.0005, and their ratio 0.001 is the slope du/dx.
void StrainSums::Add(double dx, double dy, double du, double dv) {
  const double d2 = dx * dx + dy * dy;
  // A neighbour on the same spot has no direction and would divide by zero in the weight.
  if (d2 <= 0) return;
  const double w = 1.0 / (d2 * std::sqrt(d2));
  sxx += w * dx * dx, syy += w * dy * dy, sxy += w * dx * dy;
  sxu += w * dx * du, syu += w * dy * du, sxv += w * dx * dv, syv += w * dy * dv;
}

// Pooling is meaningful for sums taken about the same node; the result equals one fit over both
// sets of neighbours, not an average of two fits.
StrainSums& StrainSums::operator+=(const StrainSums& o) {
  sxx += o.sxx, syy += o.syy, sxy += o.sxy, sxu += o.sxu, syu += o.syu, sxv += o.sxv, syv += o.syv;
  return *this;
}

// Solves two 2x2 normal systems that share one matrix, one for the gradient of u and one for that
// of v.
StrainTriple StrainFromSums(const StrainSums& s) {
  const double D = s.sxx * s.syy - s.sxy * s.sxy;
  // The limit is relative, so it doesn't depend on the mesh's length unit. Neighbours all on one
  // line give D = 0, for example sxx = syy = sxy = 1. The negated comparison also catches empty
  // sums and NaN, which would pass a plain "too small" test.
  if (!(std::fabs(D) > 1e-12 * (s.sxx * s.syy)) || !std::isfinite(D)) return {};
  StrainTriple t;
  t.xx = (s.syy * s.sxu - s.sxy * s.syu) / D;
  t.yy = (s.sxx * s.syv - s.sxy * s.sxv) / D;
  // Half the sum of du/dy and dv/dx, both still to be divided by D: slopes of 2e-4 and 4e-4 give
  // 3e-4.
  t.xy = ((s.sxx * s.syu - s.sxy * s.sxu) + (s.syy * s.sxv - s.sxy * s.syv)) / (2 * D);
  return t;
}

// The result runs parallel to mesh.labels. A record is demanded for kinds 0, 1 and 2 wherever the
// mesh uses them, so a missing edge or vertex label stops the step here too, although block labels
// alone fill the facts.
std::vector<BlockLabelFacts> StressLabelFacts(const ResultsMesh& mesh, const LabelFinder& find) {
  std::vector<BlockLabelFacts> facts(mesh.labels.size());
  for (std::size_t i = 0; i < mesh.labels.size(); ++i) {
    const MeshLabel& l = mesh.labels[i];
    for (int labelKind = 0; labelKind < 3; ++labelKind) {
      // One bit per kind: kinds = 5 asks for kinds 0 and 2 and skips 1.
      if (!(l.kinds & (1u << labelKind))) continue;
      const LabelData* data = find ? find(l.name, labelKind) : nullptr;
      if (!data) throw MissingLabel{kv::post::MissingLabelMessage(labelKind), l.name};
      if (labelKind != 0) continue;
      StoredStressBlockLabel block;
      ReadStoredStressBlockLabel(block, *data);
      facts[i].material = block.elastic;
    }
  }
  return facts;
}

// Both vectors are indexed by model label, and one name may serve as block and edge label at once.
// Entries of labels without the matching kind keep their defaults, which the marks then compare
// like other values.
StressLabelRecords LoadStressLabelRecords(const ResultsMesh& mesh, const LabelFinder& find) {
  StressLabelRecords r;
  r.blocks.resize(mesh.labels.size());
  r.edgeFlags.assign(mesh.labels.size(), 0);
  for (std::size_t i = 0; i < mesh.labels.size(); ++i) {
    const MeshLabel& l = mesh.labels[i];
    for (int labelKind = 0; labelKind < 2; ++labelKind) {
      if (!(l.kinds & (1u << labelKind))) continue;
      const LabelData* data = find ? find(l.name, labelKind) : nullptr;
      if (!data) throw MissingLabel{kv::post::MissingLabelMessage(labelKind), l.name};
      if (labelKind == 0) {
        StoredStressBlockLabel stored;
        ReadStoredStressBlockLabel(stored, *data);
        StressLabelRecords::Block& b = r.blocks[i];
        if (stored.elastic) {
          b.constants = true;
          b.polar = stored.polar;
          std::copy(stored.elasticity, stored.elasticity + 7, b.elastic);
        }
        if (stored.thermal) {
          b.thermal = true;
          std::copy(stored.thermalStrain.alpha, stored.thermalStrain.alpha + 3, b.alpha);
          b.difference = stored.thermalStrain.temperatures[0];
        }
      } else {
        StoredStressEdgeLabel stored;
        ReadStoredStressEdgeLabel(stored, *data);
        std::uint16_t& f = r.edgeFlags[i];
        if (stored.fixedX) f |= 0x04;
        if (stored.fixedY) f |= 0x08;
        // A force and a pressure share one bit, since the marks need to know that a load exists,
        // not which.
        if (stored.force || stored.pressureGiven) f |= 0x02;
      }
    }
  }
  return r;
}

// Gives one byte per edge. Edges that are not interfaces stay 0 even if their label fixes or loads
// them.
std::vector<std::uint8_t> MarkStressDiscontinuities(const ResultsLayout& layout, const StressLabelRecords& labels) {
  const ResultsMesh& m = layout.Mesh();
  std::vector<std::uint8_t> mark(m.edges.size(), 0);
  // The limit is 0.001 of the two magnitudes together: 200 and 200.3 differ by 0.3, below 0.4003,
  // and count as equal; 200 and 201 do not. Zero differs from any other finite value.
  auto differs = [](double a, double b) { return a != b && std::fabs(a - b) > 0.001 * (std::fabs(a) + std::fabs(b)); };
  // Compares values first, then formulas. A formula on one side alone is a difference, and two
  // formulas are compared as text, so the same expression written in another way counts as
  // different.
  auto itemDiffers = [](const DataItemTemperatureRO<float>& a, const DataItemTemperatureRO<float>& b) {
    if (a.DiffersValue(b)) return true;
    const Formula* fa = a.GetFormula();
    const Formula* fb = b.GetFormula();
    if (!fa || !fb) return (fa != nullptr) != (fb != nullptr);
    return std::string(fa->GetText()) != fb->GetText();
  };
  // Stands in for a block without thermal data: zero expansion and a default temperature item.
  const StressLabelRecords::Block none;
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!layout.IsInterface(e)) continue;
    const MeshEdge& edge = m.edges[e];
    const std::int32_t l0 = m.blocks[static_cast<std::size_t>(edge.face[0])].label;
    const std::int32_t l1 = m.blocks[static_cast<std::size_t>(edge.face[1])].label;
    bool md = false;
    // A shared label means the same material, and a negative index means no label, which must not
    // reach the blocks vector.
    if (l0 != l1 && l0 >= 0 && l1 >= 0) {
      const StressLabelRecords::Block& a = labels.blocks[static_cast<std::size_t>(l0)];
      const StressLabelRecords::Block& b = labels.blocks[static_cast<std::size_t>(l1)];
      md = a.polar != b.polar;
      for (int k = 0; k < 7 && !md; ++k) md = differs(a.elastic[k], b.elastic[k]);
      if (!md && (a.thermal || b.thermal)) {
        const StressLabelRecords::Block& ta = a.thermal ? a : none;
        const StressLabelRecords::Block& tb = b.thermal ? b : none;
        for (int k = 0; k < 3 && !md; ++k) md = differs(ta.alpha[k], tb.alpha[k]);
        if (!md) md = itemDiffers(ta.difference, tb.difference);
      }
    }
    // 0x0E joins the load and both fixing bits. A load or support on the edge can make the strain
    // jump across it even within one material.
    if (!md && edge.label >= 0 && (labels.edgeFlags[static_cast<std::size_t>(edge.label)] & 0x0E)) md = true;
    mark[e] = md ? 1 : 0;
  }
  return mark;
}

namespace {

/// Layout node of each boundary node of a block (loop order, as the model file numbers them)
/// with its loop end and its position on that end's edge (-1 for the end's start vertex).
struct BoundaryNode {
  std::size_t node;
  std::int32_t end;
  int position;
};

// Lists the boundary in loop order. An entry r holds the edge in r >> 1 and the direction in its
// low bit: r = 11 is edge 5 walked backwards, and its three inner nodes then come as 2, 1, 0.
std::vector<BoundaryNode> BoundaryNodes(const ResultsLayout& layout, std::size_t b) {
  const ResultsMesh& m = layout.Mesh();
  std::vector<BoundaryNode> out;
  for (std::int32_t r : m.Loop(b)) {
    const std::size_t e = static_cast<std::size_t>(r >> 1);
    const int n = m.edges[e].InnerNodes();
    // Just the start vertex is added; the end vertex follows as the start of the next edge in the
    // loop.
    out.push_back({static_cast<std::size_t>(m.Origin(r)), r, -1});
    for (int j = 0; j < n; ++j) {
      const int k = (r & 1) ? n - 1 - j : j;
      out.push_back({layout.EdgeNodeBase(e) + static_cast<std::size_t>(k), r, k});
    }
  }
  return out;
}

}  // namespace

// Works in three passes: blocks collect sums, then edge nodes and finally vertices are solved from
// them. The vertex pass reads endSums, which are complete only after the last block.
void RecoverStrains(const ResultsLayout& layout, const StressRawLayer& raw, StressFinalLayer& out,
                    const std::function<void(std::size_t, std::size_t)>& afterBlock,
                    const std::vector<std::uint8_t>& discontinuity) {
  const ResultsMesh& m = layout.Mesh();
  auto separate = [&](std::size_t e) { return discontinuity.empty() ? layout.IsInterface(e) : discontinuity[e] != 0; };
  out.Resize(layout);
  out.D = raw.D;
  // endSums has a place for both ends of an edge; sideSums uses the same slot numbers as out.E.
  std::vector<StrainSums> endSums(2 * m.edges.size()), sideSums(layout.VectorCount());
  std::vector<Vec2d> position(layout.NodeCount());
  for (std::size_t v = 0; v < m.vertices.size(); ++v) position[v] = {m.vertices[v].x, m.vertices[v].y};
  for (std::size_t e = 0; e < m.edges.size(); ++e)
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k)
      position[layout.EdgeNodeBase(e) + static_cast<std::size_t>(k)] = {m.edges[e].inner[2 * static_cast<std::size_t>(k)],
                                                                         m.edges[e].inner[2 * static_cast<std::size_t>(k) + 1]};
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    if (layout.BlockInUse(b) && !m.blocks[b].linkNext.empty()) {
      const MeshBlock& mb = m.blocks[b];
      const std::vector<BoundaryNode> boundary = BoundaryNodes(layout, b);
      // The links below use the model file's local numbers. With a different boundary count they
      // would join the wrong nodes.
      if (static_cast<std::int32_t>(boundary.size()) != mb.boundaryCount)
        throw ArchiveException(ArchiveException::badIndex, "block boundary of the model mesh");
      const std::size_t nb = boundary.size(), ni = static_cast<std::size_t>(mb.innerCount);
      // Local numbers run over the boundary first, then the inner nodes: with nb = 40, local 43 is
      // inner node 3.
      std::vector<std::size_t> node(nb + ni);
      for (std::size_t k = 0; k < nb; ++k) node[k] = boundary[k].node;
      for (std::size_t k = 0; k < ni; ++k) {
        node[nb + k] = layout.BlockNodeBase(b) + k;
        position[node[nb + k]] = {mb.inner[2 * k], mb.inner[2 * k + 1]};
      }
      std::vector<StrainSums> sums(nb + ni);
      const std::vector<std::int32_t>& head = m.halfHead[b];
      // Entries h and h + 1 are the two nodes of one mesh link; pairs with an unusable index are
      // skipped.
      for (std::size_t h = 0; h + 1 < head.size(); h += 2) {
        const std::int32_t a = head[h], c = head[h + 1];
        if (a < 0 || c < 0 || static_cast<std::size_t>(a) >= node.size() || static_cast<std::size_t>(c) >= node.size()) continue;
        const std::size_t na = node[static_cast<std::size_t>(a)], nc = node[static_cast<std::size_t>(c)];
        const double dx = position[nc].x - position[na].x, dy = position[nc].y - position[na].y;
        const double du = raw.D[nc].x - raw.D[na].x, dv = raw.D[nc].y - raw.D[na].y;
        sums[static_cast<std::size_t>(a)].Add(dx, dy, du, dv);
        // Seen from the other end all four differences change sign, which cancels in the products.
        sums[static_cast<std::size_t>(c)].Add(-dx, -dy, -du, -dv);
      }
      // Inner nodes have neighbours in this block alone, so they can be solved at once.
      for (std::size_t k = 0; k < ni; ++k) out.E[layout.BlockVectorBase(b) + k] = StrainFromSums(sums[nb + k]);
      for (std::size_t k = 0; k < nb; ++k) {
        const BoundaryNode& bn = boundary[k];
        if (bn.position < 0) {
          endSums[static_cast<std::size_t>(bn.end)] += sums[k];
        } else {
          const std::size_t e = static_cast<std::size_t>(bn.end >> 1);
          // Two slots per node, the direction bit choosing the side: position 2 on a reversed edge
          // lands at base + 5.
          sideSums[layout.EdgeVectorBase(e) + 2 * static_cast<std::size_t>(bn.position) + static_cast<std::size_t>(bn.end & 1)] += sums[k];
        }
      }
    }
    if (afterBlock) afterBlock(b + 1, m.blocks.size());
  }
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!layout.EdgeInUse(e)) continue;
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) {
      const std::size_t slot = layout.EdgeVectorBase(e) + 2 * static_cast<std::size_t>(k);
      if (separate(e)) {
        out.E[slot] = StrainFromSums(sideSums[slot]);
        out.E[slot + 1] = StrainFromSums(sideSums[slot + 1]);
      } else {
        // Both slots receive the same triple, so a reader may take either side. A side without a
        // block in use adds zeros and leaves the fit unchanged.
        StrainSums both = sideSums[slot];
        both += sideSums[slot + 1];
        out.E[slot] = out.E[slot + 1] = StrainFromSums(both);
      }
    }
  }
  // Vertices: the edge ends are fitted in groups between material discontinuities (and the
  // first gap of the blocks in use); each sector writes the strain of its closing end's group.
  std::vector<StrainTriple> endStrain(2 * m.edges.size());
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    if (!layout.VertexInUse(v)) continue;
    const std::vector<std::int32_t>& ring = layout.Ring(v);
    if (ring.empty()) continue;
    const std::vector<std::int32_t> closings =
        layout.WalkSectors(v, [&](std::int32_t end) { return separate(static_cast<std::size_t>(end >> 1)); });
    auto at = [&](std::int32_t end) {
      return static_cast<std::size_t>(std::find(ring.begin(), ring.end(), end) - ring.begin());
    };
    // A single cut still leaves one connected group, so the whole ring is pooled.
    if (closings.size() <= 1) {
      StrainSums all;
      for (std::int32_t end : ring) all += endSums[static_cast<std::size_t>(end)];
      const StrainTriple t = StrainFromSums(all);
      for (std::int32_t end : ring) endStrain[static_cast<std::size_t>(end)] = t;
    } else {
      for (std::size_t s = 0; s < closings.size(); ++s) {
        const std::size_t to = at(closings[s]);
        // A group starts just after the previous closing and wraps round the ring. With six ends
        // and closings at positions 1 and 4, the first group is 5, 0, 1 and the second 2, 3, 4.
        // Adding the size before subtracting 1 keeps the unsigned index from wrapping below zero.
        std::size_t from = (at(closings[(s + closings.size() - 1) % closings.size()]) + 1) % ring.size();
        StrainSums pooled;
        // The end test comes after the addition, so the closing end is included and a group of one
        // end works.
        for (std::size_t k = from;; k = (k + 1) % ring.size()) {
          pooled += endSums[static_cast<std::size_t>(ring[k])];
          if (k == to) break;
        }
        const StrainTriple t = StrainFromSums(pooled);
        for (std::size_t k = from;; k = (k + 1) % ring.size()) {
          endStrain[static_cast<std::size_t>(ring[k])] = t;
          if (k == to) break;
        }
      }
    }
    const std::size_t base = layout.VertexVectorBase(v);
    const std::span<const std::int32_t> sectors = layout.SectorClosings(v);
    // With one sector there is one slot to fill, and the first end of the ring supplies it.
    if (layout.SectorCount(v) == 1 || sectors.empty()) {
      out.E[base] = endStrain[static_cast<std::size_t>(ring.front())];
      continue;
    }
    for (std::size_t s = 0; s < sectors.size(); ++s) out.E[base + s] = endStrain[static_cast<std::size_t>(sectors[s])];
  }
}

// Everything is read, computed and checked before the output is opened, so a cancel or a bad input
// never touches the previous final file.
void PostProcessStressFiles(const StressPostJob& job) {
  File raw(job.rawPath, File::modeRead | File::shareExclusive);
  const ResultsFileHeader header = ReadResultsFrame(raw);
  const ResultsMesh mesh = ResultsMesh::Load(job.modelPath);
  ResultsProblem problem;
  problem.kind = KindCode(ProblemKind::Stress);
  problem.axisymmetric = mesh.Axisymmetric();
  const ResultsLayout layout(mesh, problem, StressLabelFacts(mesh, job.findLabel));
  const std::vector<std::uint8_t> discontinuity = MarkStressDiscontinuities(layout, LoadStressLabelRecords(mesh, job.findLabel));
  StressRawLayer layer;
  ReadStressRawLayer(raw, layout, layer, raw.GetLength());
  // Bytes left after the layer mean that the file doesn't fit this mesh and layout.
  if (raw.GetPosition() != raw.GetLength()) throw ArchiveException(ArchiveException::badIndex, raw.PathText());
  StressFinalLayer final;
  RecoverStrains(layout, layer, final, [&](std::size_t done, std::size_t total) {
    // Cancelling works by an exception that passes through RecoverStrains. Progress is rounded
    // down: 3 of 8 blocks report 37.
    if (job.checkCancel) job.checkCancel();
    if (job.progress) job.progress(static_cast<int>(done * 100 / std::max<std::size_t>(total, 1)));
  }, discontinuity);
  final.flag = layer.marker;
  CheckFinalLayerStorable(final);
  // Written beside the final name and renamed over it when complete (a link there is
  // replaced): until then the previous final file stays whole.
  kv::base::AtomicSaveFile out(job.finalPath, 0644, kv::base::SaveLinks::replace);
  WriteResultsFrame(out, header);
  WriteStressFinalLayer(out, layout, final);
  // Has to come last: the new file takes the final name here, after both writes have succeeded.
  out.Commit();
}

// The callbacks hold problem and dialog by reference, which is sound because the job runs to its
// end inside the lambda.
int PostProcessResultsStress(CProblemDoc& problem, SolveDialog& dialog) {
  return RunResultsStep(problem, dialog, [&](const std::string& rawPath, const std::string& finalPath) {
    StressPostJob job;
    job.rawPath = rawPath;
    job.finalPath = finalPath;
    job.modelPath = problem.GetModelPath();
    job.findLabel = ProblemLabelFinder(problem);
    job.checkCancel = [&] { CheckResultsCancel(problem, dialog); };
    job.progress = [&](int percent) {
      dialog.SetProgress(percent, SolveDialog::kSimpleBar);
      dialog.SetStatus(kMsgResultsPercent, percent, '%');
    };
    PostProcessStressFiles(job);
  });
}

}  // namespace kv::post

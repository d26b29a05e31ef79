#include "post/processing/harmonic/ac_post.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <tbb/parallel_invoke.h>

#include "common/problem_kind.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/services/background_release.h"
#include "post/processing/field_recovery.h"
#include "post/processing/general_post.h"
#include "results/results_file.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "problem/steps/solve_steps.h"

namespace kv::post {

using kv::base::ArchiveException;
using kv::base::File;

namespace {

bool Differs(double a, double b) { return a != b && std::fabs(a - b) > 0.001 * (std::fabs(a) + std::fabs(b)); }

/// General label records that carry what the general recovery asks of the AC labels: the
/// material tensor of the corrections (kind 6 the reluctivity pair, kind 8 the conductivity
/// pair; no curve is evaluated), the polar bit, the edge and vertex label bits.
GeneralLabels RecoveryLabels(const AcLabels& ac) {
  GeneralLabels g;
  const std::size_t n = ac.blocks.size();
  g.blocks.resize(n);
  g.edges.resize(n);
  g.vertices.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (const AcBlockLabel* b = ac.blocks[i].get()) {
      auto r = std::make_unique<GeneralBlockLabel>();
      r->flags = static_cast<std::uint16_t>(b->flags & (kAcBlockMaterial | kAcBlockPolar));
      const float* pair = ac.kind == ProblemKind::AcConduction ? b->conductivityPair : b->pair;
      r->pair[0] = pair[0];
      r->pair[1] = pair[1];
      g.blocks[i] = std::move(r);
    }
    if (const AcEdgeLabel* e = ac.edges[i].get()) {
      auto r = std::make_unique<GeneralEdgeLabel>();
      r->flags = static_cast<std::uint16_t>(e->flags & (kAcEdgePotential | kAcEdgeSurfaceLoad | kAcEdgeTied | kAcEdgeMatched));
      g.edges[i] = std::move(r);
    }
    if (const AcVertexLabel* v = ac.vertices[i].get()) {
      auto r = std::make_unique<GeneralVertexLabel>();
      r->flags = static_cast<std::uint16_t>(v->flags & (kAcVertexPotential | kAcVertexPointLoad));
      g.vertices[i] = std::move(r);
    }
  }
  return g;
}

}  // namespace

void RecoverAcLayer(const ResultsLayout& layout, const AcLabels& labels, const AcRawLayer& raw, AcFinalLayer& out,
                    const std::function<void(std::size_t, std::size_t)>& afterBlock) {
  const ResultsMesh& mesh = layout.Mesh();
  const int kind = labels.kind;
  const auto edgeLabel = [&](std::size_t e) -> const AcEdgeLabel* {
    const std::int32_t l = mesh.edges[e].label;
    return l >= 0 && static_cast<std::size_t>(l) < labels.edges.size() ? labels.edges[static_cast<std::size_t>(l)].get() : nullptr;
  };
  // The rules of the real part (imaginary false) or of the imaginary one.
  const auto rulesOf = [&](bool imaginary) {
    GeneralFieldRecovery::Rules rules;
    rules.materialsDiffer = [&](std::int32_t a, std::int32_t b) {
      const AcBlockLabel* l0 = a >= 0 ? labels.blocks[static_cast<std::size_t>(a)].get() : nullptr;
      const AcBlockLabel* l1 = b >= 0 ? labels.blocks[static_cast<std::size_t>(b)].get() : nullptr;
      if (!l0 || !l1) return true;
      if ((l0->flags ^ l1->flags) & kAcBlockPolar) return true;
      if ((l0->flags | l1->flags) & kAcBlockNonlinear) return true;
      if (Differs(l0->pair[0], l1->pair[0]) || Differs(l0->pair[1], l1->pair[1])) return true;
      // In AC magnetics labels that differ only in conductivity make no discontinuity.
      return kind == ProblemKind::AcConduction && (Differs(l0->conductivityPair[0], l1->conductivityPair[0]) ||
                           Differs(l0->conductivityPair[1], l1->conductivityPair[1]));
    };
    rules.surfaceLoad = [&, imaginary](std::size_t e, double x, double y) {
      const AcEdgeLabel* l = edgeLabel(e);
      if (!l) return 0.0;
      const std::complex<double> load = l->SurfaceLoadAt(x, y);
      return imaginary ? load.imag() : load.real();
    };
    rules.zeroPotential = [&](std::size_t e) {
      const AcEdgeLabel* l = edgeLabel(e);
      return !l || l->ZeroPotential();
    };
    rules.correctEdge = [&](std::size_t e) {
      if (kind != ProblemKind::AcConduction) return false;
      // An edge beside a block that does not conduct at all is left as recovered.
      for (int side = 0; side < 2; ++side) {
        const std::int32_t end = static_cast<std::int32_t>(2 * e) + side;
        if (!layout.FaceInUse(end)) continue;
        const std::int32_t l = mesh.blocks[static_cast<std::size_t>(mesh.Face(end))].label;
        const AcBlockLabel* b = labels.blocks[static_cast<std::size_t>(l)].get();
        if (b && b->conductivityPair[0] == 0 && b->conductivityPair[1] == 0) return false;
      }
      return true;
    };
    return rules;
  };
  // The real and the imaginary part recovered side by side, each by a recovery of its own;
  // the progress counts the blocks of both, reported one at a time.
  std::mutex reporting;
  std::size_t done[2] = {0, 0};
  GeneralFinalLayer parts[2];
  const auto recover = [&](int pass) {
    auto held = std::make_unique<GeneralFieldRecovery>(layout, RecoveryLabels(labels));
    GeneralFieldRecovery& recovery = *held;
    recovery.SetRules(rulesOf(pass == 1));
    recovery.afterBlock = [&, pass](std::size_t blockDone, std::size_t total) {
      const std::lock_guard<std::mutex> lock(reporting);
      done[pass] = blockDone;
      if (afterBlock) afterBlock(done[0] + done[1], 2 * total);
    };
    GeneralRawLayer part;
    part.Resize(layout);
    part.permeability = raw.blocks;
    part.U = pass == 0 ? raw.re : raw.im;
    recovery.Process(part, 0, parts[pass]);
    // The recovery's many small block lists and the pass's input are freed on the release
    // thread, beside the steps that follow (its rules, which it no longer calls, refer to this
    // frame; freeing them calls none).
    kv::base::ReleaseInBackground(std::move(held), kv::base::FreedPages::returned, kv::base::ReleaseOf::finishedProblem);
    kv::base::ReleaseInBackground(std::make_unique<GeneralRawLayer>(std::move(part)), kv::base::FreedPages::returned,
                                  kv::base::ReleaseOf::finishedProblem);
  };
  tbb::parallel_invoke([&] { recover(0); }, [&] { recover(1); });
  GeneralFinalLayer& re = parts[0];
  GeneralFinalLayer& im = parts[1];

  // Every part of the output is taken whole (no sizing first, which would write zeros over
  // large lists that are replaced at once).
  out.circuit = raw.circuit;
  out.conductors = raw.conductors;
  out.permeability = raw.blocks;
  out.re = std::move(re.U);
  out.im = std::move(im.U);
  out.Fre = std::move(re.V);
  out.Fim = std::move(im.V);
}

void PostProcessAcFiles(const AcPostJob& job) {
  File raw(job.rawPath, File::modeRead | File::shareExclusive);
  const ResultsFileHeader header = ReadResultsFrame(raw);
  // The solve that made the raw file may have left the model's mesh as it read it, and its
  // layout of that mesh.
  std::shared_ptr<const ResultsMesh> meshHeld = TakeOrLoadResultsMesh(job.modelPath);
  const ResultsMesh& mesh = *meshHeld;
  ResultsProblem problem = job.problem;
  problem.layered = false;
  auto labelsHeld = std::make_shared<const AcLabels>(LoadAcLabels(mesh, problem.kind, job.findLabel));
  const AcLabels& labels = *labelsHeld;
  std::shared_ptr<const ResultsLayout> layoutHeld = TakeOrMakeResultsLayout(mesh, problem, labels.Facts());
  const ResultsLayout& layout = *layoutHeld;
  auto layerHeld = std::make_shared<AcRawLayer>();
  AcRawLayer& layer = *layerHeld;
  ReadAcRawLayer(raw, layout, layer, labels.ConductorCount(layout), raw.GetLength());
  raw.Close();
  auto finalHeld = std::make_shared<AcFinalLayer>();
  AcFinalLayer& final = *finalHeld;
  RecoverAcLayer(layout, labels, layer, final, [&](std::size_t done, std::size_t total) {
    if (job.checkCancel) job.checkCancel();
    if (job.progress) job.progress(static_cast<int>(done * 100 / std::max<std::size_t>(total, 1)));
  });
  CheckFinalLayerStorable(final);
  if (job.rawDone) job.rawDone();
  // Written beside the final name and renamed over it when complete (a link there is
  // replaced): until then the previous final file stays whole.
  kv::base::AtomicSaveFile out(job.finalPath, 0644, kv::base::SaveLinks::replace);
  WriteResultsFrame(out, header);
  WriteAcFinalLayer(out, layout, final);
  // The fields, the labels, the layout and the mesh are freed while the file is committed (or
  // left to the process's exit when the process ends after this problem).
  kv::base::ReleaseInBackground([f = std::move(finalHeld), l = std::move(layerHeld), o = std::move(layoutHeld),
                                 b = std::move(labelsHeld), m = std::move(meshHeld)]() mutable {
    f.reset();
    l.reset();
    o.reset();  // before the mesh it was made over
    b.reset();
    m.reset();
  }, kv::base::FreedPages::returned, kv::base::ReleaseOf::finishedProblem);
  out.Commit();
}

int PostProcessResultsEddy(CProblemDoc& problem, SolveDialog& dialog) {
  return RunResultsStep(problem, dialog, [&](const std::string& rawPath, const std::string& finalPath) {
    AcPostJob job;
    job.rawPath = rawPath;
    job.finalPath = finalPath;
    job.modelPath = problem.GetModelPath();
    job.problem = ResultsProblemOf(problem);
    job.findLabel = ProblemLabelFinder(problem);
    job.checkCancel = [&] { CheckResultsCancel(problem, dialog); };
    job.progress = [&](int percent) {
      dialog.SetProgress(percent, SolveDialog::kSimpleBar);
      dialog.SetStatus(kMsgResultsPercent, percent, '%');
    };
    job.rawDone = [&rawPath] { kv::base::RemoveFileInBackground(rawPath); };
    PostProcessAcFiles(job);
  });
}

// ---- error estimate ----------------------------------------------------------------------------

double AcFieldNorm(const AcBlockLabel& l, double x, double y, const Vec2d& re, const Vec2d& im) {
  const double a = l.pair[0], b = l.pair[1];
  double kxx = a, kyy = b, kxy = 0;
  const double r2 = x * x + y * y;
  if ((l.flags & kAcBlockPolar) && a != b && r2 > 0) {
    const double c2 = x * x / r2, s2 = y * y / r2, sc = x * y / r2;
    kxx = a * c2 + b * s2, kyy = a * s2 + b * c2, kxy = (a - b) * sc;
  }
  const auto q = [&](const Vec2d& v) { return kxx * v.x * v.x + 2 * kxy * v.x * v.y + kyy * v.y * v.y; };
  return std::sqrt(std::fabs(q(re) + q(im)));
}

SpacingEstimate EstimateAcFiles(const AcEstimateJob& job) {
  File file(job.resultsPath, File::modeRead | File::shareExclusive);
  ReadResultsFrame(file);
  const ResultsMesh mesh = ResultsMesh::Load(job.modelPath);
  ResultsProblem problem = job.problem;
  problem.layered = false;
  const AcLabels labels = LoadAcLabels(mesh, problem.kind, job.findLabel);
  const ResultsLayout layout(mesh, problem, labels.Facts());
  AcFinalLayer layer;
  ReadAcFinalLayer(file, layout, layer, labels.ConductorCount(layout), file.GetLength());
  if (job.checkCancel) job.checkCancel();
  if (job.progress) job.progress(100);

  // The general rule on a layer whose vectors carry the AC norm, with unit materials: the norm
  // of every vector slot is taken with the label of the block the slot belongs to.
  const auto labelOf = [&](std::int32_t block) -> const AcBlockLabel* {
    if (block < 0) return nullptr;
    const std::int32_t l = mesh.blocks[static_cast<std::size_t>(block)].label;
    return l >= 0 ? labels.blocks[static_cast<std::size_t>(l)].get() : nullptr;
  };
  GeneralFinalLayer general;
  general.Resize(layout);
  general.U = layer.re;
  const auto put = [&](std::size_t slot, std::int32_t block, double x, double y) {
    const AcBlockLabel* l = labelOf(block);
    general.V[slot] = {l ? AcFieldNorm(*l, x, y, layer.Fre[slot], layer.Fim[slot]) : 0.0, 0};
  };
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    if (!layout.VertexInUse(v)) continue;
    const std::vector<std::int32_t>& ring = layout.Ring(v);
    const std::span<const std::int32_t> closings = layout.SectorClosings(v);
    const std::size_t base = layout.VertexVectorBase(v);
    const double x = mesh.vertices[v].x, y = mesh.vertices[v].y;
    if (!(layout.VertexFlags(v) & kVertexSectors)) {
      std::int32_t block = -1;
      for (std::int32_t end : ring)
        if (block < 0 && layout.FaceInUse(end)) block = mesh.Face(end);
      put(base, block, x, y);
      continue;
    }
    // A sector's blocks share its label: take the first block in use of the sector.
    std::size_t at = 0;
    while (at < ring.size() && ring[at] != closings.back()) ++at;
    std::size_t sector = 0;
    std::vector<std::int32_t> block(closings.size(), -1);
    for (std::size_t k = 1; k <= ring.size() && sector < closings.size(); ++k) {
      const std::int32_t end = ring[(at + k) % ring.size()];
      if (block[sector] < 0 && layout.FaceInUse(end)) block[sector] = mesh.Face(end);
      if (end == closings[sector]) ++sector;
    }
    for (std::size_t s = 0; s < closings.size(); ++s) put(base + s, block[s], x, y);
  }
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    if (!layout.EdgeInUse(e)) continue;
    const MeshEdge& me = mesh.edges[e];
    const std::size_t vb = layout.EdgeVectorBase(e);
    for (std::size_t k = 0; k < static_cast<std::size_t>(me.InnerNodes()); ++k) {
      const double x = me.inner[2 * k], y = me.inner[2 * k + 1];
      for (int side = 0; side < 2; ++side) {
        const std::int32_t end = static_cast<std::int32_t>(2 * e) + side;
        const std::int32_t block = layout.FaceInUse(end) ? mesh.Face(end) : mesh.Face(end ^ 1);
        put(vb + 2 * k + static_cast<std::size_t>(side), block, x, y);
      }
    }
  }
  for (std::size_t b = 0; b < mesh.blocks.size(); ++b) {
    if (!layout.BlockInUse(b)) continue;
    const MeshBlock& mb = mesh.blocks[b];
    const std::size_t vb = layout.BlockVectorBase(b);
    for (std::size_t k = 0; k < static_cast<std::size_t>(mb.innerCount); ++k)
      put(vb + k, static_cast<std::int32_t>(b), mb.inner[2 * k], mb.inner[2 * k + 1]);
  }
  GeneralLabels unit;
  unit.blocks.resize(mesh.labels.size());
  unit.edges.resize(mesh.labels.size());
  unit.vertices.resize(mesh.labels.size());
  for (std::size_t i = 0; i < mesh.labels.size(); ++i) {
    if (!labels.blocks[i]) continue;
    unit.blocks[i] = std::make_unique<GeneralBlockLabel>();
    unit.blocks[i]->flags = labels.blocks[i]->flags & kAcBlockMaterial;
    unit.blocks[i]->pair[0] = unit.blocks[i]->pair[1] = 1;
  }
  EstimateJob estimate;
  estimate.resultsPath = job.resultsPath;
  estimate.modelPath = job.modelPath;
  estimate.findLabel = job.findLabel;
  return EstimateFromLayer(layout, unit, estimate, general);
}

int EstimateRefinementEddy(CProblemDoc& problem, SolveDialog& dialog) {
  return RunEstimateStep(problem, dialog, [&]() {
    AcEstimateJob job;
    job.resultsPath = ResultsPathOf(problem.pathName);
    job.modelPath = problem.GetModelPath();
    job.problem = ResultsProblemOf(problem);
    job.findLabel = ProblemLabelFinder(problem);
    job.checkCancel = [&] { CheckResultsCancel(problem, dialog); };
    job.progress = [&](int percent) {
      dialog.SetProgress(percent, SolveDialog::kSimpleBar);
      dialog.SetStatus(kMsgResultsPercent, percent, '%');
    };
    return EstimateAcFiles(job);
  });
}

void InstallAcResultsSteps() {
  kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  steps.postProcessResultsEddy = PostProcessResultsEddy;
  steps.estimateRefinementEddy = EstimateRefinementEddy;
  kv::solvers::SetSolveSteps(std::move(steps));
}

}  // namespace kv::post

#include "solvers/common/skeleton/results_driver.h"

#include "solvers/common/equations/parallel_blocks.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <numbers>
#include <span>
#include <string>

#include "core/progress/exception.h"
#include "common/problem_kind.h"
#include "platform/base/io/archive.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/services/prompt.h"
#include "platform/com/core/error_info.h"
#include "results/results_file.h"
#include "results/results_records.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/circuit/solver_circuit.h"
#include "solvers/common/conductors/conductor_iteration.h"
#include "solvers/common/labels/bind_labels.h"
#include "solvers/common/mesh/load_solver_mesh.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/common/skeleton/solver_variant.h"
#include "solvers/common/step/layer_loop.h"
#include "solvers/common/step/solve_step.h"
#include "kit/format/number_format.h"
#include "kit/format/single_precision.h"

static_assert(std::endian::native == std::endian::little, "the raw results writer assumes a little-endian host");

namespace SolverSpace {

void WriteI32(kv::base::File& file, std::int32_t v) { file.Write(&v, 4); }
void WriteF32(kv::base::File& file, float v) { file.Write(&v, 4); }
void WriteF64(kv::base::File& file, double v) { file.Write(&v, 8); }

void WriteResultHeader(kv::base::File& file, std::int32_t layerCount) {
  kv::post::ResultsFileHeader header;
  header.timeStamp = kv::post::CurrentResultsTimeStamp();
  header.layerCount = static_cast<std::uint16_t>(layerCount);
  file.SeekToBegin();
  kv::post::WriteResultsFrame(file, header);
}

void CountLayer(SolveContext& ctx) {
  if (ctx.layersWritten >= kMaxResultLayers) RaiseMessageText(kMsgTooManyLayers);
  ++ctx.layersWritten;
  ctx.schedule.layerCount = ctx.layersWritten;
}

bool SolvingUnderAutomation(const CProblemDoc& problem) {
  return kv::base::AutomationCallScope::Active() || (kv::base::PromptsQuiet() && problem.GetNoAnalyse());
}

namespace {

/// The kind-7 source term of a conducting block, from the conductor record and label.
double BlockSourceTerm(const SolveContext& ctx, const SolverBlock& block, double sourceValue,
                       bool initialLayer) {
  const BlockLabelRecord& label = *block.label;
  const double d = ctx.DepthFactor();
  const ConductorRecord* c = block.conductor;
  if (c != nullptr && (block.flags & (kBlockInduced | kBlockOwnConductor)) && c->weight != 0) {
    const bool own = (block.flags & kBlockOwnConductor) != 0;
    const double f = own ? 1.0 : (ctx.IsAxisymmetric() ? 2 * std::numbers::pi : 1.0);
    double z = c->z;
    if (initialLayer) z = own ? 0.0 : sourceValue;
    double o = 0;
    if (own && label.inverseWeightSum != 0) o = sourceValue / (label.inverseWeightSum * d);
    return (f * z + o) / c->weight;
  }
  return sourceValue / d;
}

bool BlockWritesSourceTerm(const SolveContext& ctx, const SolverBlock& block) {
  return ctx.Kind() == ProblemKind::TransientMagnetics && block.label && block.label->HasConductivity();
}

}  // namespace

namespace {

/// The permeability-import section: the coupling flag 0x40 and one entry per used block.
void FillBlockSection(const SolveContext& ctx, kv::post::PermeabilitySection& section, bool initialLayer) {
  section.flag = initialLayer ? 0 : static_cast<std::int32_t>(ctx.couplingFlags & 0x40);
  section.entries.clear();
  if (section.flag == 0) return;
  for (const SolverBlock& b : ctx.mesh.blocks) {
    if (!(b.flags & kBlockUsed)) continue;
    kv::post::PermeabilityEntry entry;
    entry.mode = (b.flags & kBlockPerTriangle) ? 1 : 0;
    if (entry.mode == 1) {
      entry.boundary = b.linkedVectors[0];
      entry.inner = b.linkedVectors[1];
    } else if (b.label) {
      entry.pair[0] = b.linkedPair[0];
      entry.pair[1] = b.linkedPair[1];
      entry.polar = (b.label->flags & BlockLabelFlag::kPolar) ? 1 : 0;
    }
    section.entries.push_back(std::move(entry));
  }
}

/// The circuit section: element voltages and currents (zero in the initial layer).
void FillCircuitSection(const SolveContext& ctx, kv::post::CircuitSection& section, bool initialLayer) {
  SolverCircuit& c = *ctx.circuit;
  std::vector<float> values = initialLayer ? std::vector<float>(2 * c.elements.size(), 0.0f) : c.CircuitResults();
  section.count = static_cast<std::int32_t>(c.elements.size());
  section.values.resize(values.size() * 4);
  for (std::size_t i = 0; i < values.size(); ++i) kv::base::Archive::Encode(values[i], section.values.data() + 4 * i);
}

/// One layer from the node records: `work` and its derivative, or (initial layer) `value`
/// with derivative 0.
void FillLayer(const SolveContext& ctx, kv::post::GeneralRawLayer& layer, bool initialLayer) {
  const kv::post::ResultsLayout& layout = *ctx.layout;
  layer.Resize(layout);
  layer.time = initialLayer ? 0.0f : static_cast<float>(ctx.CurrentTime());
  FillBlockSection(ctx, layer.permeability, initialLayer);
  const double dt = ctx.TimeStep();
  const auto put = [&](std::size_t i, const NodeCore& n) {
    if (i >= layer.U.size()) return;
    if (initialLayer) {
      layer.U[i] = n.value;
      layer.X[i] = 0;
    } else {
      layer.U[i] = n.work;
      layer.X[i] = dt != 0 ? (n.work - n.value) / dt : 0.0;
    }
  };
  if (ctx.circuit && layout.Problem().circuit) FillCircuitSection(ctx, layer.circuit, initialLayer);
  const SolverMesh& mesh = ctx.mesh;
  // The node values in parallel (each node its own place); the source terms, which may
  // evaluate formulas, block by block on this thread.
  ParallelForChunks(mesh.nodes.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t v = begin; v < end; ++v) put(v, mesh.nodes[v]);
  });
  ParallelForChunks(mesh.edges.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t e = begin; e < end; ++e) {
      const SolverEdge& edge = mesh.edges[e];
      if (!edge.inner) continue;
      const std::size_t base = layout.EdgeNodeBase(e);
      for (std::int32_t k = 0; k < edge.innerCount; ++k) put(base + static_cast<std::size_t>(k), edge.inner[k]);
    }
  });
  ParallelForBlocks(mesh.blocks.size(), [&](std::size_t b) {
    const SolverBlock& block = mesh.blocks[b];
    const std::size_t base = layout.BlockNodeBase(b);
    for (std::size_t k = 0; k < block.inner.size(); ++k) put(base + k, block.inner[k]);
  });
  for (std::size_t b = 0; b < mesh.blocks.size(); ++b) {
    const SolverBlock& block = mesh.blocks[b];
    if (b < layer.Q.size() && block.label && BlockWritesSourceTerm(ctx, block)) {
      const double v = initialLayer ? block.label->source.GetValue(0.0, kUnset, kUnset, kUnset)
                                    : block.label->source.DefaultValue();
      layer.Q[b] = BlockSourceTerm(ctx, block, v, initialLayer);
    }
  }
}

/// A layer whose values the file cannot hold (beyond the float range) is a failure, never results.
void CheckLayerStorable(const kv::post::GeneralRawLayer& layer) {
  // The arrays in chunks side by side (the verdict is the same in any order): the node arrays
  // are long, and one thread each would keep the others waiting.
  const auto storable = [](const std::vector<double>& values) {
    return ChunksAllOf(values.size(), [&values](std::size_t begin, std::size_t end) {
      return AllFiniteInSingle(std::span<const double>(values.data() + begin, end - begin));
    });
  };
  if (!storable(layer.U) || !storable(layer.X) || !storable(layer.Q)) RaiseMessage(kMsgSolutionNotFinite);
}

}  // namespace

namespace {

kv::post::ResultsProblem ResultsProblemOf(const SolveContext& ctx) {
  kv::post::ResultsProblem p;
  p.kind = ctx.Kind();
  p.axisymmetric = ctx.IsAxisymmetric();
  p.layered = ctx.IsTransient();
  p.circuit = ctx.hasCircuit;
  return p;
}

/// Per model label (the solver mesh's labels): whether it is a used material and conducts.
std::vector<kv::post::BlockLabelFacts> BlockLabelFactsOf(const SolveContext& ctx) {
  std::vector<kv::post::BlockLabelFacts> facts(ctx.mesh.labels.size());
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const SolverLabel& l = ctx.mesh.labels[i];
    if (l.blockRecord < 0) continue;
    const BlockLabelRecord& r = ctx.blockLabels[static_cast<std::size_t>(l.blockRecord)];
    facts[i].material = (r.flags & BlockLabelFlag::kUsed) != 0;
    facts[i].conducting = r.HasConductivity();
  }
  return facts;
}

/// Reads the model's mesh as the results walk it and makes the layout; the results file's
/// labels are the model's, those the solver mesh does not know have no facts.
void MakeResultsLayout(const std::string& modelPath, const kv::post::ResultsProblem& problem,
                       std::vector<kv::post::BlockLabelFacts> facts, std::unique_ptr<kv::post::ResultsMesh>& mesh,
                       kv::post::ModelFileStamp& stamp, std::unique_ptr<kv::post::ResultsLayout>& layout) {
  stamp = kv::post::StampModelFile(modelPath);
  mesh = std::make_unique<kv::post::ResultsMesh>(kv::post::ResultsMesh::Load(modelPath));
  facts.resize(mesh->labels.size());
  layout = std::make_unique<kv::post::ResultsLayout>(*mesh, problem, std::move(facts));
}

// Both walks read the same file with the same facts; a difference would misplace values.
void CheckResultsLayout(const SolveContext& ctx) {
  const kv::post::ResultsLayout& layout = *ctx.layout;
  bool same = ctx.resultsMesh->vertices.size() == ctx.mesh.nodes.size() &&
              ctx.resultsMesh->edges.size() == ctx.mesh.edges.size() &&
              ctx.resultsMesh->blocks.size() == ctx.mesh.blocks.size();
  // The records in chunks in parallel (the verdict is the same in any order).
  const auto sameUse = [](std::size_t count, auto&& same) {
    return ChunksAllOf(count, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k)
        if (!same(k)) return false;
      return true;
    });
  };
  same = same && sameUse(ctx.mesh.nodes.size(), [&](std::size_t v) {
    return layout.VertexInUse(v) == ((ctx.mesh.nodes[v].flags & kNodeUsed) != 0);
  });
  same = same && sameUse(ctx.mesh.edges.size(), [&](std::size_t e) {
    return layout.EdgeInUse(e) == ((ctx.mesh.edges[e].flags & kEdgeUsed) != 0);
  });
  same = same && sameUse(ctx.mesh.blocks.size(), [&](std::size_t b) {
    return layout.BlockInUse(b) == ((ctx.mesh.blocks[b].flags & kBlockUsed) != 0);
  });
  if (!same) RaiseMessageText(kMsgBadModelReference, "results layout");
}

}  // namespace

void BuildResultsLayout(SolveContext& ctx) {
  MakeResultsLayout(ctx.problem.GetModelPath(), ResultsProblemOf(ctx), BlockLabelFactsOf(ctx), ctx.resultsMesh,
                    ctx.resultsMeshStamp, ctx.layout);
  CheckResultsLayout(ctx);
}

namespace {

/// The results mesh read beside the solver's own loading of the model file: its layout is made
/// once the label facts are handed over; a reading never handed them is waited for and dropped.
class EarlyResultsLayout {
public:
  explicit EarlyResultsLayout(SolveContext& ctx) : ctx_(ctx) {
    ctx.layoutReading = std::async(std::launch::async, [&ctx, path = ctx.problem.GetModelPath(), problem = ResultsProblemOf(ctx),
                                                        facts = facts_.get_future()]() mutable {
      ctx.resultsMeshStamp = kv::post::StampModelFile(path);
      ctx.resultsMesh = std::make_unique<kv::post::ResultsMesh>(kv::post::ResultsMesh::Load(path));
      std::vector<kv::post::BlockLabelFacts> labelFacts = facts.get();
      labelFacts.resize(ctx.resultsMesh->labels.size());
      ctx.layout = std::make_unique<kv::post::ResultsLayout>(*ctx.resultsMesh, problem, std::move(labelFacts));
    });
  }
  /// Hands the label facts over: from now on the reading is the one FinishResultsLayout takes.
  void HandOver(std::vector<kv::post::BlockLabelFacts> facts) {
    facts_.set_value(std::move(facts));
    handedOver_ = true;
  }
  ~EarlyResultsLayout() {
    if (handedOver_) return;
    facts_ = {};  // the reading stops at the facts it waits for
    ctx_.layoutReading.wait();
    ctx_.layoutReading = {};
    ctx_.layout.reset();
    ctx_.resultsMesh.reset();
    ctx_.resultsMeshStamp = {};
  }
  EarlyResultsLayout(const EarlyResultsLayout&) = delete;
  EarlyResultsLayout& operator=(const EarlyResultsLayout&) = delete;

private:
  SolveContext& ctx_;
  std::promise<std::vector<kv::post::BlockLabelFacts>> facts_;
  bool handedOver_ = false;
};

}  // namespace

void FinishResultsLayout(SolveContext& ctx) {
  if (!ctx.layoutReading.valid()) return;
  ctx.layoutReading.get();
  CheckResultsLayout(ctx);
}

void WriteLayer(SolveContext& ctx) {
  FinishResultsLayout(ctx);
  kv::base::File& f = ctx.results;
  if (ctx.layersWritten == 0) WriteResultHeader(f, 0);
  CountLayer(ctx);
  f.SeekToEnd();
  kv::post::GeneralRawLayer layer;
  FillLayer(ctx, layer, false);
  CheckLayerStorable(layer);
  kv::post::WriteGeneralRawLayer(f, *ctx.layout, layer);
}

void WriteInitialLayer(SolveContext& ctx) {
  FinishResultsLayout(ctx);
  kv::base::File& f = ctx.results;
  CountLayer(ctx);
  WriteResultHeader(f, 0);
  kv::post::GeneralRawLayer layer;
  FillLayer(ctx, layer, true);
  CheckLayerStorable(layer);
  kv::post::WriteGeneralRawLayer(f, *ctx.layout, layer);
}

namespace {

void ShowMessage(SolveContext& ctx, const std::string& text) {
  if (!SolvingUnderAutomation(ctx.problem)) ctx.problem.ShowSolveMessage(text);
}

void ReportException(SolveContext& ctx, const std::exception& e) {
  std::string text = e.what();
  if (text.size() > 1024) text.resize(1024);
  ctx.problem.GetSolveError().SetText(text);
  if (SolvingUnderAutomation(ctx.problem)) {
    kv::com::ErrorInfo info;
    info.source = "Kelvane.Problem";
    info.description = text;
    kv::com::SetErrorInfo(info);
  } else {
    ctx.problem.ShowSolveMessage(text);
  }
}

/// The text of a failure to read a file: the linked input is the program's own file under a
/// temporary name, made for this solve from the linked problems' results over the problem's
/// model, so a fault found in it is told of the problem and its model.
std::string FileFaultText(SolveContext& ctx, const std::string& fileName, const std::string& detail, bool early,
                          const std::string& text) {
  if (fileName.empty() || fileName != ctx.linked.PathText()) return text;
  std::string what = detail;
  while (!what.empty() && (what.back() == '.' || what.back() == ' ')) what.pop_back();
  // A sentence becomes a clause ("A linked block ..." -> "a linked block ..."; "AC" stays).
  if (what.size() > 1 && std::isupper(static_cast<unsigned char>(what[0])) && !std::isupper(static_cast<unsigned char>(what[1])))
    what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
  if (what.empty()) what = early ? "they end before the solver has read them" : "they are not as the solver reads them";
  return FormatSolverMessage(kMsgLinkedInputMismatch, {ctx.problem.pathName, ctx.problem.GetModelPath(), what});
}

void FailWithNumber(SolveContext& ctx, int n) {
  ctx.status = -1;
  if (n > 0) {
    ctx.problem.GetSolveError().SetMessage(n);
    ShowMessage(ctx, FormatSolverMessage(n, {}));
  }
}

}  // namespace

void ShowLayerTime(SolveContext& ctx) {
  char timeBuffer[64] = {};
  FormatNumber(timeBuffer, ctx.CurrentTime(), -8, 4);
  const std::string timeText(timeBuffer);
  ctx.dialog.SetControlText(SolveDialog::kSolverStatusLine, FormatSolverMessage(kMsgLayerTime, {timeText}));
  const double range = static_cast<double>(ctx.schedule.progressEnd) - ctx.schedule.initialTime;
  int percent = 100;
  if (range > 0) {
    const double p = (ctx.CurrentTime() - ctx.schedule.initialTime) / range * 100 + 0.5;
    percent = p > 0 ? static_cast<int>(std::min(p, 100.0)) : 0;
  }
  ctx.dialog.SetProgress(percent, SolveDialog::kSolverBar);
}

namespace {

/// The layer loop: solves, accepts or rejects, writes and advances until the schedule ends.
void RunLayers(SolveContext& ctx, kv::base::File& model) {
  const int precision = std::clamp(ctx.problem.precision, 0, 2);
  static constexpr double kOuter[3] = {1e-5, 1e-10, 1e-15};
  static constexpr double kEquation[3] = {1e-10, 1e-17, 1e-30};
  const bool transient = ctx.IsTransient();
  while (true) {
    if (transient) ShowLayerTime(ctx);
    ApplyFixedValues(ctx);
    CheckFieldFixed(ctx);
    const std::uint64_t position = model.GetPosition();
    UpdateTimeSources(ctx, ctx.CurrentTime());
    SolveStep(ctx, model);
    SolveWithConductors(ctx, kOuter[precision], kEquation[precision]);
    CheckSolutionFinite(ctx);
    const double d = ChooseTimeStep(ctx);
    if (d > 0 || !transient) {
      UpdateBranchCurrents(ctx);
      if (IsOutputLayer(ctx.schedule)) WriteLayer(ctx);
      if (!transient || ctx.schedule.IsFinished()) {
        WriteResultHeader(ctx.results, ctx.layersWritten);
        ctx.results.Flush();
        model.Close();
        return;
      }
    }
    AdvanceTime(ctx, d);
    model.Seek(static_cast<std::int64_t>(position), kv::base::File::begin);
  }
}

}  // namespace

std::uint32_t RunSolver(SolveContext& ctx) {
  return RunGuardedSolve(ctx, [&ctx](kv::base::File& model) {
    if (ctx.initialValue.Failed())
      RaiseMessageText(kMsgInitialValueFormula, ctx.initialValue.Text(), ctx.initialValue.Error());
    // The results layout reads the model file again; that runs beside the solver's loading
    // and the solve, which needs it only to write its first layer. A fault of the layout is
    // reported before any fault of the solve after the loading, as when the layout was made
    // right behind the loading; a fault of the loading drops the reading.
    {
      EarlyResultsLayout early(ctx);
      LoadSolverMesh(ctx.mesh, model, ctx.IsAxisymmetric());
      LoadLabels(ctx);
      BindLabels(ctx);
      DropStrayConditions(ctx);
      early.HandOver(BlockLabelFactsOf(ctx));
    }
    ctx.mesh.labels.clear();
    ctx.mesh.labels.shrink_to_fit();
    try {
      if (ctx.variant && ctx.variant->runLayers) ctx.variant->runLayers(ctx, model);
      else RunLayers(ctx, model);
    } catch (...) {
      FinishResultsLayout(ctx);
      throw;
    }
    FinishResultsLayout(ctx);
  });
}

std::uint32_t RunGuardedSolve(SolveContext& ctx, const std::function<void(kv::base::File& model)>& body) {
  return RunGuarded(ctx, [&] {
    // A schedule that cannot be run is refused before any file is touched.
    if (std::string fault = TimeScheduleFaultText(ctx.problem.GetProps()); !fault.empty())
      throw SolverMessageText(kMsgTimeSchedule, fault);
    kv::base::FileException openError;
    const std::string stagedPath = kv::post::StagedResultsPathOf(ctx.problem.pathName);
    if (ctx.problem.linkCount > 0) {
      const std::filesystem::path temporary = kv::post::MoveToTemporaryName(stagedPath);
      if (!ctx.linked.Open(temporary, kv::base::File::modeRead | kv::base::File::shareExclusive, &openError)) {
        ctx.linked.SetFilePath(temporary);
        throw openError;
      }
    }
    BeginRawResults(ctx);
    kv::base::File model(ctx.problem.GetModelPath(), kv::base::File::modeRead | kv::base::File::shareDenyWrite);
    if (ctx.variant && ctx.variant->showLoading) {
      ctx.variant->showLoading(ctx);
    } else {
      ctx.dialog.SetControlStatus(ctx.IsTransient() ? SolveDialog::kSolverDetailLine : SolveDialog::kStatusLine,
                                  static_cast<unsigned>(kMsgLoading));
      ctx.dialog.SetPhase(2);
    }
    body(model);
  });
}

void BeginRawResults(SolveContext& ctx) {
  ctx.results.Begin(kv::post::StagedResultsPathOf(ctx.problem.pathName), 0644, kv::base::SaveLinks::replace);
  // The raw results are read back by the post-processing of the same solve, which writes the
  // durable results file: they need no syncs of their own.
  ctx.results.SetDurable(false);
  ctx.resultsOpened = true;
}

std::uint32_t RunGuarded(SolveContext& ctx, const std::function<void()>& body) {
  // The raw results take their hand-over name only complete: after a finished solve, or a
  // stop that keeps the layers written.
  auto commit = [&ctx] {
    if (ctx.resultsOpened) ctx.results.Commit();
  };
  try {
    body();
    commit();
    return 0;
  } catch (const StopKeepingLayers&) {
    try {
      WriteResultHeader(ctx.results, ctx.layersWritten);
      commit();
      return 0;
    } catch (const std::exception& e) {
      ReportException(ctx, e);
    }
  } catch (const SolverMessageText& e) {
    ctx.problem.GetSolveError().SetText(e.what());
    ShowMessage(ctx, e.what());
  } catch (const kv::lib::Exception& e) {
    if (e.IsCancel() || e.code <= 0) {
      FailWithNumber(ctx, 0);
      return 0xFFFFFFFFu;
    }
    FailWithNumber(ctx, e.code);
    return 0xFFFFFFFFu;
  } catch (const kv::base::FileException& e) {
    ReportException(ctx, std::runtime_error(FileFaultText(ctx, e.fileName, e.detail, e.cause == kv::base::FileException::endOfFile, e.what())));
  } catch (const kv::base::ArchiveException& e) {
    ReportException(ctx, std::runtime_error(FileFaultText(ctx, e.fileName, e.detail, e.cause == kv::base::ArchiveException::endOfFile, e.what())));
  } catch (const std::bad_alloc& e) {
    ReportException(ctx, e);
  } catch (const std::exception& e) {
    ReportException(ctx, e);
  }
  ctx.status = -1;
  return 0xFFFFFFFFu;
}

}  // namespace SolverSpace

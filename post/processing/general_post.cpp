#include "post/processing/general_post.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "core/progress/exception.h"
#include "data/library/data_labels.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/services/background_release.h"
#include "platform/base/services/prompt.h"
#include "post/processing/estimate.h"
#include "post/processing/field_recovery.h"
#include "results/results_file.h"
#include "results/results_records.h"
#include "results/stress_records.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/problem_doc.h"
#include "problem/problem_texts.h"
#include "problem/solve/solve_dialog.h"
#include "problem/steps/solve_steps.h"
#include "kit/format/single_precision.h"

namespace kv::post {

using kv::base::ArchiveException;
using kv::base::File;
using kv::base::FileException;

ResultsProblem ResultsProblemOf(const CProblemDoc& problem) {
  ResultsProblem p;
  p.kind = problem.kind;
  p.axisymmetric = problem.geometryClass == 1;
  p.layered = problem.IsTransient() && problem.computeSchedule[2] != 0;
  // The circuit section is present when the problem links a circuit (the solver stops when it
  // does not load, so a solved problem's circuit always loaded).
  p.circuit = problem.HasCircuit();
  return p;
}

bool RawLayersTimed(const CProblemDoc& problem) {
  return problem.IsTransient() && problem.outputSchedule[2] != 0;
}

LabelFinder ProblemLabelFinder(CProblemDoc& problem) {
  if (!problem.GetDataLabels()) problem.LoadDataLabels();
  if (!problem.GetLibraryLabels()) problem.LoadLibraryLabels();
  return [&problem](const std::string& name, int kind) -> const LabelData* {
    for (const std::shared_ptr<ProblemLabelLibrary>& library : {problem.GetDataLabels(), problem.GetLibraryLabels()}) {
      if (!library || !library->HasLabel(name, kind)) continue;
      if (std::shared_ptr<DataLabels> labels = UnwrapDataLabels(library.get()))
        if (const LabelData* found = labels->FindLabel(name.c_str(), kind)) return found;
    }
    return nullptr;
  };
}

void PostProcessGeneralFiles(const GeneralPostJob& job) {
  File raw(job.rawPath, File::modeRead | File::shareExclusive);
  // Written beside the final name and renamed over it when complete (a link there is
  // replaced): until then the previous final file stays whole.
  kv::base::AtomicSaveFile out(job.finalPath, 0644, kv::base::SaveLinks::replace);
  ResultsFileHeader header = ReadResultsFrame(raw);
  WriteResultsFrame(out, header);
  const bool layered = job.problem.layered;
  // Raw layers: as many as the solver stored when they are timed; a final file that is not
  // layered keeps the last of them.
  const std::size_t rawCount = job.rawLayered || layered ? std::max<std::size_t>(header.layerCount, 1) : 1;
  const std::size_t n = layered ? header.layerCount : 1;
  if (layered) out.Seek(static_cast<std::int64_t>(4 * n), File::current);

  // The solve that made the raw file may have left the model's mesh as it read it.
  std::shared_ptr<const ResultsMesh> meshHeld = TakeOrLoadResultsMesh(job.modelPath);
  const ResultsMesh& mesh = *meshHeld;
  GeneralLabels labels = LoadGeneralLabels(mesh, job.problem.kind, job.findLabel);
  const std::vector<BlockLabelFacts> facts = labels.Facts();
  // The solve's own layout of this mesh when it was made for the same problem and labels.
  std::shared_ptr<const ResultsLayout> layoutHeld = TakeOrMakeResultsLayout(mesh, job.problem, facts);
  const ResultsLayout& layout = *layoutHeld;
  ResultsProblem rawProblem = job.problem;
  rawProblem.layered = job.rawLayered || layered;
  // The raw records differ from the final ones only by their times.
  std::unique_ptr<ResultsLayout> timedLayout;
  if (rawProblem.layered != layered) timedLayout = std::make_unique<ResultsLayout>(mesh, rawProblem, facts);
  const ResultsLayout& rawLayout = timedLayout ? *timedLayout : layout;
  auto recoveryHeld = std::make_unique<GeneralFieldRecovery>(layout, std::move(labels), job.temperatureLink);
  GeneralFieldRecovery& recovery = *recoveryHeld;
  // After every block: the stop question, and the progress of results that are not layered
  // when its percentage moves (blocks are many, and each report formats the status line while
  // the recovery's threads wait).
  int shownPercent = -1;
  recovery.afterBlock = [&](std::size_t done, std::size_t total) {
    if (job.checkCancel) job.checkCancel();
    if (layered || !job.progress) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == shownPercent) return;
    shownPercent = percent;
    job.progress(percent);
  };

  std::vector<float> times;
  auto layerHeld = std::make_unique<GeneralRawLayer>();
  auto finalHeld = std::make_unique<GeneralFinalLayer>();
  GeneralRawLayer& layer = *layerHeld;
  GeneralFinalLayer& final = *finalHeld;
  const std::uint64_t p0 = out.GetPosition();
  for (std::size_t i = 0; i < rawCount; ++i) {
    // The first layer is read while the recovery sizes its geometry and the final layer.
    if (i == 0)
      tbb::parallel_invoke([&] { ReadGeneralRawLayer(raw, rawLayout, layer, raw.GetLength()); }, [&] { recovery.Prepare(final); });
    else
      ReadGeneralRawLayer(raw, rawLayout, layer, raw.GetLength());
    if (!layered && i + 1 < rawCount) continue;
    if (layered) times.push_back(layer.time);
    recovery.Process(layer, rawProblem.layered ? layer.time : 0.0, final);
    CheckFinalLayerStorable(final);
    WriteGeneralFinalLayer(out, layout, final);
    if (times.size() <= 1) header.layerSize = layered ? static_cast<std::int32_t>(out.GetPosition() - p0) : header.layerSize;
    if (layered && job.progress) job.progress(static_cast<int>((i + 1) * 100 / rawCount));
  }
  // Every byte of the raw file belongs to a layer: anything left over is a file of other labels.
  if (raw.GetPosition() != raw.GetLength()) throw ArchiveException(ArchiveException::badIndex, raw.PathText());
  raw.Close();
  if (job.rawDone) job.rawDone();
  if (layered) WriteFrameAndLayerTable(out, header, times);
  // The fields, the recovery's work and the mesh are freed while the file is committed and
  // the program goes on. Their pages stay with the allocator: the next problem of a batch
  // reuses them, and at the end of the run the process's exit returns them, where a trim
  // would only hold up that exit; a run that ends its process after this problem leaves them
  // to that exit.
  recovery.afterBlock = nullptr;
  kv::base::ReleaseInBackground([r = std::shared_ptr<GeneralFieldRecovery>(std::move(recoveryHeld)),
                                 l = std::shared_ptr<GeneralRawLayer>(std::move(layerHeld)),
                                 f = std::shared_ptr<GeneralFinalLayer>(std::move(finalHeld)),
                                 t = std::shared_ptr<ResultsLayout>(std::move(timedLayout)),
                                 o = std::move(layoutHeld),
                                 m = std::move(meshHeld)]() mutable {
    r.reset();  // before the layout and the mesh it reads
    l.reset();
    f.reset();
    t.reset();
    o.reset();
    m.reset();
  }, kv::base::FreedPages::kept, kv::base::ReleaseOf::finishedProblem);
  out.Commit();
}

namespace {

template <class List>
bool VectorsFinite(const List& vectors) {
  for (const Vec2d& v : vectors)
    if (!FiniteInSingle(v.x) || !FiniteInSingle(v.y)) return false;
  return true;
}

/// Whether every element passes the test, checked in pieces in parallel (the verdict is the
/// same however the pieces fall).
template <class List, class Test>
bool AllPass(const List& values, Test&& test) {
  std::atomic<bool> all{true};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, values.size(), std::size_t{1} << 15),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      if (!all.load(std::memory_order_relaxed)) return;
                      for (std::size_t i = r.begin(); i != r.end(); ++i)
                        if (!test(values[i])) {
                          all.store(false, std::memory_order_relaxed);
                          return;
                        }
                    });
  return all.load();
}

}  // namespace

void CheckFinalLayerStorable(const GeneralFinalLayer& layer) {
  // The arrays one after the other, each in pieces in parallel (the verdict is the same in any
  // order).
  const auto finite = [](double value) { return FiniteInSingle(value); };
  const auto finiteVector = [](const Vec2d& value) { return FiniteInSingle(value.x) && FiniteInSingle(value.y); };
  const bool u = AllPass(layer.U, finite), x = u && AllPass(layer.X, finite), q = x && AllPass(layer.Q, finite),
             v = q && AllPass(layer.V, finiteVector), w = v && AllPass(layer.W, finiteVector);
  if (!u || !x || !q || !v || !w) throw kv::lib::MessageError(static_cast<int>(kMsgFieldsNotFinite), "CheckFinalLayerStorable");
}

void CheckFinalLayerStorable(const AcFinalLayer& layer) {
  // The arrays side by side, as for the general layer.
  bool re = false, im = false, conductors = false, fre = false, fim = false;
  tbb::parallel_invoke([&] { re = AllFiniteInSingle(layer.re); }, [&] { im = AllFiniteInSingle(layer.im); },
                       [&] { conductors = AllFiniteInSingle(layer.conductors); }, [&] { fre = VectorsFinite(layer.Fre); },
                       [&] { fim = VectorsFinite(layer.Fim); });
  if (!re || !im || !conductors || !fre || !fim)
    throw kv::lib::MessageError(static_cast<int>(kMsgFieldsNotFinite), "CheckFinalLayerStorable");
}

void CheckFinalLayerStorable(const StressFinalLayer& layer) {
  bool finite = VectorsFinite(layer.D);
  for (const StrainTriple& e : layer.E) finite = finite && FiniteInSingle(e.xx) && FiniteInSingle(e.yy) && FiniteInSingle(e.xy);
  if (!finite) throw kv::lib::MessageError(static_cast<int>(kMsgFieldsNotFinite), "CheckFinalLayerStorable");
}

void CheckResultsCancel(CProblemDoc& problem, SolveDialog& dialog) {
  if (!dialog.CheckCancel()) return;
  if (dialog.IsStopRequested() || problem.IsSilent()) throw kv::lib::Exception::Cancelled();
  kv::base::Prompt prompt;
  prompt.icon = kv::base::Icon::Warning;
  prompt.buttons = kv::base::Buttons::YesNo;
  prompt.text = ProblemText(kMsgStopQuestion);
  if (kv::base::AskPrompt(prompt) == kv::base::IDYES) throw kv::lib::Exception::Cancelled();
}

int PostProcessResults(CProblemDoc& problem, SolveDialog& dialog) {
  return RunResultsStep(problem, dialog, [&](const std::string& rawPath, const std::string& finalPath) {
    GeneralPostJob job;
    job.rawPath = rawPath;
    job.finalPath = finalPath;
    job.modelPath = problem.GetModelPath();
    job.problem = ResultsProblemOf(problem);
    job.rawLayered = RawLayersTimed(problem);
    job.temperatureLink = problem.HasLinkOfType(2);
    job.findLabel = ProblemLabelFinder(problem);
    job.checkCancel = [&] { CheckResultsCancel(problem, dialog); };
    job.progress = [&](int percent) {
      dialog.SetProgress(percent, SolveDialog::kSimpleBar);
      dialog.SetStatus(kMsgResultsPercent, percent, '%');
    };
    job.rawDone = [&rawPath] { kv::base::RemoveFileInBackground(rawPath); };
    PostProcessGeneralFiles(job);
  });
}

int RunResultsStep(CProblemDoc& problem, SolveDialog& dialog,
                   const std::function<void(const std::string& rawPath, const std::string& finalPath)>& work) {
  dialog.ResetTimer();
  dialog.SetStatus(kMsgResultsStarting);
  dialog.SetPhase(8);
  dialog.SetProgress(0, SolveDialog::kSimpleBar);
  const std::filesystem::path results = ResultsPathOf(problem.pathName);
  std::filesystem::path moved;
  try {
    moved = MoveToTemporaryName(StagedResultsPathOf(problem.pathName));
  } catch (const FileException& e) {
    problem.GetSolveError().SetFromException(e);
    problem.ShowSolveMessage(e.what());
    return -1;
  }
  std::string failure;
  bool silent = false;
  try {
    work(moved.string(), results.string());
  } catch (const FileException& e) {
    failure = e.what();
  } catch (const ArchiveException& e) {
    failure = e.what();
  } catch (const MissingLabel& missing) {
    failure = ProblemText(missing.message) + missing.name;
  } catch (const kv::lib::MessageError& e) {
    failure = ProblemText(static_cast<unsigned>(e.MessageId()));
  } catch (const kv::lib::Exception& e) {
    silent = e.IsCancel();
    if (!silent) failure = e.what();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The raw file served its one step either way (a work that read it whole may have let it go
  // already); after a failure the final file of the last complete solve is still in place. Its
  // removal frees its pages, which a batch leaves to the release thread while it goes on.
  kv::base::RemoveFileInBackground(moved);
  if (failure.empty() && !silent) return 0;
  if (!silent) problem.ReportSolveFailure(failure);
  return -1;
}

void InstallGeneralResultsSteps() {
  kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  steps.postProcessResults = PostProcessResults;
  steps.estimateRefinement = EstimateRefinement;
  kv::solvers::SetSolveSteps(std::move(steps));
}

}  // namespace kv::post

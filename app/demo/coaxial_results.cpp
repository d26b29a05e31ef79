/*
 * Solves the coaxial problem up to three times, refining the mesh between solves, then dumps the
 * final results file as text and shows its start. The problem document drives the solver while an
 * attached model document takes the new spacings and is meshed again. A failure inside the loop is
 * stored as text first, so that the model is detached and the problem closed before it is
 * returned. The solver and post-processing steps have to be registered before the first solve.
 */
#include "app/demo/coaxial_results.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>

#include "model/document/model_doc.h"
#include "model/document/model_services.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/headless_host.h"
#include "post/processing/general_post.h"
#include "post/processing/results_dump.h"
#include "post/results/results_file.h"
#include "post/results/results_mesh.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/model_document_link.h"
#include "problem/document/model_label_names.h"
#include "problem/document/problem_doc.h"
#include "solvers/common/skeleton/solver_entry.h"

namespace demo {

std::string RunCoaxialResults(const std::filesystem::path& relativeFolder) {
  // Opening a problem makes its folder the current one: every path is made absolute first.
  const std::filesystem::path folder = std::filesystem::absolute(relativeFolder);
  // All paths are fixed here, before opening the problem changes the current folder.
  const std::filesystem::path problemPath = std::filesystem::absolute(folder / "coaxial.pbm");
  const std::filesystem::path modelPath = std::filesystem::absolute(folder / "coaxial.mod");
  const std::filesystem::path current = std::filesystem::current_path();
  struct RestoreFolder {
    std::filesystem::path folder;
    ~RestoreFolder() {
      std::error_code ignored;
      std::filesystem::current_path(folder, ignored);
    }
  } restore{current};
  try {
    SolverSpace::RegisterScalarSolver();
    kv::post::InstallGeneralResultsSteps();
    kv::doc::HeadlessHost host;
    kv::doc::Application app;
    app.SetQuiet(true);
    auto problems = std::make_unique<kv::doc::DocTemplate>(1, "", "", "");
    kv::doc::DocTemplate* problemTemplate = problems.get();
    app.AddDocTemplate(std::move(problems));
    ProblemDocumentServices services;
    services.openLabels = [](int dataKind, const std::string& file) { return OpenDataLabelLibrary(dataKind, file); };
    services.readMeshNodeCount = [](const std::string& model) { return ReadModelMeshNodeCount(model); };
    services.readModelLabelNames = [](const std::string& model, int kind, bool levels, std::vector<LabelNameRecord>& names) {
      ReadModelLabelNames(model.c_str(), kind, levels, names);
    };
    const ProblemDocumentServices previous = SetProblemDocumentServices(services);
    // The destructor puts the earlier callbacks back on early returns and exceptions alike. Being
    // declared after the host and the application, it runs before they are destroyed.
    struct RestoreServices {
      ProblemDocumentServices previous;
      ~RestoreServices() { SetProblemDocumentServices(previous); }
    } restoreServices{previous};

    auto* problem = new CProblemDoc();
    problemTemplate->AddDocument(problem);
    if (!problem->OnOpenDocument(problemPath)) return "opening " + problemPath.string() + " failed";
    problem->LoadDataLabels();
    problem->LoadLibraryLabels();
    // The model document takes the estimator's spacings and meshes again.
    ModelSpace::InstallModelServices();
    auto model = std::make_unique<ModelSpace::CModelDocImpl>();
    // The unique_ptr is the owner, so the document must not delete itself.
    model->autoDelete = false;
    ModelSpace::InstallDocumentServices(*model);
    if (!model->OnOpenDocument(modelPath)) return "opening " + modelPath.string() + " failed";
    model->SetPathName(modelPath, false);
    // The problem now refers to a model it does not own; the model has to stay alive until the
    // detach below.
    problem->AttachModelDocument(ProblemModelOf(model.get()));

    std::string failure;
    // Passes 0 and 1 solve and refine, pass 2 only solves: three solves with two refinements
    // between them.
    for (int pass = 0; pass < 3 && failure.empty(); ++pass) {
      // Called directly, so the solve runs on this thread and is finished on return. Its outcome
      // is read from GetSolveError.
      CProblemDoc::SolveThreadProc(problem);
      if (!problem->GetSolveError().IsOk()) {
        failure = "solving failed: " + problem->GetSolveError().GetText();
        break;
      }
      // The node count is read from the model file on disk, not from the open model document.
      const int nodes = kv::post::ResultsMesh::Load(modelPath.string()).header.meshNodeCount;
      std::printf("Coaxial solve %d: %d mesh nodes, final results %s (%ju bytes)\n", pass + 1, nodes,
                  kv::post::ResultsPathOf(problemPath.string()).c_str(),
                  static_cast<std::uintmax_t>(std::filesystem::file_size(folder / "coaxial.res")));
      // No refinement after the last solve, as it would leave a new mesh that no results belong
      // to.
      if (pass == 2) break;
      problem->GetModelDocument()->RecordRefineMeshOperation();
      // 1 means a new mesh and another solve, 0 that there is nothing to refine, and a negative
      // value a failure. Zero ends the loop early but still counts as success.
      const int refined = problem->RefineStep();
      std::printf("  error estimate: %s\n", refined == 1 ? "new spacings published, model meshed again"
                                            : refined == 0 ? "nothing to refine" : "failed");
      if (refined < 0) failure = "estimate failed: " + problem->GetSolveError().GetText();
      if (refined <= 0) break;
    }
    // Detached while both documents still exist, and before the problem is closed.
    problem->DetachModelDocument(problem->GetModelDocument());
    problem->OnCloseDocument();
    if (!failure.empty()) return failure;

    // The final file as kv-res-dump prints it, into a text file; its first lines shown here.
    const std::filesystem::path dump = folder / "coaxial.res.txt";
    {
      std::FILE* out = std::fopen(dump.c_str(), "w");
      if (!out) return "cannot write " + dump.string();
      kv::post::DumpGeneralResults(out, modelPath.string(), (folder / "coaxial.des").string(),
                                   (folder / "coaxial.res").string(), {});
      // The dump must be closed before it is read back below, or buffered text might not be in the
      // file yet.
      std::fclose(out);
    }
    std::printf("kv-res-dump of the final file (%s), first lines:\n", dump.c_str());
    std::ifstream in(dump);
    std::string line;
    // Stops after six lines, or sooner if the dump is shorter.
    for (int i = 0; i < 6 && std::getline(in, line); ++i) std::printf("  %s\n", line.c_str());
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace demo

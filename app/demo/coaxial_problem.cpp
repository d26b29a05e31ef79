/*
 * Writes a problem file for the coaxial example, opens it again in a second document, prints its
 * status and solves it. The documents live under a headless application and reach model and label
 * files through callbacks that are installed for the run and put back afterwards. The solve needs
 * the problem still open and the callbacks in place, so closing and restoring come after it.
 */
#include "app/demo/coaxial_problem.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/headless_host.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/model_label_names.h"
#include "problem/document/problem_doc.h"
#include "problem/status/results_status.h"
#include "app/demo/coaxial_solve.h"

namespace demo {

std::string RunCoaxialProblem(const std::filesystem::path& folder) {
  // Opening a problem makes its folder the current one, so paths are absolute and the current
  // folder is restored afterwards.
  const std::filesystem::path path = std::filesystem::absolute(folder / "coaxial.pbm");
  // Taken before anything is opened; the guard below is declared outside the try block, so it acts
  // after the application and host are gone.
  const std::filesystem::path current = std::filesystem::current_path();
  struct RestoreFolder {
    std::filesystem::path folder;
    ~RestoreFolder() {
      std::error_code ignored;
      // The overload with an error code does not throw, which matters in a destructor that may run
      // during another exception.
      std::filesystem::current_path(folder, ignored);
    }
  } restore{current};
  try {
    kv::doc::HeadlessHost host;
    kv::doc::Application app;
    app.SetQuiet(true);  // a batch run: nothing is asked, messages are logged
    auto problems = std::make_unique<kv::doc::DocTemplate>(1, "", "", "");
    // The plain pointer is kept because ownership moves into the application on the next line.
    kv::doc::DocTemplate* problemTemplate = problems.get();
    app.AddDocTemplate(std::move(problems));

    ProblemDocumentServices services;
    services.openLabels = [](int dataKind, const std::string& file) { return OpenDataLabelLibrary(dataKind, file); };
    services.readMeshNodeCount = [](const std::string& model) { return ReadModelMeshNodeCount(model); };
    services.readModelLabelNames = [](const std::string& model, int kind, bool levels,
                                      std::vector<LabelNameRecord>& names) {
      ReadModelLabelNames(model.c_str(), kind, levels, names);
    };
    const ProblemDocumentServices previous = SetProblemDocumentServices(services);

    auto* written = new CProblemDoc();
    problemTemplate->AddDocument(written);
    // The qualified call runs the base version even if CProblemDoc overrides it; the problem's own
    // pathName is set separately.
    written->Document::SetPathName(path, false);
    written->pathName = path.string();
    written->kind = 0;           // electrostatics
    written->geometryClass = 0;  // plane
    written->lengthUnit = 1;     // millimetres
    // Names without a folder, as both files lie beside the problem file.
    written->files[kModelSlot] = "coaxial.mod";
    written->files[kDataSlot] = "coaxial.des";
    // The result is kept in a variable so that the document is not touched after it has been
    // closed.
    const bool saved = written->OnSaveDocument(path);
    written->OnCloseDocument();
    if (!saved) {
      SetProblemDocumentServices(previous);
      return "saving " + path.string() + " failed";
    }

    // A fresh document, so the values printed below come from the file and not from the
    // assignments above.
    auto* problem = new CProblemDoc();
    problemTemplate->AddDocument(problem);
    if (!problem->OnOpenDocument(path)) {
      SetProblemDocumentServices(previous);
      return "opening " + path.string() + " failed";
    }
    std::string statusText;
    const int status = CheckResultsStatus(*problem, &statusText);
    std::string inputText;
    // Zero means the inputs are complete; otherwise inputText holds the reason that is printed.
    const bool solvable = CheckSolveInputs(*problem, &inputText) == 0;
    std::printf("Problem %s: kind %d, %s, length unit %d, model %s, data %s\n", path.c_str(), problem->kind,
                problem->geometryClass == 0 ? "plane" : "axisymmetric", problem->lengthUnit,
                problem->GetModelPath().c_str(), problem->GetDataPath().c_str());
    std::printf("  results status %d (%s); %s\n", status, statusText.empty() ? "up to date" : statusText.c_str(),
                solvable ? "ready to solve" : ("cannot be solved: " + inputText).c_str());
    // Runs whatever the check above said. The error comes back as a text of its own, so it
    // outlives the closing of the document.
    const std::string solved = SolveCoaxialProblem(*problem);
    problem->OnCloseDocument();
    SetProblemDocumentServices(previous);
    if (!solved.empty()) return solved;
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace demo

/*
 * Connects results files with the windows that show them. A path to a results file is turned into
 * a path to its problem, which is opened and then asked for its results document; other paths go
 * to the base template. InstallGeneralResultsOpener lets a problem open its results through the
 * same template, which is remembered in one pointer for the process.
 */
#include "post/gui/field/field_templates.h"

#include "platform/doc/application.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/runtime_class.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_view.h"
#include "problem/document/problem_doc.h"
#include "problem/steps/results_openers.h"

namespace kv::post::gui {

namespace {
FieldResultsTemplate* registered = nullptr;

bool IsResultsFile(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // Folds the ASCII capitals by hand, so .RES matches as well and the locale has no say.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".res";
}
}  // namespace

FieldResultsTemplate::FieldResultsTemplate() : DocTemplate(kFieldTemplateId, "CShowDoc", "FieldFrame", "FieldView") {
  // Title prefix, document name; no file filter: results are listed with their problems.
  SetDocStrings("Field\nResults\n\n\n\n\n");
}

kv::doc::DocTemplate::Confidence FieldResultsTemplate::MatchDocType(const std::filesystem::path& path,
                                                                    kv::doc::Document*& matched) {
  matched = nullptr;
  return IsResultsFile(path) ? yesAttemptNative : noAttempt;
}

kv::doc::Document* FieldResultsTemplate::OpenDocumentFile(const std::filesystem::path& path, bool addToRecentFiles,
                                                          bool makeVisible) {
  // The opener installed below passes the problem's own path, which takes this branch and does not
  // go round through the problem again. It is kept out of the recent files.
  if (!IsResultsFile(path)) return DocTemplate::OpenDocumentFile(path, false, makeVisible);
  (void)addToRecentFiles;
  kv::doc::Application* app = kv::doc::Application::Current();
  if (app == nullptr) return nullptr;
  std::filesystem::path problemPath = path;
  problemPath.replace_extension(".pbm");
  std::error_code error;
  // With the error code no exception is thrown; a path that can't be examined counts as a missing
  // problem.
  if (!std::filesystem::is_regular_file(problemPath, error)) {
    app->GetDocManager().ReportNotOpened(path, "it is a results file, and results are shown from their problem, which is not beside it (" +
                                                    problemPath.filename().string() + ")");
    return nullptr;
  }
  auto* problem = dynamic_cast<CProblemDoc*>(app->OpenDocumentFile(problemPath));
  if (problem == nullptr) return nullptr;
  problem->OpenResultsDocument();
  return problem->GetResultsDocument();
}

void RegisterFieldPictureClasses() {
  kv::doc::RuntimeClass::Register<ResultsDocument>("CShowDoc");
  kv::doc::RuntimeClass::Register<FieldFrame>("FieldFrame");
  kv::doc::RuntimeClass::Register<FieldView>("FieldView");
}

FieldResultsTemplate* FieldTemplate() { return registered; }

void InstallGeneralResultsOpener(FieldResultsTemplate* docTemplate) {
  registered = docTemplate;
  // The present set is read, changed in one member and written back, so the openers for other
  // kinds of results stay.
  kv::post::ResultsOpeners openers = kv::post::GetResultsOpeners();
  if (docTemplate == nullptr) {
    openers.openGeneral = nullptr;
  } else {
    // The pointer is read when the opener is called, not captured, so a template replaced or
    // removed later is respected.
    openers.openGeneral = [](CProblemDoc& problem) -> kv::doc::Document* {
      if (registered == nullptr) return nullptr;
      return registered->OpenDocumentFile(problem.GetPathName(), false, true);
    };
  }
  kv::post::SetResultsOpeners(std::move(openers));
}

}  // namespace kv::post::gui

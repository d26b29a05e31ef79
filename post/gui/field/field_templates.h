#pragma once
// The window of general results in the desktop: the runtime classes of the results document,
// the field frame and the field view, the template of the general postprocessor's row (it opens
// a results file through its problem: File Open, the command line) and the opener that the
// problem's Analyse command and the solved notice use.

#include <filesystem>

#include "platform/doc/doc_template.h"

namespace kv::post::gui {

inline constexpr unsigned kFieldTemplateId = 138;

/// Opens results documents in field frames. A results file (".res") opens its problem (same
/// folder and name, ".pbm") and then the problem's results; a problem path opens the results
/// document of that open problem.
class FieldResultsTemplate : public kv::doc::DocTemplate {
public:
  FieldResultsTemplate();
  kv::doc::Document* OpenDocumentFile(const std::filesystem::path& path, bool addToRecentFiles = true,
                                      bool makeVisible = true) override;
  Confidence MatchDocType(const std::filesystem::path& path, kv::doc::Document*& matched) override;
};

/// Registers the runtime classes ("CShowDoc", "FieldFrame", "FieldView").
void RegisterFieldPictureClasses();
/// Makes the problem's general results opener open through this template (null: none).
void InstallGeneralResultsOpener(FieldResultsTemplate* docTemplate);
/// The template the opener uses, null before.
FieldResultsTemplate* FieldTemplate();

}  // namespace kv::post::gui

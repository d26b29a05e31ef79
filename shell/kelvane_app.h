#pragma once
// CKelvaneApp: the one application object of the main program, without its windows. It owns
// the document templates, the settings record, the thread locale and the current, active
// problem and model, and offers the services every part of the program reaches through the
// application. The desktop half (main frame, panes, status bar, automation) is added on top of
// it by the GUI shell; the batch program runs on this part alone, with no display.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/program_settings.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "shell/language.h"

class CProblemDoc;
class ProblemModelDocument;
class ProblemCircuitDocument;
struct LabelNameRecord;

namespace kv::shell {

class CKVCommandLineInfo;

/// The interface the properties pane fills itself from; problem and model documents publish
/// theirs as the active problem and model. Its members come with the properties pane.
class PropertiesPaneController {
public:
  virtual ~PropertiesPaneController() = default;
};

/// Link codes of GetTemplateForFileKind.
inline constexpr int kFileKindProblem = -1;
inline constexpr int kFileKindModel2d = 0;
inline constexpr int kFileKindCircuit = 3;
inline constexpr int kFileKindModel3d = -2;

/// One row of the template table, in registration order.
struct TemplateRow {
  int row;                   ///< 1..20
  unsigned resourceId;       ///< 0 for the postprocessors' rows, which register themselves
  const char* documentClass;
  const char* frameClass;
  const char* viewClass;
  int dataKind;              ///< kind of a data template; -1 otherwise
};
/// The twenty rows in their fixed order.
const std::vector<TemplateRow>& TemplateTable();

/// Makes the template of a row for a program with windows (the desktop's template classes);
/// null leaves the row to the plain template.
using DocTemplateFactory = std::function<std::unique_ptr<kv::doc::DocTemplate>(const TemplateRow& row)>;
/// Installed by the desktop application before the templates are registered.
void SetDocTemplateFactory(DocTemplateFactory factory);

/// The kind of analysis of a document type code (2->0, 3->1, 4->2, 6->4, 7->5, 8->6, 9->8,
/// 10->9); 10 (no kind) for any other code.
int ProblemKindOfType(int typeCode);

class CKelvaneApp : public kv::doc::Application {
public:
  CKelvaneApp();
  ~CKelvaneApp() override;

  /// The process's application when it is a CKelvaneApp; null otherwise.
  static CKelvaneApp* Instance();

  // Start-up and exit steps that need no window.
  /// Chooses and sets the thread locale (once; later calls keep the first choice).
  Lcid ChooseThreadLocale();
  Lcid ChooseThreadLocale(const LocaleInputs& inputs);
  /// The settings profile, the recent-file list of 8 and the nine preferences.
  void LoadSettings();
  /// Registers the document templates of the table in their order. withFrames false makes
  /// templates without frame classes (documents opened headless have no window).
  void RegisterDocTemplates(bool withFrames);
  /// Installs the services the documents call back into the application (current problem,
  /// relinking of model documents, label libraries, model file readers).
  void InstallDocumentServices();
  /// Solves every file of the command line once (quietly); the number of failures.
  int RunStartupBatch(const CKVCommandLineInfo& info);
  /// The steps of the exit sequence that need no window; returns the base's result.
  int ExitInstance() override;
  /// Opens a file by its template; a STEP file opens as a new 3D model made from it.
  kv::doc::Document* OpenDocumentFile(const std::filesystem::path& path, bool addToRecentFiles = true) override;
  /// The file dialog; File, Open (no template) offers STEP files after the templates' kinds.
  bool DoPromptFileName(std::filesystem::path& fileName, unsigned titleId, unsigned flags, bool openFile,
                        kv::doc::DocTemplate* docTemplate) override;

  // Templates.
  kv::doc::DocTemplate* RegisterDocTemplate(std::unique_ptr<kv::doc::DocTemplate> docTemplate);
  /// The data template of the kind; kind 3 gives the kind-2 template, kind 7 the kind-1 one.
  kv::doc::DocTemplate* GetDataTemplate(int kind) const;
  /// -1 problem, 0 2D model, 3 circuit, -2 3D model, any other code the 3D results view.
  kv::doc::DocTemplate* GetTemplateForFileKind(int linkCode) const;
  /// 0 problem, 1 2D model, 12 circuit, 13 3D model; 2, 3, 4, 6, 7, 8, 9, 10 the data templates
  /// of kinds 0, 1, 2, 4, 5, 6, 8, 9; any other code null.
  kv::doc::DocTemplate* TemplateForType(int typeCode) const;
  kv::doc::DocTemplate* GetProblemTemplate() const { return problemTemplate_; }
  /// Sets a template slot (the rows registered by other subsystems, and tests).
  void SetTemplateOfRow(int row, kv::doc::DocTemplate* docTemplate);
  kv::doc::DocTemplate* TemplateOfRow(int row) const;

  // Current and active problem and model.
  void SetCurrentProblem(CProblemDoc* problem);
  /// The current problem; else the problem of the active view's document; else the first
  /// problem. The answer found is kept as the current problem.
  CProblemDoc* GetCurrentProblem();
  void ForgetCurrentProblem(const kv::doc::Document* document);
  void SetActiveProblem(PropertiesPaneController* controller) { activeProblem_ = controller; }
  void SetActiveModel(PropertiesPaneController* controller) { activeModel_ = controller; }
  PropertiesPaneController* GetActiveProblem() const { return activeProblem_; }
  PropertiesPaneController* GetActiveModel() const { return activeModel_; }

  // Linking documents to the problems that name them (path empty: the document closes).
  void RelinkModel(ProblemModelDocument* model, const std::filesystem::path& path);
  void RelinkCircuit(ProblemCircuitDocument* circuit, const std::filesystem::path& path);

  // Problem collections.
  std::vector<CProblemDoc*> GetProblemDocuments() const;
  /// For every problem naming the model path: the label names of that object kind in its two
  /// data sets.
  void CollectDataLabelNames(std::vector<LabelNameRecord>& names, int objectKind, const std::string& modelPath) const;

  // Handles, identifiers and texts.
  Lcid GetThreadLocale() const { return threadLocale_; }
  /// The stored default problem folder (value named by string 570 in "Settings"), or the
  /// documents folder and the product's folder name.
  void GetDefaultProblemFolder(std::string& folder) const;
  const kv::common::AppSettings& GetSettings() const { return settings_; }
  kv::common::AppSettings& Settings() { return settings_; }
  const HelpFileChoice& GetHelpFile() const { return helpFile_; }
  void SetHelpFile(HelpFileChoice choice) { helpFile_ = std::move(choice); }

  /// The idle processing: the framework's, then the hook the desktop sets (which publishes the
  /// active problem and model at the start of every idle period).
  bool OnIdle(long count) override;
  void SetIdleHook(std::function<void(long count)> hook) { idleHook_ = std::move(hook); }

  /// Status-bar text of a string id (0: the idle text), formatted with one text argument
  /// at most; goes to the message service's status sink (the status bar when there is one).
  void SetStatusText(unsigned stringId, const std::string& argument = {});

private:
  std::array<kv::doc::DocTemplate*, 21> rows_{};  // by row number 1..20
  kv::doc::DocTemplate* problemTemplate_ = nullptr;
  std::array<kv::doc::DocTemplate*, 10> dataTemplates_{};
  kv::common::AppSettings settings_;
  Lcid threadLocale_ = 0;
  CProblemDoc* currentProblem_ = nullptr;
  PropertiesPaneController* activeProblem_ = nullptr;
  PropertiesPaneController* activeModel_ = nullptr;
  HelpFileChoice helpFile_;
  bool servicesInstalled_ = false;
  std::function<void(long)> idleHook_;
};

/// The documents folder of the user ($XDG_DOCUMENTS_DIR, the user-dirs file, else ~/Documents)
/// joined with the product's folder name "Kelvane".
std::string DefaultDocumentsProblemFolder();

/// Deletes a document that has no view (one opened only for a background task); null is fine.
void DeleteDocumentWithoutViews(kv::doc::Document* document);

}  // namespace kv::shell

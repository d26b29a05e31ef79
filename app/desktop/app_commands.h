#pragma once
// The commands that belong to no document: new and open by document kind, About, Options, the
// default problem folder, batch solving of the open problems, and the idle-time publication of
// the active problem and model, the welcome page; plain F1 asks for the help of the window in use.

#include <QObject>
#include "shell/gui/welcome_dialog.h"
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/doc/command.h"
#include "ui/gui/dialogs/kv_dialog.h"

class CProblemDoc;
class QListWidget;

namespace kv::doc {
class DocTemplate;
}
namespace kv::shell {
class CKelvaneApp;
}

namespace kv::desktop {

inline constexpr kv::doc::CommandId kCommandAbout = 57664, kCommandBatchSolve = 32700, kCommandOptions = 40160,
                                    kCommandProblemFolder = 32957, kCommandClearActiveProblem = 32976,
                                    kCommandClearActiveModel = 32977, kCommandAddinManager = 1115;

/// The document type code of a new or open command (1 2D model, 12 circuit, 2-10 data, 13 3D
/// model); -1 for the problem and for the commands of the table without a type.
int DocumentTypeOfCommand(kv::doc::CommandId command);
/// The template of a new or open command; the problem template for any other command.
kv::doc::DocTemplate* TemplateForCommand(kv::shell::CKelvaneApp& application, kv::doc::CommandId command);

/// The batch dialog: the open problems as a check list, all ticked.
class CBatchSolve : public kv::ui::CKVDialog {
public:
  static constexpr int kTemplate = 1077;
  static constexpr int kList = 1078;
  explicit CBatchSolve(std::vector<CProblemDoc*>& problems, QWidget* parent = nullptr);
  QListWidget* List() const;

protected:
  bool OnInitDialog() override;
  void OnOK() override;

private:
  std::vector<CProblemDoc*>& problems_;
  std::vector<CProblemDoc*> offered_;
};

/// The batch command's run: the ticked problems solved one after another, each on its solve
/// worker under its progress dialog (elapsed time, Cancel). The GUI thread only polls; Cancel
/// in a problem's dialog that stops its solve ends the run. At the end the user is told what
/// was solved (a message and the status line) and the windows showing the problems refresh.
class BatchSolveRun {
public:
  /// What became of one ticked problem.
  struct Outcome {
    std::string title;
    bool solved = false;
    std::string reason;  ///< empty when solved
  };
  using Finished = std::function<void(const BatchSolveRun&)>;

  BatchSolveRun(kv::shell::CKelvaneApp& application, std::vector<CProblemDoc*> problems, Finished finished);
  ~BatchSolveRun();
  BatchSolveRun(const BatchSolveRun&) = delete;
  BatchSolveRun& operator=(const BatchSolveRun&) = delete;

  /// Starts the first solve and returns at once.
  void Start();
  bool Running() const { return running_; }
  bool Cancelled() const { return cancelled_; }
  const std::vector<Outcome>& Outcomes() const { return outcomes_; }
  /// The problem whose solve runs now (null between solves and after the run).
  CProblemDoc* Current() const { return current_; }
  /// "Batch solve: 2 of 3 problems solved." with a line for each problem that was not.
  std::string SummaryText() const;

private:
  bool IsOpen(const CProblemDoc* problem) const;
  /// Puts the run's watch in front of the progress-dialog presenter.
  void Install();
  void StartNext();
  void Poll();
  void EndCurrent();
  void Finish();

  kv::shell::CKelvaneApp& application_;
  std::vector<CProblemDoc*> problems_;
  Finished finished_;
  std::size_t next_ = 0;
  CProblemDoc* current_ = nullptr;
  std::string currentTitle_;
  std::vector<Outcome> outcomes_;
  bool running_ = false;
  bool cancelled_ = false;
  struct Watch;
  std::shared_ptr<Watch> watch_;  ///< the progress dialogs of the run's solves
  QTimer poll_;
};

class DesktopCommands : public kv::doc::CommandTarget {
public:
  explicit DesktopCommands(kv::shell::CKelvaneApp& application);
  ~DesktopCommands() override;

  void OnAbout();
  void OnOptions();
  void OnWelcomePage();
  void OnProblemFolder();
  void OnBatchSolve();
  void OnUpdateBatchSolve(kv::doc::CmdUI* ui);
  bool OnNewDocumentOfType(kv::doc::CommandId id);
  bool OnOpenDocumentOfType(kv::doc::CommandId id);
  void OnClearActiveProblem();
  void OnClearActiveModel();
  /// The add-in manager dialog; the main tool bar's add-in buttons follow it.
  void OnAddinManager();
  /// Add-in commands 15000-19000 that no window took: run as chosen from the main window.
  void OnAddinCommand(kv::doc::CommandId id);

  /// The batch command's run while it lasts (null otherwise).
  const BatchSolveRun* BatchRun() const { return batch_.get(); }

  /// Tests and the desktop: how a folder is shown (the desktop's file manager by default; an
  /// empty function puts it back).
  static void SetFolderOpener(std::function<bool(const std::string& folder)> opener);

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  kv::shell::CKelvaneApp& application_;
  std::unique_ptr<BatchSolveRun> batch_;
};

/// The idle step of the desktop: at the start of every idle period, commands 32976 and 32977
/// go to the main window (the active problem and model documents claim them, else the
/// application clears them) and the properties pane follows the new target.
void PublishActiveDocuments(kv::shell::CKelvaneApp& application, long count);

/// The welcome page of this program (its pages beside the program, its links into the help pane
/// and the documents), with parent as its owner.
std::unique_ptr<kv::shellgui::CWelcomeDialog> MakeWelcomeDialog(QWidget* parent);

/// Takes a first press of plain F1 (no Shift, Ctrl or Alt) from every window and asks for help.
class F1Filter : public QObject {
public:
  /// onHelp: what a plain F1 asks for (the help of the window the user works in).
  explicit F1Filter(std::function<void()> onHelp = {}, QObject* parent = nullptr)
      : QObject(parent), onHelp_(std::move(onHelp)) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::function<void()> onHelp_;
};

/// Registers the batch dialog's layout.
void RegisterBatchTemplate();

}  // namespace kv::desktop

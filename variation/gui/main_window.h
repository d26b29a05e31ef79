#pragma once
// The tool's main window: one study at a time in a maximised child window, the menus, the
// toolbar and the status bar, and the commands of the application itself (new study through
// the analysis type chooser, open, save, options, about); the analysis type chooser, the
// Options and About dialogs.

#include <QDialog>
#include <QMainWindow>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/settings/recent_file_list.h"
#include "variation/study/study_doc.h"

class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QTextEdit;
class QAction;
class QMenu;
class QCheckBox;

namespace tvl::gui {

class HelpWindow;
class StudyView;

/// The analysis type chooser: the three kinds with a description of the selected one; OK
/// writes History\Analysis.
class AnalysisDialog : public QDialog {
public:
  explicit AnalysisDialog(int selection, QWidget* parent = nullptr);
  int selection = 0;
  QListWidget* list = nullptr;       // 1038
  QTextEdit* description = nullptr;  // 1065
  /// The description of the selected kind (507 without exactly one selected).
  void RefreshDescription();
  void accept() override;
};

/// The Options dialog: "Use multiple threads" as Settings\ThreadNumber (-1 ticked, 0 not).
class OptionsDialog : public QDialog {
public:
  explicit OptionsDialog(QWidget* parent = nullptr);
  QCheckBox* threads = nullptr;  // 1101
  void accept() override;
};

class MainWindow : public QMainWindow {
public:
  MainWindow();
  ~MainWindow() override;

  CTVLDoc* Document() const { return document_.get(); }
  StudyView* View() const { return view_; }
  /// A new study of the kind (the chosen template), replacing the open one.
  bool NewStudy(int kind);
  /// Opens a study file; the open study stays when it cannot be read (with the message).
  bool OpenStudy(const std::string& path);
  /// File New: the chooser, the question about the settings, the new study.
  void FileNew();
  /// A new study of the kind after the choice: the question about the old settings, the
  /// placement saved, the new study made and the old one closed.
  void NewSpecial(int kind);
  /// The type tab of the start page chose another kind: the study is asked to save its
  /// changes; then a new study of that kind, else the tab goes back.
  void StudyKindTabChosen(int kind);
  void FileOpen();
  bool FileSave();
  bool FileSaveAs();
  /// Export: the results table as text to the file the user names (the study's name + ".txt").
  bool FileExport();
  /// The Save dialog of the export (its title, initial name and filter); a test may put its own.
  std::function<std::string(const std::string& initialName)> chooseExportFile;
  /// Asks the open study to save its changes; false when the user cancels.
  bool SaveModified();
  void Options();
  void About();
  /// Help Topics: the help window at the help's home page.
  void HelpTopics();
  /// F1: the help window at the page of the window in use (the widget's dialog, or the active
  /// one, else the study).
  void ContextHelp(const QWidget* active = nullptr);
  /// Shift+F1: the help mode, in which the next click shows the help of the window clicked.
  void EnterHelpMode();
  void LeaveHelpMode();
  bool InHelpMode() const { return helpMode_; }
  /// The help window once made (none before).
  HelpWindow* Help() const { return help_; }
  /// The help file (the program's own places unless a test puts another).
  std::filesystem::path helpFile;
  /// Tools, Load Steps from File (an optimisation study only).
  void LoadSteps();
  /// The four most recent studies (kept in the settings), newest first; opening entry i.
  const kv::base::RecentFileList& RecentFiles() const { return recent_; }
  bool OpenRecentFile(std::size_t index);
  /// The analysis type of the current study (mirrors History\Analysis).
  int analysisType = 0;

  /// Replaceable for tests: the chooser (the chosen kind, or -1 for Cancel), the file names.
  std::function<int(int current)> chooseAnalysis;
  std::function<std::string()> chooseOpenFile;
  std::function<std::string()> chooseSaveFile;

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void MakeMenus();
  void ShowDocument(std::unique_ptr<CTVLDoc> document);
  void UpdateTitle();
  QMdiArea* area_ = nullptr;
  QMdiSubWindow* child_ = nullptr;
  QAction* loadSteps_ = nullptr;
  HelpWindow* help_ = nullptr;
  bool helpMode_ = false;
  void ShowHelp(std::uint32_t topic);
  QMenu* fileMenu_ = nullptr;
  QAction* recentSeparator_ = nullptr;
  std::vector<QAction*> recentActions_;
  kv::base::RecentFileList recent_{kv::base::RecentFileList::kVariationToolCapacity};
  void RememberFile(const std::string& path);
  void UpdateRecentMenu();
  std::unique_ptr<CTVLDoc> document_;
  StudyView* view_ = nullptr;
};

}  // namespace tvl::gui

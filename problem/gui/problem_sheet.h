#pragma once
// The problem property sheet: the General, Links and Timing pages over a working copy of a
// problem's properties, and, as the new-problem wizard, the Name page before them. Nothing
// reaches the document until the caller applies the working copy.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/property_sheet.h"
#include "problem/props/problem_props.h"

class CProblemDoc;
class QComboBox;
class QListWidget;

namespace ProblemGui {

class CProblemPropsSheet;

/// Template ids of the pages (the wizard's variants of General and Timing beside them).
enum PageTemplate : int { kNamePage = 1074, kGeneralPage = 1005, kGeneralWizardPage = 1075, kLinkPage = 1034,
                          kTimingPage = 1096, kTimingWizardPage = 1097 };

/// Registers the page templates (once per process; the constructor of the sheet does it too).
void RegisterProblemSheetTemplates();

class CProblemPage : public kv::gui::PropertyPage {
public:
  CProblemPage(CProblemPropsSheet& owner, int templateId, QString caption);
  /// An activated page publishes its help id, so the help pane shows its topic.
  bool OnSetActive() override;
  /// The control that holds an unreported or repeated error (0: none).
  int PendingError() const { return pendingId_; }

protected:
  ProblemProps& Working();
  /// Edits checked as they are typed: whether this one is (as the page stands now) and its
  /// rule over the text as it stands (empty: accepted). The error is held and shown when the
  /// focus moves to another control of the page or the page is left; the edit keeps its text.
  virtual bool ChecksAsTyped(int) const { return false; }
  virtual std::string CheckTyped(int) const { return {}; }
  bool OnControlNotify(int id, int code) override;
  /// Holds an error on a control (an empty message clears the one it holds).
  void HoldError(int id, std::string message);
  void ClearPending() { pendingId_ = 0, pendingMessage_.clear(); }
  /// Saving: fails the exchange on the held error.
  void FailOnPending(kv::gui::DataExchange& dx);
  /// Shows the held error and puts the focus back on its edit with the typed text selected.
  void ReportPending();
  CProblemPropsSheet& owner_;
  int pendingId_ = 0;
  std::string pendingMessage_;
  /// Set while the page fills its own controls (nothing typed, nothing checked).
  bool loading_ = false;
};

/// The Name page of the wizard: folder, name, and an open problem to start from.
class CProblemPropsName : public CProblemPage {
public:
  enum Ids : int { kFolder = 1146, kName = 1107, kBrowse = 1011, kBase = 1216, kProblems = 1217 };
  explicit CProblemPropsName(CProblemPropsSheet& owner);
  bool OnSetActive() override;
  bool OnKillActive() override;
  /// Tests: the file dialog's answer (empty: cancelled) instead of the dialog.
  static void ScriptBrowse(std::function<std::string(const std::string& folder, const std::string& name)> answer);
  void OnBrowse();

protected:
  bool OnInitDialog() override;
  void DoDataExchange(kv::gui::DataExchange& dx) override;

private:
  void SetButtons();
  std::string folder_, name_;
  int base_ = 0;
  bool chosenInDialog_ = false;
  std::vector<CProblemDoc*> problems_;
};

/// Kind, class, precision, coordinates, unit, files, frequency and z length.
class CProblemPropsGeneral : public CProblemPage {
public:
  enum Ids : int { kKind = 1000, kClass = 1007, kPrecision = 1005, kPlaneStrain = 1006, kPlaneStrainLabel = 1017,
                       kPolar = 1018, kPolarLabel = 2204, kUnit = 1085, kModel = 1008, kData = 1009, kLibrary = 1010,
                       kCircuit = 1023, kCircuitLabel = 1287, kFrequency = 1004, kFrequencyLabel = 1014,
                       kZLength = 1021, kZLengthLabel = 1024, kZLengthUnit = 44301, kFolder = 1026, kBrowseModel = 1028, kBrowseData = 1029,
                       kBrowseLibrary = 1030, kBrowseCircuit = 1031 };
  CProblemPropsGeneral(CProblemPropsSheet& owner, bool wizard);
  bool OnSetActive() override;
  bool OnKillActive() override;
  bool OnWizardFinish() override { return OnKillActive(); }

protected:
  bool OnInitDialog() override;
  void DoDataExchange(kv::gui::DataExchange& dx) override;
  bool ChecksAsTyped(int id) const override;
  std::string CheckTyped(int id) const override;

private:
  /// A file edit's name when it loses the focus: empty, an existing file or one that can be
  /// made there (empty: accepted).
  std::string CheckFileName(int id) const;
  void FillClassList(int kind, int geometryClass);
  void ShowGroups();
  void OnKindOrClassChanged();
  /// The z length goes on showing the same length in the newly chosen unit.
  void OnUnitChanged();
  /// Shows the z length (metres) in the unit, with the unit's name after the edit.
  void ShowZLength(double metres, int unit);
  /// The z length in metres of the edit's text shown in the unit; NaN when it holds no number.
  double ZLengthTyped(int unit) const;
  int kindPosition_ = 0, geometryClass_ = 0, precision_ = 1, planeStrain_ = 0, polar_ = 0, unitPosition_ = 3;
  std::string files_[4];
  double frequency_ = 50, zLength_ = 1;
  /// The text last put into the z-length edit and the metres it stands for, so that an
  /// untouched value goes back exactly, whatever units were chosen in between.
  QString zShown_;
  double zShownMetres_ = 1;
};

/// The links of the working copy: list, type, file, time and option; add or replace, delete.
class CProblemPropsLink : public CProblemPage {
public:
  enum Ids : int { kType = 1083, kList = 1084, kFile = 1081, kBrowse = 1011, kTime = 1082, kOption = 1086,
                       kAdd = 31910, kDelete = 4, kDeleteAll = 1078, kFirstAllowed = 1085 };
  explicit CProblemPropsLink(CProblemPropsSheet& owner);
  bool OnSetActive() override;
  void OnAdd();
  void OnDelete();
  void OnDeleteAll();
  /// The list line of a link: type name, ":\t", the file relative to the problem's folder and,
  /// for a link with a time, ":\t" and the time.
  std::string LinkLine(int index) const;
  int SelectedLink() const { return selected_; }

protected:
  bool OnInitDialog() override;
  void DoDataExchange(kv::gui::DataExchange& dx) override;

private:
  void Refill();
  void Refresh();
  std::vector<int> types_;
  int selected_ = -1, typePosition_ = 0, option_ = 1;
  double time_ = 0;
  std::string file_;
};

/// Time limit, computation step, output interval and start, adaptive stepping, initial
/// temperature (kind 3).
class CProblemPropsTiming : public CProblemPage {
public:
  enum Ids : int { kTimeLimit = 1225, kStep = 1226, kInterval = 1227, kOutputStart = 1228, kAdaptive = 1266,
                       kTemperature = 1633, kTemperatureUnit = 1635 };
  CProblemPropsTiming(CProblemPropsSheet& owner, bool wizard);
  bool OnSetActive() override;
  bool OnKillActive() override;
  bool OnWizardFinish() override { return OnKillActive(); }
  bool Adaptive() const { return adaptive_ != 0; }

protected:
  bool OnInitDialog() override;
  void DoDataExchange(kv::gui::DataExchange& dx) override;
  bool ChecksAsTyped(int id) const override;
  std::string CheckTyped(int id) const override;
  QString GetToolTipText(int id) const override;

private:
  void EnableStepping();
  double limit_ = 0, step_ = 0, interval_ = 0, start_ = 0;
  int adaptive_ = 0;
  std::string temperature_;
};

class CProblemPropsSheet {
public:
  CProblemPropsSheet(const ProblemProps& props, bool wizard, QWidget* parent = nullptr);
  ~CProblemPropsSheet();
  /// The sheet's result (IDOK, ID_WIZFINISH or IDCANCEL); adaptive stepping writes -1 into the
  /// working copy's step and interval afterwards.
  int DoModal();
  ProblemProps& Working() { return working_; }
  bool IsWizard() const { return wizard_; }
  CProblemDoc* SourceProblem() const { return source_; }
  void SetSourceProblem(CProblemDoc* source) { source_ = source; }
  kv::gui::PropertySheet& Sheet() { return *sheet_; }
  /// Tests: the file fields' browse answer (current full path, default extension -> the chosen
  /// path, empty for cancel) instead of the file dialog.
  static void ScriptFileDialog(std::function<std::string(const std::string& current, const std::string& extension)> answer);

  CProblemPropsName* NamePage() { return name_.get(); }
  CProblemPropsGeneral* GeneralPage() { return general_.get(); }
  CProblemPropsLink* LinkPage() { return link_.get(); }
  CProblemPropsTiming* TimingPage() { return timing_.get(); }
  bool HasPage(kv::gui::PropertyPage* page) const;

  /// Adds the Timing page when transient (at the end), removes it otherwise.
  void ShowTimingPage(bool transient);
  /// Removes the Links page and inserts it again at position 1 when the kind and class allow
  /// links (never in the wizard).
  void ShowLinkPage(bool allowed);

private:
  void Remove(kv::gui::PropertyPage* page);
  ProblemProps working_;
  bool wizard_;
  CProblemDoc* source_ = nullptr;
  std::unique_ptr<CProblemPropsName> name_;
  std::unique_ptr<CProblemPropsGeneral> general_;
  std::unique_ptr<CProblemPropsLink> link_;
  std::unique_ptr<CProblemPropsTiming> timing_;
  std::unique_ptr<kv::gui::PropertySheet> sheet_;
};

/// Installs the sheets as the problem document's new-problem wizard and property sheet (the
/// wizard also copies a chosen source problem's files).
void InstallProblemSheets();

}  // namespace ProblemGui

/*
 * Shows and edits a problem's properties in a sheet of pages, either as tabs or as the wizard for
 * a new problem. The sheet owns a working copy that its pages share: a page loads its fields from
 * it when it becomes active and stores them when it is left. Changes of kind and class, and edits
 * of links, go into the copy at once, because they decide which pages, link types and fields are
 * offered. Typing errors are held by the page and reported when the focus moves on or the page is
 * saved. InstallProblemSheets connects the sheets to the problem documents, and the caller's
 * properties are replaced only when the user accepts.
 */
#include "problem/gui/problem_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <mutex>

#include "kit/format/file_signature.h"
#include "kit/format/temperature_units.h"
#include "core/formula/formula.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/dialog.h"
#include "platform/gui/qt_text.h"
#include "problem/document/problem_doc.h"
#include "ui/gui/dialogs/kv_dialog.h"
#include "problem/sheet/problem_sheet_rules.h"
#include "res/kelvane.h"

namespace ProblemGui {
namespace {

using kv::gui::DataExchange;
using kv::gui::ToQString;
using kv::gui::FromQString;
using namespace kv::res::kelvane;
namespace fs = std::filesystem;

QString Res(unsigned id) { return ToQString(kv::base::LoadResString(id)); }
QString Line(unsigned id, int line) { return ToQString(kv::base::GetLine(kv::base::LoadResString(id), line)); }

QStringList Lines(unsigned id, int count) {
  QStringList items;
  for (int k = 0; k < count; ++k) items << Line(id, k);
  return items;
}

// Only the first %1 is replaced, and a text without one comes back unchanged.
std::string Format1(unsigned id, const std::string& value) {
  std::string text = kv::base::LoadResString(id);
  if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

void Warn(const std::string& text) {
  kv::base::Prompt prompt;
  prompt.text = text;
  prompt.icon = kv::base::Icon::Warning;
  kv::base::AskPrompt(prompt);
}

// Holds the scripted answer for the Name page's Browse button. It is a static inside a function,
// so it exists from its first use; while it is empty, the real dialog is shown.
std::function<std::string(const std::string&, const std::string&)>& BrowseScript() {
  static std::function<std::string(const std::string&, const std::string&)> script;
  return script;
}

// A file that does not exist yet can be made there (it is made and removed at once).
bool Creatable(const std::string& path) {
  // O_EXCL makes the call fail when the file already exists, so the unlink below can only remove
  // the file made here. Callers therefore test for an existing file first.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(path.c_str());
  return true;
}

// Seven significant digits are shown, so 0.123456789 appears as 0.1234568. Reading the text back
// can therefore differ from the stored value, which ShowZLength allows for.
QString Number(double value) { return QString::number(value, 'g', 7); }

// Reads a number of an edit; fails with 32775 when it is none.
double ReadNumber(DataExchange& dx, int id) {
  kv::gui::Control& c = dx.Prepare(id);
  bool ok = false;
  const double value = c.Text().trimmed().toDouble(&ok);
  // The finiteness test is needed as well, since Qt's conversion accepts texts such as "inf" and
  // "nan" as numbers.
  if (!ok || !std::isfinite(value)) dx.Fail(kv::base::LoadResString(32775));
  return value;
}

void Check(DataExchange& dx, int id, ProblemSheet::Value which, double value, double limit = 0) {
  dx.Prepare(id);
  // CheckValue returns 0 for a good value and otherwise the resource id of the message. The limit
  // matters to the callers that check one field against another, such as output start against time
  // limit.
  if (unsigned message = ProblemSheet::CheckValue(which, value, limit)) dx.Fail(kv::base::LoadResString(message));
}

// A label and its control side by side (and a browse button after it when browseId is set);
// the label's mnemonic moves the focus to the control.
QWidget* Labelled(kv::gui::DialogBuilder& b, int labelId, const QString& label, QWidget* control, int id, int browseId = 0) {
  auto* text = static_cast<QLabel*>(labelId != 0 ? b.AddStatic(labelId, label) : b.AddUnaddressed(new QLabel(label)));
  b.Add(control, id);
  QWidget* browse = browseId != 0 ? b.AddButton(browseId, QStringLiteral("...")) : nullptr;
  text->setBuddy(control);
  // The builder has placed the widgets one below the other in a column; they are taken out and put
  // back as one row. If the parent has another layout, they stay where the builder put them.
  if (auto* column = qobject_cast<QVBoxLayout*>(control->parentWidget()->layout())) {
    column->removeWidget(text);
    column->removeWidget(control);
    auto* row = new QHBoxLayout;
    // A common minimum width lines up the controls of successive rows, while a longer label still
    // gets the room it needs.
    text->setFixedWidth(std::max(150, text->sizeHint().width()));
    row->addWidget(text);
    row->addWidget(control, 1);
    if (browse != nullptr) {
      column->removeWidget(browse);
      browse->setFixedWidth(32);
      row->addWidget(browse);
    }
    column->addLayout(row);
  }
  return control;
}

// The unit's name after a control, in its row.
void AddUnitAfter(kv::gui::DialogBuilder& b, int unitId, QWidget* control) {
  QWidget* unit = b.AddStatic(unitId, {});
  auto* column = qobject_cast<QVBoxLayout*>(unit->parentWidget()->layout());
  if (column == nullptr) return;
  // The control already sits in a row made by Labelled, so the column is searched for the row that
  // contains it. If there is none, the unit's label stays in the column.
  for (int i = 0; i < column->count(); ++i)
    if (auto* row = qobject_cast<QHBoxLayout*>(column->itemAt(i)->layout()); row != nullptr && row->indexOf(control) >= 0) {
      column->removeWidget(unit);
      unit->setMinimumWidth(32);
      row->addWidget(unit);
      return;
    }
}

// The counterpart of BrowseScript for the Browse buttons of file fields. It receives the current
// path and the extension.
std::function<std::string(const std::string&, const std::string&)>& FileScript() {
  static std::function<std::string(const std::string&, const std::string&)> script;
  return script;
}

// The file dialog of a file field: starts at the field's file, filters by the extension.
std::string BrowseForFile(QWidget* parent, const std::string& current, const std::string& extension) {
  if (FileScript()) return FileScript()(current, extension);
  QFileDialog dialog(parent, QStringLiteral("Choose a File"), ToQString(current),
                     QStringLiteral("*%1;;*").arg(ToQString(extension)));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // AnyFile lets the user name a file that does not exist yet, which these fields accept as long
  // as it can be made. An empty result means that the dialog was cancelled.
  dialog.setFileMode(QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return FromQString(dialog.selectedFiles()[0]);
}

// Relative and Absolute are a pair: the edits show names relative to the problem file, while the
// working copy gets them made absolute again. With an empty base, Relative returns the path as it
// is.
std::string Relative(const std::string& path, const std::string& base) {
  if (path.empty() || base.empty()) return path;
  return MakeRelativePath(path, base);
}

std::string Absolute(std::string name, const std::string& base) {
  if (name.empty()) return name;
  MakeAbsolutePathIfBase(name, base);
  return name;
}

}  // namespace

void CProblemPropsSheet::ScriptFileDialog(std::function<std::string(const std::string&, const std::string&)> answer) {
  FileScript() = std::move(answer);
}

void RegisterProblemSheetTemplates() {
  // Each sheet's constructor calls this function, but the templates need registering only once in
  // the process.
  static std::once_flag once;
  std::call_once(once, [] {
    using kv::gui::DialogTemplates;
    DialogTemplates::Register(kNamePage, [](QWidget* host) {
      kv::gui::DialogBuilder b(host, kNamePage);
      b.AddUnaddressed(new QLabel(QStringLiteral("&Folder:")));
      b.AddEdit(CProblemPropsName::kFolder);
      b.AddUnaddressed(new QLabel(Res(IDS_NEW_PROBLEM_NAME_LABEL)));
      b.AddEdit(CProblemPropsName::kName);
      b.AddButton(CProblemPropsName::kBrowse, QStringLiteral("&Browse..."));
      b.AddCheck(CProblemPropsName::kBase, QStringLiteral("&Start from an open problem"));
      b.AddCombo(CProblemPropsName::kProblems, {});
    });
    // One builder serves both the tab and the wizard page, which differ only in the template id.
    // The id is captured by value because the inner function is still called after this one has
    // returned.
    auto general = [](int id) {
      return [id](QWidget* host) {
        using G = CProblemPropsGeneral;
        kv::gui::DialogBuilder b(host, id);
        auto combo = [](const QStringList& items) {
          auto* c = new QComboBox;
          c->addItems(items);
          return c;
        };
        QStringList kinds;
        // Positions in the list are not kind codes, so the names are put in the order given by
        // KindAtPosition. Whoever reads the combo has to translate its index the same way.
        for (int p = 0; p < 10; ++p) kinds << Line(IDS_KIND_NAMES, ProblemSheet::KindAtPosition(p));
        QStringList units;
        const std::string names = kv::base::LoadResString(IDS_LENGTH_UNIT_NAMES);
        for (int code : ProblemSheet::kUnitOrder) units << ToQString(kv::base::GetLine(names, code));
        Labelled(b, 0, QStringLiteral("&Kind of analysis:"), combo(kinds), G::kKind);
        // The list starts empty because its entries depend on the kind; FillClassList supplies
        // them.
        Labelled(b, 0, QStringLiteral("&Geometry:"), combo({}), G::kClass);
        Labelled(b, 0, QStringLiteral("&Precision:"), combo(Lines(IDS_PRECISION_NAMES, 3)), G::kPrecision);
        Labelled(b, G::kPlaneStrainLabel, QStringLiteral("Plane &model:"), combo(Lines(IDS_PLANE_STRAIN_NAMES, 2)), G::kPlaneStrain);
        Labelled(b, G::kPolarLabel, QStringLiteral("C&oordinates:"), combo(Lines(IDS_COORDINATE_NAMES, 2)), G::kPolar);
        Labelled(b, 0, QStringLiteral("Length &unit:"), combo(units), G::kUnit);
        Labelled(b, 0, QStringLiteral("&Model file:"), new QLineEdit, G::kModel, G::kBrowseModel);
        Labelled(b, 0, QStringLiteral("&Data file:"), new QLineEdit, G::kData, G::kBrowseData);
        Labelled(b, 0, QStringLiteral("&Library data file:"), new QLineEdit, G::kLibrary, G::kBrowseLibrary);
        Labelled(b, G::kCircuitLabel, QStringLiteral("&Circuit file:"), new QLineEdit, G::kCircuit, G::kBrowseCircuit);
        Labelled(b, G::kFrequencyLabel, QStringLiteral("&Frequency, Hz:"), new QLineEdit, G::kFrequency);
        QWidget* zLength = Labelled(b, G::kZLengthLabel, QStringLiteral("&Z length:"), new QLineEdit, G::kZLength);
        AddUnitAfter(b, G::kZLengthUnit, zLength);
        b.AddStatic(G::kFolder, {});
      };
    };
    DialogTemplates::Register(kGeneralPage, general(kGeneralPage));
    DialogTemplates::Register(kGeneralWizardPage, general(kGeneralWizardPage));
    DialogTemplates::Register(kLinkPage, [](QWidget* host) {
      using L = CProblemPropsLink;
      kv::gui::DialogBuilder b(host, kLinkPage);
      b.AddList(L::kList, {});
      Labelled(b, L::kFirstAllowed, QStringLiteral("Link &type:"), new QComboBox, L::kType);
      Labelled(b, 0, QStringLiteral("Linked &problem:"), new QLineEdit, L::kFile, L::kBrowse);
      Labelled(b, 0, QStringLiteral("T&ime of the linked results, s:"), new QLineEdit, L::kTime);
      Labelled(b, 0, QStringLiteral("&Option:"), new QComboBox, L::kOption);
      b.AddButton(L::kAdd, Line(IDS_LINK_ADD_REPLACE, 0));
      b.AddButton(L::kDelete, QStringLiteral("&Delete"));
      b.AddButton(L::kDeleteAll, QStringLiteral("Delete A&ll"));
    });
    auto timing = [](int id) {
      return [id](QWidget* host) {
        using T = CProblemPropsTiming;
        kv::gui::DialogBuilder b(host, id);
        Labelled(b, 0, QStringLiteral("Time &limit, s:"), new QLineEdit, T::kTimeLimit);
        b.AddCheck(T::kAdaptive, QStringLiteral("&Adaptive time stepping"));
        Labelled(b, 0, QStringLiteral("&Computation step, s:"), new QLineEdit, T::kStep);
        Labelled(b, 0, QStringLiteral("Output &interval, s:"), new QLineEdit, T::kInterval);
        Labelled(b, 0, QStringLiteral("Output &start, s:"), new QLineEdit, T::kOutputStart);
        Labelled(b, 0, QStringLiteral("Initial &temperature:"), new QLineEdit, T::kTemperature);
        b.AddStatic(T::kTemperatureUnit, {});
      };
    };
    DialogTemplates::Register(kTimingPage, timing(kTimingPage));
    DialogTemplates::Register(kTimingWizardPage, timing(kTimingWizardPage));
  });
}

// ---- pages

CProblemPage::CProblemPage(CProblemPropsSheet& owner, int templateId, QString caption)
    : PropertyPage(templateId, std::move(caption)), owner_(owner) {}

bool CProblemPage::OnSetActive() {
  if (kv::ui::HelpContext* help = kv::ui::HelpContext::Current()) help->Notify(kv::ui::HID_BASE_RESOURCE + HelpId());
  return PropertyPage::OnSetActive();
}

ProblemProps& CProblemPage::Working() { return owner_.Working(); }

// A page holds one error at a time. A message replaces the held one, but an empty message clears
// it only if it belongs to the same control: a good Z length does not remove an error held for the
// frequency.
void CProblemPage::HoldError(int id, std::string message) {
  if (!message.empty()) {
    pendingId_ = id;
    pendingMessage_ = std::move(message);
  } else if (pendingId_ == id) {
    ClearPending();
  }
}

// Called when a page saves its fields, so that a held error stops the save and points to the
// control it belongs to.
void CProblemPage::FailOnPending(DataExchange& dx) {
  if (pendingId_ == 0) return;
  dx.Prepare(pendingId_);
  dx.Fail(pendingMessage_);
}

void CProblemPage::ReportPending() {
  if (pendingId_ == 0) return;
  const int id = pendingId_;
  Warn(pendingMessage_);
  // Other events can run while the message box is open, so the held error may have been cleared or
  // may have moved to another control. The focus is moved only if it is still the same one.
  if (pendingId_ != id) return;
  // The message box took the activation; the sheet gets it back before the edit its focus.
  if (QWidget* sheet = window(); sheet != nullptr && !sheet->isActiveWindow()) sheet->activateWindow();
  if (kv::gui::Control* c = GetDlgItem(id)) c->SetFocusSelectAll();
}

// Each typed change is checked at once and the error held; it is shown when the focus moves
// to another control of the page or the page is left, and the edit keeps the typed text.
bool CProblemPage::OnControlNotify(int id, int code) {
  // loading_ is set while code fills the edits, so that only changes by the user are checked here.
  if (code == kv::gui::EN_CHANGE && !loading_ && ChecksAsTyped(id)) {
    HoldError(id, CheckTyped(id));
    return false;
  }
  const bool focus = code == kv::gui::EN_SETFOCUS || code == kv::gui::BN_SETFOCUS || code == kv::gui::CBN_SETFOCUS;
  // The report is posted, not shown from inside the focus notification, so the focus change is
  // finished before a message box opens. Returning to the faulty control itself brings no message.
  if (focus && pendingId_ != 0 && id != pendingId_) PostToDialog([this] { ReportPending(); });
  return false;
}

// ---- Name page

CProblemPropsName::CProblemPropsName(CProblemPropsSheet& owner)
    : CProblemPage(owner, kNamePage, QStringLiteral("Name")) {
  // With an error code the call does not throw when the current directory cannot be had; the
  // folder field then starts empty.
  std::error_code ignored;
  folder_ = fs::current_path(ignored).string();
  OnNotify(kv::gui::BN_CLICKED, kBrowse, kBrowse, [this](int) { OnBrowse(); });
  // Saving takes the check box into base_, and loading again runs the data exchange whose last
  // line enables or disables the list of problems.
  OnNotify(kv::gui::BN_CLICKED, kBase, kBase, [this](int) { UpdateData(true); UpdateData(false); });
  OnNotify(kv::gui::EN_CHANGE, kFolder, kFolder, [this](int) { chosenInDialog_ = false; });
  OnNotify(kv::gui::EN_CHANGE, kName, kName, [this](int) {
    chosenInDialog_ = false;
    SetButtons();
  });
}

void CProblemPropsName::ScriptBrowse(std::function<std::string(const std::string&, const std::string&)> answer) {
  BrowseScript() = std::move(answer);
}

bool CProblemPropsName::OnInitDialog() {
  CProblemPage::OnInitDialog();
  // problems_ is filled in the order of the combo entries, so the combo's index can be used
  // directly in OnKillActive. Problems without a path are left out, as they have no file to start
  // from.
  problems_.clear();
  for (kv::doc::Document* document : OpenDocuments())
    if (auto* problem = dynamic_cast<CProblemDoc*>(document); problem != nullptr && !problem->GetPathName().empty())
      problems_.push_back(problem);
  QComboBox* combo = GetDlgItem(kProblems)->As<QComboBox>();
  CProblemDoc* current = GetProblemDocumentServices().getCurrentProblem ? GetProblemDocumentServices().getCurrentProblem() : nullptr;
  // The current problem is preselected. If it is not in the list, the first entry is.
  int selected = 0;
  for (std::size_t k = 0; k < problems_.size(); ++k) {
    combo->addItem(ToQString(problems_[k]->GetDisplayName()));
    if (problems_[k] == current) selected = static_cast<int>(k);
  }
  if (!problems_.empty()) combo->setCurrentIndex(selected);
  GetDlgItem(kBase)->Enable(!problems_.empty());
  return true;
}

void CProblemPropsName::DoDataExchange(DataExchange& dx) {
  kv::gui::DDX_Text(dx, kFolder, folder_);
  kv::gui::DDV_MaxChars(dx, folder_, 256);
  kv::gui::DDX_Text(dx, kName, name_);
  kv::gui::DDV_MaxChars(dx, name_, 256);
  kv::gui::DDX_Check(dx, kBase, base_);
  // This line runs both when loading and when saving, so the list follows the check box in either
  // direction.
  GetDlgItem(kProblems)->Enable(base_ != 0 && !problems_.empty());
}

void CProblemPropsName::SetButtons() {
  // In the wizard, Next stays disabled while the name is blank or consists of spaces. Outside the
  // wizard there are no such buttons to set.
  if (owner_.Sheet().IsWizard())
    owner_.Sheet().SetWizardButtons(GetDlgItemText(kName).trimmed().isEmpty() ? 0u : unsigned(kv::gui::PSWIZB_NEXT));
}

bool CProblemPropsName::OnSetActive() {
  SetButtons();
  return CProblemPage::OnSetActive();
}

void CProblemPropsName::OnBrowse() {
  // What has been typed is taken over first, so the dialog opens with the current folder and name.
  UpdateData(true);
  std::string chosen;
  if (BrowseScript()) {
    chosen = BrowseScript()(folder_, name_);
  } else {
    const std::string extension = BuiltInDefaultExtension(-1, -1, 0);
    QFileDialog dialog(this, Res(IDS_NEW_PROBLEM_TITLE), ToQString(folder_),
                       QStringLiteral("Problems (*%1)").arg(ToQString(extension)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt is given the suffix without its dot, hence the substring from position 1.
    dialog.setDefaultSuffix(ToQString(extension.substr(1)));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::FileName, Res(IDS_NEW_PROBLEM_NAME_LABEL));
    dialog.setLabelText(QFileDialog::Accept, Res(IDS_NEW_PROBLEM_CREATE));
    dialog.selectFile(ToQString(name_));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) chosen = FromQString(dialog.selectedFiles()[0]);
  }
  if (chosen.empty()) return;
  const fs::path path(chosen);
  // The chosen path is split for the two edits: /work/motor.pbm gives the folder /work and the
  // name motor. The extension is added again when the page is left.
  folder_ = path.parent_path().string();
  name_ = path.stem().string();
  UpdateData(false);
  // The flag has to be set after UpdateData, because filling the edits can raise the change
  // notifications that clear it.
  chosenInDialog_ = true;
  SetButtons();
}

bool CProblemPropsName::OnKillActive() {
  if (!CProblemPage::OnKillActive()) return false;
  // Folder and name give the path; typing a name with the problem extension is not doubled.
  std::string name = name_;
  // Typing motor or motor.pbm leads to the same path.
  if (fs::path(name).extension() == BuiltInDefaultExtension(-1, -1, 0)) name = fs::path(name).stem().string();
  const std::string path = ProblemSheet::NewProblemPath(folder_, name);
  std::error_code ignored;
  // A path chosen in the save dialog is not asked about again, since Qt's dialog confirms
  // replacing a file itself. Any typing after that clears the flag and brings the checks back.
  if (!chosenInDialog_) {
    if (fs::exists(path, ignored)) {
      kv::base::Prompt prompt;
      prompt.text = Format1(IDS_REPLACE_FILE_QUESTION, path);
      prompt.buttons = kv::base::Buttons::YesNo;
      prompt.icon = kv::base::Icon::Question;
      if (kv::base::AskPrompt(prompt) != kv::base::IDYES) return false;
    } else if (!Creatable(path)) {
      Warn("Cannot create the file " + path + ".");
      if (kv::gui::Control* c = GetDlgItem(kName)) c->SetFocusSelectAll();
      return false;
    }
  }
  ProblemProps& working = Working();
  working.pathName = path;
  working.title = fs::path(path).filename().string();
  // The source stays null when the box is not checked or nothing is selected, and the sheet is
  // then told that there is none.
  CProblemDoc* source = nullptr;
  if (base_ != 0) {
    const int index = GetDlgItem(kProblems)->As<QComboBox>()->currentIndex();
    if (index >= 0 && index < static_cast<int>(problems_.size())) source = problems_[static_cast<std::size_t>(index)];
  }
  if (source != nullptr) {
    // The settings are taken before the files are named below, so the naming works on the settings
    // of the source. The source may be transient where the new problem was not, or the reverse, so
    // the Timing page follows.
    ProblemSheet::TakeSourceSettings(working, source->GetProps());
    owner_.ShowTimingPage(working.IsTransient());
  }
  ProblemSheet::NameFilesAfterProblem(working, path);
  // Only the pointer is kept here. The source's files are copied by the new-problem service after
  // the wizard has been finished.
  owner_.SetSourceProblem(source);
  return true;
}

// ---- General page

CProblemPropsGeneral::CProblemPropsGeneral(CProblemPropsSheet& owner, bool wizard)
    : CProblemPage(owner, wizard ? kGeneralWizardPage : kGeneralPage, QStringLiteral("General")) {
  OnNotify(kv::gui::CBN_SELCHANGE, kKind, kKind, [this](int) { OnKindOrClassChanged(); });
  OnNotify(kv::gui::CBN_SELCHANGE, kClass, kClass, [this](int) { OnKindOrClassChanged(); });
  OnNotify(kv::gui::CBN_SELCHANGE, kUnit, kUnit, [this](int) { OnUnitChanged(); });
  // The library edit is usable only while a data file is named, so each change of the data name
  // updates the groups.
  OnNotify(kv::gui::EN_CHANGE, kData, kData, [this](int) { ShowGroups(); });
  for (int edit : {kModel, kData, kLibrary, kCircuit}) {
    // A file name is checked when its edit is left, and again when it has been changed.
    OnNotify(kv::gui::EN_KILLFOCUS, edit, edit, [this](int id) {
      // An error held for another control is left alone, so leaving a file edit does not replace
      // the message that is still to be shown.
      if (pendingId_ == 0 || pendingId_ == id) HoldError(id, CheckFileName(id));
    });
    OnNotify(kv::gui::EN_CHANGE, edit, edit, [this](int id) {
      if (pendingId_ == id && !loading_) ClearPending();
    });
  }
  static constexpr int kFields[4][2] = {{kBrowseModel, kModel}, {kBrowseData, kData}, {kBrowseLibrary, kLibrary},
                                        {kBrowseCircuit, kCircuit}};
  for (int slot = 0; slot < 4; ++slot) {
    const int browse = kFields[slot][0], edit = kFields[slot][1];
    OnNotify(kv::gui::BN_CLICKED, browse, browse, [this, slot, edit](int) {
      const ProblemProps& w = Working();
      // The kind is taken from the combo as it stands, so the offered extension fits what the user
      // sees. A model of geometry class 3 asks for its extension with the file kind -2.
      const int kind = ProblemSheet::KindAtPosition(GetDlgItem(kKind)->As<QComboBox>()->currentIndex());
      const std::string extension =
          ProblemSheet::DefaultExtension(slot, slot == kModelSlot && w.geometryClass == 3 ? -2 : slot, ProblemProps::DataKindOf(kind));
      const std::string chosen = BrowseForFile(this, Absolute(FromQString(GetDlgItemText(edit)), w.pathName), extension);
      if (chosen.empty()) return;
      // The name is shown relative to the problem file, as on loading; OnKillActive makes it
      // absolute again.
      SetDlgItemText(edit, ToQString(Relative(chosen, w.pathName)));
      ShowGroups();
    });
  }
}

bool CProblemPropsGeneral::OnInitDialog() {
  CProblemPage::OnInitDialog();
  const std::string folder = fs::path(Working().pathName).parent_path().string();
  SetDlgItemText(kFolder, ToQString(folder));
  return true;
}

void CProblemPropsGeneral::FillClassList(int kind, int geometryClass) {
  QComboBox* combo = GetDlgItem(kClass)->As<QComboBox>();
  combo->clear();
  const int count = ProblemSheet::ClassCount(kind);
  combo->addItems(Lines(ProblemSheet::ClassNamesId(kind), count));
  // The former class is kept if the new kind also has it, otherwise the first one is selected.
  // Class 3 with a kind of three classes, 0 to 2, becomes 0.
  combo->setCurrentIndex(geometryClass >= 0 && geometryClass < count ? geometryClass : 0);
}

void CProblemPropsGeneral::ShowGroups() {
  const int kind = ProblemSheet::KindAtPosition(GetDlgItem(kKind)->As<QComboBox>()->currentIndex());
  // An empty combo reports the index -1, which is treated as class 0.
  const int geometryClass = std::max(0, GetDlgItem(kClass)->As<QComboBox>()->currentIndex());
  const ProblemSheet::GeneralGroups g = ProblemSheet::GroupsFor(kind, geometryClass);
  auto show = [this](std::initializer_list<int> ids, bool on) {
    for (int id : ids)
      if (kv::gui::Control* c = GetDlgItem(id)) {
        // Hidden controls are disabled too, because the checks use the enabled state to decide
        // whether a field counts.
        c->Show(on);
        c->Enable(on);
      }
  };
  show({kPlaneStrainLabel, kPlaneStrain}, g.planeStrain);
  show({kPolarLabel, kPolar}, g.polar);
  show({kCircuitLabel, kCircuit, kBrowseCircuit}, g.circuit);
  show({kFrequencyLabel, kFrequency}, g.frequency);
  show({kZLengthLabel, kZLength, kZLengthUnit}, g.zLength);
  GetDlgItem(kLibrary)->Enable(!GetDlgItemText(kData).trimmed().isEmpty());
  // A hidden or disabled control holds no error.
  if (kv::gui::Control* c = pendingId_ != 0 ? GetDlgItem(pendingId_) : nullptr; c != nullptr && !c->IsEnabled()) ClearPending();
}

// Only the two number fields are checked on each keystroke, and only while they apply to the
// chosen kind. File names are checked when their edit is left.
bool CProblemPropsGeneral::ChecksAsTyped(int id) const {
  if (id != kFrequency && id != kZLength) return false;
  const kv::gui::Control* c = GetDlgItem(id);
  return c != nullptr && c->IsEnabled();
}

std::string CProblemPropsGeneral::CheckTyped(int id) const {
  bool ok = false;
  const double value = GetDlgItemText(id).trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return kv::base::LoadResString(32775);
  const unsigned message =
      ProblemSheet::CheckValue(id == kFrequency ? ProblemSheet::Value::Frequency : ProblemSheet::Value::ZLength, value);
  return message != 0 ? kv::base::LoadResString(message) : std::string();
}

std::string CProblemPropsGeneral::CheckFileName(int id) const {
  const kv::gui::Control* c = GetDlgItem(id);
  const std::string name = FromQString(GetDlgItemText(id).trimmed());
  // An empty name is no error here; that the data file must be named is checked when the page is
  // saved.
  if (c == nullptr || !c->IsEnabled() || name.empty()) return {};
  std::string path = name;
  // A name without an extension gets the default one before the test, so the file tried is the one
  // that OnKillActive would store.
  if (SplitPath(path).extension.empty()) {
    const int slot = id == kModel ? kModelSlot : id == kData ? kDataSlot : id == kLibrary ? kLibrarySlot : kCircuitSlot;
    const int kind = ProblemSheet::KindAtPosition(GetDlgItem(kKind)->As<QComboBox>()->currentIndex());
    const int geometryClass = std::max(0, GetDlgItem(kClass)->As<QComboBox>()->currentIndex());
    path += ProblemSheet::DefaultExtension(slot, slot == kModelSlot && geometryClass == 3 ? -2 : slot, ProblemProps::DataKindOf(kind));
  }
  path = Absolute(path, owner_.Working().pathName);
  std::error_code ignored;
  if (fs::exists(path, ignored) || Creatable(path)) return {};
  return "Cannot create the file " + path + ".";
}

void CProblemPropsGeneral::OnKindOrClassChanged() {
  ProblemProps& working = Working();
  const int oldKind = working.kind, oldClass = working.geometryClass;
  // Taken before the change, because the Links tab has to be touched if links were allowed before
  // or are allowed now.
  const bool oldLinks = !AllowedLinkTypes(oldKind, oldClass).empty();
  const int kind = ProblemSheet::KindAtPosition(GetDlgItem(kKind)->As<QComboBox>()->currentIndex());
  // The file names as typed go along: the data extensions follow the kind.
  files_[kModelSlot] = FromQString(GetDlgItemText(kModel));
  files_[kDataSlot] = FromQString(GetDlgItemText(kData));
  files_[kLibrarySlot] = FromQString(GetDlgItemText(kLibrary));
  files_[kCircuitSlot] = FromQString(GetDlgItemText(kCircuit));
  // The adjustments are made on a copy that carries the typed names. The file names of the working
  // copy itself stay as they were until the page is left.
  ProblemProps names = working;
  for (int slot = 0; slot < 4; ++slot) names.files[static_cast<std::size_t>(slot)] = files_[slot];
  ProblemSheet::ChangeKind(names, kind);
  // The class list must be refilled before the next line reads its index, since the old index may
  // not exist for the new kind.
  if (kind != oldKind) FillClassList(kind, GetDlgItem(kClass)->As<QComboBox>()->currentIndex());
  ProblemSheet::ChangeClass(names, std::max(0, GetDlgItem(kClass)->As<QComboBox>()->currentIndex()));
  SetDlgItemText(kModel, ToQString(names.files[kModelSlot]));
  SetDlgItemText(kData, ToQString(names.files[kDataSlot]));
  SetDlgItemText(kLibrary, ToQString(names.files[kLibrarySlot]));
  // Kind and class go into the working copy at once, because the link rules and the other pages
  // read them from there.
  working.kind = names.kind;
  working.geometryClass = names.geometryClass;
  if (kind != oldKind || working.geometryClass != oldClass) {
    if (!owner_.IsWizard()) {
      // Links are dropped on any change of kind or class, as the types allowed depend on both.
      // RemoveLink with -1 removes all of them.
      working.RemoveLink(-1);
      if (oldLinks || !AllowedLinkTypes(working.kind, working.geometryClass).empty())
        owner_.ShowLinkPage(!AllowedLinkTypes(working.kind, working.geometryClass).empty());
    }
    // The Timing page is added or removed only when the change crosses between transient and
    // steady kinds.
    if (ProblemProps::IsTransient(kind) != ProblemProps::IsTransient(oldKind)) owner_.ShowTimingPage(ProblemProps::IsTransient(kind));
    if (owner_.IsWizard())
      owner_.Sheet().SetWizardButtons(kv::gui::PSWIZB_BACK | (ProblemProps::IsTransient(kind) ? kv::gui::PSWIZB_NEXT : kv::gui::PSWIZB_FINISH));
  }
  ShowGroups();
}

void CProblemPropsGeneral::DoDataExchange(DataExchange& dx) {
  kv::gui::DDX_CBIndex(dx, kKind, kindPosition_);
  kv::gui::DDX_CBIndex(dx, kClass, geometryClass_);
  kv::gui::DDX_CBIndex(dx, kPrecision, precision_);
  kv::gui::DDX_CBIndex(dx, kPlaneStrain, planeStrain_);
  kv::gui::DDX_CBIndex(dx, kPolar, polar_);
  kv::gui::DDX_CBIndex(dx, kUnit, unitPosition_);
  static constexpr int kEdits[4] = {kModel, kData, kLibrary, kCircuit};
  for (int slot = 0; slot < 4; ++slot) kv::gui::DDX_Text(dx, kEdits[slot], files_[slot]);
  // Worked out after the exchange above, so that when saving, the groups and the unit are those
  // now selected.
  const ProblemSheet::GeneralGroups g = ProblemSheet::GroupsFor(ProblemSheet::KindAtPosition(kindPosition_), geometryClass_);
  const double metres = MetresPerLengthUnit(ProblemSheet::UnitAtPosition(unitPosition_));
  if (!dx.Saving()) {
    loading_ = true;
    SetDlgItemText(kFrequency, Number(frequency_));
    loading_ = false;
    ShowZLength(zLength_, ProblemSheet::UnitAtPosition(unitPosition_));
    return;
  }
  FailOnPending(dx);
  // A field whose group is not shown is neither read nor checked, and its member keeps the value
  // it was loaded with.
  if (g.frequency) {
    frequency_ = ReadNumber(dx, kFrequency);
    Check(dx, kFrequency, ProblemSheet::Value::Frequency, frequency_);
  }
  if (g.zLength) {
    const double shown = ReadNumber(dx, kZLength);
    Check(dx, kZLength, ProblemSheet::Value::ZLength, shown);
    // If the text is still the one put there, the exact metres are kept instead of the rounded
    // display. Otherwise the typed number is converted: 250 in a unit of 0.001 m becomes 0.25 m.
    zLength_ = GetDlgItemText(kZLength).trimmed() == zShown_ ? zShownMetres_ : shown * metres;
  }
  dx.Prepare(kData);
  if (files_[kDataSlot].empty()) dx.Fail(kv::base::LoadResString(IDS_DATA_MISSING));
  // A named file that does not exist must be one that can be made there.
  for (int slot = 0; slot < 4; ++slot) {
    if (files_[slot].empty() || !GetDlgItem(kEdits[slot])->IsEnabled()) continue;
    const std::string path = Absolute(files_[slot], Working().pathName);
    std::error_code ignored;
    dx.Prepare(kEdits[slot]);
    if (!fs::exists(path, ignored) && !Creatable(path)) dx.Fail("Cannot create the file " + path + ".");
  }
}

// Remembers the text shown together with the exact value behind it. Comparing the two later tells
// an untouched field from an edited one, so changing units back and forth adds no rounding.
void CProblemPropsGeneral::ShowZLength(double metres, int unit) {
  zShown_ = Number(metres / MetresPerLengthUnit(unit));
  zShownMetres_ = metres;
  // The former state is restored, not simply cleared, so a caller that is loading itself stays in
  // that state.
  const bool wasLoading = loading_;
  loading_ = true;
  SetDlgItemText(kZLength, zShown_);
  SetDlgItemText(kZLengthUnit, ToQString(kv::base::GetLine(kv::base::LoadResString(IDS_LENGTH_UNIT_NAMES), unit)));
  loading_ = wasLoading;
}

double CProblemPropsGeneral::ZLengthTyped(int unit) const {
  const QString text = GetDlgItemText(kZLength).trimmed();
  if (text == zShown_) return zShownMetres_;
  bool ok = false;
  const double value = text.toDouble(&ok);
  // NaN tells OnUnitChanged that the text is no number and cannot be converted.
  return ok && std::isfinite(value) ? value * MetresPerLengthUnit(unit) : std::nan("");
}

void CProblemPropsGeneral::OnUnitChanged() {
  const int unit = ProblemSheet::UnitAtPosition(GetDlgItem(kUnit)->As<QComboBox>()->currentIndex());
  // The text still refers to the old unit, so it is converted before unitPosition_ changes. A
  // length of 2 in metres shows as 200 after switching to a unit of 0.01 m.
  const double metres = ZLengthTyped(ProblemSheet::UnitAtPosition(unitPosition_));
  unitPosition_ = ProblemSheet::PositionOfUnit(unit);
  // A text that is no number stays as typed (its error shows until it is mended); only the unit's name follows.
  if (std::isnan(metres)) {
    SetDlgItemText(kZLengthUnit, ToQString(kv::base::GetLine(kv::base::LoadResString(IDS_LENGTH_UNIT_NAMES), unit)));
    return;
  }
  ShowZLength(metres, unit);
}

bool CProblemPropsGeneral::OnSetActive() {
  ProblemProps& w = Working();
  if (owner_.IsWizard())
    owner_.Sheet().SetWizardButtons(kv::gui::PSWIZB_BACK | (w.IsTransient() ? kv::gui::PSWIZB_NEXT : kv::gui::PSWIZB_FINISH));
  kindPosition_ = ProblemSheet::PositionOfKind(w.kind);
  geometryClass_ = w.geometryClass;
  // Limited to the three entries of the precision list, whatever the problem holds.
  precision_ = std::clamp(w.precision, 0, 2);
  planeStrain_ = (w.flags & ProblemFlags::kPlaneStrain) ? 1 : 0;
  polar_ = (w.flags & ProblemFlags::kPolar) ? 1 : 0;
  unitPosition_ = ProblemSheet::PositionOfUnit(w.lengthUnit);
  for (int slot = 0; slot < 4; ++slot) files_[slot] = Relative(w.GetStoredPath(slot), w.pathName);
  frequency_ = w.frequency;
  zLength_ = w.zLength;
  ClearPending();
  // The class list has to be filled before UpdateData selects the class in it.
  FillClassList(w.kind, w.geometryClass);
  SetDlgItemText(kFolder, ToQString(fs::path(w.pathName).parent_path().string()));
  UpdateData(false);
  ShowGroups();
  return CProblemPage::OnSetActive();
}

bool CProblemPropsGeneral::OnKillActive() {
  // The members used below are to be relied on only after the base class has agreed to leave the
  // page.
  if (!CProblemPage::OnKillActive()) return false;
  ProblemProps& w = Working();
  // Only the two bits that this page edits are replaced; the other flags of the problem are kept.
  w.flags = (w.flags & ~(ProblemFlags::kPlaneStrain | ProblemFlags::kPolar)) | (planeStrain_ ? ProblemFlags::kPlaneStrain : 0) |
            (polar_ ? ProblemFlags::kPolar : 0);
  // Kind and class are stored before the files, because the default extensions below are worked
  // out from the working copy.
  w.kind = ProblemSheet::KindAtPosition(kindPosition_);
  w.geometryClass = geometryClass_;
  w.precision = precision_;
  w.lengthUnit = ProblemSheet::UnitAtPosition(unitPosition_);
  for (int slot = 0; slot < 4; ++slot) {
    std::string name = files_[slot];
    if (!name.empty() && SplitPath(name).extension.empty()) {
      const int dataKind = ProblemProps::DataKindOf(w.kind);
      name += ProblemSheet::DefaultExtension(slot, w.ModelFileKind(slot), dataKind);
    }
    w.files[static_cast<std::size_t>(slot)] = Absolute(name, w.pathName);
  }
  // A circuit name may remain in the hidden edit after a change of kind, so it is dropped for
  // kinds without a circuit.
  if (!w.IsCircuitKind()) w.files[kCircuitSlot].clear();
  w.frequency = static_cast<float>(frequency_);
  w.zLength = static_cast<float>(zLength_);
  return true;
}

// ---- Links page

CProblemPropsLink::CProblemPropsLink(CProblemPropsSheet& owner) : CProblemPage(owner, kLinkPage, QStringLiteral("Links")) {
  OnNotify(kv::gui::BN_CLICKED, kAdd, kAdd, [this](int) { OnAdd(); });
  OnNotify(kv::gui::BN_CLICKED, kDelete, kDelete, [this](int) { OnDelete(); });
  OnNotify(kv::gui::BN_CLICKED, kDeleteAll, kDeleteAll, [this](int) { OnDeleteAll(); });
  OnNotify(kv::gui::BN_CLICKED, kBrowse, kBrowse, [this](int) {
    const ProblemProps& w = Working();
    const std::string chosen =
        BrowseForFile(this, Absolute(FromQString(GetDlgItemText(kFile)), w.pathName), BuiltInDefaultExtension(-1, -1, 0));
    if (chosen.empty()) return;
    file_ = Relative(chosen, w.pathName);
    SetDlgItemText(kFile, ToQString(file_));
    GetDlgItem(kAdd)->Enable(true);
    SetDefaultButton(kAdd);
  });
  OnNotify(kv::gui::LBN_SELCHANGE, kList, kList, [this](int) {
    selected_ = GetDlgItem(kList)->As<QListWidget>()->currentRow();
    const ProblemProps& w = Working();
    if (selected_ >= 0 && selected_ < w.linkCount) {
      const int type = LinkTypeOf(w.links[static_cast<std::size_t>(selected_)]);
      // The link's type is looked up among the allowed types to find its place in the combo. If it
      // is not there, the former position stays.
      for (std::size_t k = 0; k < types_.size(); ++k)
        if (types_[k] == type) typePosition_ = static_cast<int>(k);
      file_ = Relative(w.GetLinkPath(selected_), w.pathName);
      const float t = w.links[static_cast<std::size_t>(selected_)].time;
      // A negative stored time is shown as 0, since the page accepts no negative time when saving.
      time_ = t < 0 ? 0 : t;
      option_ = w.links[static_cast<std::size_t>(selected_)].option & 1;
    }
    Refresh();
  });
  OnNotify(kv::gui::CBN_SELCHANGE, kType, kType, [this](int) {
    typePosition_ = GetDlgItem(kType)->As<QComboBox>()->currentIndex();
    const int type = typePosition_ >= 0 && typePosition_ < static_cast<int>(types_.size()) ? types_[static_cast<std::size_t>(typePosition_)] : -1;
    // If a link of this type exists, it becomes the selected one and the button offers to replace
    // it. Otherwise the selection is negative and the button offers to add.
    selected_ = Working().FindLinkOfType(type, -1);
    if (selected_ >= 0) file_ = Relative(Working().GetLinkPath(selected_), Working().pathName);
    Refresh();
  });
  OnNotify(kv::gui::EN_CHANGE, kFile, kFile, [this](int) {
    const bool named = !GetDlgItemText(kFile).trimmed().isEmpty();
    GetDlgItem(kAdd)->Enable(named);
    // While a file is named, Enter adds the link; with an empty edit it goes back to OK.
    SetDefaultButton(named ? int(kAdd) : int(kv::gui::IDOK));
  });
}

bool CProblemPropsLink::OnInitDialog() {
  CProblemPage::OnInitDialog();
  GetDlgItem(kOption)->As<QComboBox>()->addItems(Lines(1329, 2));
  if (Working().linkCount > 0) selected_ = 0;
  return true;
}

std::string CProblemPropsLink::LinkLine(int index) const {
  const ProblemProps& w = owner_.Working();
  const ProblemLink& link = w.links[static_cast<std::size_t>(index)];
  std::string line = LinkTypeName(LinkTypeOf(link)) + ":\t" + Relative(w.GetLinkPath(index), w.pathName);
  // The time is listed only for a link that takes one and whose value is above -1.
  if (w.LinkHasTime(index) && link.time > -1) line += ":\t" + FromQString(Number(link.time));
  return line;
}

// Rebuilds both lists from the working copy. It has to run before Refresh whenever the links or
// the allowed types have changed, because Refresh only selects among the existing entries.
void CProblemPropsLink::Refill() {
  const ProblemProps& w = Working();
  types_ = w.GetAllowedLinkTypes();
  QComboBox* type = GetDlgItem(kType)->As<QComboBox>();
  type->clear();
  for (int t : types_) type->addItem(ToQString(LinkTypeName(t)), 1500 + t);
  QListWidget* list = GetDlgItem(kList)->As<QListWidget>();
  list->clear();
  for (int k = 0; k < std::clamp(w.linkCount, 0, 3); ++k) list->addItem(ToQString(LinkLine(k)));
  // A selection beyond the end moves to the last link, which gives -1 when there are no links.
  if (selected_ >= w.linkCount) selected_ = w.linkCount - 1;
}

// Brings the controls into line with the page's members, so handlers change the members first and
// then call this.
void CProblemPropsLink::Refresh() {
  const ProblemProps& w = Working();
  QListWidget* list = GetDlgItem(kList)->As<QListWidget>();
  list->setCurrentRow(selected_);
  GetDlgItem(kType)->As<QComboBox>()->setCurrentIndex(typePosition_);
  SetDlgItemText(kFile, ToQString(file_));
  const bool hasTime = selected_ >= 0 && w.LinkHasTime(selected_);
  GetDlgItem(kTime)->Enable(hasTime);
  SetDlgItemText(kTime, Number(time_));
  const int type = typePosition_ >= 0 && typePosition_ < static_cast<int>(types_.size()) ? types_[static_cast<std::size_t>(typePosition_)] : -1;
  // The option applies to link type 5 alone; for the others the combo is disabled and shown blank.
  GetDlgItem(kOption)->Enable(type == 5);
  GetDlgItem(kOption)->As<QComboBox>()->setCurrentIndex(type == 5 ? option_ : -1);
  GetDlgItem(kDelete)->Enable(selected_ >= 0);
  GetDlgItem(kDeleteAll)->Enable(w.linkCount > 0);
  SetDlgItemText(kAdd, Line(IDS_LINK_ADD_REPLACE, selected_ >= 0 ? 1 : 0));
  const bool named = !file_.empty();
  GetDlgItem(kAdd)->Enable(named);
  SetDefaultButton(named ? int(kAdd) : int(kv::gui::IDOK));
}

void CProblemPropsLink::DoDataExchange(DataExchange& dx) {
  kv::gui::DDX_CBIndex(dx, kType, typePosition_);
  kv::gui::DDX_Text(dx, kFile, file_);
  if (dx.Saving()) {
    // The time is read only when the selected link takes one. A disabled field keeps its former
    // value and cannot stop the save.
    if (GetDlgItem(kTime)->IsEnabled()) {
      time_ = ReadNumber(dx, kTime);
      if (time_ < 0) dx.Fail(kv::base::LoadResString(IDS_TIME_OUT_OF_RANGE));
    }
    if (GetDlgItem(kOption)->IsEnabled()) option_ = std::max(0, GetDlgItem(kOption)->As<QComboBox>()->currentIndex());
  }
}

bool CProblemPropsLink::OnSetActive() {
  file_.clear();
  const bool allowed = !Working().GetAllowedLinkTypes().empty();
  for (kv::gui::Control* c : Controls())
    if (c->Id() >= kFirstAllowed || c->Id() == kDelete) c->Enable(allowed);
  // A kind without link types must not carry links, so those left over are removed when the page
  // opens.
  if (!allowed) {
    Working().RemoveLink(-1);
    selected_ = -1;
  }
  // types_ is filled here, and the search for the selected link's type below depends on it.
  Refill();
  if (selected_ >= 0) {
    const ProblemProps& w = Working();
    const int type = LinkTypeOf(w.links[static_cast<std::size_t>(selected_)]);
    for (std::size_t k = 0; k < types_.size(); ++k)
      if (types_[k] == type) typePosition_ = static_cast<int>(k);
    file_ = Relative(w.GetLinkPath(selected_), w.pathName);
  }
  Refresh();
  return CProblemPage::OnSetActive();
}

void CProblemPropsLink::OnAdd() {
  // A field that fails its check stops the addition before any link is touched.
  if (!UpdateData(true)) return;
  if (typePosition_ < 0 || typePosition_ >= static_cast<int>(types_.size()) || file_.empty()) return;
  ProblemProps& w = Working();
  std::string path = file_;
  if (SplitPath(path).extension.empty()) path += BuiltInDefaultExtension(-1, -1, 0);
  path = Absolute(path, w.pathName);
  std::string error;
  // AddLink returns the index of the link, or a negative number with the reason in error when the
  // link is refused.
  const int index = w.AddLink(types_[static_cast<std::size_t>(typePosition_)], path, &error, static_cast<float>(time_), option_ & 1);
  if (index < 0) {
    // The rules refused: the links stay as they were.
    if (kv::gui::Control* c = GetDlgItem(kFile)) c->SetFocusSelectAll();
    if (!error.empty()) Warn(error);
    return;
  }
  selected_ = index;
  Refill();
  Refresh();
}

void CProblemPropsLink::OnDelete() {
  ProblemProps& w = Working();
  if (selected_ < 0 || selected_ >= w.linkCount) return;
  w.RemoveLink(selected_);
  // The selection stays at the same row, which now holds the next link, or moves up if the last
  // one was removed: of three links, deleting index 2 selects index 1.
  if (selected_ >= w.linkCount) selected_ = w.linkCount - 1;
  file_ = selected_ >= 0 ? Relative(w.GetLinkPath(selected_), w.pathName) : std::string();
  Refill();
  Refresh();
}

void CProblemPropsLink::OnDeleteAll() {
  Working().RemoveLink(-1);
  selected_ = -1;
  file_.clear();
  Refill();
  Refresh();
}

// ---- Timing page

CProblemPropsTiming::CProblemPropsTiming(CProblemPropsSheet& owner, bool wizard)
    : CProblemPage(owner, wizard ? kTimingWizardPage : kTimingPage, QStringLiteral("Timing")) {
  OnNotify(kv::gui::BN_CLICKED, kAdaptive, kAdaptive, [this](int) {
    adaptive_ = GetDlgItem(kAdaptive)->As<QCheckBox>()->isChecked() ? 1 : 0;
    EnableStepping();
  });
  // A time limit below the output start moves the start; a step above the interval moves it.
  OnNotify(kv::gui::EN_CHANGE, kTimeLimit, kTimeLimit, [this](int) {
    bool ok = false;
    const double value = GetDlgItemText(kTimeLimit).toDouble(&ok);
    const double start = GetDlgItemText(kOutputStart).toDouble();
    // With an output start of 5, typing a limit of 2 moves the start to 2. A start that is no
    // number reads as 0 and is left alone.
    if (ok && value > 0 && value < start) SetDlgItemText(kOutputStart, Number(value));
  });
  OnNotify(kv::gui::EN_CHANGE, kStep, kStep, [this](int) {
    bool ok = false;
    const double value = GetDlgItemText(kStep).toDouble(&ok);
    const double interval = GetDlgItemText(kInterval).toDouble();
    // With an interval of 0.1, typing a step of 0.5 raises the interval to 0.5. An empty interval
    // reads as 0 and so takes the step's value.
    if (ok && value > 0 && value > interval) SetDlgItemText(kInterval, Number(value));
  });
}

bool CProblemPropsTiming::OnInitDialog() {
  CProblemPage::OnInitDialog();
  GetDlgItem(kTemperature)->Enable(Working().kind == 3);
  SetDlgItemText(kTemperatureUnit, ToQString(GetTemperatureUnitName()));
  return true;
}

void CProblemPropsTiming::EnableStepping() {
  // An error held for the step or interval would otherwise block leaving the page, although both
  // edits are about to be emptied and disabled.
  if (adaptive_ != 0 && (pendingId_ == kStep || pendingId_ == kInterval)) ClearPending();
  const bool wasLoading = loading_;
  // Emptying the edits raises change notifications, which must not be checked as if the user had
  // typed them.
  loading_ = true;
  for (int id : {kStep, kInterval}) {
    GetDlgItem(id)->Enable(adaptive_ == 0);
    if (adaptive_ != 0) SetDlgItemText(id, {});
  }
  loading_ = wasLoading;
}

bool CProblemPropsTiming::ChecksAsTyped(int id) const {
  if ((id == kStep || id == kInterval) && adaptive_ != 0) return false;
  return id == kTimeLimit || id == kStep || id == kInterval || id == kOutputStart || id == kTemperature;
}

// The rule of one edit over its text as it stands: empty or the message. The initial
// temperature (kind 3) is a number or formula with an optional unit suffix.
std::string CProblemPropsTiming::CheckTyped(int id) const {
  const QString text = GetDlgItemText(id).trimmed();
  if (id == kTemperature) {
    if (owner_.Working().kind != 3 || text.isEmpty()) return {};
    // The unit suffix is split off first, so that only the number or formula is validated.
    const TemperatureLabel split = SplitTemperatureUnit(FromQString(text));
    std::string message;
    if (ValidateFormula(split.label.c_str(), &message)) return {};
    return message.empty() ? kv::base::LoadResString(32775) : message;
  }
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return kv::base::LoadResString(32775);
  unsigned message = 0;
  switch (id) {
    case kTimeLimit: message = ProblemSheet::CheckValue(ProblemSheet::Value::TimeLimit, value); break;
    case kStep: message = ProblemSheet::CheckValue(ProblemSheet::Value::ComputationStep, value); break;
    case kInterval: message = ProblemSheet::CheckValue(ProblemSheet::Value::OutputInterval, value); break;
    default: {
      bool limitOk = false;
      const double limit = GetDlgItemText(kTimeLimit).trimmed().toDouble(&limitOk);
      // If the time limit is no number itself, the start is compared with its own value, so the
      // message is not about a limit that cannot be read.
      message = ProblemSheet::CheckValue(ProblemSheet::Value::OutputStart, value, limitOk ? limit : value);
    }
  }
  return message != 0 ? kv::base::LoadResString(message) : std::string();
}

QString CProblemPropsTiming::GetToolTipText(int id) const {
  if (id == 1523) return Res(40051);
  if (id == kTemperature) return Res(40050);
  return {};
}

void CProblemPropsTiming::DoDataExchange(DataExchange& dx) {
  kv::gui::DDX_Check(dx, kAdaptive, adaptive_);
  if (!dx.Saving()) {
    // Loaded values are the problem's; only what the user types is checked as it changes.
    loading_ = true;
    SetDlgItemText(kTimeLimit, Number(limit_));
    // With adaptive stepping the two edits stay blank, while step_ and interval_ keep their
    // values.
    SetDlgItemText(kStep, adaptive_ ? QString() : Number(step_));
    SetDlgItemText(kInterval, adaptive_ ? QString() : Number(interval_));
    SetDlgItemText(kOutputStart, Number(start_));
    // Stored in kelvin, shown in the display temperature unit.
    SetDlgItemText(kTemperature, ToQString(TemperatureTextToShown(temperature_)));
    EnableStepping();
    loading_ = false;
    return;
  }
  FailOnPending(dx);
  limit_ = ReadNumber(dx, kTimeLimit);
  Check(dx, kTimeLimit, ProblemSheet::Value::TimeLimit, limit_);
  // Blank step and interval edits would fail as numbers, so they are read only when stepping is
  // not adaptive.
  if (adaptive_ == 0) {
    step_ = ReadNumber(dx, kStep);
    Check(dx, kStep, ProblemSheet::Value::ComputationStep, step_);
    interval_ = ReadNumber(dx, kInterval);
    Check(dx, kInterval, ProblemSheet::Value::OutputInterval, interval_);
  }
  start_ = ReadNumber(dx, kOutputStart);
  // Checked against the limit read above, which is why the time limit has to be read first.
  Check(dx, kOutputStart, ProblemSheet::Value::OutputStart, start_, limit_);
  std::string shown;
  kv::gui::DDX_Text(dx, kTemperature, shown);
  // The reverse of the conversion on loading: the text in the display unit goes back to its stored
  // form.
  temperature_ = TemperatureTextToStored(shown);
}

bool CProblemPropsTiming::OnSetActive() {
  if (owner_.IsWizard()) owner_.Sheet().SetWizardButtons(kv::gui::PSWIZB_BACK | kv::gui::PSWIZB_FINISH);
  const ProblemSheet::Timing t = ProblemSheet::TimingOf(Working());
  limit_ = t.timeLimit;
  step_ = t.step;
  interval_ = t.interval;
  start_ = t.outputStart;
  adaptive_ = t.adaptive ? 1 : 0;
  temperature_ = Working().initialTemperature;
  ClearPending();
  // The kind may have changed on the General page since this page was created, so the state is set
  // again on each activation.
  GetDlgItem(kTemperature)->Enable(Working().kind == 3);
  UpdateData(false);
  return CProblemPage::OnSetActive();
}

bool CProblemPropsTiming::OnKillActive() {
  if (!CProblemPage::OnKillActive()) return false;
  ProblemSheet::Timing t;
  t.timeLimit = limit_;
  t.step = step_;
  t.interval = interval_;
  t.outputStart = start_;
  t.adaptive = adaptive_ != 0;
  // The schedules are written only here, so nothing typed reaches the working copy until the page
  // has passed its checks.
  ProblemSheet::StoreTiming(Working(), t);
  Working().initialTemperature = temperature_;
  return true;
}

// ---- the sheet

CProblemPropsSheet::CProblemPropsSheet(const ProblemProps& props, bool wizard, QWidget* parent)
    : working_(props), wizard_(wizard) {
  // The templates come first, since the pages created below refer to them by id.
  RegisterProblemSheetTemplates();
  QString caption = Res(IDS_PROBLEM_SHEET_CAPTION);
  if (!props.pathName.empty()) caption += QStringLiteral(" - ") + ToQString(props.title);
  sheet_ = std::make_unique<kv::gui::PropertySheet>(caption, parent,
                                                    wizard ? kv::gui::PropertySheet::Mode::Wizard : kv::gui::PropertySheet::Mode::Tabs);
  sheet_->ShowApplyButton(false);
  // The General, Links and Timing pages are created even when they are not added to the sheet, so
  // a later change of kind can bring them in. The sheet object owns them throughout.
  general_ = std::make_unique<CProblemPropsGeneral>(*this, wizard);
  link_ = std::make_unique<CProblemPropsLink>(*this);
  timing_ = std::make_unique<CProblemPropsTiming>(*this, wizard);
  // The Name page is needed only by a wizard whose problem has no path yet.
  if (wizard && props.pathName.empty()) {
    name_ = std::make_unique<CProblemPropsName>(*this);
    sheet_->AddPage(name_.get());
  }
  sheet_->AddPage(general_.get());
  if (!wizard && !props.GetAllowedLinkTypes().empty()) sheet_->AddPage(link_.get());
  if (props.IsTransient()) sheet_->AddPage(timing_.get());
}

CProblemPropsSheet::~CProblemPropsSheet() = default;

bool CProblemPropsSheet::HasPage(kv::gui::PropertyPage* page) const { return sheet_->GetPageIndex(page) >= 0; }

// Calling this again with the same value changes nothing, because the page is added or removed
// only if its presence differs.
void CProblemPropsSheet::ShowTimingPage(bool transient) {
  if (transient && !HasPage(timing_.get())) sheet_->AddPage(timing_.get());
  if (!transient && HasPage(timing_.get())) Remove(timing_.get());
}

void CProblemPropsSheet::Remove(kv::gui::PropertyPage* page) {
  // A removed page is ours again: out of the sheet's widgets, so the sheet never deletes it.
  sheet_->RemovePage(page);
  page->hide();
  page->setParent(nullptr);
}

void CProblemPropsSheet::ShowLinkPage(bool allowed) {
  if (wizard_) return;
  // A page already present is taken out and inserted again, so it ends up just after General. The
  // wizard has no Links page and returns above.
  if (HasPage(link_.get())) Remove(link_.get());
  if (allowed) sheet_->InsertPage(link_.get(), 1);
}

int CProblemPropsSheet::DoModal() {
  // The sheet takes the help context over while it runs and gives the window below it back.
  kv::ui::HelpContext* help = kv::ui::HelpContext::Current();
  if (help != nullptr) help->PushHelpId();
  const int result = sheet_->DoModal();
  // The help context is compared again because it may have changed while the sheet was open; the
  // entry is removed only from the one it was put on.
  if (help != nullptr && help == kv::ui::HelpContext::Current()) help->PopHelpId();
  // With adaptive stepping the third value of both schedules is set to -1. This happens however
  // the sheet was closed, but callers use the working copy only when it was accepted.
  if (timing_->Adaptive() && HasPage(timing_.get())) {
    working_.computeSchedule[2] = -1.0f;
    working_.outputSchedule[2] = -1.0f;
  }
  return result;
}

void InstallProblemSheets() {
  // The present services are fetched and stored again with two entries replaced, so the others
  // that are already set are kept.
  ProblemDocumentServices services = GetProblemDocumentServices();
  services.runNewProblemSheet = [](CProblemDoc& problem, ProblemProps& working) {
    (void)problem;
    CProblemPropsSheet sheet(working, true);
    const int result = sheet.DoModal();
    // Any other result counts as cancelled, and the caller's properties stay untouched.
    if (result != kv::gui::ID_WIZFINISH && result != kv::gui::IDOK) return false;
    working = sheet.Working();
    // The files are copied after acceptance and after the assignment, so the final names are used
    // and a cancelled wizard copies nothing.
    if (CProblemDoc* source = sheet.SourceProblem()) ProblemSheet::CopySourceFiles(source->GetProps(), working);
    return true;
  };
  services.runPropertySheet = [](CProblemDoc& problem, ProblemProps& working) {
    (void)problem;
    CProblemPropsSheet sheet(working, false);
    // Editing an existing problem is accepted only by OK, and until then all changes exist only in
    // the sheet's own copy.
    if (sheet.DoModal() != kv::gui::IDOK) return false;
    working = sheet.Working();
    return true;
  };
  SetProblemDocumentServices(std::move(services));
}

}  // namespace ProblemGui

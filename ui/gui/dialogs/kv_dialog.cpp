/*
 * Gives dialogs, property pages and sheets their shared handling of validation, clicks and help.
 * Control notifications arrive in OnUnmappedNotify(), which passes focus and selection changes to
 * the engine and clicks to OnClickedAny(), where most end in a data exchange. After a failed
 * exchange the engine warns and brings the focus back to the failing field until it is corrected
 * or the dialog is cancelled. Help goes through one current context: windows push on it when they
 * open, tell it their topic, and pop when they end. A resizable dialog also stores its placement
 * in the profile.
 */
#include "ui/gui/dialogs/kv_dialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <charconv>

#include "platform/base/res/resource_module.h"
#include "platform/base/settings/settings_store.h"
#include "platform/doc/application.h"
#include "platform/gui/resource_images.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QStyle>

#include "common/resource_texts.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/qt_text.h"

namespace kv::ui {

using kv::gui::Control;
using kv::gui::Dialog;

namespace {
// Shared by all dialogs and not owned here. It may be null, so each use checks it first.
HelpContext* currentHelp = nullptr;
std::string Parenthesize(const std::string& text) { return text.empty() ? std::string() : "(" + text + ")"; }
constexpr unsigned long kHelpButtonTopic = HID_BASE_COMMAND + 1523;  // 0x105F3
}  // namespace

HelpContext* HelpContext::Current() { return currentHelp; }
void HelpContext::SetCurrent(HelpContext* context) { currentHelp = context; }

// ---- engine ------------------------------------------------------------------------------

int CKVDialogEngine::ResolveId(int id) {
  if (id != -1) return id;
  QWidget* focus = QApplication::focusWidget();
  Dialog* w = GetWindow();
  for (Control* c : w->Controls())
    if (focus && (c->Widget() == focus || c->Widget()->isAncestorOf(focus))) return c->Id();
  return 0;
}

// Call this only while an error is recorded, since the message pointer is dereferenced. The warned
// flag is read before it is set, so the box appears once, while the focus returns every time. Id
// and message are copied because the posted work runs later, when the error state may have
// changed.
void CKVDialogEngine::ReportError() {
  Dialog* w = GetWindow();
  int id = GetErrorControlId();
  bool show = !IsWarned();
  std::string message = *GetErrorMessage();
  SetWarned(1);
  // The focus change under way completes first; then the box, then the focus back on the field.
  QPointer<Dialog> guard(w);
  w->PostToDialog([guard, id, show, message] {
    if (!guard) return;
    if (show) {
      kv::base::Prompt p;
      p.text = message;
      p.buttons = kv::base::Buttons::Ok;
      p.icon = kv::base::Icon::Warning;
      kv::base::AskPrompt(p);
    }
    // Checked again because the dialog can be destroyed while the message box is open.
    if (guard)
      if (Control* c = guard->GetDlgItem(id)) c->SetFocusSelectAll();
  });
}

void CKVDialogEngine::OnEditSetFocus(int id) {
  id = ResolveId(id);
  if (id != kv::gui::IDCANCEL && HasError() && id != GetErrorControlId()) ReportError();
}

// Cancel is exempt, so the user can leave with a bad entry. The box is only posted by
// ReportError(), so the exchange below runs before it appears.
void CKVDialogEngine::OnButtonSetFocus(int id) {
  id = ResolveId(id);
  if (id != kv::gui::IDCANCEL && HasError() && id != GetErrorControlId()) {
    ReportError();
    GetWindow()->UpdateData(false);
  }
}

// Arms the warning again when the failing field loses the focus. Moving from that field to another
// therefore clears the flag here first, and the focus handler of the other control then shows the
// box.
void CKVDialogEngine::OnEditKillFocus(int id) {
  if (ResolveId(id) == GetErrorControlId()) SetWarned(0);
}

void CKVDialogEngine::OnSelChange(int) { GetWindow()->UpdateData(true); }

void CKVDialogEngine::SetDefaultButton(int id) { GetWindow()->SetDefaultButton(id); }

QIcon HelpButtonIcon() {
  if (kv::base::FindResImage(kv::base::ResImage::Icon, IDI_HELP_BUTTON)) return kv::gui::LoadIcon(IDI_HELP_BUTTON);
  return QApplication::style()->standardIcon(QStyle::SP_DialogHelpButton);
}

// ---- CKVDialog ---------------------------------------------------------------------------

CKVDialog::CKVDialog(int templateId, QWidget* parent)
    : Dialog(templateId, parent), helpObservable_(std::make_unique<SinglyObservable<unsigned long>>()) {}

// Also covers a dialog that is destroyed without passing through OK or Cancel.
CKVDialog::~CKVDialog() {
  if (HelpContext* h = HelpContext::Current()) helpObservable_->Detach(h);
}

bool CKVDialog::OnInitDialog() {
  pools.SubclassFormattedChildren(*this);  // before the data exchange, which sees them
  Dialog::OnInitDialog();
  for (int id : {IDC_HELP_BUTTON_1, IDC_HELP_BUTTON_2})
    if (Control* c = GetDlgItem(id))
      if (auto* b = c->As<QPushButton>()) b->setIcon(HelpButtonIcon());
  BindHelpContext();
  return true;
}

// The push comes before the new topic is announced, and the context must be attached before
// Notify() can reach it. ReleaseHelpContext() undoes both steps.
void CKVDialog::BindHelpContext() {
  HelpContext* h = HelpContext::Current();
  if (!h) return;
  h->PushHelpId();
  helpObservable_->Attach(h);
  helpObservable_->Notify(HID_BASE_RESOURCE + HelpId());
}

// No flag records the push, so this must run once for each BindHelpContext(); a second call would
// pop an entry that belongs to another window.
void CKVDialog::ReleaseHelpContext() {
  HelpContext* h = HelpContext::Current();
  if (!h) return;
  if (helpObservable_->GetObserver() == h) helpObservable_->Detach(h);
  h->PopHelpId();
}

bool CKVDialog::IsDataValid() {
  if (validation.failed) {
    ReportError();
    return false;
  }
  return true;
}

// OK can be refused twice: for an error already recorded, which is reported without a new
// exchange, and for an exchange that fails now. The help context is released only after both, so a
// refused dialog keeps its topic.
void CKVDialog::OnOK() {
  if (validation.failed) {
    ReportError();
    return;
  }
  if (!UpdateData(true)) return;
  ReleaseHelpContext();
  EndDialog(kv::gui::IDOK);
}

void CKVDialog::OnCancel() {
  ReleaseHelpContext();
  EndDialog(kv::gui::IDCANCEL);
}

// Apply only checks for a recorded error here. A button without a meaning of its own runs the
// exchange, so the data follows each click.
void CKVDialog::OnClickedAny(int id) {
  id = engine.ResolveId(id);
  if (id == kv::gui::IDOK) OnOK();
  else if (id == kv::gui::IDCANCEL) OnCancel();
  else if (id == kv::gui::ID_APPLY_NOW) IsDataValid();
  else if (id == kv::gui::ID_HELP) { if (HelpContext* h = HelpContext::Current()) h->OpenHelp(HID_BASE_RESOURCE + HelpId()); }
  else UpdateData(true);
}

void CKVDialog::OnUnmappedNotify(int id, int code) {
  using namespace kv::gui;
  if (code == BN_CLICKED && (id == IDC_HELP_BUTTON_1 || id == IDC_HELP_BUTTON_2)) {
    if (HelpContext* h = HelpContext::Current()) h->OpenHelp(kHelpButtonTopic);
  } else if (code == EN_SETFOCUS) engine.OnEditSetFocus(id);
  else if (code == EN_KILLFOCUS) engine.OnEditKillFocus(id);
  else if (code == BN_SETFOCUS) engine.OnButtonSetFocus(id);
  else if (code == BN_CLICKED) OnClickedAny(id);
  else if (code == CBN_SELCHANGE) {
    // Code 1 is a selection change of combos and lists alike.
    Control* c = GetDlgItem(id);
    if (c && (c->Kind() == ControlKind::ComboBox || c->Kind() == ControlKind::ListBox)) engine.OnSelChange(id);
  }
}

QString CKVDialog::GetToolTipText(int id) const {
  if (id == IDC_HELP_BUTTON_1 || id == IDC_HELP_BUTTON_2) return kv::gui::ToQString(kv::common::LoadResString(IDS_HELP_BUTTON_TIP));
  return {};
}

// ---- CKVPropertyPage ---------------------------------------------------------------------

CKVPropertyPage::CKVPropertyPage(int templateId, QString caption) : PropertyPage(templateId, std::move(caption)) {}

CKVPropertyPage::~CKVPropertyPage() {
  if (HelpContext* h = HelpContext::Current()) helpObservable_.Detach(h);
}

bool CKVPropertyPage::OnInitDialog() {
  pools.SubclassFormattedChildren(*this);
  bool result = PropertyPage::OnInitDialog();
  for (int id : {IDC_HELP_BUTTON_1, IDC_HELP_BUTTON_2})
    if (Control* c = GetDlgItem(id))
      if (auto* b = c->As<QPushButton>()) b->setIcon(HelpButtonIcon());
  return result;
}

// A page attaches on each activation but does not push; the sheet pushes once for all its pages.
bool CKVPropertyPage::OnSetActive() {
  if (HelpContext* h = HelpContext::Current()) {
    helpObservable_.Attach(h);
    helpObservable_.Notify(HID_BASE_RESOURCE + HelpId());
  }
  return PropertyPage::OnSetActive();
}

// Returning false refuses to leave the page while an error stands. Otherwise the context is
// detached, provided it is still attached to this page.
bool CKVPropertyPage::OnKillActive() {
  if (validation.failed) {
    ReportError();
    return false;
  }
  if (HelpContext* h = HelpContext::Current(); h && helpObservable_.GetObserver() == h) helpObservable_.Detach(h);
  return PropertyPage::OnKillActive();
}

// Cancel must not start an exchange, which could complain about data that is being given up.
void CKVPropertyPage::OnClickedAny(int id) {
  id = engine.ResolveId(id);
  if (id == kv::gui::IDCANCEL) return;
  UpdateData(true);
}

void CKVPropertyPage::OnUnmappedNotify(int id, int code) {
  using namespace kv::gui;
  if (code == BN_CLICKED && (id == IDC_HELP_BUTTON_1 || id == IDC_HELP_BUTTON_2)) {
    if (HelpContext* h = HelpContext::Current()) h->OpenHelp(kHelpButtonTopic);
  } else if (code == EN_SETFOCUS) engine.OnEditSetFocus(id);
  else if (code == EN_KILLFOCUS) engine.OnEditKillFocus(id);
  else if (code == BN_SETFOCUS) engine.OnButtonSetFocus(id);
  else if (code == BN_CLICKED) OnClickedAny(id);
  else if (code == CBN_SELCHANGE) {
    Control* c = GetDlgItem(id);
    if (c && (c->Kind() == ControlKind::ComboBox || c->Kind() == ControlKind::ListBox)) engine.OnSelChange(id);
  }
}

QString CKVPropertyPage::GetToolTipText(int id) const {
  if (id == IDC_HELP_BUTTON_1 || id == IDC_HELP_BUTTON_2) return kv::gui::ToQString(kv::common::LoadResString(IDS_HELP_BUTTON_TIP));
  return {};
}

// ---- CKVPropertySheet --------------------------------------------------------------------

void CKVPropertySheet::PushHelpContext() {
  if (HelpContext* h = HelpContext::Current()) {
    h->PushHelpId();
    pushed_ = true;
  }
}

// The flag makes a second call harmless. A modal sheet pops after DoModal(), and its close event
// may have done so before; a modeless one relies on the close event alone.
void CKVPropertySheet::PopHelpContext() {
  if (HelpContext* h = HelpContext::Current(); h && pushed_) {
    h->PopHelpId();
    pushed_ = false;
  }
}

int CKVPropertySheet::DoModal() {
  PushHelpContext();
  int result = PropertySheet::DoModal();
  PopHelpContext();
  return result;
}

bool CKVPropertySheet::Create(QWidget* parent) {
  PushHelpContext();
  return PropertySheet::Create(parent);
}

void CKVPropertySheet::closeEvent(QCloseEvent* event) {
  PopHelpContext();
  PropertySheet::closeEvent(event);
}

// Both labels show the length unit in parentheses, but with polar coordinates the second takes its
// own text. A name "mm" would appear as "(mm)", and an empty name stays empty rather than "()".
void SetCoordinateUnitLabels(Dialog& dialog, int firstId, int secondId, int lengthUnit, bool polar) {
  std::string unit = Parenthesize(kv::common::GetLengthUnitName(lengthUnit));
  dialog.SetDlgItemText(firstId, kv::gui::ToQString(unit));
  dialog.SetDlgItemText(secondId, kv::gui::ToQString(polar ? Parenthesize(kv::common::LoadResString(810)) : unit));
}

// ---- CKVDialogVSize ----------------------------------------------------------------------

CKVDialogVSize::CKVDialogVSize(int templateId, QWidget* parent, std::string placementName, bool gripper)
    : CKVDialog(templateId, parent), placement_(std::move(placementName)) {
  setSizeGripEnabled(gripper);
}

// The base class puts the icon on both help buttons, so it has to run before the second one is
// cleared. The placement comes last, when formatted captions have already set their minimum sizes.
bool CKVDialogVSize::OnInitDialog() {
  CKVDialog::OnInitDialog();
  // Only the first help button carries the icon here.
  if (Control* c = GetDlgItem(IDC_HELP_BUTTON_2))
    if (auto* b = c->As<QPushButton>()) b->setIcon(QIcon());
  RestorePlacement();
  return true;
}

// Unlike the base class, Apply runs the exchange here instead of only checking for an earlier
// error.
void CKVDialogVSize::OnClickedAny(int id) {
  if (engine.ResolveId(id) == kv::gui::ID_APPLY_NOW) {
    UpdateData(true);
    return;
  }
  CKVDialog::OnClickedAny(id);
}

void CKVDialogVSize::OnUnmappedNotify(int id, int code) {
  if (code == kv::gui::BN_CLICKED && id == IDC_HELP_BUTTON_2) {
    OnClickedAny(id);  // an ordinary button here
    return;
  }
  CKVDialog::OnUnmappedNotify(id, code);
}

QString CKVDialogVSize::GetToolTipText(int id) const {
  return id == IDC_HELP_BUTTON_1 ? CKVDialog::GetToolTipText(id) : QString();
}

void CKVDialogVSize::OnOK() {
  // OK may be refused: the placement is kept only when the dialog ends.
  CKVDialog::OnOK();
  if (result() == kv::gui::IDOK) SavePlacement();
}

void CKVDialogVSize::OnCancel() {
  SavePlacement();
  CKVDialog::OnCancel();
}

// Writes left, top, width and height separated by spaces, such as "100 80 640 480", the form that
// RestorePlacement() reads. An empty placement name turns off both.
void CKVDialogVSize::SavePlacement() {
  auto* app = kv::doc::Application::Current();
  kv::base::Profile* profile = app ? app->GetProfile() : nullptr;
  if (!profile || placement_.empty()) return;
  const QRect r = geometry();
  profile->WriteProfileString(placement_, kPlacementEntry,
                              std::to_string(r.left()) + " " + std::to_string(r.top()) + " " + std::to_string(r.width()) + " " +
                                  std::to_string(r.height()));
}

// Nothing is moved until the whole entry has passed: four numbers with nothing after them, and a
// width and height from 1 to 20000. Left and top may be negative, as on a screen left of the main
// one. A missing entry reads as empty text and fails at the first number.
void CKVDialogVSize::RestorePlacement() {
  auto* app = kv::doc::Application::Current();
  kv::base::Profile* profile = app ? app->GetProfile() : nullptr;
  if (!profile || placement_.empty()) return;
  const std::string text = profile->GetProfileString(placement_, kPlacementEntry, "");
  int v[4] = {0, 0, 0, 0};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int& value : v) {
    while (p < end && *p == ' ') ++p;
    // from_chars does not skip spaces itself, hence the loop before it.
    auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc()) return;  // a damaged entry: the template's placement stays
    p = next;
  }
  if (p != end || v[2] <= 0 || v[3] <= 0 || v[2] > 20000 || v[3] > 20000) return;
  const QRect wanted(v[0], v[1], v[2], v[3]);
  // Only where it can be seen: some screen shows a part of it.
  bool visible = false;
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().intersects(wanted)) visible = true;
  if (!visible) return;
  // Each side is raised to its minimum separately: a stored 300 by 200 with a hint of 400 by 150
  // becomes 400 by 200.
  resize(wanted.size().expandedTo(minimumSizeHint()));
  move(wanted.topLeft());
}

}  // namespace kv::ui

/*
 * Implements the dialogs and pages that edit one add-in record, and the layouts they are built
 * from. The sheet holds its own copy of the record and both pages write into it by reference: the
 * general page as its buttons are used and when it is left, the description page on apply. A
 * command is edited in a further copy inside its own dialog and goes back into the record only
 * when that dialog ends with OK. Layouts and dialog code meet only through the control ids, so
 * RegisterAddinEditorTemplates and the lookups here must change together.
 */
#include "automation/addinhost/gui/addin_editor_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include "automation/addinhost/gui/addin_widgets.h"
#include "platform/base/res/message_box.h"
#include "platform/base/res/resource_module.h"
#include "platform/gui/qt_text.h"
#include "res/kelvane.h"

namespace kv::addins {

using kv::gui::FromQString;
using kv::gui::ToQString;
namespace ids = kv::res::kelvane;

namespace {

// The template ids serve here as string ids too: a dialog's or page's caption is the string with
// the number of its kTemplate.
QString Res(unsigned id) { return ToQString(kv::base::LoadResString(id)); }

void Warn(unsigned id, const kv::base::FormatArgs& args = {}) {
  kv::base::MessageBoxRes(id, kv::base::Buttons::Ok, kv::base::Icon::Warning, args);
}

// Any answer other than Yes counts as no.
bool AskYes(unsigned id, const std::string& argument) {
  return kv::base::MessageBoxRes(id, kv::base::Buttons::YesNo, kv::base::Icon::Warning, {argument}) == kv::base::IDYES;
}

// Null when the dialog has no control with this id. Callers test the result, so a layout without
// the control skips that step.
template <class W> W* Item(const kv::gui::Dialog& dialog, int id) {
  kv::gui::Control* c = dialog.GetDlgItem(id);
  return c != nullptr ? c->As<W>() : nullptr;
}

// The shortcut box is added to the layout as a ready-made widget, so it is found by a checked cast
// of the control's widget. Null when it is absent or of another class.
AddinHotKeyEdit* HotKeyOf(const kv::gui::Dialog& dialog) {
  kv::gui::Control* c = dialog.GetDlgItem(CAddinCommandDlg::kHotKey);
  return c != nullptr ? dynamic_cast<AddinHotKeyEdit*>(c->Widget()) : nullptr;
}

// The name of a virtual key as the shortcut box shows it.
QString KeyName(std::int32_t key) {
  // Virtual-key codes of digits and capital letters equal their character codes, so the code is
  // its own name.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return QString(QChar(key));
  // 0x70 is F1 and 0x87 is F24: 0x74 - 0x6F gives 5, hence "F5".
  if (key >= 0x70 && key <= 0x87) return QStringLiteral("F%1").arg(key - 0x6F);
  // Every other key is shown by its hexadecimal code, so 0x2E reads "Key 2E".
  return QStringLiteral("Key %1").arg(QString::number(key, 16).toUpper());
}

// The templates' edits take no more than the settings reader does.
QLineEdit* LimitedEdit(kv::gui::DialogBuilder& b, int id) {
  auto* edit = static_cast<QLineEdit*>(b.AddEdit(id));
  // A longer text would be taken as absent when the settings are read back.
  edit->setMaxLength(static_cast<int>(kMaxTextLength));
  return edit;
}

// A label whose mnemonic moves to the control that follows it.
QLabel* Label(kv::gui::DialogBuilder& b, const QString& text) {
  // The label gets no control id, so nothing can look it up later; callers use the returned
  // pointer at once to set its buddy.
  auto* label = new QLabel(text);
  b.AddUnaddressed(label);
  return label;
}

}  // namespace

// ---- the shortcut box

AddinHotKeyEdit::AddinHotKeyEdit(QWidget* parent) : QLineEdit(parent) { setReadOnly(true); }

// The one place where the stored key and the shown text change, which keeps them in step. Key 0x74
// with modifiers 3 (Shift and Ctrl) shows "Ctrl+Shift+F5".
void AddinHotKeyEdit::SetHotKey(std::int32_t key, std::int32_t modifiers) {
  key_ = key;
  // Without a key there is no shortcut, so leftover modifier bits are dropped; Key() of 0 implies
  // Modifiers() of 0.
  modifiers_ = key != 0 ? modifiers : 0;
  QString text;
  if (key_ != 0) {
    if ((modifiers_ & kShortcutCtrl) != 0) text += QStringLiteral("Ctrl+");
    if ((modifiers_ & kShortcutShift) != 0) text += QStringLiteral("Shift+");
    if ((modifiers_ & kShortcutAlt) != 0) text += QStringLiteral("Alt+");
    text += KeyName(key_);
  }
  setText(text);
}

void AddinHotKeyEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab || event->key() == Qt::Key_Escape ||
      event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QLineEdit::keyPressEvent(event);  // moving on, closing and confirming stay the dialog's
    return;
  }
  // Only a bare Backspace clears; with a modifier held it goes on to KeyPressOf like other keys.
  if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
    SetHotKey(0, 0);
    return;
  }
  // A press that yields no key leaves the shortcut as it was.
  if (std::optional<KeyPress> key = KeyPressOf(*event)) {
    SetHotKey(key->virtualKey, (key->shift ? kShortcutShift : 0) | (key->control ? kShortcutCtrl : 0) |
                                   (key->alt ? kShortcutAlt : 0));
  }
  // Taken even when nothing was recorded, so that the press does not travel on to the parent
  // widget.
  event->accept();
}

// ---- the command editor

CAddinCommandDlg::CAddinCommandDlg(const AddinCommand& command, QWidget* parent)
    : CKVDialog(kTemplate, parent), command_(command) {}

QComboBox* CAddinCommandDlg::Combo(int id) const { return Item<QComboBox>(*this, id); }

// The order matters: the window list is filled and selected before UpdatePopupFlags reads it, and
// the check boxes are set before EnableChoices looks at them.
bool CAddinCommandDlg::OnInitDialog() {
  CKVDialog::OnInitDialog();
  if (QComboBox* views = Combo(kViewFlags)) {
    views->clear();
    for (std::int32_t flags : kOfferedViewFlags) views->addItem(ToQString(ViewFlagsName(flags)), flags);
    // A stored value that is not offered, such as 12, gives index -1 and selects nothing.
    // UpdatePopupFlags and OnOK then leave ViewFlags alone, so the value survives the edit.
    views->setCurrentIndex(views->findData(command_.ViewFlags));
  }
  SetDlgItemText(kMenuText, ToQString(command_.MenuText));
  SetDlgItemText(kStatusLine, ToQString(command_.StatusLine));
  if (QComboBox* menu = Combo(kInMenu))
    menu->setCurrentIndex(menu->findText(ToQString(command_.InMenu), Qt::MatchStartsWith));
  UpdatePopupFlags();
  if (QComboBox* icons = Combo(kIcon)) {
    icons->clear();
    const int first = AppendAddinImages();
    // Entry i shows image first + i, so the combo's index is the ToolbarIconIndex itself and OnOK
    // can store it directly. The count here and the range test below must agree.
    for (int i = 0; i < 26; ++i) icons->addItem(AddinImage(first + i), QString());
    // An index the strip does not have selects nothing.
    icons->setCurrentIndex(command_.ToolbarIconIndex >= 0 && command_.ToolbarIconIndex < 26 ? command_.ToolbarIconIndex
                                                                                             : -1);
  }
  if (auto* popup = Item<QCheckBox>(*this, kShowInPopup)) popup->setChecked(command_.ShowInPopup);
  if (auto* toolbar = Item<QCheckBox>(*this, kShowInToolbar)) toolbar->setChecked(command_.ShowInToolbar);
  // A command that does not use its shortcut shows an empty box, whatever key it has stored.
  if (auto* hotKey = HotKeyOf(*this))
    hotKey->SetHotKey(command_.UseShortcut ? command_.ShortcutKey : 0, command_.ShortcutModifiers);
  EnableChoices();
  return true;
}

// Disabling only blocks input: the lists keep their selection, and OnOK stores it even when the
// matching box is not checked.
void CAddinCommandDlg::EnableChoices() {
  auto* popup = Item<QCheckBox>(*this, kShowInPopup);
  auto* toolbar = Item<QCheckBox>(*this, kShowInToolbar);
  if (QComboBox* flags = Combo(kPopupFlags)) flags->setEnabled(popup != nullptr && popup->isChecked());
  if (QComboBox* icons = Combo(kIcon)) icons->setEnabled(toolbar != nullptr && toolbar->isChecked());
}

// Runs at start and after each change of the window choice. It writes ViewFlags before OK, which
// touches only the dialog's own copy.
void CAddinCommandDlg::UpdatePopupFlags() {
  if (QComboBox* views = Combo(kViewFlags); views != nullptr && views->currentIndex() >= 0)
    command_.ViewFlags = views->currentData().toInt();
  QComboBox* flags = Combo(kPopupFlags);
  if (flags == nullptr) return;
  // In the hidden case the list stays empty, which is how OnOK knows that there is no choice to
  // read.
  flags->clear();
  // Which context menus is a choice only for commands of every window.
  if (command_.ViewFlags == -1) {
    flags->addItem(Res(ids::IDS_ADDIN_POPUP_ALL), -1);
    flags->addItem(Res(ids::IDS_ADDIN_POPUP_PROBLEM), 1);
    flags->setCurrentIndex(flags->findData(command_.PopupFlags));
    flags->show();
  } else {
    flags->hide();
  }
}

// The base class is still given every notification, those handled here included.
bool CAddinCommandDlg::OnControlNotify(int id, int code) {
  if (id == kViewFlags && code == kv::gui::CBN_SELCHANGE) UpdatePopupFlags();
  if ((id == kShowInPopup || id == kShowInToolbar) && code == kv::gui::BN_CLICKED) EnableChoices();
  return CKVDialog::OnControlNotify(id, code);
}

// Both checks come before the rest of command_ is written, and a failed one returns without
// calling the base, so the dialog stays open. ViewFlags is read first because the results-menu
// check depends on it.
void CAddinCommandDlg::OnOK() {
  if (QComboBox* views = Combo(kViewFlags); views != nullptr && views->currentIndex() >= 0)
    command_.ViewFlags = views->currentData().toInt();
  const std::string menuText = FromQString(GetDlgItemText(kMenuText));
  if (menuText.empty()) {
    Warn(ids::IDS_ADDIN_NO_MENU_TEXT);
    if (kv::gui::Control* c = GetDlgItem(kMenuText)) c->SetFocusSelectAll();
    return;
  }
  QComboBox* menu = Combo(kInMenu);
  const std::string inMenu = menu != nullptr && menu->currentIndex() >= 0 ? FromQString(menu->currentText()) : std::string();
  // Only the exact value 8 passes: a command for every window (-1) is refused as well. The name is
  // compared with the same string resource that fills the menu list.
  if (inMenu == kv::base::LoadResString(ids::IDS_ADDIN_RESULTS_MENU) && command_.ViewFlags != 8) {
    // That menu exists only in the results windows.
    Warn(ids::IDS_ADDIN_RESULTS_MENU_ONLY);
    return;
  }
  command_.MenuText = menuText;
  command_.InMenu = inMenu;
  command_.StatusLine = FromQString(GetDlgItemText(kStatusLine));
  auto* popup = Item<QCheckBox>(*this, kShowInPopup);
  command_.ShowInPopup = popup != nullptr && popup->isChecked();
  // The value kept when the list is empty, as for a command with ViewFlags 4, or has nothing
  // selected.
  command_.PopupFlags = 1;
  if (QComboBox* flags = Combo(kPopupFlags); flags != nullptr && flags->currentIndex() >= 0 && flags->count() > 0)
    command_.PopupFlags = flags->currentData().toInt();
  auto* toolbar = Item<QCheckBox>(*this, kShowInToolbar);
  command_.ShowInToolbar = toolbar != nullptr && toolbar->isChecked();
  QComboBox* icons = Combo(kIcon);
  // With no image selected the index is -1, which selects nothing again at the next edit.
  command_.ToolbarIconIndex = icons != nullptr ? icons->currentIndex() : -1;
  if (auto* hotKey = HotKeyOf(*this)) {
    command_.ShortcutKey = hotKey->Key();
    command_.ShortcutModifiers = hotKey->Modifiers();
    // There is no separate check box: having a key is what turns the shortcut on, and clearing the
    // box turns it off.
    command_.UseShortcut = hotKey->Key() != 0;
  }
  CKVDialog::OnOK();
}

// ---- the class chooser

CAddinClassesDlg::CAddinClassesDlg(QWidget* parent) : CKVDialog(kTemplate, parent) {}

QListWidget* CAddinClassesDlg::List() const { return Item<QListWidget>(*this, kList); }

bool CAddinClassesDlg::OnInitDialog() {
  CKVDialog::OnInitDialog();
  QListWidget* list = List();
  if (list == nullptr) return true;
  // Qt keeps override cursors on a stack, so this call and the restore after the loop must stay
  // paired.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (const std::string& name : ProgrammableClassNames()) list->addItem(ToQString(name));
  QApplication::restoreOverrideCursor();
  if (list->count() > 0) list->setCurrentRow(0);
  // A double click takes the same path as the OK button, so chosen_ is set before the dialog
  // closes.
  connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
  return true;
}

void CAddinClassesDlg::OnOK() {
  QListWidget* list = List();
  // A list can have a current row that is not selected, so both are tested; an empty list has no
  // current row at all.
  if (list == nullptr || list->currentItem() == nullptr || !list->currentItem()->isSelected()) {
    Warn(ids::IDS_ADDIN_NO_CLASS_CHOSEN);
    return;
  }
  chosen_ = FromQString(list->currentItem()->text());
  CKVDialog::OnOK();
}

// ---- the general page

CAddinProppageGeneral::CAddinProppageGeneral(AddinRecord& record, const AddinManager& manager, int position)
    : PropertyPage(kTemplate, Res(kTemplate)), record_(record), manager_(manager), position_(position) {}

QTreeWidget* CAddinProppageGeneral::Commands() const { return Item<QTreeWidget>(*this, kCommands); }

bool CAddinProppageGeneral::OnInitDialog() {
  PropertyPage::OnInitDialog();
  // Any Type other than 1 is shown as an automation server, matching how the record defines it.
  if (auto* com = Item<QRadioButton>(*this, kComServer)) com->setChecked(record_.Type != 1);
  if (auto* program = Item<QRadioButton>(*this, kProgram)) program->setChecked(record_.Type == 1);
  SetDlgItemText(kServerLabel, Res(record_.Type != 1 ? ids::IDS_ADDIN_PROGID_LABEL : ids::IDS_ADDIN_COMMAND_LINE_LABEL));
  SetDlgItemText(kServer, ToQString(record_.Server));
  if (QTreeWidget* list = Commands()) {
    list->setHeaderLabels({Res(ids::IDS_ADDIN_COLUMN_TEXT), Res(ids::IDS_ADDIN_COLUMN_MENU), Res(ids::IDS_ADDIN_COLUMN_VIEWS)});
    list->setColumnWidth(0, 145);
    list->setColumnWidth(1, 50);
    list->setColumnWidth(2, 90);
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { EditCommand(); });
  }
  FillCommandList();
  return true;
}

// Reduces Type to 0 or 1: a record stored with Type 5 appears as a server and becomes 0 here. Code
// that runs after this call may therefore test for 0 alone.
void CAddinProppageGeneral::ReadType() {
  auto* program = Item<QRadioButton>(*this, kProgram);
  record_.Type = program != nullptr && program->isChecked() ? 1 : 0;
}

void CAddinProppageGeneral::FillCommandList() {
  QTreeWidget* list = Commands();
  if (list == nullptr) return;
  // Clearing also drops the selection, so a caller that wants a row selected must choose one
  // afterwards.
  list->clear();
  for (std::size_t j = 0; j < record_.Commands.size(); ++j) {
    const AddinCommand& c = record_.Commands[j];
    // Constructing the item with the list as parent appends it and makes the list its owner.
    auto* row = new QTreeWidgetItem(list, {ToQString(c.MenuText), ToQString(c.InMenu), ToQString(ViewFlagsName(c.ViewFlags))});
    // The row carries its position in Commands, which SelectedCommand reads back. Positions shift
    // when a command is removed, so the list must be refilled after each change to the vector.
    row->setData(0, Qt::UserRole, static_cast<int>(j));
  }
}

// The position in Commands of the selected row, or -1 without a selection or list.
int CAddinProppageGeneral::SelectedCommand() const {
  QTreeWidget* list = Commands();
  if (list == nullptr) return -1;
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : selected.front()->data(0, Qt::UserRole).toInt();
}

// Shared by the Edit button and a double click on a row. The dialog works on its own copy, so
// leaving it other than by OK changes nothing.
void CAddinProppageGeneral::EditCommand() {
  const int j = SelectedCommand();
  if (j < 0 || j >= static_cast<int>(record_.Commands.size())) {
    Warn(ids::IDS_ADDIN_NO_COMMAND_SELECTED);
    return;
  }
  CAddinCommandDlg dialog(record_.Commands[static_cast<std::size_t>(j)], this);
  if (dialog.DoModal() != kv::gui::IDOK) return;
  record_.ReplaceCommand(static_cast<std::size_t>(j), dialog.Command());
  FillCommandList();
}

bool CAddinProppageGeneral::OnControlNotify(int id, int code) {
  if (code != kv::gui::BN_CLICKED) return PropertyPage::OnControlNotify(id, code);
  switch (id) {
    case kComServer:
    case kProgram:
      ReadType();
      // ReadType has just run, so Type is 0 or 1 here.
      SetDlgItemText(kServerLabel,
                     Res(record_.Type == 0 ? ids::IDS_ADDIN_PROGID_LABEL : ids::IDS_ADDIN_COMMAND_LINE_LABEL));
      return true;
    case kBrowse: {
      // What Browse opens depends on the kind: a file chooser for a program, the class list for a
      // server. Cancelling either keeps the text already in the box.
      ReadType();
      if (record_.Type == 1) {
        const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), Res(ids::IDS_ADDIN_PROGRAM_FILTER),
                                                          nullptr, QFileDialog::ReadOnly);
        if (!path.isEmpty()) SetDlgItemText(kServer, path);
      } else {
        CAddinClassesDlg dialog(this);
        if (dialog.DoModal() == kv::gui::IDOK) SetDlgItemText(kServer, ToQString(dialog.Chosen()));
      }
      return true;
    }
    case kAddCommand: {
      AddinCommand command;
      command.SetDefaults();
      CAddinCommandDlg dialog(command, this);
      if (dialog.DoModal() == kv::gui::IDOK) {
        // false: the command is added to the sheet's copy without saving it.
        record_.AddCommand(dialog.Command(), false);
        FillCommandList();
      }
      return true;
    }
    case kEditCommand:
      EditCommand();
      return true;
    case kRemoveCommand: {
      const int j = SelectedCommand();
      if (j < 0 || j >= static_cast<int>(record_.Commands.size())) {
        Warn(ids::IDS_ADDIN_NO_COMMAND_SELECTED);
        return true;
      }
      if (AskYes(ids::IDS_ADDIN_ASK_REMOVE_COMMAND, record_.Commands[static_cast<std::size_t>(j)].MenuText)) {
        record_.RemoveCommand(static_cast<std::size_t>(j));
        FillCommandList();
        // The refill dropped the selection; choosing the first row gives the next Edit or Remove a
        // target.
        if (QTreeWidget* list = Commands(); list != nullptr && list->topLevelItemCount() > 0)
          list->setCurrentItem(list->topLevelItem(0));
      }
      return true;
    }
    default: return PropertyPage::OnControlNotify(id, code);
  }
}

// Takes over the kind and server, then checks them; the first failed check ends with false. The
// sheet's record has the new Type and Server by then, even when the result is false.
bool CAddinProppageGeneral::OnKillActive() {
  ReadType();
  record_.Server = FromQString(GetDlgItemText(kServer));
  if (record_.Server.empty()) {
    Warn(record_.Type == 0 ? ids::IDS_ADDIN_NO_PROGID : ids::IDS_ADDIN_NO_COMMAND_LINE);
    return false;
  }
  // Needs the Server just read. Unlike the checks around it, this one shows no message here.
  if (!manager_.IsServerUnique(record_, position_)) return false;
  if (record_.Commands.empty()) {
    Warn(ids::IDS_ADDIN_NO_COMMANDS);
    return false;
  }
  return true;
}

// ---- the description page

CAddinProppageDescr::CAddinProppageDescr(AddinRecord& record) : PropertyPage(kTemplate, Res(kTemplate)), record_(record) {}

bool CAddinProppageDescr::OnInitDialog() {
  PropertyPage::OnInitDialog();
  SetDlgItemText(kFriendlyName, ToQString(record_.FriendlyName));
  SetDlgItemText(kDescription, ToQString(record_.Description));
  return true;
}

// Both texts may be empty: DisplayName then falls back to the server, and Describe to a list of
// the commands.
bool CAddinProppageDescr::OnApply() {
  record_.FriendlyName = FromQString(GetDlgItemText(kFriendlyName));
  record_.Description = FromQString(GetDlgItemText(kDescription));
  return PropertyPage::OnApply();
}

// ---- the sheet

CAddinPropSheet::CAddinPropSheet(const AddinRecord& record, const AddinManager& manager, int position, QWidget* parent)
    : CAddinPropSheetParts(record, manager, position),
      PropertySheet(Res(position < 0 ? ids::IDS_ADDIN_NEW_CAPTION : ids::IDS_ADDIN_EDIT_CAPTION), parent) {
  ShowApplyButton(false);
  // The sheet is handed pointers to members of CAddinPropSheetParts, which as the first base is
  // already built here.
  AddPage(&general_);
  AddPage(&descr_);
}

void CAddinPropSheet::showEvent(QShowEvent* event) {
  PropertySheet::showEvent(event);
  // A widget can be shown more than once; without the flag the sheet would shift by another 35 and
  // 25 pixels each time. A sheet placed at (100, 100) ends at (135, 125).
  if (!moved_) {
    moved_ = true;
    move(pos() + QPoint(35, 25));
  }
}

// ---- the layouts

void RegisterAddinEditorTemplates() {
  using kv::gui::DialogBuilder;
  using kv::gui::DialogTemplates;
  // The registered function does not run on an existing dialog object: it receives the host widget
  // and only creates the controls. Their contents come later, from OnInitDialog.
  DialogTemplates::Register(CAddinCommandDlg::kTemplate, [](QWidget* host) {
    host->setWindowTitle(Res(CAddinCommandDlg::kTemplate));
    DialogBuilder b(host, CAddinCommandDlg::kTemplate);
    // The label is created before the control in its setBuddy argument, because since C++17 the
    // called expression is evaluated before the arguments. That puts each label ahead of its
    // control.
    Label(b, QStringLiteral("&Windows:"))->setBuddy(b.AddCombo(CAddinCommandDlg::kViewFlags, {}));
    Label(b, QStringLiteral("Menu &text (\\t before the shortcut shown):"))->setBuddy(LimitedEdit(b, CAddinCommandDlg::kMenuText));
    Label(b, QStringLiteral("&In the menu:"))->setBuddy(b.AddCombo(CAddinCommandDlg::kInMenu, {QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"),
                                           QStringLiteral("Tools"), QStringLiteral("Window"), QStringLiteral("Help"),
                                           QStringLiteral("Circuit"), Res(ids::IDS_ADDIN_RESULTS_MENU),
                                           QStringLiteral("System")}));
    Label(b, QStringLiteral("&Status-bar prompt:"))->setBuddy(LimitedEdit(b, CAddinCommandDlg::kStatusLine));
    b.AddCheck(CAddinCommandDlg::kShowInPopup, QStringLiteral("Also in &context menus"));
    // Left empty here: UpdatePopupFlags fills it according to the window choice.
    b.AddCombo(CAddinCommandDlg::kPopupFlags, {});
    b.AddCheck(CAddinCommandDlg::kShowInToolbar, QStringLiteral("Tool-bar &button with the image:"));
    b.AddCombo(CAddinCommandDlg::kIcon, {});
    Label(b, QStringLiteral("Short&cut key:"))->setBuddy(b.Add(new AddinHotKeyEdit, CAddinCommandDlg::kHotKey));
    b.AddOkCancel();
  });
  DialogTemplates::Register(CAddinClassesDlg::kTemplate, [](QWidget* host) {
    host->setWindowTitle(Res(CAddinClassesDlg::kTemplate));
    DialogBuilder b(host, CAddinClassesDlg::kTemplate);
    Label(b, QStringLiteral("&Classes usable by add-ins:"))->setBuddy(b.AddList(CAddinClassesDlg::kList, {}));
    b.AddOkCancel();
  });
  DialogTemplates::Register(CAddinProppageGeneral::kTemplate, [](QWidget* host) {
    DialogBuilder b(host, CAddinProppageGeneral::kTemplate);
    b.AddRadio(CAddinProppageGeneral::kComServer, QStringLiteral("Automation &server"), true);
    b.AddRadio(CAddinProppageGeneral::kProgram, QStringLiteral("P&rogram"));
    // This label has an id, unlike the others, because its text changes with the add-in's kind.
    QWidget* serverLabel = b.AddStatic(CAddinProppageGeneral::kServerLabel, QString());
    QLineEdit* server = LimitedEdit(b, CAddinProppageGeneral::kServer);
    if (auto* label = qobject_cast<QLabel*>(serverLabel)) label->setBuddy(server);
    b.AddButton(CAddinProppageGeneral::kBrowse, QStringLiteral("&Browse..."));
    auto* list = new QTreeWidget;
    // The commands form a flat list, so the space for expanding branches is not needed.
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Must match the three headers, widths and row texts that the page supplies.
    list->setColumnCount(3);
    b.Add(list, CAddinProppageGeneral::kCommands);
    b.AddButton(CAddinProppageGeneral::kAddCommand, QStringLiteral("&Add..."));
    b.AddButton(CAddinProppageGeneral::kEditCommand, QStringLiteral("&Edit..."));
    b.AddButton(CAddinProppageGeneral::kRemoveCommand, QStringLiteral("Re&move"));
  });
  DialogTemplates::Register(CAddinProppageDescr::kTemplate, [](QWidget* host) {
    DialogBuilder b(host, CAddinProppageDescr::kTemplate);
    Label(b, QStringLiteral("&Name:"))->setBuddy(LimitedEdit(b, CAddinProppageDescr::kFriendlyName));
    Label(b, QStringLiteral("&Description:"))->setBuddy(LimitedEdit(b, CAddinProppageDescr::kDescription));
  });
}

}  // namespace kv::addins

/*
 * Shows the manager's add-ins as a check list and lets the user add, edit, remove and tick them.
 * Each list item carries its record's position in AddinManager::Addins(), and the rows stand in
 * that same order while the dialog is open. Add, edit and remove change the manager at once and
 * then refill the list; the ticks are written back on OK. RunManagerDialog sorts and numbers the
 * records after the dialog is gone, because sorting earlier would break the match between rows and
 * records.
 */
#include "automation/addinhost/gui/addin_manager_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

#include "automation/addinhost/gui/addin_editor_dialogs.h"
#include "platform/base/res/message_box.h"
#include "platform/base/res/resource_module.h"
#include "platform/gui/dialog.h"
#include "platform/gui/qt_text.h"
#include "res/kelvane.h"

namespace kv::addins {

using kv::gui::ToQString;

CAddinManagerDlg::CAddinManagerDlg(AddinManager& manager, QWidget* parent)
    : CKVDialog(kTemplate, parent), manager_(manager) {}

QListWidget* CAddinManagerDlg::List() const {
  kv::gui::Control* c = GetDlgItem(kList);
  return c != nullptr ? c->As<QListWidget>() : nullptr;
}

QPlainTextEdit* CAddinManagerDlg::Description() const {
  kv::gui::Control* c = GetDlgItem(kDescription);
  return c != nullptr ? c->As<QPlainTextEdit>() : nullptr;
}

// The list is filled before the signals are connected, since setting an item's data emits
// itemChanged and would run UpdateDescription for half-built rows. The first description is
// therefore set by hand at the end.
bool CAddinManagerDlg::OnInitDialog() {
  CKVDialog::OnInitDialog();
  FillList();
  if (QListWidget* list = List()) {
    // Any change of the rows (selection or check) updates the description.
    connect(list, &QListWidget::currentRowChanged, this, [this] { UpdateDescription(); });
    connect(list, &QListWidget::itemChanged, this, [this] { UpdateDescription(); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { EditAddin(); });
  }
  UpdateDescription();
  return true;
}

// Rebuilds all rows from the records, which also drops the selection; callers select a row again
// afterwards.
void CAddinManagerDlg::FillList() {
  QListWidget* list = List();
  if (list == nullptr) return;
  list->clear();
  const std::vector<AddinRecord>& addins = manager_.Addins();
  for (std::size_t i = 0; i < addins.size(); ++i) {
    auto* item = new QListWidgetItem(ToQString(addins[i].DisplayName()), list);
    // The position stored here is what SelectedPosition and SelectPosition read back.
    item->setData(Qt::UserRole, static_cast<int>(i));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(addins[i].Loaded ? Qt::Checked : Qt::Unchecked);
  }
}

void CAddinManagerDlg::UpdateDescription() {
  QPlainTextEdit* text = Description();
  QListWidget* list = List();
  if (text == nullptr || list == nullptr) return;
  const int row = list->currentRow();
  const std::vector<AddinRecord>& addins = manager_.Addins();
  // The row is -1 when nothing is current, for example just after the list is cleared; the box is
  // then emptied.
  text->setPlainText(row >= 0 && row < static_cast<int>(addins.size())
                         ? ToQString(addins[static_cast<std::size_t>(row)].Describe())
                         : QString());
}

// Warns the user itself, so callers just return on -1.
int CAddinManagerDlg::SelectedPosition() const {
  QListWidget* list = List();
  QListWidgetItem* item = list != nullptr ? list->currentItem() : nullptr;
  // Qt can keep a current item that is not selected, so both are required before the stored
  // position counts.
  const int position = item != nullptr && item->isSelected() ? item->data(Qt::UserRole).toInt() : -1;
  if (position < 0 || position >= static_cast<int>(manager_.Addins().size())) {
    kv::base::MessageBoxRes(kv::res::kelvane::IDS_ADDIN_NONE_SELECTED, kv::base::Buttons::Ok, kv::base::Icon::Warning);
    return -1;
  }
  return position;
}

// Finds the row by its stored position. UpdateDescription is called as well because setCurrentRow
// emits no signal when the row is already current.
void CAddinManagerDlg::SelectPosition(int position) {
  QListWidget* list = List();
  if (list == nullptr) return;
  for (int row = 0; row < list->count(); ++row)
    if (list->item(row)->data(Qt::UserRole).toInt() == position) list->setCurrentRow(row);
  UpdateDescription();
}

void CAddinManagerDlg::AddAddin() {
  AddinRecord record;
  record.Clear();
  // The position -1 stands for a record that is not in the manager's list yet.
  CAddinPropSheet sheet(record, manager_, -1, this);
  if (sheet.DoModal() != kv::gui::IDOK) return;
  const int position = manager_.AddAddin(sheet.Record());
  FillList();
  SelectPosition(position);
}

void CAddinManagerDlg::EditAddin() {
  const int position = SelectedPosition();
  if (position < 0) return;
  CAddinPropSheet sheet(manager_.Addins()[static_cast<std::size_t>(position)], manager_, position, this);
  if (sheet.DoModal() != kv::gui::IDOK) return;
  // The record goes back to the same position, which still holds because nothing sorts the list
  // while the dialog runs.
  manager_.ReplaceAddin(static_cast<std::size_t>(position), sheet.Record());
  FillList();
  SelectPosition(position);
}

// The removal takes effect on Yes, so pressing Cancel in the dialog later does not bring the
// add-in back.
void CAddinManagerDlg::RemoveAddin() {
  const int position = SelectedPosition();
  if (position < 0) return;
  const std::string name = manager_.Addins()[static_cast<std::size_t>(position)].DisplayName();
  if (kv::base::MessageBoxRes(kv::res::kelvane::IDS_ADDIN_ASK_REMOVE, kv::base::Buttons::YesNo, kv::base::Icon::Warning,
                              {name}) != kv::base::IDYES)
    return;
  manager_.RemoveAddin(static_cast<std::size_t>(position));
  FillList();
  if (QListWidget* list = List(); list != nullptr && list->count() > 0) list->setCurrentRow(0);
  // Needed when the last add-in is gone: no row gets selected, yet the old text must be cleared.
  UpdateDescription();
}

// True means the click was handled here. Other ids, OK and Cancel among them, go on to the base
// class.
bool CAddinManagerDlg::OnControlNotify(int id, int code) {
  if (code == kv::gui::BN_CLICKED) {
    if (id == kAdd) AddAddin();
    else if (id == kProperties) EditAddin();
    else if (id == kRemove) RemoveAddin();
    else return CKVDialog::OnControlNotify(id, code);
    return true;
  }
  return CKVDialog::OnControlNotify(id, code);
}

void CAddinManagerDlg::OnOK() {
  if (QListWidget* list = List()) {
    std::vector<AddinRecord>& addins = manager_.Addins();
    // Row and record index are the same number here; the double bound keeps both accesses in range
    // if the counts differ.
    for (int row = 0; row < list->count() && row < static_cast<int>(addins.size()); ++row) {
      AddinRecord& addin = addins[static_cast<std::size_t>(row)];
      addin.Loaded = list->item(row)->checkState() == Qt::Checked;
      addin.Save(kWriteLoaded | kWriteLocalFallback);
    }
  }
  CKVDialog::OnOK();
}

void RegisterAddinManagerTemplate() {
  kv::gui::DialogTemplates::Register(CAddinManagerDlg::kTemplate, [](QWidget* host) {
    host->setWindowTitle(ToQString(kv::base::LoadResString(CAddinManagerDlg::kTemplate)));
    kv::gui::DialogBuilder b(host, CAddinManagerDlg::kTemplate);
    // Each box says what it holds: the add-ins to tick, and the text about the selected one.
    auto* listLabel = new QLabel(QStringLiteral("&Add-ins (ticked ones are loaded):"));
    b.AddUnaddressed(listLabel);
    // The buddy lets the label's mnemonic move the focus to the list, so the list is created
    // within this call.
    listLabel->setBuddy(b.AddList(CAddinManagerDlg::kList, {}));
    auto* descriptionLabel = new QLabel(QStringLiteral("&Description of the selected add-in:"));
    b.AddUnaddressed(descriptionLabel);
    auto* description = new QPlainTextEdit(host);
    description->setReadOnly(true);
    // A few lines of text in the window's colour, so it does not pass for a second list.
    description->setMaximumHeight(description->fontMetrics().lineSpacing() * 5);
    description->setBackgroundRole(QPalette::Window);
    // The viewport paints the text area separately from the frame, so it needs the role too.
    description->viewport()->setBackgroundRole(QPalette::Window);
    b.Add(description, CAddinManagerDlg::kDescription);
    descriptionLabel->setBuddy(description);
    b.AddButton(CAddinManagerDlg::kAdd, QStringLiteral("&Add..."));
    b.AddButton(CAddinManagerDlg::kProperties, QStringLiteral("&Properties..."));
    b.AddButton(CAddinManagerDlg::kRemove, QStringLiteral("&Remove"));
    b.AddOkCancel();
  });
  RegisterAddinEditorTemplates();
}

// The result of DoModal is ignored because edits and removals may have changed the manager even
// after Cancel. The order matters: numbers are given to the sorted list, and the accelerators are
// built from the new numbers.
void RunManagerDialog(AddinManager& manager, QWidget* parent, const std::function<void()>& requestToolbarReset) {
  {
    CAddinManagerDlg dialog(manager, parent);
    dialog.DoModal();
  }
  manager.Sort();
  manager.NumberCommands();
  manager.BuildAccelerators();
  if (requestToolbarReset) requestToolbarReset();
}

}  // namespace kv::addins

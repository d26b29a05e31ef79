#include "automation/addinhost/gui/addin_manager_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

#include "platform/base/res/resource_module.h"
#include "platform/gui/dialog.h"
#include "platform/gui/qt_text.h"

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

bool CAddinManagerDlg::OnInitDialog() {
  CKVDialog::OnInitDialog();
  FillList();
  if (QListWidget* list = List()) {
    // Any change of the rows (selection or check) updates the description.
    connect(list, &QListWidget::currentRowChanged, this, [this] { UpdateDescription(); });
    connect(list, &QListWidget::itemChanged, this, [this] { UpdateDescription(); });
  }
  UpdateDescription();
  return true;
}

void CAddinManagerDlg::FillList() {
  QListWidget* list = List();
  if (list == nullptr) return;
  list->clear();
  const std::vector<AddinRecord>& addins = manager_.Addins();
  for (std::size_t i = 0; i < addins.size(); ++i) {
    auto* item = new QListWidgetItem(ToQString(addins[i].DisplayName()), list);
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
  text->setPlainText(row >= 0 && row < static_cast<int>(addins.size())
                         ? ToQString(addins[static_cast<std::size_t>(row)].Describe())
                         : QString());
}

void CAddinManagerDlg::OnOK() {
  if (QListWidget* list = List()) {
    std::vector<AddinRecord>& addins = manager_.Addins();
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
    listLabel->setBuddy(b.AddList(CAddinManagerDlg::kList, {}));
    auto* descriptionLabel = new QLabel(QStringLiteral("&Description of the selected add-in:"));
    b.AddUnaddressed(descriptionLabel);
    auto* description = new QPlainTextEdit(host);
    description->setReadOnly(true);
    // A few lines of text in the window's colour, so it does not pass for a second list.
    description->setMaximumHeight(description->fontMetrics().lineSpacing() * 5);
    description->setBackgroundRole(QPalette::Window);
    description->viewport()->setBackgroundRole(QPalette::Window);
    b.Add(description, CAddinManagerDlg::kDescription);
    descriptionLabel->setBuddy(description);
    b.AddOkCancel();
  });
}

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

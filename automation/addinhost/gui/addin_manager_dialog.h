#pragma once
// The add-in manager dialog: the add-ins as a check list (the check is the loaded state) with
// the description of the selected one. OK stores the loaded states; whatever the answer, the
// list is sorted and numbered again, the shortcuts rebuilt and the main tool bar reset.

#include <functional>

#include "automation/addinhost/addin_manager.h"
#include "ui/gui/dialogs/kv_dialog.h"

class QListWidget;
class QPlainTextEdit;

namespace kv::addins {

class CAddinManagerDlg : public kv::ui::CKVDialog {
public:
  static constexpr int kTemplate = 1262, kList = 1003, kDescription = 1120, kAdd = 1047, kProperties = 1002,
                       kRemove = 4;
  CAddinManagerDlg(AddinManager& manager, QWidget* parent = nullptr);
  QListWidget* List() const;
  QPlainTextEdit* Description() const;

protected:
  bool OnInitDialog() override;
  void OnOK() override;
  bool OnControlNotify(int id, int code) override;

private:
  void FillList();
  void UpdateDescription();
  /// The position of the selected add-in; -1 (after warning 5009) when none is selected.
  int SelectedPosition() const;
  void SelectPosition(int position);
  void AddAddin();
  void EditAddin();
  void RemoveAddin();
  AddinManager& manager_;
};

/// Registers the dialog's layout and those of the add-in editor.
void RegisterAddinManagerTemplate();

/// Runs the dialog modally; then the list is sorted and numbered again, the accelerators are
/// rebuilt and requestToolbarReset asks the main frame to put the add-in buttons on afresh.
void RunManagerDialog(AddinManager& manager, QWidget* parent, const std::function<void()>& requestToolbarReset);

}  // namespace kv::addins

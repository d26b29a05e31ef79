#pragma once
// The add-in editor: the property sheet of one add-in (its kind, server and commands on the
// general page, its name and description on the second), the chooser of programmable classes
// and the editor of one command (menu, context menu, tool-bar image, shortcut). They work on
// copies that the caller stores on OK.

#include <QLineEdit>
#include <string>

#include "automation/addinhost/addin_manager.h"
#include "platform/gui/property_sheet.h"
#include "ui/gui/dialogs/kv_dialog.h"

class QComboBox;
class QListWidget;
class QTreeWidget;

namespace kv::addins {

/// A shortcut typed as a key press: a virtual-key code and the modifier bits (1 Shift, 2 Ctrl,
/// 4 Alt). Backspace alone clears it.
class AddinHotKeyEdit : public QLineEdit {
public:
  explicit AddinHotKeyEdit(QWidget* parent = nullptr);
  void SetHotKey(std::int32_t key, std::int32_t modifiers);
  std::int32_t Key() const { return key_; }
  std::int32_t Modifiers() const { return modifiers_; }

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  std::int32_t key_ = 0, modifiers_ = 0;
};

class CAddinCommandDlg : public kv::ui::CKVDialog {
public:
  enum Ids : int { kTemplate = 1263, kViewFlags = 1006, kMenuText = 1009, kInMenu = 1010, kStatusLine = 1001,
                   kShowInPopup = 1012, kPopupFlags = 1013, kShowInToolbar = 1014, kIcon = 1019, kHotKey = 1016 };
  CAddinCommandDlg(const AddinCommand& command, QWidget* parent = nullptr);
  const AddinCommand& Command() const { return command_; }
  QComboBox* Combo(int id) const;

protected:
  bool OnInitDialog() override;
  bool OnControlNotify(int id, int code) override;
  void OnOK() override;

private:
  void UpdatePopupFlags();
  void EnableChoices();
  AddinCommand command_;
};

class CAddinClassesDlg : public kv::ui::CKVDialog {
public:
  enum Ids : int { kTemplate = 1264, kList = 1037 };
  explicit CAddinClassesDlg(QWidget* parent = nullptr);
  const std::string& Chosen() const { return chosen_; }
  QListWidget* List() const;

protected:
  bool OnInitDialog() override;
  void OnOK() override;

private:
  std::string chosen_;
};

class CAddinProppageGeneral : public kv::gui::PropertyPage {
public:
  enum Ids : int { kTemplate = 1266, kComServer = 1033, kProgram = 1034, kServer = 1003, kServerLabel = 1271,
                   kCommands = 1035, kBrowse = 1002, kAddCommand = 1047, kEditCommand = 1036, kRemoveCommand = 4 };
  CAddinProppageGeneral(AddinRecord& record, const AddinManager& manager, int position);
  QTreeWidget* Commands() const;
  bool OnKillActive() override;

protected:
  bool OnInitDialog() override;
  bool OnControlNotify(int id, int code) override;

private:
  void ReadType();
  void FillCommandList();
  int SelectedCommand() const;
  void EditCommand();
  AddinRecord& record_;
  const AddinManager& manager_;
  int position_;
};

class CAddinProppageDescr : public kv::gui::PropertyPage {
public:
  enum Ids : int { kTemplate = 1265, kFriendlyName = 1107, kDescription = 1039 };
  explicit CAddinProppageDescr(AddinRecord& record);
  bool OnApply() override;

protected:
  bool OnInitDialog() override;

private:
  AddinRecord& record_;
};

/// The record and pages of a sheet, made before the sheet and destroyed after it (the sheet
/// hands its pages back when it goes).
struct CAddinPropSheetParts {
  CAddinPropSheetParts(const AddinRecord& record, const AddinManager& manager, int position)
      : record_(record), general_(record_, manager, position), descr_(record_) {}
  AddinRecord record_;
  CAddinProppageGeneral general_;
  CAddinProppageDescr descr_;
};

/// The sheet of one add-in: a cleared record and position -1 for a new one (caption 5018), a
/// copy of the stored one and its position for an edit (5019).
class CAddinPropSheet : private CAddinPropSheetParts, public kv::gui::PropertySheet {
public:
  CAddinPropSheet(const AddinRecord& record, const AddinManager& manager, int position, QWidget* parent = nullptr);
  AddinRecord& Record() { return record_; }
  CAddinProppageGeneral& General() { return general_; }
  CAddinProppageDescr& Descr() { return descr_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  bool moved_ = false;
};

/// Registers the layouts of the editor's dialogs and pages.
void RegisterAddinEditorTemplates();

}  // namespace kv::addins

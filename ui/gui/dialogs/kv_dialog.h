#pragma once
// The program's dialog, page and sheet bases with live validation: while a control holds text
// that does not parse, moving the focus elsewhere, OK, Apply or a page change gives the failing
// control the focus back with its text selected and shows the message once. Button clicks and
// list selections copy the controls into the variables at once. The embedded help follows the
// dialog.

#include <QIcon>
#include <QString>
#include <memory>
#include <string>

#include "platform/gui/dialog.h"
#include "platform/gui/property_sheet.h"
#include "ui/gui/dialogs/formatted_controls.h"
#include "kit/observers/observable.h"

namespace kv::ui {

inline constexpr int IDC_HELP_BUTTON_1 = 1523, IDC_HELP_BUTTON_2 = 1524;
inline constexpr unsigned IDS_HELP_BUTTON_TIP = 40051;
inline constexpr unsigned HID_BASE_RESOURCE = 0x20000, HID_BASE_COMMAND = 0x10000;

inline constexpr unsigned IDI_HELP_BUTTON = 1110;
/// The icon of the help buttons: icon 1110 of the resource table, the style's help icon
/// where the table has none.
QIcon HelpButtonIcon();

/// The main frame's embedded help context, as the dialogs see it (the shell installs it).
class HelpContext : public Observer<unsigned long> {
public:
  virtual void PushHelpId() = 0;
  virtual unsigned long PopHelpId() = 0;
  /// Opens a help topic (the help buttons).
  virtual void OpenHelp(unsigned long) {}
  static HelpContext* Current();
  static void SetCurrent(HelpContext* context);
};

struct ValidationState {
  int failed = 0;
  int failingControlId = -1;
  std::string message;
  int warned = 0;
};

class CKVStringEngine {};

class CKVDialogEngine : public CKVStringEngine {
public:
  CKVDialogEngine(kv::gui::Dialog* window, ValidationState* state) : window_(window), state_(state) {}
  virtual ~CKVDialogEngine() = default;
  virtual void SetWarned(int value) { state_->warned = value; }
  virtual int IsWarned() { return state_->warned; }
  virtual int HasError() { return state_->failed; }
  virtual int GetErrorControlId() { return state_->failingControlId; }
  virtual std::string* GetErrorMessage() { return &state_->message; }
  virtual void ReportError();
  virtual kv::gui::Dialog* GetWindow() { return window_; }

  /// id -1 stands for the control that has the focus (0 when none).
  void OnEditSetFocus(int id);
  void OnButtonSetFocus(int id);
  void OnEditKillFocus(int id);
  void OnSelChange(int id);
  void SetDefaultButton(int id);
  int ResolveId(int id);

protected:
  kv::gui::Dialog* window_;
  ValidationState* state_;
};

class CKVDialog : public kv::gui::Dialog {
public:
  explicit CKVDialog(int templateId = 0, QWidget* parent = nullptr);
  ~CKVDialog() override;
  ValidationState validation;
  FormattedControlPools pools;
  CKVDialogEngine engine{this, &validation};

  virtual void ReportError() { engine.ReportError(); }
  virtual bool IsDataValid();
  virtual void OnClickedAny(int id);
  void BindHelpContext();
  void ReleaseHelpContext();

protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnUnmappedNotify(int id, int code) override;
  QString GetToolTipText(int id) const override;

private:
  std::unique_ptr<SinglyObservable<unsigned long>> helpObservable_;
};

/// The resizable dialog: as CKVDialog, with a size grip and its placement kept in the
/// program's profile under a name (restored when it fits on a screen). It knows one help
/// button (1523) and no Apply button.
class CKVDialogVSize : public CKVDialog {
public:
  CKVDialogVSize(int templateId, QWidget* parent, std::string placementName, bool gripper = true);
  const std::string& PlacementName() const { return placement_; }
  void OnClickedAny(int id) override;
  /// The profile entry of the placement: "left top width height".
  static constexpr const char* kPlacementEntry = "WindowPlacement";

protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnUnmappedNotify(int id, int code) override;
  QString GetToolTipText(int id) const override;

private:
  void SavePlacement();
  void RestorePlacement();
  std::string placement_;
};

class CKVPropertyPage : public kv::gui::PropertyPage {
public:
  explicit CKVPropertyPage(int templateId = 0, QString caption = {});
  ~CKVPropertyPage() override;
  ValidationState validation;
  FormattedControlPools pools;
  CKVDialogEngine engine{this, &validation};
  virtual void ReportError() { engine.ReportError(); }
  void OnClickedAny(int id);
  bool OnSetActive() override;
  bool OnKillActive() override;

protected:
  bool OnInitDialog() override;
  void OnUnmappedNotify(int id, int code) override;
  QString GetToolTipText(int id) const override;

private:
  ObservableTemplate<unsigned long, SingleObservation> helpObservable_;
};

class CKVPropertySheet : public kv::gui::PropertySheet {
public:
  explicit CKVPropertySheet(QString caption = {}, QWidget* parent = nullptr, Mode mode = Mode::Tabs)
      : PropertySheet(std::move(caption), parent, mode) {}
  int DoModal();
  bool Create(QWidget* parent = nullptr);
  void PushHelpContext();
  void PopHelpContext();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  bool pushed_ = false;
};

/// "(unit)" labels of a coordinate pair: the second shows the angle unit when polar.
void SetCoordinateUnitLabels(kv::gui::Dialog& dialog, int firstId, int secondId, int lengthUnit, bool polar);

}  // namespace kv::ui

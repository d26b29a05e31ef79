#pragma once
// Dialogs with controls addressed by id, the framework's notifications in its order (kill focus
// before set focus), data exchange with range checks, and templates: widget trees whose
// controls carry the dynamic properties kvTemplate, kvId, kvOrder and kvGroup (from Designer
// files compiled by uic, or from DialogBuilder).

#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QPointer>
#include <QString>
#include <functional>
#include <concepts>
#include <map>
#include <set>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/doc/command.h"

class QWidget;
class QLayout;
class QFormLayout;

namespace kv::gui {

/// Notification codes, with the platform's values.
enum Notification : int {
  BN_CLICKED = 0, BN_SETFOCUS = 6, BN_KILLFOCUS = 7,
  EN_SETFOCUS = 0x100, EN_KILLFOCUS = 0x200, EN_CHANGE = 0x300,
  CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6,
  CBN_SELENDOK = 9,
  LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5,
};

/// Dialog codes (what WM_GETDLGCODE answers), as control spans and groups read them.
enum DialogCode : unsigned {
  DLGC_WANTARROWS = 0x1, DLGC_HASSETSEL = 0x8, DLGC_DEFPUSHBUTTON = 0x10, DLGC_UNDEFPUSHBUTTON = 0x20,
  DLGC_RADIOBUTTON = 0x40, DLGC_WANTCHARS = 0x80, DLGC_STATIC = 0x100, DLGC_BUTTON = 0x2000,
};

enum class ControlKind { Static, GroupBox, Edit, CheckBox, RadioButton, PushButton, ComboBox, ListBox, SpinBox, Progress, Other };

enum DialogResult : int { IDOK = 1, IDCANCEL = 2, ID_WIZFINISH = 12325 };
inline constexpr int ID_APPLY_NOW = 12321;
inline constexpr int ID_HELP = 57670;

class Dialog;

/// One control of a dialog: its id, kind and the services the program calls on it.
class Control {
public:
  Control(Dialog& dialog, QWidget* widget, int id, int order, bool groupStart);
  int Id() const { return id_; }
  int Order() const { return order_; }
  bool GroupStart() const { return groupStart_; }
  ControlKind Kind() const { return kind_; }
  unsigned DialogCodeOf() const;
  QWidget* Widget() const { return widget_; }
  template <class W> W* As() const { return qobject_cast<W*>(widget_.data()); }
  Dialog& Owner() const { return dialog_; }
  /// A caption the program draws itself (markup): Text() answers the stored caption and
  /// SetText draws the new one with render.
  void SetFormatted(std::function<void(QWidget*, const QString&)> render);
  bool IsFormatted() const { return static_cast<bool>(render_); }
  /// A program control class bound to this control hears its notifications before the
  /// dialog does (the framework's reflection); answering true stops them there.
  std::function<bool(int code)> reflect;

  QString Text() const;
  /// Programmatic text: sends no change notification.
  void SetText(const QString& text);
  void Enable(bool on = true);
  bool IsEnabled() const;
  void Show(bool on = true);
  bool IsVisible() const;
  /// Gives the control the focus and selects all its text (for a refused field).
  void SetFocusSelectAll();
  bool HasFocus() const;
  /// The next and previous control in window order (nullptr at the ends).
  Control* Next() const;
  Control* Previous() const;

private:
  Dialog& dialog_;
  QPointer<QWidget> widget_;
  int id_, order_;
  bool groupStart_;
  ControlKind kind_;
  QString caption_;
  std::function<void(QWidget*, const QString&)> render_;
};

/// The direction and failure of one data exchange pass.
class DataExchange {
public:
  DataExchange(Dialog& dialog, bool saveAndValidate) : dialog_(dialog), save_(saveAndValidate) {}
  bool Saving() const { return save_; }
  Dialog& Owner() const { return dialog_; }
  /// Finds the control (throws Failure when absent) and remembers it as the last one touched.
  Control& Prepare(int id);
  /// Reports a refusal: the message through the prompt service, the control focused with its
  /// text selected, and the pass ends (UpdateData answers false).
  [[noreturn]] void Fail(const std::string& message);
  struct Failure {};
  Control* LastControl() const { return last_; }

private:
  Dialog& dialog_;
  bool save_;
  Control* last_ = nullptr;
};

void DDX_Text(DataExchange& dx, int id, int& value);
void DDX_Text(DataExchange& dx, int id, unsigned& value);
void DDX_Text(DataExchange& dx, int id, double& value);
void DDX_Text(DataExchange& dx, int id, std::string& value);
void DDV_MinMaxInt(DataExchange& dx, int value, int minimum, int maximum);
void DDV_MinMaxUInt(DataExchange& dx, unsigned value, unsigned minimum, unsigned maximum);
void DDV_MinMaxDouble(DataExchange& dx, double value, double minimum, double maximum);
void DDV_MaxChars(DataExchange& dx, const std::string& value, int count);
void DDX_Check(DataExchange& dx, int id, int& state);
/// id names the first radio button of its group; value is the index within the group (-1: none).
void DDX_Radio(DataExchange& dx, int id, int& value);
void DDX_CBIndex(DataExchange& dx, int id, int& index);
void DDX_CBString(DataExchange& dx, int id, std::string& text);
void DDX_LBIndex(DataExchange& dx, int id, int& index);

/// The dialog base units of a font: the average width of the letters and the height of the
/// font, in pixels.
QSize DialogBaseUnits(const QFont& font);
/// A rectangle in dialog units (4 to a base width, 8 to a base height) as pixels.
QRect MapDialogRect(const QFont& font, const QRect& dialogUnits);

/// Locale-free number texts of the exchange: the whole trimmed text must be one number.
bool ParseIntText(const std::string& text, long long& value);
bool ParseDoubleText(const std::string& text, double& value);
std::string FormatDoubleText(double value);

/// The framework's data-exchange message numbers (texts in the platform table).
inline constexpr unsigned IDP_PARSE_INT = 61712, IDP_PARSE_REAL = 61713, IDP_PARSE_INT_RANGE = 61714,
                          IDP_PARSE_REAL_RANGE = 61715, IDP_PARSE_STRING_SIZE = 61716, IDP_PARSE_UINT = 61730,
                          IDP_PARSE_UINT_RANGE = 61731;

/// Templates by id: a factory builds the widget tree of a dialog or page.
class DialogTemplates {
public:
  using Factory = std::function<void(QWidget* host)>;
  /// Registers (or replaces) the layout of a template id.
  static void Register(int templateId, Factory factory);
  static bool Has(int templateId);
  /// Builds the template's controls into host; false when the id is unknown.
  static bool Build(int templateId, QWidget* host);
  static std::vector<int> Ids();
};

/// What is wrong with one template's controls (empty when it is sound): kvTemplate present and
/// equal to the id, kvId unique, kvOrder dense from 1, radio groups starting at a radio button
/// marked kvGroup.
std::vector<std::string> CheckTemplate(int templateId, QWidget* root);

/// Adds controls in window order with ids, for dialogs made in code.
class DialogBuilder {
public:
  /// root gets kvTemplate; controls go into a vertical layout unless a layout is given.
  DialogBuilder(QWidget* root, int templateId);
  QWidget* Add(QWidget* widget, int id, bool groupStart = false);
  QWidget* AddStatic(int id, const QString& text);
  QWidget* AddEdit(int id, const QString& text = {});
  QWidget* AddCheck(int id, const QString& text);
  QWidget* AddRadio(int id, const QString& text, bool groupStart = false);
  QWidget* AddButton(int id, const QString& text, bool isDefault = false);
  QWidget* AddCombo(int id, const QStringList& items, bool editable = false);
  QWidget* AddList(int id, const QStringList& items);
  QWidget* AddGroupBox(int id, const QString& text);
  /// OK and Cancel buttons (ids 1 and 2).
  void AddOkCancel();
  /// A control with no id of its own (it gets none, so the code never addresses it).
  QWidget* AddUnaddressed(QWidget* widget);

private:
  QWidget* root_;
  QLayout* layout_;
  int order_ = 0;
};

/// The framework dialog.
class Dialog : public QDialog, public kv::doc::CommandTarget {
public:
  explicit Dialog(int templateId = 0, QWidget* parent = nullptr);
  ~Dialog() override;

  /// exec() inside a modal scope; IDOK, IDCANCEL or EndDialog's value.
  int DoModal();
  /// Modeless.
  bool Create(QWidget* parent = nullptr);
  bool UpdateData(bool saveAndValidate = true);
  Control* GetDlgItem(int id) const;
  std::span<Control* const> Controls() const { return order_; }
  int TemplateId() const { return templateId_; }
  unsigned HelpId() const { return helpId_ ? helpId_ : unsigned(templateId_); }
  void SetHelpId(unsigned id) { helpId_ = id; }
  void SetDefaultButton(int id);
  int DefaultButton() const { return defaultId_; }
  void EndDialog(int result);
  void SetDlgItemText(int id, const QString& text);
  QString GetDlgItemText(int id) const;
  /// The control ids in tab order (focusable controls in window order).
  std::vector<int> TabOrderIds() const;
  /// The controls of the radio group that starts at or contains id.
  std::vector<Control*> RadioGroupOf(int id) const;
  /// Builds the control list from the widget tree (also after adding controls at run time).
  void CollectControls();
  bool Initialised() const { return initialised_; }
  /// Runs OnInitDialog once (before the first show).
  void EnsureInitialised();

  using NotifyHandler = std::function<void(int id)>;
  /// A notification-map entry: code for ids first..last; the first match wins.
  void OnNotify(int code, int first, int last, NotifyHandler handler);
  /// Delivers a notification as the controls do (tests and wrappers call it too).
  void Notify(int id, int code);
  /// Runs f after the current notification returns (message boxes from focus handlers).
  void PostToDialog(std::function<void()> f);
  /// The text of the tool tip of a control, cut to 79 characters.
  QString ToolTipFor(int id) const;
  /// Records that object is bound to control id; false when it was already.
  bool MarkBound(int id, const void* object) { return bound_.insert({id, object}).second; }

protected:
  virtual bool OnInitDialog();
  virtual void DoDataExchange(DataExchange&) {}
  virtual void OnOK();
  virtual void OnCancel();
  /// Before the notification map; true stops the notification there.
  virtual bool OnControlNotify(int, int) { return false; }
  /// After the notification map found no entry: OK and Cancel clicks go to OnOK and OnCancel.
  virtual void OnUnmappedNotify(int id, int code);
  virtual QString GetToolTipText(int) const { return {}; }

  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class Control;
  friend class DataExchange;
  void Wire(Control& control);
  void FocusChanged(QWidget* old, QWidget* now);
  Control* ControlOfWidget(QWidget* widget) const;

  int templateId_;
  unsigned helpId_ = 0;
  int defaultId_ = 0;
  bool initialised_ = false;
  bool ending_ = false;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<Control*> order_;
  std::map<int, Control*> byId_;
  struct Entry { int code, first, last; NotifyHandler handler; };
  std::vector<Entry> map_;
  QMetaObject::Connection focusConnection_;
  std::set<std::pair<int, const void*>> bound_;
};

int FocusCodeOf(ControlKind kind, bool set);

/// Binds a widget pointer to a dialog item of that widget type (null when the item is of
/// another type); both directions bind, as the framework's control exchange does.
template <class W>
  requires std::derived_from<W, QWidget>
void DDX_Control(DataExchange& dx, int id, W*& widget) {
  widget = dx.Prepare(id).template As<W>();
}
/// Binds a program control object (one with SubclassDlgItem) to a dialog item on the first
/// exchange only.
template <class T>
  requires requires(T& t, int id, Dialog& d) { t.SubclassDlgItem(id, d); }
void DDX_Control(DataExchange& dx, int id, T& control) {
  dx.Prepare(id);
  if (dx.Owner().MarkBound(id, &control)) control.SubclassDlgItem(id, dx.Owner());
}


}  // namespace kv::gui

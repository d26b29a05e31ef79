/*
 * Runs dialogs whose controls are ordinary Qt widgets marked with the dynamic properties kvId,
 * kvOrder, kvGroup and kvDefault. Dialog collects the marked widgets into Control objects, turns
 * their signals into numeric codes for Notify, and passes a code along a chain of handlers that
 * ends in OnOK or OnCancel. Values travel through UpdateData: one DoDataExchange routine loads or
 * saves depending on Saving(), and a failed check throws Failure, which UpdateData turns into
 * false. EnsureInitialised fixes the start order of building, collecting, loading and label
 * buddies, and lookups by id find nothing before the collecting step.
 */
#include "platform/gui/dialog.h"
#include "platform/gui/label_mnemonics.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "platform/base/res/format.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/modal_scope.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/qt_text.h"

namespace kv::gui {

namespace {

// Decides which focus codes and dialog codes a control gets. A class not listed, such as
// QToolButton, is Other and sends no focus codes, though Wire still reports its clicks through
// QAbstractButton.
ControlKind KindOf(QWidget* w) {
  if (qobject_cast<QLineEdit*>(w)) return ControlKind::Edit;
  if (qobject_cast<QCheckBox*>(w)) return ControlKind::CheckBox;
  if (qobject_cast<QRadioButton*>(w)) return ControlKind::RadioButton;
  if (qobject_cast<QPushButton*>(w)) return ControlKind::PushButton;
  if (qobject_cast<QComboBox*>(w)) return ControlKind::ComboBox;
  if (qobject_cast<QListWidget*>(w)) return ControlKind::ListBox;
  if (qobject_cast<QGroupBox*>(w)) return ControlKind::GroupBox;
  if (qobject_cast<QLabel*>(w)) return ControlKind::Static;
  if (qobject_cast<QAbstractSpinBox*>(w)) return ControlKind::SpinBox;
  if (qobject_cast<QProgressBar*>(w)) return ControlKind::Progress;
  return ControlKind::Other;
}

std::string Trimmed(const std::string& text) {
  auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

// Built on first use, so a template can be registered during static initialisation whatever the
// order of the source files.
std::map<int, DialogTemplates::Factory>& Registry() {
  static std::map<int, DialogTemplates::Factory> registry;
  return registry;
}

struct Tagged {
  QWidget* widget;
  int id, order;
  bool group;
};

// Finds the marked widgets at any depth and sorts them by kvOrder, which sets window order for the
// whole dialog. A widget without kvId is left out; one without kvOrder counts as 0 and comes
// first. The sort is stable, so equal orders keep the order of the widget tree.
std::vector<Tagged> TaggedWidgets(QWidget* root) {
  std::vector<Tagged> out;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    QVariant id = w->property("kvId");
    if (!id.isValid()) continue;
    out.push_back({w, id.toInt(), w->property("kvOrder").isValid() ? w->property("kvOrder").toInt() : 0,
                   w->property("kvGroup").toBool()});
  }
  std::stable_sort(out.begin(), out.end(), [](const Tagged& a, const Tagged& b) { return a.order < b.order; });
  return out;
}

}  // namespace

// ---- mnemonics of static texts ---------------------------------------------------------

bool HasMnemonic(const QString& text) {
  // Stopping one short of the end means a trailing "&" does not count. In "Save && &Exit" the pair
  // is skipped and "&E" is what makes the answer true.
  for (int k = 0; k + 1 < text.size(); ++k) {
    if (text[k] != QLatin1Char('&')) continue;
    if (text[k + 1] != QLatin1Char('&')) return true;
    ++k;  // "&&" is an ampersand
  }
  return false;
}

// QLabel treats "&" as a mnemonic once it has a buddy and otherwise draws it as it is. A label
// therefore gets the next widget after it that can take focus by Tab, or has its marks removed if
// there is none. Rich text is left alone, because there "&" starts an entity. Labels that already
// have a buddy keep it.
void GiveLabelsBuddies(QWidget* root) {
  if (root == nullptr) return;
  const QList<QWidget*> all = root->findChildren<QWidget*>();  // window order: depth first
  for (int k = 0; k < all.size(); ++k) {
    auto* label = qobject_cast<QLabel*>(all[k]);
    if (label == nullptr || label->buddy() != nullptr || label->textFormat() == Qt::RichText) continue;
    const QString text = label->text();
    if ((label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)) || !HasMnemonic(text)) continue;
    QWidget* next = nullptr;
    for (int j = k + 1; j < all.size() && next == nullptr; ++j)
      if (qobject_cast<QLabel*>(all[j]) == nullptr && (all[j]->focusPolicy() & Qt::TabFocus) && all[j]->window() == root->window())
        next = all[j];
    if (next != nullptr) {
      label->setBuddy(next);
      continue;
    }
    QString plain;
    // Drops a mark and keeps the character after it, so "&Name && Co" becomes "Name & Co". A lone
    // "&" at the end stays.
    for (int c = 0; c < text.size(); ++c) {
      if (text[c] == QLatin1Char('&') && c + 1 < text.size()) ++c;
      plain += text[c];
    }
    label->setText(plain);
  }
}

// ---- parsing -----------------------------------------------------------------------------

bool ParseIntText(const std::string& text, long long& value) {
  std::string t = Trimmed(text);
  if (t.empty()) return false;
  const char* b = t.data();
  // std::from_chars accepts a minus sign but no plus, so a leading plus is stepped over here.
  if (*b == '+') ++b;
  auto [p, ec] = std::from_chars(b, t.data() + t.size(), value);
  // The whole text must be used up: "12x" stops at the x and is refused. By then value may already
  // hold 12, which is why DDX_Text parses into a local variable.
  return ec == std::errc() && p == t.data() + t.size();
}

bool ParseDoubleText(const std::string& text, double& value) {
  std::string t = Trimmed(text);
  if (t.empty()) return false;
  const char* b = t.data();
  if (*b == '+') ++b;
  auto [p, ec] = std::from_chars(b, t.data() + t.size(), value);
  // std::from_chars also reads "inf" and "nan", which the last test turns away. The decimal sign
  // is a point whatever the locale, so "1,5" fails because parsing stops at the comma.
  return ec == std::errc() && p == t.data() + t.size() && std::isfinite(value);
}

std::string FormatDoubleText(double value) {
  // The framework shows doubles with 15 significant digits ("%.15g"), locale-free.
  char buffer[64];
  // Fifteen digits hide binary rounding noise: 0.1 + 0.2 is shown as 0.3.
  auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return ec == std::errc() ? std::string(buffer, p) : std::string("0");
}

// ---- Control -----------------------------------------------------------------------------

Control::Control(Dialog& dialog, QWidget* widget, int id, int order, bool groupStart)
    : dialog_(dialog), widget_(widget), id_(id), order_(order), groupStart_(groupStart), kind_(KindOf(widget)) {}

unsigned Control::DialogCodeOf() const {
  switch (kind_) {
    case ControlKind::Static:
    case ControlKind::GroupBox: return DLGC_STATIC;
    case ControlKind::CheckBox: return DLGC_BUTTON;
    case ControlKind::RadioButton: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case ControlKind::PushButton:
      // Asks the dialog for its present default each time, so the answer follows later calls of
      // SetDefaultButton.
      return DLGC_BUTTON | (dialog_.DefaultButton() == id_ ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case ControlKind::Edit: return DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS;
    default: return 0;
  }
}

void Control::SetFormatted(std::function<void(QWidget*, const QString&)> render) {
  // Read before render_ is set: from then on Text() returns caption_ and no longer looks at the
  // widget. The render function draws the caption, while caption_ keeps the plain text for
  // callers.
  caption_ = Text();
  render_ = std::move(render);
  if (widget_) render_(widget_, caption_);
}

QString Control::Text() const {
  if (!widget_) return {};
  if (render_) return caption_;
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) return e->text();
  if (auto* b = qobject_cast<QAbstractButton*>(widget_)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(widget_)) return l->text();
  if (auto* g = qobject_cast<QGroupBox*>(widget_)) return g->title();
  if (auto* c = qobject_cast<QComboBox*>(widget_)) return c->currentText();
  if (auto* s = qobject_cast<QAbstractSpinBox*>(widget_)) return s->text();
  return widget_->windowTitle();
}

void Control::SetText(const QString& text) {
  if (!widget_) return;
  if (render_) {
    caption_ = text;
    render_(widget_, text);
    return;
  }
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setText(text);  // textEdited is not emitted
  else if (auto* b = qobject_cast<QAbstractButton*>(widget_)) b->setText(text);
  else if (auto* l = qobject_cast<QLabel*>(widget_)) l->setText(text);
  else if (auto* g = qobject_cast<QGroupBox*>(widget_)) g->setTitle(text);
  else if (auto* c = qobject_cast<QComboBox*>(widget_)) {
    // A list that is not editable can only show one of its items; if the text is not found,
    // findText gives -1 and the selection is cleared.
    if (c->isEditable()) c->setEditText(text);
    else c->setCurrentIndex(c->findText(text));
  } else widget_->setWindowTitle(text);
}

void Control::Enable(bool on) { if (widget_) widget_->setEnabled(on); }
bool Control::IsEnabled() const { return widget_ && widget_->isEnabled(); }
void Control::Show(bool on) { if (widget_) widget_->setVisible(on); }
// Tells whether the control itself was hidden, not whether it is on screen. Before the dialog is
// shown, QWidget::isVisible would be false even for controls meant to be seen.
bool Control::IsVisible() const { return widget_ && !widget_->isHidden(); }
bool Control::HasFocus() const {
  QWidget* f = QApplication::focusWidget();
  // The focus may sit in an inner widget, such as the line edit of an editable combo box, so
  // descendants count too.
  return widget_ && f && (f == widget_ || widget_->isAncestorOf(f));
}

void Control::SetFocusSelectAll() {
  if (!widget_) return;
  widget_->setFocus(Qt::OtherFocusReason);
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->selectAll();
  else if (auto* c = qobject_cast<QComboBox*>(widget_); c && c->lineEdit()) c->lineEdit()->selectAll();
  else if (auto* s = qobject_cast<QAbstractSpinBox*>(widget_)) s->selectAll();
}

// Neighbours follow the dialog's control list and do not wrap: the last control has no next and
// the first no previous.
Control* Control::Next() const {
  auto all = dialog_.Controls();
  auto it = std::find(all.begin(), all.end(), this);
  return it != all.end() && it + 1 != all.end() ? *(it + 1) : nullptr;
}

Control* Control::Previous() const {
  auto all = dialog_.Controls();
  auto it = std::find(all.begin(), all.end(), this);
  return it != all.end() && it != all.begin() ? *(it - 1) : nullptr;
}

// The answer -1 means the kind has no focus codes, and FocusChanged then sends nothing.
int FocusCodeOf(ControlKind kind, bool set) {
  switch (kind) {
    case ControlKind::Edit:
    case ControlKind::SpinBox: return set ? EN_SETFOCUS : EN_KILLFOCUS;
    case ControlKind::ComboBox: return set ? CBN_SETFOCUS : CBN_KILLFOCUS;
    case ControlKind::ListBox: return set ? LBN_SETFOCUS : LBN_KILLFOCUS;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::PushButton: return set ? BN_SETFOCUS : BN_KILLFOCUS;
    default: return -1;
  }
}

// ---- data exchange -----------------------------------------------------------------------

Control& DataExchange::Prepare(int id) {
  Control* c = dialog_.GetDlgItem(id);
  if (!c) {
    kv::base::AskPrompt({"A dialog control is missing: " + std::to_string(id), {}, kv::base::Buttons::Ok,
                         kv::base::Icon::Error});
    throw Failure{};
  }
  last_ = c;
  return *c;
}

// Does not return: the exception leaves DoDataExchange, so later fields are not exchanged, while
// values saved by earlier ones keep their new contents. The focus is moved after the prompt, with
// the text selected so that typing replaces it.
void DataExchange::Fail(const std::string& message) {
  kv::base::Prompt p;
  p.text = message;
  p.buttons = kv::base::Buttons::Ok;
  p.icon = kv::base::Icon::Warning;
  kv::base::AskPrompt(p);
  if (last_) last_->SetFocusSelectAll();
  throw Failure{};
}

void DDX_Text(DataExchange& dx, int id, int& value) {
  Control& c = dx.Prepare(id);
  if (dx.Saving()) {
    long long v = 0;
    // Parsed as long long so that the range can be tested before narrowing: "3000000000" parses
    // but is above 2147483647 and fails. Since Fail throws, value is assigned only after both
    // checks have passed.
    if (!ParseIntText(FromQString(c.Text()), v) || v < INT32_MIN || v > INT32_MAX)
      dx.Fail(kv::base::LoadResString(IDP_PARSE_INT));
    value = int(v);
  } else {
    c.SetText(QString::number(value));
  }
}

void DDX_Text(DataExchange& dx, int id, unsigned& value) {
  Control& c = dx.Prepare(id);
  if (dx.Saving()) {
    long long v = 0;
    // A minus sign parses normally and is refused by the range test, so "-1" gives the message and
    // does not wrap to 4294967295.
    if (!ParseIntText(FromQString(c.Text()), v) || v < 0 || v > UINT32_MAX)
      dx.Fail(kv::base::LoadResString(IDP_PARSE_UINT));
    value = unsigned(v);
  } else {
    c.SetText(QString::number(value));
  }
}

void DDX_Text(DataExchange& dx, int id, double& value) {
  Control& c = dx.Prepare(id);
  if (dx.Saving()) {
    double v = 0;
    if (!ParseDoubleText(FromQString(c.Text()), v)) dx.Fail(kv::base::LoadResString(IDP_PARSE_REAL));
    value = v;
  } else {
    c.SetText(ToQString(FormatDoubleText(value)));
  }
}

void DDX_Text(DataExchange& dx, int id, std::string& value) {
  Control& c = dx.Prepare(id);
  // Text is taken as typed, with blanks at the ends kept, unlike the number fields, which are
  // trimmed before parsing.
  if (dx.Saving()) value = FromQString(c.Text());
  else c.SetText(ToQString(value));
}

// Checks while saving only; a value outside the range can still be loaded and shown.
void DDV_MinMaxInt(DataExchange& dx, int value, int minimum, int maximum) {
  if (!dx.Saving() || (value >= minimum && value <= maximum)) return;
  dx.Fail(kv::base::FormatResString(IDP_PARSE_INT_RANGE, std::to_string(minimum), std::to_string(maximum)));
}

void DDV_MinMaxUInt(DataExchange& dx, unsigned value, unsigned minimum, unsigned maximum) {
  if (!dx.Saving() || (value >= minimum && value <= maximum)) return;
  dx.Fail(kv::base::FormatResString(IDP_PARSE_UINT_RANGE, std::to_string(minimum), std::to_string(maximum)));
}

void DDV_MinMaxDouble(DataExchange& dx, double value, double minimum, double maximum) {
  // Written as a test for being inside the range, so a NaN, which fails every comparison, ends in
  // Fail too.
  if (!dx.Saving() || (value >= minimum && value <= maximum)) return;
  dx.Fail(kv::base::FormatResString(IDP_PARSE_REAL_RANGE, FormatDoubleText(minimum), FormatDoubleText(maximum)));
}

void DDV_MaxChars(DataExchange& dx, const std::string& value, int count) {
  // Loading limits what can be typed, and QLineEdit also cuts text that is already too long. The
  // count below matters for saving, where the control may not be a line edit.
  if (auto* c = dx.LastControl(); c && !dx.Saving()) {
    if (auto* e = c->As<QLineEdit>()) e->setMaxLength(count);
    return;
  }
  // Characters, not bytes: UTF-8 continuation bytes do not count.
  int chars = 0;
  // Counts the bytes that start a character: "é" is C3 A9 in UTF-8, and A9 has the top bits 10, so
  // the result is 1.
  for (unsigned char ch : value) chars += (ch & 0xC0) != 0x80;
  if (dx.Saving() && chars > count) dx.Fail(kv::base::FormatResString(IDP_PARSE_STRING_SIZE, std::to_string(count)));
}

void DDX_Check(DataExchange& dx, int id, int& state) {
  Control& c = dx.Prepare(id);
  auto* box = c.As<QCheckBox>();
  auto* button = c.As<QAbstractButton>();
  if (dx.Saving()) {
    // State is 0 for clear, 1 for checked and 2 for the undecided third state. Buttons other than
    // check boxes know 0 and 1 only, and a control that is no button saves as 0.
    state = box ? (box->checkState() == Qt::PartiallyChecked ? 2 : box->isChecked() ? 1 : 0)
                : (button && button->isChecked() ? 1 : 0);
  } else if (box) {
    if (state == 2) box->setTristate(true);
    // A value other than 0 and 2 loads as checked. Setting the state from code emits no clicked
    // signal, so no BN_CLICKED follows.
    box->setCheckState(state == 2 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
  } else if (button) {
    button->setChecked(state != 0);
  }
}

// The value is the position of the checked button within its group, from 0, or -1 when none is
// checked. Loading a value outside the group clears all its buttons.
void DDX_Radio(DataExchange& dx, int id, int& value) {
  dx.Prepare(id);
  auto group = dx.Owner().RadioGroupOf(id);
  if (dx.Saving()) {
    value = -1;
    for (size_t i = 0; i < group.size(); ++i)
      if (auto* b = group[i]->As<QAbstractButton>(); b && b->isChecked()) value = int(i);
  } else {
    for (size_t i = 0; i < group.size(); ++i)
      if (auto* b = group[i]->As<QAbstractButton>()) {
        // An exclusive group cannot clear its last checked button, so lift it for a moment.
        auto* g = b->group();
        bool exclusive = g && g->exclusive();
        if (g) g->setExclusive(false);
        // With the group not exclusive, checking one button does not clear the others, so each is
        // set explicitly: value 1 in a group of three gives off, on, off.
        b->setChecked(int(i) == value);
        if (g) g->setExclusive(exclusive);
      }
  }
}

void DDX_CBIndex(DataExchange& dx, int id, int& index) {
  Control& c = dx.Prepare(id);
  auto* combo = c.As<QComboBox>();
  if (!combo) return;
  // An index outside the list loads as no selection, so the items must be filled in before the
  // value is loaded.
  if (dx.Saving()) index = combo->currentIndex();
  else combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void DDX_CBString(DataExchange& dx, int id, std::string& text) {
  Control& c = dx.Prepare(id);
  auto* combo = c.As<QComboBox>();
  if (!combo) return;
  if (dx.Saving()) {
    text = FromQString(combo->currentText());
  } else if (combo->isEditable()) {
    // Selecting an item overwrites the edit text, so the exact text is put back afterwards: "Ar"
    // with an item "Arial" selects that item but still shows "Ar". The match is by beginning and
    // ignores case.
    int i = combo->findText(ToQString(text), Qt::MatchStartsWith);
    if (i >= 0) combo->setCurrentIndex(i);
    combo->setEditText(ToQString(text));
  } else {
    combo->setCurrentIndex(combo->findText(ToQString(text), Qt::MatchStartsWith));
  }
}

void DDX_LBIndex(DataExchange& dx, int id, int& index) {
  Control& c = dx.Prepare(id);
  auto* list = c.As<QListWidget>();
  if (!list) return;
  if (dx.Saving()) index = list->currentRow();
  else list->setCurrentRow(index);
}

// ---- templates ---------------------------------------------------------------------------

void DialogTemplates::Register(int templateId, Factory factory) { Registry()[templateId] = std::move(factory); }
bool DialogTemplates::Has(int templateId) { return Registry().count(templateId) != 0; }
bool DialogTemplates::Build(int templateId, QWidget* host) {
  auto it = Registry().find(templateId);
  if (it == Registry().end()) return false;
  it->second(host);
  // A factory using DialogBuilder has already set the property when it passed the host as root;
  // this covers factories that did not.
  if (!host->property("kvTemplate").isValid()) host->setProperty("kvTemplate", templateId);
  return true;
}
// The ids come in ascending order, because the registry is a std::map.
std::vector<int> DialogTemplates::Ids() {
  std::vector<int> ids;
  for (auto& [id, f] : Registry()) ids.push_back(id);
  return ids;
}

// Reports the faults of a built layout as text; an empty result means none were found. It tests
// what the dialog code depends on: one widget per id for GetDlgItem, a gapless window order, and
// marked starts of radio groups.
std::vector<std::string> CheckTemplate(int templateId, QWidget* root) {
  std::vector<std::string> problems;
  std::string name = "template " + std::to_string(templateId) + ": ";
  // The template id sits on the top widget of the layout (the host, or its one child form).
  QVariant t = root->property("kvTemplate");
  if (!t.isValid())
    for (QWidget* w : root->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (w->property("kvTemplate").isValid()) t = w->property("kvTemplate");
  if (!t.isValid()) problems.push_back(name + "no kvTemplate");
  else if (t.toInt() != templateId) problems.push_back(name + "kvTemplate is " + std::to_string(t.toInt()));
  auto tagged = TaggedWidgets(root);
  std::set<int> ids;
  for (auto& c : tagged)
    if (!ids.insert(c.id).second) problems.push_back(name + "kvId " + std::to_string(c.id) + " twice");
  // Orders 1, 2, 4 fail at the third widget, where 3 is expected. The loop stops at the first gap,
  // since the widgets after it would be reported for the same reason.
  for (size_t i = 0; i < tagged.size(); ++i)
    if (tagged[i].order != int(i) + 1) {
      problems.push_back(name + "kvOrder not dense from 1 at kvId " + std::to_string(tagged[i].id));
      break;
    }
  for (size_t i = 0; i < tagged.size(); ++i) {
    bool radio = qobject_cast<QRadioButton*>(tagged[i].widget) != nullptr;
    bool afterRadio = i > 0 && qobject_cast<QRadioButton*>(tagged[i - 1].widget) != nullptr;
    // A radio button directly after another one may continue that group; one after any other
    // control must open a group itself.
    if (radio && !afterRadio && !tagged[i].group)
      problems.push_back(name + "radio kvId " + std::to_string(tagged[i].id) + " starts a group without kvGroup");
  }
  return problems;
}

// Uses the layout the root already has, so a caller can install its own before building; otherwise
// a vertical one is created.
DialogBuilder::DialogBuilder(QWidget* root, int templateId) : root_(root) {
  root_->setProperty("kvTemplate", templateId);
  layout_ = root_->layout();
  if (!layout_) layout_ = new QVBoxLayout(root_);
}

QWidget* DialogBuilder::Add(QWidget* widget, int id, bool groupStart) {
  widget->setParent(root_);
  widget->setProperty("kvId", id);
  // Numbers run from 1 in the order of the calls, which gives the dense order CheckTemplate asks
  // for.
  widget->setProperty("kvOrder", ++order_);
  if (groupStart) widget->setProperty("kvGroup", true);
  layout_->addWidget(widget);
  return widget;
}

// Without a kvId the widget never becomes a Control: it sends no notifications, cannot be looked
// up and uses no order number.
QWidget* DialogBuilder::AddUnaddressed(QWidget* widget) {
  widget->setParent(root_);
  layout_->addWidget(widget);
  return widget;
}

QWidget* DialogBuilder::AddStatic(int id, const QString& text) { return Add(new QLabel(text), id); }
QWidget* DialogBuilder::AddEdit(int id, const QString& text) { return Add(new QLineEdit(text), id); }
QWidget* DialogBuilder::AddCheck(int id, const QString& text) { return Add(new QCheckBox(text), id); }
// The first button of a group must pass groupStart, or it joins the radio buttons directly before
// it.
QWidget* DialogBuilder::AddRadio(int id, const QString& text, bool groupStart) {
  return Add(new QRadioButton(text), id, groupStart);
}
QWidget* DialogBuilder::AddButton(int id, const QString& text, bool isDefault) {
  auto* b = new QPushButton(text);
  // CollectControls reads this mark later and makes the button the dialog's default.
  if (isDefault) b->setProperty("kvDefault", true);
  return Add(b, id);
}
QWidget* DialogBuilder::AddCombo(int id, const QStringList& items, bool editable) {
  auto* c = new QComboBox;
  c->setEditable(editable);
  c->addItems(items);
  return Add(c, id);
}
QWidget* DialogBuilder::AddList(int id, const QStringList& items) {
  auto* l = new QListWidget;
  l->addItems(items);
  return Add(l, id);
}
// The box is a sibling in the layout, not the parent of the controls added after it.
QWidget* DialogBuilder::AddGroupBox(int id, const QString& text) { return Add(new QGroupBox(text), id); }
void DialogBuilder::AddOkCancel() {
  AddButton(IDOK, QStringLiteral("OK"), true);
  AddButton(IDCANCEL, QStringLiteral("Cancel"));
}

// ---- Dialog ------------------------------------------------------------------------------

Dialog::Dialog(int templateId, QWidget* parent) : QDialog(parent), templateId_(templateId) {
  // The signal covers the whole application, so FocusChanged has to pick out the widgets of this
  // dialog.
  focusConnection_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* o, QWidget* n) { FocusChanged(o, n); });
}

// Cut by hand because QObject would do it only after the members are gone, while focus can still
// change as the base class destroys the child widgets.
Dialog::~Dialog() { disconnect(focusConnection_); }

// Can run again after widgets were added or removed. A widget already known keeps its Control, so
// pointers to it stay valid and its signals are not connected twice. Controls whose widget no
// longer appears are destroyed when the new list replaces the old.
void Dialog::CollectControls() {
  std::map<QWidget*, Control*> known;
  for (auto& c : controls_) known[c->Widget()] = c.get();
  order_.clear();
  byId_.clear();
  std::vector<std::unique_ptr<Control>> kept;
  for (auto& t : TaggedWidgets(this)) {
    std::unique_ptr<Control> c;
    for (auto& old : controls_)
      if (old && old->Widget() == t.widget) c = std::move(old);
    bool fresh = !c;
    if (fresh) c = std::make_unique<Control>(*this, t.widget, t.id, t.order, t.group);
    order_.push_back(c.get());
    byId_.emplace(t.id, c.get());
    if (fresh) Wire(*c);
    kept.push_back(std::move(c));
  }
  controls_ = std::move(kept);
  // Tab order follows window order; radio groups become exclusive button groups of their own.
  QWidget* previous = nullptr;
  for (Control* c : order_) {
    QWidget* w = c->Widget();
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    if (previous) setTabOrder(previous, w);
    previous = w;
  }
  QButtonGroup* group = nullptr;
  for (Control* c : order_) {
    auto* radio = c->As<QRadioButton>();
    if (!radio) { group = nullptr; continue; }
    // A new group opens at a marked button or after any control that is no radio button. With A
    // marked, B, C marked and D in a row, the groups are A, B and C, D.
    if (!group || c->GroupStart()) group = new QButtonGroup(this);
    if (radio->group() != group) {
      // Qt makes radio buttons of one parent exclude each other by default, which would join
      // separate groups on the same parent.
      radio->setAutoExclusive(false);
      group->addButton(radio);
    }
  }
  for (Control* c : order_)
    if (auto* b = c->As<QPushButton>()) {
      // With autoDefault on, Qt would make a focused button the default by itself, beside the one
      // tracked in defaultId_. The first marked button wins, and a default chosen earlier is kept.
      b->setAutoDefault(false);
      if (b->property("kvDefault").toBool() && !defaultId_) SetDefaultButton(c->Id());
    }
}

// Connects the signals to Notify, capturing the id by value. The event filter is there for tool
// tips.
void Dialog::Wire(Control& control) {
  int id = control.Id();
  QWidget* w = control.Widget();
  w->installEventFilter(this);
  if (auto* b = qobject_cast<QAbstractButton*>(w))
    connect(b, &QAbstractButton::clicked, this, [this, id] { Notify(id, BN_CLICKED); });
  // textEdited comes from typing alone, so loading values with UpdateData(false) or SetText raises
  // no EN_CHANGE.
  if (auto* e = qobject_cast<QLineEdit*>(w))
    connect(e, &QLineEdit::textEdited, this, [this, id] { Notify(id, EN_CHANGE); });
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    connect(c, QOverload<int>::of(&QComboBox::activated), this, [this, id] { Notify(id, CBN_SELCHANGE); });
    if (c->lineEdit()) {
      connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, id] {
        Notify(id, CBN_EDITUPDATE);
        Notify(id, CBN_EDITCHANGE);
      });
      // The inner line edit receives its own events, so it needs the filter as well.
      c->lineEdit()->installEventFilter(this);
    }
  }
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    connect(l, &QListWidget::currentRowChanged, this, [this, id, l] {
      // This signal also fires when code changes the row, so the change is reported only while the
      // list or its viewport has the focus.
      if (l->hasFocus() || l->viewport()->hasFocus()) Notify(id, LBN_SELCHANGE);
    });
    connect(l, &QListWidget::itemDoubleClicked, this, [this, id] { Notify(id, LBN_DBLCLK); });
  }
}

Control* Dialog::GetDlgItem(int id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

// Climbs from the widget to the dialog, so an inner part such as a list's viewport leads to the
// control it belongs to. Null, and widgets outside the dialog, give null.
Control* Dialog::ControlOfWidget(QWidget* widget) const {
  for (QWidget* w = widget; w && w != this; w = w->parentWidget())
    for (Control* c : order_)
      if (c->Widget() == w) return c;
  return nullptr;
}

void Dialog::FocusChanged(QWidget* old, QWidget* now) {
  Control* from = old ? ControlOfWidget(old) : nullptr;
  Control* to = now ? ControlOfWidget(now) : nullptr;
  // Focus moving between parts of one control is no change, and neither is a move between two
  // widgets that belong to no control.
  if (from == to) return;
  // The framework's order: the control that loses the focus hears it first.
  if (from) {
    int code = FocusCodeOf(from->Kind(), false);
    if (code >= 0) Notify(from->Id(), code);
  }
  if (to) {
    int code = FocusCodeOf(to->Kind(), true);
    if (code >= 0) Notify(to->Id(), code);
  }
}

// The range includes both ends. Notify takes the first entry that fits, so a narrow range has to
// be added before a wider one that overlaps it.
void Dialog::OnNotify(int code, int first, int last, NotifyHandler handler) {
  map_.push_back({code, first, last, std::move(handler)});
}

// Offers a code to the control's own reflect handler, then OnControlNotify, then the map, and last
// OnUnmappedNotify. The first that takes it ends the chain, so a map entry for IDOK replaces the
// call of OnOK.
void Dialog::Notify(int id, int code) {
  if (ending_) return;
  if (Control* c = GetDlgItem(id); c && c->reflect && c->reflect(code)) return;
  if (OnControlNotify(id, code)) return;
  for (auto& e : map_)
    if (e.code == code && id >= e.first && id <= e.last) {
      e.handler(id);
      return;
    }
  OnUnmappedNotify(id, code);
}

void Dialog::OnUnmappedNotify(int id, int code) {
  if (code == BN_CLICKED && id == IDOK) OnOK();
  else if (code == BN_CLICKED && id == IDCANCEL) OnCancel();
}

void Dialog::PostToDialog(std::function<void()> f) {
  // Runs once control is back in the event loop. With the dialog as context, Qt drops the call if
  // the dialog is destroyed first.
  QTimer::singleShot(0, this, std::move(f));
}

QString Dialog::ToolTipFor(int id) const {
  QString text = GetToolTipText(id);
  if (text.size() > 79) text.truncate(79);
  return text;
}

void Dialog::EnsureInitialised() {
  if (initialised_) return;
  // Set before the work starts, so showing the dialog from within OnInitDialog does not begin
  // again through showEvent.
  initialised_ = true;
  // A layout already carrying a template id is not built a second time.
  if (templateId_ && DialogTemplates::Has(templateId_) && !property("kvTemplate").isValid())
    DialogTemplates::Build(templateId_, this);
  CollectControls();
  OnInitDialog();
  // Comes last, so label texts set in OnInitDialog get their buddies too.
  GiveLabelsBuddies(this);
}

bool Dialog::OnInitDialog() {
  // An override that fills combo boxes has to do so before calling this, because loading an index
  // needs the items.
  UpdateData(false);
  return true;
}

int Dialog::DoModal() {
  EnsureInitialised();
  kv::base::ModalScope scope;
  // Returns the result EndDialog handed to done(), such as IDOK or IDCANCEL.
  return exec();
}

bool Dialog::Create(QWidget* parent) {
  // setParent without flags would turn the dialog into a child widget inside the parent; the flags
  // keep it a window of its own.
  if (parent) setParent(parent, windowFlags() | Qt::Dialog);
  EnsureInitialised();
  setModal(false);
  show();
  return true;
}

// False means that a check failed and its message has already been shown, so callers need not
// report it. Other exceptions pass through.
bool Dialog::UpdateData(bool saveAndValidate) {
  DataExchange dx(*this, saveAndValidate);
  try {
    DoDataExchange(dx);
  } catch (const DataExchange::Failure&) {
    return false;
  }
  return true;
}

void Dialog::OnOK() {
  // A failed check leaves the dialog open with the focus in the field concerned.
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::EndDialog(int result) {
  // Closing moves the focus, and Notify would pass that on to handlers of a dialog that is ending.
  // The flag is cleared afterwards so that the same object can be shown again.
  ending_ = true;
  done(result);
  ending_ = false;
}

void Dialog::SetDefaultButton(int id) {
  int old = defaultId_;
  defaultId_ = id;
  // The id is kept even if no control has it, and keyPressEvent still sends its click. An id of 0
  // means no default, and Enter then acts as IDOK.
  if (Control* c = GetDlgItem(id))
    if (auto* b = c->As<QPushButton>()) b->setDefault(true);
  if (old && old != id)
    if (Control* c = GetDlgItem(old))
      if (auto* b = c->As<QPushButton>()) b->setDefault(false);
}

void Dialog::SetDlgItemText(int id, const QString& text) {
  if (Control* c = GetDlgItem(id)) c->SetText(text);
}

QString Dialog::GetDlgItemText(int id) const {
  Control* c = GetDlgItem(id);
  return c ? c->Text() : QString();
}

std::vector<int> Dialog::TabOrderIds() const {
  std::vector<int> ids;
  for (Control* c : order_)
    if (c->Widget()->focusPolicy() & Qt::TabFocus) ids.push_back(c->Id());
  return ids;
}

std::vector<Control*> Dialog::RadioGroupOf(int id) const {
  std::vector<Control*> group;
  auto it = std::find_if(order_.begin(), order_.end(), [id](Control* c) { return c->Id() == id; });
  if (it == order_.end()) return group;
  // Back to the group's start, then forward to its end.
  while (it != order_.begin() && !(*it)->GroupStart() && (*(it - 1))->Kind() == ControlKind::RadioButton) --it;
  // The start may carry the group mark itself, hence j != it. With A marked, B, C marked and D,
  // the id of B goes back to A and stops before C, giving A and B.
  for (auto j = it; j != order_.end(); ++j) {
    if ((*j)->Kind() != ControlKind::RadioButton || (j != it && (*j)->GroupStart())) break;
    group.push_back(*j);
  }
  return group;
}

void Dialog::showEvent(QShowEvent* event) {
  // Covers a dialog shown with plain show(); after DoModal or Create this does nothing.
  EnsureInitialised();
  QDialog::showEvent(event);
}

void Dialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Sent as a click on Cancel so that the handler chain can take it, even if the dialog has no
    // such button. QDialog would call reject() directly.
    Notify(IDCANCEL, BN_CLICKED);
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    Control* focus = ControlOfWidget(QApplication::focusWidget());
    // A focused push button takes Enter ahead of the default button.
    if (focus && focus->Kind() == ControlKind::PushButton) Notify(focus->Id(), BN_CLICKED);
    else Notify(defaultId_ ? defaultId_ : IDOK, BN_CLICKED);
    return;
  }
  QDialog::keyPressEvent(event);
}

void Dialog::closeEvent(QCloseEvent* event) {
  // Qt must not close the window by itself: OnCancel decides, so an override can keep the dialog
  // open.
  event->ignore();
  OnCancel();
}

bool Dialog::event(QEvent* event) { return QDialog::event(event); }

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    if (Control* c = ControlOfWidget(qobject_cast<QWidget*>(watched))) {
      QString text = ToolTipFor(c->Id());
      auto* help = static_cast<QHelpEvent*>(event);
      // A control without text also hides the tip of the control the pointer came from. The text
      // is escaped because it is placed inside HTML, and returning true keeps Qt from handling the
      // tip as well.
      if (text.isEmpty()) QToolTip::hideText();
      else QToolTip::showText(help->globalPos(), QStringLiteral("<p style='max-width:300px'>") + text.toHtmlEscaped() + "</p>", c->Widget());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

QSize DialogBaseUnits(const QFont& font) {
  // The framework's rule: the average of the 52 letters, rounded, and the font's height.
  QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Rounds with integers: a total of 390 gives 15 per pair of letters, then (15 + 1) / 2 = 8 for
  // an average of 7.5.
  return {(letters / 26 + 1) / 2, metrics.height()};
}

// Horizontal units are quarters of the base width and vertical ones eighths of the base height.
// Edges are mapped, not sizes, so rectangles that touch in units still touch in pixels. With a
// base width of 7, left 2 and width 1 map to edges 4 and 5, one pixel wide, where mapping the
// width alone would give 2.
QRect MapDialogRect(const QFont& font, const QRect& units) {
  const QSize base = DialogBaseUnits(font);
  auto mulDiv = [](int value, int factor, int divisor) {
    const long long product = static_cast<long long>(value) * factor;
    // Rounds to the nearest value with halves away from zero, so -2 * 7 / 4 gives -4 just as 2 * 7
    // / 4 gives 4.
    return static_cast<int>(product >= 0 ? (product + divisor / 2) / divisor : -((-product + divisor / 2) / divisor));
  };
  const int left = mulDiv(units.left(), base.width(), 4), top = mulDiv(units.top(), base.height(), 8);
  // Adds the width to the left edge because QRect::right() is one less than that sum.
  const int right = mulDiv(units.left() + units.width(), base.width(), 4);
  const int bottom = mulDiv(units.top() + units.height(), base.height(), 8);
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace kv::gui

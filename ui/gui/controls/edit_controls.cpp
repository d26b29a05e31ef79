/*
 * Moves values between line edits and the variables bound to them. A change reaches OnChange
 * through the dialog control's reflect hook or, for an attached edit, through textEdited; OnChange
 * parses the text into the variable, and ShowValue or SetPath writes the other way. The number
 * edits parse only while they have the focus, which keeps texts set by the program from coming
 * back as input. A linked CEditSync copies text, value and error from one edit to the others.
 * Bound variables are held by plain pointer and must outlive their edits.
 */
#include "ui/gui/controls/edit_controls.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <charconv>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "common/resource_texts.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/host.h"
#include "platform/gui/dialog.h"
#include "platform/gui/qt_text.h"
#include "kit/format/file_signature.h"
#include "kit/format/length_units.h"
#include "kit/format/number_format.h"

namespace kv::ui {

namespace {

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The whole trimmed text must be used up: " 12 " reads as 12, "12x" fails. The value may be
// written even then (12 here), so the edits read into a local and copy it only on success.
template <class T>
bool ReadNumber(const std::string& text, T& value) {
  // "%f %c": one number, then nothing but blanks. from_chars is the locale-free reading; a
  // leading '+' is the C reader's too. Out-of-range magnitudes read as infinity, as the C reader
  // gives them.
  std::string t = Trim(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  bool negative = false;
  if (*b == '+') ++b;
  else if (*b == '-' && b + 1 < e && b[1] == '+') return false;
  if (*b == '-') negative = true;
  auto [p, ec] = std::from_chars(b, e, value);
  if (ec == std::errc::result_out_of_range && p == e) {
    double big = 0;
    std::from_chars(b, e, big);
    value = std::fabs(big) < 1 ? T(0) : (negative ? -INFINITY : INFINITY);
    return true;
  }
  return ec == std::errc() && p == e;
}

std::string Formatted(double v, int width, int digits) {
  char buffer[300];
  FormatNumber(buffer, v, width, digits);
  return Trim(buffer);
}

// One text shared by the float, length and double edits; as a local static it is constructed at
// the first call.
std::string& SharedZeroText() {
  static std::string text;
  return text;
}

}  // namespace

bool ReadFloatText(const std::string& text, float& value) { return ReadNumber(text, value); }
bool ReadDoubleText(const std::string& text, double& value) { return ReadNumber(text, value); }

// ---- BoundEdit ---------------------------------------------------------------------------

BoundEdit::BoundEdit() = default;
BoundEdit::~BoundEdit() {
  // Both pointers are QPointers and read null once their widget is gone, so edit and dialog may be
  // destroyed before this object.
  if (edit_) edit_->removeEventFilter(this);
  // The reflect lambda holds this, so it must not stay in a control that outlives the binding.
  if (dialog_)
    if (kv::gui::Control* c = dialog_->GetDlgItem(id_)) c->reflect = nullptr;
}

void BoundEdit::SubclassDlgItem(int id, kv::gui::Dialog& dialog) {
  kv::gui::Control* c = dialog.GetDlgItem(id);
  auto* e = c ? c->As<QLineEdit>() : nullptr;
  // A missing id or a control that is no line edit leaves the object unbound: Text() is then empty
  // and SetText does nothing.
  if (!e) return;
  // The change reaches the control before the dialog, so the dialog's handler sees the parse.
  dialog_ = &dialog;
  id_ = id;
  c->reflect = [this](int code) {
    if (code == kv::gui::EN_CHANGE) OnChange();
    return false;
  };
  edit_ = e;
  e->installEventFilter(this);
  // Comes last because the number edits' override shows the value at once, which needs edit_.
  PreSubclassWindow();
}

void BoundEdit::Attach(QLineEdit* edit) {
  edit_ = edit;
  edit->installEventFilter(this);
  // textEdited is emitted for the user's edits only, not for setText, so SetText does not lead
  // back to OnChange on this path.
  connect(edit, &QLineEdit::textEdited, this, [this] { OnChange(); });
  PreSubclassWindow();
}

std::string BoundEdit::Text() const { return edit_ ? kv::gui::FromQString(edit_->text()) : std::string(); }
void BoundEdit::SetText(const std::string& text) {
  if (edit_) edit_->setText(kv::gui::ToQString(text));
}
bool BoundEdit::HasFocus() const { return edit_ && edit_->hasFocus(); }

bool BoundEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    if (event->type() == QEvent::FocusIn) OnSetFocus();
    // Qt sends EnabledChange after the state has changed, so isEnabled() is already the new one.
    if (event->type() == QEvent::EnabledChange) OnEnable(edit_->isEnabled());
  }
  return QObject::eventFilter(watched, event);
}

// ---- CEditFloat --------------------------------------------------------------------------

CEditFloat::CEditFloat() : value(&ownValue) {}

void CEditFloat::LoadZeroText() { SharedZeroText() = kv::common::LoadResString(IDS_ZERO_TEXT); }
const std::string& CEditFloat::ZeroText() { return SharedZeroText(); }

int CEditFloat::GetError(std::string* text) {
  // The text is left untouched when there is no error, so a caller must go by the returned flag.
  if (error && text) *text = kv::common::LoadResString(IDS_INVALID_NUMBER);
  return error;
}

// The text is rebuilt from the variable, so an earlier input error no longer applies. A value of 0
// shows as a number in zeroMode 0, as the zero text in mode 1 and as an empty edit in other modes.
void CEditFloat::ShowValue() {
  error = 0;
  if (zeroMode == 0 || *value != 0) SetText(kv::common::FormatNumberOfKind(*value, 0, true, false));
  else SetText(zeroMode == 1 ? ZeroText() : std::string());
}

void CEditFloat::PreSubclassWindow() {
  // Must precede ShowValue, which may need the zero text.
  LoadZeroText();
  ShowValue();
}

bool CEditFloat::IsZeroText(const std::string& t) const {
  // In every mode but 0 an empty edit means zero, also in mode 1 where zero is displayed as a
  // word; the word itself matches in any case.
  return zeroMode != 0 && (t.empty() || (!ZeroText().empty() && strcasecmp(t.c_str(), ZeroText().c_str()) == 0));
}

bool CEditFloat::Parse(const std::string& text, float& out) const {
  // from_chars also accepts "inf" and "nan", which must not reach the bound variable.
  return ReadNumber(text, out) && std::isfinite(out);
}

void CEditFloat::OnChange() {
  if (!HasFocus()) return;  // texts the program sets do not parse
  std::string t = Trim(Text());
  error = 0;
  if (IsZeroText(t)) {
    *value = 0;
    return;
  }
  float v;
  if (Parse(t, v)) *value = v;
  else error = 1;
}

// A disabled edit is blank while its variable keeps the value. Enabling shows the variable again,
// so an invalid text typed earlier is gone and its error with it.
void CEditFloat::OnEnable(bool on) {
  if (on) ShowValue();
  else SetText({});
}

// ---- CEditLength -------------------------------------------------------------------------

CEditLength::CEditLength(float* bound, int labelId) : unitLabelId(labelId) {
  // Without a bound variable the base class's ownValue stays in use.
  if (bound) value = bound;
}

void CEditLength::SetUnit(int u) {
  unit = u;
  ShowValue();
  ShowUnitLabel();
}

void CEditLength::ShowValue() {
  error = 0;
  // The variable stays in metres and only the text is scaled. With a factor of 0.001, a stored
  // 0.025 shows as 25, and a typed 30 is stored as 0.03 by Parse.
  double v = *value / LengthUnitFactor(unit);
  if (zeroMode == 0 || v != 0) SetText(Formatted(v, -8, 6));
  else SetText(zeroMode == 1 ? ZeroText() : std::string());
  ShowUnitLabel();
}

void CEditLength::ShowUnitLabel() {
  // The label is optional: it needs both an id and an owner set by SetLabelOwner.
  if (!unitLabelId || !owner_) return;
  if (kv::gui::Control* c = owner_->GetDlgItem(unitLabelId)) c->SetText(kv::gui::ToQString(kv::common::GetLengthUnitName(unit)));
}

bool CEditLength::Parse(const std::string& text, float& out) const {
  float v;
  if (!ReadNumber(text, v)) return false;  // no finite test for lengths
  out = float(double(v) * LengthUnitFactor(unit));
  return true;
}

// ---- CEditSync ---------------------------------------------------------------------------

CEditSync::CEditSync(int first, int last, float* given, int zero)
    : firstId(first), lastId(last), count(last - first + 1), values(given), ownsValues(given == nullptr) {
  // Ids 10 to 12 give three edits; a last id below the first gives none, and the loops below do
  // not run.
  if (count < 1) count = 0;
  if (!values) {
    own_.assign(size_t(count), 0.0f);
    // The edits keep pointers into own_, so it must not be resized after this.
    values = own_.data();
    linked = true;
  } else {
    // Given values start linked only if all are equal: 2, 2, 2 is linked, 2, 2, 3 is not, so
    // differing values are not overwritten by the first keystroke.
    linked = true;
    for (int i = 1; i < count; ++i)
      if (values[i] != values[0]) linked = false;
  }
  for (int i = 0; i < count; ++i) {
    auto e = std::make_unique<CEditFloatS>();
    e->value = &values[i];
    e->zeroMode = zero;
    // The back pointer ties each edit to this object's address; the group owns its edits, so they
    // do not outlive it.
    e->group = this;
    edits.push_back(std::move(e));
  }
}

CEditSync::~CEditSync() = default;

void CEditSync::SubclassAll(kv::gui::Dialog& dialog) {
  // The dialog's ids must be consecutive, as edit i binds to firstId + i.
  for (int i = 0; i < count; ++i) edits[size_t(i)]->SubclassDlgItem(firstId + i, dialog);
}

void CEditSync::SetLinked(bool on) {
  linked = on;
  // Linking makes the first edit win: its text, value and error replace those of the others.
  if (on && count) Propagate(*edits[0]);
}

void CEditSync::Propagate(CEditFloatS& source) {
  if (!linked) return;
  std::string text = source.Text();
  for (auto& e : edits) {
    if (e.get() == &source) continue;
    // An equal text is not set again. A changed one may raise a change notice in the target, which
    // ends at the focus test in its OnChange instead of propagating back.
    if (e->Text() != text) e->SetText(text);
    *e->value = *source.value;
    // With the error copied too, GetError gives the same answer for each edit of the group.
    e->error = source.error;
  }
}

void CEditSync::UpdateAll() {
  for (auto& e : edits) e->ShowValue();
}

void CEditSync::CEditFloatS::OnChange() {
  // The base class makes this test as well, but its early return cannot be seen from here; without
  // the test, a text set by the program would be propagated.
  if (!HasFocus()) return;
  // Parsing comes first, since Propagate copies the value and error it leaves.
  CEditFloat::OnChange();
  group->Propagate(*this);
}

// Remembers the edit that last got the focus; current keeps its index after the focus has moved
// elsewhere.
void CEditSync::CEditFloatS::OnSetFocus() {
  for (size_t i = 0; i < group->edits.size(); ++i)
    if (group->edits[i].get() == this) group->current = int(i);
}

// ---- CEditDouble -------------------------------------------------------------------------

CEditDouble::CEditDouble() : value(&ownValue) {}

int CEditDouble::GetError(std::string* text) const {
  if (error && text) *text = kv::common::LoadResString(IDS_INVALID_NUMBER);
  return error;
}

void CEditDouble::ShowValue() {
  error = 0;
  if (zeroMode == 0 || *value != 0) SetText(Formatted(*value, -14, digits));
  else SetText(zeroMode == 1 ? CEditFloat::ZeroText() : std::string());
}

void CEditDouble::PreSubclassWindow() {
  // CEditFloat::LoadZeroText is protected and this class does not derive from it, so the shared
  // text is filled directly.
  SharedZeroText() = kv::common::LoadResString(IDS_ZERO_TEXT);
  ShowValue();
}

void CEditDouble::OnChange() {
  if (!HasFocus()) return;
  std::string t = Trim(Text());
  error = 0;
  if (zeroMode != 0 && (t.empty() || (!CEditFloat::ZeroText().empty() && strcasecmp(t.c_str(), CEditFloat::ZeroText().c_str()) == 0))) {
    *value = 0;
    return;
  }
  double v;
  // There is no finite test here, unlike in CEditFloat, so "inf" counts as valid.
  if (ReadNumber(t, v)) *value = v;
  else error = 1;
}

void CEditDouble::OnEnable(bool on) {
  if (on) ShowValue();
  else SetText({});
}

// ---- CFileEdit ---------------------------------------------------------------------------

void CFileEdit::PreSubclassWindow() {
  if (Edit()) Edit()->setAcceptDrops(true);
}

// The full name is kept in path; the edit shows it relative to baseFolder.
void CFileEdit::SetPath(const std::string& name) {
  path = name;
  SetText(path.empty() ? std::string() : MakeRelativePath(path, baseFolder));
}

void CFileEdit::SetExtension(const std::string& extension, const std::string& newFilter) {
  defaultExt = extension;
  filter = newFilter;
  if (path.empty()) return;
  PathParts parts = SplitPath(path);
  if (parts.baseName.empty()) return;
  // The old extension is replaced: /work/part.old becomes /work/part.new when defaultExt is
  // ".new".
  SetPath(parts.folder + parts.baseName + defaultExt);
}

void CFileEdit::SetExtensionFromTemplate(const kv::doc::DocTemplate& t) {
  std::string ext = t.DocString(kv::doc::DocTemplate::filterExt);
  // A template named Part with extension ".abc" gives the filter "Part|*.abc||".
  SetExtension(ext, t.DocString(kv::doc::DocTemplate::filterName) + "|*" + ext + "||");
}

void CFileEdit::Browse() {
  if (kv::doc::Host* host = kv::doc::CurrentHost()) {
    kv::doc::FileDialogRequest request;
    request.open = true;
    request.title = kv::common::LoadResString(IDS_BROWSE_TITLE);
    request.initialPath = path;
    request.filter = filter;
    // The request takes the extension without its dot: ".abc" is passed as "abc".
    request.defaultExtension = defaultExt.size() > 1 && defaultExt[0] == '.' ? defaultExt.substr(1) : defaultExt;
    // Without a chosen name the path stays as it was.
    if (auto chosen = host->PromptFileName(request)) SetPath(chosen->string());
  }
  if (Edit()) Edit()->setFocus();
}

int CFileEdit::Validate(std::string* message) {
  if (path.empty()) return 0;
  std::string text;
  if (CanCreateFile(path, &text) == 0) {
    // Rewrites the edit, so a name typed in another form shows as its relative path.
    SetPath(path);
    return 0;
  }
  if (message) *message = text.substr(0, 512);
  return 1;
}

// There is no focus test as in the number edits: any change notice replaces path, and a blank text
// clears it.
void CFileEdit::OnChange() {
  std::string t = Trim(Text());
  if (t.empty()) {
    path.clear();
    return;
  }
  path = MergePath(t, defaultExt, "e");
  MakeAbsolutePath(path, baseFolder);
}

bool CFileEdit::DropFile(const std::string& name) {
  if (name.size() > 260) return false;
  std::string ext = SplitPath(name).extension;
  // The dot is part of the comparison, and a name without an extension is refused even when
  // defaultExt is empty.
  if (ext.empty() || strcasecmp(ext.c_str(), defaultExt.c_str()) != 0) return false;
  path = name;
  SetText(MakeRelativePath(path, baseFolder));
  return true;
}

bool CFileEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit()) {
    if (event->type() == QEvent::DragEnter) {
      auto* e = static_cast<QDragEnterEvent*>(event);
      if (e->mimeData()->hasUrls()) {
        // Qt delivers the drop only after the drag was accepted.
        e->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::Drop) {
      auto* e = static_cast<QDropEvent*>(event);
      auto urls = e->mimeData()->urls();
      // Only the first dropped entry counts, and only when it is a local file.
      if (!urls.isEmpty() && urls.front().isLocalFile()) DropFile(kv::gui::FromQString(urls.front().toLocalFile()));
      e->acceptProposedAction();
      // The event is consumed even when DropFile refuses the name; otherwise the line edit would
      // insert the dropped text itself.
      return true;
    }
  }
  return BoundEdit::eventFilter(watched, event);
}

}  // namespace kv::ui

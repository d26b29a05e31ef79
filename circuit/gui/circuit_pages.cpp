/*
 * Edits device texts in modal sheets without writing to the device. A page copies the texts into
 * its public fields, shows them in controls, and overwrites the fields once OnKillActive has
 * accepted the input. EditDeviceProperties picks the page by device type, runs the sheet and hands
 * the fields to its caller. The device pages find their device by index and keep a reference to
 * the document, which must outlive them.
 */
#include "circuit/gui/circuit_pages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <charconv>

#include "circuit/document/circuit_block_check.h"
#include "circuit/document/circuit_doc.h"
#include "common/resource_texts.h"
#include "core/formula/formula.h"
#include "platform/base/res/format.h"
#include "platform/base/services/prompt.h"
#include "platform/gui/qt_text.h"
#include "problem/document/problem_doc.h"

namespace kv::circuit_gui {

namespace {

using kv::gui::ToQString;

constexpr int kTypeCaption = 1291, kNameEdit = 1039, kValueLabel = 1129, kValueEdit = 1131, kUnitLabel = 1288,
              kPhaseLabel = 1098, kPhaseEdit = 1114, kPhaseUnit = 1289, kLabelCombo = 1292, kNote = 1300,
              kSelectionText = 1298;

std::string Trim(const QString& text) { return text.trimmed().toStdString(); }

std::string KindLine(std::int32_t type, int line) {
  return kv::common::GetLine(kv::common::LoadResString(5036 + static_cast<unsigned>(type)), line);
}

std::string Format1(unsigned id, const std::string& argument) {
  kv::common::LoadResString(id);
  return kv::base::FormatResStringArgs(id, {argument});
}

void Warn(const std::string& text) {
  kv::base::Prompt prompt;
  prompt.text = text;
  prompt.icon = kv::base::Icon::Warning;
  kv::base::AskPrompt(prompt);
}

/// A plain number (the whole trimmed text, C locale): its value.
bool PlainNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  // from_chars stops at the first character it can't use, so the end check matters: "10k" yields
  // 10 but stops at k and is no plain number. A number beyond the range of double fails too.
  // OnKillActive then tries the text as a formula.
  const auto r = std::from_chars(text.data(), end, value);
  return r.ec == std::errc() && r.ptr == end;
}

// Null for an index out of range, an empty slot or an element that is not a device.
CCircDevice* DeviceOf(CCircuitDoc& doc, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= doc.Elements().size()) return nullptr;
  return dynamic_cast<CCircDevice*>(doc.Elements()[static_cast<std::size_t>(index)].get());
}

// Selects the whole text so that typing replaces it. For a combo box this goes through its line
// edit, which only an editable one has.
void FocusAll(kv::gui::Dialog& page, int id) {
  if (kv::gui::Control* c = page.GetDlgItem(id)) {
    QWidget* w = c->Widget();
    w->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit()) combo->lineEdit()->selectAll();
  }
}

}  // namespace

bool CircuitShowsPhase(const CCircuitDoc& document, std::int32_t type) {
  if (type != CircuitType::kVoltageSource && type != CircuitType::kCurrentSource) return false;
  const CProblemDoc* problem = document.LinkedProblem();
  if (problem == nullptr) return true;
  const int kind = problem->GetProps().kind;
  return kind == KindCode(ProblemKind::AcMagnetics) || kind == KindCode(ProblemKind::AcConduction);
}

CCircPropSheet::CCircPropSheet(unsigned captionId, QWidget* parent)
    : CKVPropertySheet(ToQString(kv::common::LoadResString(captionId)), parent) {}

// ---------------------------------------------------------------------------------------------

CCircRCLGenProppage::CCircRCLGenProppage(CCircuitDoc& document, std::int32_t index)
    : CKVPropertyPage(1130), document_(document), index_(index) {
  CCircDevice* d = DeviceOf(document, index);
  // Without a device the page is still built, as a resistor page with empty texts, since KindLine
  // needs some type to load its strings.
  type_ = d ? d->type : CircuitType::kResistor;
  if (d) {
    name = d->name;
    value = d->value;
    phase = d->phase;
  }
  // The kind names the page's tab in the sheet.
  SetCaption(ToQString(KindLine(type_, 0)));
  setWindowTitle(Caption());
  kv::gui::DialogBuilder b(this, 1130);
  b.AddStatic(kTypeCaption, ToQString(KindLine(type_, 0)));
  b.AddUnaddressed(new QLabel(QStringLiteral("Name")));
  b.AddEdit(kNameEdit, ToQString(name));
  b.AddStatic(kValueLabel, ToQString(KindLine(type_, 1) + " ="));
  b.AddEdit(kValueEdit, ToQString(value));
  b.AddStatic(kUnitLabel, ToQString("(" + KindLine(type_, 2) + ")"));
  b.AddStatic(kPhaseLabel, QStringLiteral("Phase ="));
  b.AddEdit(kPhaseEdit, ToQString(phase));
  b.AddStatic(kPhaseUnit, QString::fromUtf8("(\u00B0)"));
}

bool CCircRCLGenProppage::OnInitDialog() {
  CKVPropertyPage::OnInitDialog();
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kNameEdit)->Widget())) edit->setMaxLength(16);
  // Settled here and not in the constructor, so ShowsPhase() gives false until the dialog is
  // initialised. OnKillActive reads the same flag.
  showPhase_ = CircuitShowsPhase(document_, type_);
  for (int id : {kPhaseLabel, kPhaseEdit, kPhaseUnit}) GetDlgItem(id)->Widget()->setVisible(showPhase_);
  return true;
}

QString CCircRCLGenProppage::GetToolTipText(int id) const {
  if (id == kValueEdit || id == kPhaseEdit) return ToQString(kv::common::LoadResString(40050));
  return {};
}

// Returns false in every case, so OnKillActive can report, refocus and refuse in one statement. An
// empty argument means the message takes none.
bool CCircRCLGenProppage::Refuse(unsigned message, const std::string& argument, int control) {
  Warn(argument.empty() ? kv::common::LoadResString(message) : Format1(message, argument));
  FocusAll(*this, control);
  return false;
}

bool CCircRCLGenProppage::OnKillActive() {
  if (!CKVPropertyPage::OnKillActive()) return false;
  const std::string newName = Trim(GetDlgItemText(kNameEdit));
  const std::string newValue = Trim(GetDlgItemText(kValueEdit));
  // A hidden phase becomes 0, whatever the device had before, and that 0 reaches the caller of
  // EditDeviceProperties.
  const std::string newPhase = showPhase_ ? Trim(GetDlgItemText(kPhaseEdit)) : std::string("0");
  // A value or phase is a number or a formula; resistances, inductances and capacitances given
  // as numbers must be positive.
  for (const auto& [text, control] : {std::pair{newValue, kValueEdit}, std::pair{newPhase, kPhaseEdit}}) {
    double number = 0;
    std::string why;
    if (PlainNumber(text, number)) {
      const bool lumped = type_ != CircuitType::kVoltageSource && type_ != CircuitType::kCurrentSource;
      // Written as a negation so that NaN is refused along with zero and negatives. -5 is refused
      // for a resistor but accepted for a voltage source; the sign of a formula is not tested.
      if (control == kValueEdit && lumped && !(number > 0)) return Refuse(30024, {}, control);
    } else if (text.empty() || !ValidateFormula(text.c_str(), &why)) {
      // Empty text never reaches the validator, so why stays empty and the general message is
      // shown.
      Warn(why.empty() ? kv::common::LoadResString(40050) : why);
      FocusAll(*this, control);
      return false;
    }
  }
  if (newName.empty()) return Refuse(5105, {}, kNameEdit);
  if (document_.FindDevice(newName, index_, false) != nullptr) return Refuse(5106, newName, kNameEdit);
  // The fields change together after the last check, so a refused page leaves all three as they
  // were.
  name = newName;
  value = newValue;
  phase = newPhase;
  return true;
}

// ---------------------------------------------------------------------------------------------

CCircKVBlockProppage::CCircKVBlockProppage(CCircuitDoc& document, std::int32_t index)
    : CKVPropertyPage(1270), document_(document), index_(index) {
  if (CCircDevice* d = DeviceOf(document, index)) name = d->name;
  SetCaption(ToQString(KindLine(CircuitType::kBlock, 0)));
  setWindowTitle(Caption());
  kv::gui::DialogBuilder b(this, 1270);
  b.AddStatic(kTypeCaption, ToQString(KindLine(CircuitType::kBlock, 0)));
  b.AddCombo(kLabelCombo, {}, true);
  b.AddStatic(kNote, {});
}

bool CCircKVBlockProppage::OnInitDialog() {
  CKVPropertyPage::OnInitDialog();
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kLabelCombo)->Widget());
  if (combo->lineEdit()) combo->lineEdit()->setMaxLength(16);
  if (CProblemDoc* problem = document_.LinkedProblem()) {
    std::vector<LabelNameRecord> names;
    problem->CollectModelLabelNames(names, 0);
    for (const LabelNameRecord& r : names)
      if (CheckCircuitBlockLabel(*problem, r.Name(), false) == 0) combo->addItem(ToQString(r.Name()));
    if (combo->count() == 0) SetDlgItemText(kNote, ToQString(kv::common::LoadResString(5104)));
  } else {
    SetDlgItemText(kNote, ToQString(kv::common::LoadResString(5101)));
  }
  // Adding the first item to an empty combo box makes it current and puts it in the edit line, so
  // the device's own name must be set after the list is filled.
  combo->setEditText(ToQString(name));
  return true;
}

bool CCircKVBlockProppage::OnKillActive() {
  if (!CKVPropertyPage::OnKillActive()) return false;
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(kLabelCombo)->Widget());
  // Text typed by hand is taken even if the list does not offer it; empty and already used labels
  // are refused.
  const std::string label = Trim(combo->currentText());
  std::string refusal;
  if (label.empty())
    refusal = kv::common::LoadResString(5102);
  else if (document_.FindDevice(label, index_, true) != nullptr)
    refusal = Format1(5103, label);
  if (!refusal.empty()) {
    Warn(refusal);
    FocusAll(*this, kLabelCombo);
    return false;
  }
  name = label;
  return true;
}

// ---------------------------------------------------------------------------------------------

CCircSelectionProppage::CCircSelectionProppage(std::int32_t selectedCount) : CKVPropertyPage(1272) {
  SetCaption(ToQString(kv::common::LoadResString(5108)));
  setWindowTitle(Caption());
  kv::gui::DialogBuilder b(this, 1272);
  b.AddStatic(kSelectionText, ToQString(Format1(5107, std::to_string(selectedCount))));
}

bool EditDeviceProperties(CCircuitDoc& document, CCircDevice& device, std::string& name, std::string& value,
                          std::string& phase, QWidget* parent) {
  // The pages outlive the sheet, which hands them back when it goes.
  if (device.type == CircuitType::kBlock) {
    CCircKVBlockProppage page(document, device.index);
    CCircPropSheet sheet(5100, parent);
    sheet.AddPage(&page);
    // Any result but IDCANCEL counts as accepted. On cancel, name, value and phase keep what the
    // caller passed in.
    if (sheet.DoModal() == kv::gui::IDCANCEL) return false;
    name = page.name;
    // The block page edits neither value nor phase, so the device's own are handed back and the
    // caller can store all three strings alike.
    value = device.value;
    phase = device.phase;
    return true;
  }
  CCircRCLGenProppage page(document, device.index);
  CCircPropSheet sheet(5100, parent);
  sheet.AddPage(&page);
  if (sheet.DoModal() == kv::gui::IDCANCEL) return false;
  name = page.name;
  value = page.value;
  phase = page.phase;
  return true;
}

}  // namespace kv::circuit_gui

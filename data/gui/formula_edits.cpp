/*
 * Decides, at each keystroke, whether the text of an edit is a number or a formula, and writes the
 * result straight to the bound value, formula text and tag bit. OnChange drives this: FormulaPart
 * first takes off what is not part of the expression, then the rest is tried as a number and after
 * that as a formula. AfterChange lets the temperature edit refresh its unit label whatever the
 * outcome. ShowValue goes the other way, from the bound data to the text.
 */
#include "data/gui/formula_edits.h"

#include "common/resource_texts.h"
#include "core/formula/formula.h"
#include "data/items/data_item_rw.h"
#include "data/kinds/item_codes.h"
#include "kit/format/temperature_units.h"
#include "platform/gui/dialog.h"
#include "platform/gui/qt_text.h"

namespace kv::datagui {

namespace {
std::string Trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  // Blank text has to leave here, since substr from npos would throw.
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}
}  // namespace

// boundText_ is never null: without a caller's string it points to ownText_, so the other methods
// use it unchecked.
CEditFormula::CEditFormula(std::string* text, float* bound, int zero) : boundText_(text ? text : &ownText_) {
  if (bound) value = bound;
  zeroMode = zero;
}

CEditFormula::CEditFormula(DataItemSingleRW<float>* item, int zero) : boundText_(&ownText_), item_(item) {
  zeroMode = zero;
  if (item) {
    value = &item->constant;
    boundText_ = &item->formula;
  }
}

int CEditFormula::GetError(std::string* text) {
  if (error && text) {
    // Empty text is an error without a compiler message, so it falls to the base class's text.
    if (formulaError_) *text = message_;
    else CEditFloat::GetError(text);
  }
  return error;
}

void CEditFormula::ShowValue() {
  if (numberOnly || boundText_->empty()) {
    CEditFloat::ShowValue();
    return;
  }
  error = 0;
  SetText(*boundText_);
}

void CEditFormula::SetFormulaBit(bool on) {
  if (!item_) return;
  if (on) item_->tag = static_cast<std::uint16_t>(item_->tag | ItemTag::kFormula);
  else item_->tag = static_cast<std::uint16_t>(item_->tag & ~ItemTag::kFormula);
}

void CEditFormula::OnChange() {
  // Text set by the program, as in ShowValue, is not parsed back into the bound data.
  if (!HasFocus()) return;
  if (numberOnly) {
    CEditFloat::OnChange();
    return;
  }
  const std::string text = Text();
  const std::string part = FormulaPart(text);
  const std::string t = Trimmed(part);
  formulaError_ = false;
  error = 0;
  float v = 0;
  bool number = false;
  if (IsZeroText(t)) {
    v = 0;
    number = true;
  } else {
    number = Parse(t, v);
  }
  if (number) {
    *value = v;
    boundText_->clear();
    SetFormulaBit(false);
  } else {
    *boundText_ = text;
    // The text is kept whole, unit suffix included, even while it does not yet compile; only the
    // trimmed part is validated.
    std::string message;
    if (!t.empty() && ValidateFormula(t.c_str(), &message)) {
      SetFormulaBit(true);
    } else {
      error = 1;
      formulaError_ = !t.empty();
      message_ = message;
    }
  }
  AfterChange();
}

CEditTemperature::CEditTemperature(std::string* text, float* bound, int zero, int companion)
    : CEditFormula(text, bound, zero), companionId_(companion) {}

CEditTemperature::CEditTemperature(DataItemSingleRW<float>* item, int zero, int companion)
    : CEditFormula(item, zero), companionId_(companion) {}

std::string CEditTemperature::FormulaPart(const std::string& text) const {
  const TemperatureLabel split = SplitTemperatureUnit(text);
  return split.unit >= 0 ? split.label : text;
}

int CEditTemperature::UnitOfText() const {
  const TemperatureLabel split = SplitTemperatureUnit(Text());
  return split.unit >= 0 ? split.unit : GetTemperatureUnit();
}

void CEditTemperature::SetCompanion(int id, kv::gui::Dialog* dialog) {
  companionId_ = id;
  dialog_ = dialog;
  // Before the edit is attached there is no text to read; PreSubclassWindow then does the update,
  // so both orders of calls work.
  if (id != 0 && Edit()) UpdateCompanion();
}

void CEditTemperature::PreSubclassWindow() {
  CEditFormula::PreSubclassWindow();
  UpdateCompanion();
}

void CEditTemperature::AfterChange() { UpdateCompanion(); }

void CEditTemperature::UpdateCompanion() {
  if (companionId_ == 0 || !dialog_) return;
  kv::gui::Control* c = dialog_->GetDlgItem(companionId_);
  if (!c) return;
  std::string name = GetTemperatureUnitNameOf(UnitOfText());
  // A label in parentheses keeps them: "(K)" becomes the new name in parentheses.
  if (c->Text().startsWith('(')) name = "(" + name + ")";
  c->SetText(kv::gui::ToQString(name));
}

}  // namespace kv::datagui

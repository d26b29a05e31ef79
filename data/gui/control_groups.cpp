/*
 * Connects a material property in a label record to a page's controls through a map from roles to
 * control ids, where a missing role is skipped. Exchange moves flags between controls and record
 * and, when the curve choice changes, carries the value over between constant and curve. OnClick
 * then opens the curve editor; it tests the flag that a saving exchange stored, so that exchange
 * must come first. A curve left with too few knots turns back into a constant, and the page is
 * loaded again to show it.
 */
#include "data/gui/control_groups.h"

#include "common/resource_texts.h"
#include "core/numerics/physical_constants.h"
#include "data/editing/label_edits.h"
#include "data/gui/curve_editor.h"
#include "data/gui/label_sheet.h"
#include "platform/gui/qt_text.h"
#include "data/items/data_item_rw.h"
#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "kit/format/rounding.h"
#include "kit/format/temperature_units.h"
#include "platform/gui/dialog.h"
#include "ui/gui/controls/edit_controls.h"

namespace kv::datagui {

CurveAxis AxisFromString(unsigned id, int kind, double extent, const std::string& title);

// The curve flag is read from the item once, here; later it follows the check box and the outcome
// of the curve editor.
CurveValueGroup::CurveValueGroup(kv::gui::Dialog& page, DataItemSingleRW<float>& item, DataItemSingleRW<float>& temperature,
                                 std::string labelName)
    : page_(page),
      item_(item),
      labelName_(std::move(labelName)),
      curveFlag_(item.IsCurve() ? 1 : 0),
      formula_(&item),
      temperatureEdit_(&temperature, 0, 0) {}

int CurveValueGroup::IdOf(int role) const {
  const auto it = roles_.find(role);
  return it == roles_.end() ? 0 : it->second;
}

int CurveValueGroup::RoleOf(int id) const {
  for (const auto& [role, control] : roles_)
    if (control == id) return role;
  return 0;
}

// Needs the roles set beforehand: a value or temperature edit without an id is left out, and the
// unit label is attached only along with the temperature edit.
void CurveValueGroup::SubclassControls() {
  if (IdOf(1)) formula_.SubclassDlgItem(IdOf(1), page_);
  if (IdOf(6)) {
    temperatureEdit_.SubclassDlgItem(IdOf(6), page_);
    temperatureEdit_.SetCompanion(IdOf(8), &page_);
  }
}

void CurveValueGroup::Show(int role, bool on) {
  if (kv::gui::Control* c = IdOf(role) ? page_.GetDlgItem(IdOf(role)) : nullptr) {
    c->Show(on);
    c->Enable(on);
  }
}

// The value controls and the curve button exclude each other, so exactly one of the two sets is
// on.
void CurveValueGroup::ShowMode() {
  for (int role : {1, 2, 3}) Show(role, !curveFlag_);
  Show(5, curveFlag_ != 0);
}

// Switches the item between constant and curve without losing its value. A constant of 4.2 becomes
// the curve's cached value 4.2, and switching back with no edit between restores 4.2. The curve
// and table bits are set and cleared together, and the formula bit goes when a curve comes in. The
// formula edit is refreshed last, because its item has changed beneath it.
void CurveValueGroup::SetMode(bool curve) {
  if (curve) {
    item_.tag = static_cast<std::uint16_t>((item_.tag | ItemTag::kCurve | ItemTag::kTable) & ~ItemTag::kFormula);
    item_.curve.emptyValue = item_.constant;
  } else {
    item_.tag = static_cast<std::uint16_t>(item_.tag & ~(ItemTag::kCurve | ItemTag::kTable));
    item_.constant = item_.curve.emptyValue;
    formula_.ShowValue();
  }
}

void CurveValueGroup::Exchange(kv::gui::DataExchange& dx) {
  const int old = curveFlag_;
  if (IdOf(4)) kv::gui::DDX_Check(dx, IdOf(4), curveFlag_);
  // A save that leaves the box alone stops here, so the item is not converted a second time and an
  // entered constant is not replaced by an old cached value.
  if (dx.Saving() && old == curveFlag_) return;
  if (dx.Saving()) SetMode(curveFlag_ != 0);
  ShowMode();
}

void CurveValueGroup::OnClick(int id) {
  const int role = RoleOf(id);
  // A click on the check box opens the editor only when it turned the curve on; turning it off was
  // dealt with in the exchange.
  if (!(role == 5 || (role == 4 && curveFlag_))) return;
  CSpline& curve = item_.curve;
  // Knots from an earlier curve survive only if they still start at the current value. With a
  // cached value of 7 and a first knot at y = 5, the old knots are dropped and the curve begins
  // anew.
  if (curve.Count() > 0 && !EqualToDigits(curve.emptyValue, curve.GetKnot(0)->y, 6)) curve.Clear();
  CurveAxis h = AxisFromString(862, 0, 300, labelName_);
  h.unit = GetTemperatureUnitName();
  CurvePointFormat f;
  f.xIsTemperature = true;
  // The flag is cleared around the editor so that a change made in this run can be told apart,
  // then merged with its former state. If it was 1 and the user changes nothing, it is 1 again but
  // curveEdited is not set.
  const int before = curve.changed;
  curve.changed = 0;
  RunCurveEditor(curve, h, AxisFromString(868, 2, 1, labelName_), f, nullptr, &page_);
  if (curve.changed) curveEdited = true;
  curve.changed = curve.changed || before;
  // One knot describes no dependence on temperature. The constant is taken from the cached value,
  // which RunCurveEditor has brought up to date before it returns.
  if (curve.Count() <= 1) {
    curveFlag_ = 0;
    SetMode(false);
  }
  page_.UpdateData(false);
}

bool CurveValueGroup::HasValue() const { return curveFlag_ || !item_.IsZero(); }

// The sign rule applies to plain constants only: -1 fails, while a formula or a curve passes
// without its values being looked at.
bool CurveValueGroup::IsValid() const {
  if (curveFlag_ || item_.IsFormula() || item_.IsZero()) return true;
  return item_.constant >= 0;
}

// ---- conductivity ---------------------------------------------------------------------------

ConductivityGroup::ConductivityGroup(kv::gui::Dialog& page, BlockDataCF& record, std::string labelName, int first,
                                     int second)
    : page_(page), r_(record), labelName_(std::move(labelName)) {
  // The two value edits get their roles here; the remaining roles come through SetRole before the
  // first exchange.
  roles_[1] = first;
  roles_[2] = second;
  anisotropic_ = IsAnisotropic(r_.conductivity, r_.nonlinear != 0) ? 1 : 0;
}

int ConductivityGroup::IdOf(int role) const {
  const auto it = roles_.find(role);
  return it == roles_.end() ? 0 : it->second;
}

int ConductivityGroup::RoleOf(int id) const {
  for (const auto& [role, control] : roles_)
    if (control == id) return role;
  return 0;
}

void ConductivityGroup::Show(int role, bool on) {
  if (kv::gui::Control* c = IdOf(role) ? page_.GetDlgItem(IdOf(role)) : nullptr) {
    c->Show(on);
    c->Enable(on);
  }
}

void ConductivityGroup::Exchange(kv::gui::DataExchange& dx) {
  // Taken before the exchange functions overwrite the flags, since the steps below act on
  // differences only.
  const int oldNonlinear = r_.nonlinear, oldAniso = anisotropic_;
  if (IdOf(6)) kv::gui::DDX_Radio(dx, IdOf(6), r_.polar);
  if (IdOf(8)) kv::gui::DDX_Check(dx, IdOf(8), r_.nonlinear);
  if (IdOf(7)) kv::gui::DDX_Check(dx, IdOf(7), anisotropic_);
  if (dx.Saving() && r_.nonlinear != oldNonlinear) {
    if (r_.nonlinear) {
      // The curve starts from the value shown in the edit last used.
      r_.conductivityCurve.emptyValue = pair_ && pair_->current == 1 ? r_.conductivity.y : r_.conductivity.x;
      anisotropic_ = 0;
    } else {
      // A curve has no direction, so both components receive its cached value; the linked edits
      // are then refreshed to show it.
      r_.conductivity.x = r_.conductivity.y = r_.conductivityCurve.emptyValue;
      if (pair_) pair_->UpdateAll();
    }
  }
  // Compared after the nonlinear branch, so an anisotropy flag that was reset there links the
  // edits again too.
  if (pair_ && (!dx.Saving() || anisotropic_ != oldAniso)) pair_->SetLinked(!anisotropic_);
  Show(9, r_.nonlinear != 0);
  for (int role : {1, 2, 3, 4, 5, 7}) Show(role, !r_.nonlinear);
}

void ConductivityGroup::OnClick(int id) {
  const int role = RoleOf(id);
  // Clearing the curve box opens nothing, because the flag is already 0 by then.
  if (role == 9 || (role == 8 && r_.nonlinear)) EditCurve();
}

void ConductivityGroup::EditCurve() {
  CSpline& curve = r_.conductivityCurve;
  curve.changed = 0;
  // The curve is kept only when its cached value is its first y.
  if (curve.Count() > 0 && !EqualToDigits(curve.emptyValue, curve.GetKnot(0)->y, 6)) curve.Clear();
  CurveAxis h = AxisFromString(862, 0, 300, labelName_);
  h.unit = GetTemperatureUnitName();
  CurvePointFormat f;
  f.xIsTemperature = true;
  RunCurveEditor(curve, h, AxisFromString(868, 2, 1, labelName_), f, nullptr, &page_);
  if (curve.changed) curveEdited = true;
  // A curve of at most one knot is a constant again.
  if (curve.Count() <= 1) {
    r_.nonlinear = 0;
    r_.conductivity.x = r_.conductivity.y = curve.emptyValue;
  }
  // Loading the page shows the flags and the matching controls, but Exchange does not touch the
  // two values, so the linked edits need their own update afterwards.
  page_.UpdateData(false);
  if (pair_) pair_->UpdateAll();
}

bool ConductivityGroup::HasValue() const { return r_.nonlinear || r_.conductivity.x > 0; }

// ---- permeability ---------------------------------------------------------------------------

using kv::data::ReluctivityFromShown;
using kv::data::ShownFromReluctivity;
using kv::physics::kShownInverseMu0;
using kv::physics::kShownMu0;

// The page opens in relative display, hence the conversion with true. The linked edits work on
// shown_, not on the record, so StoreShown has to carry accepted values back. Record values and
// their shown forms are both remembered for its comparison.
PermeabilityGroup::PermeabilityGroup(CLabelPage& page, BlockDataHE& record, std::string labelName, int first, int second)
    : page_(page), r_(record), labelName_(std::move(labelName)), pair_(first, second, shown_) {
  roles_[1] = first;
  roles_[2] = second;
  anisotropic_ = IsAnisotropic(r_.permeability, r_.nonlinear != 0) ? 1 : 0;
  loadedPair_[0] = r_.permeability.x;
  loadedPair_[1] = r_.permeability.y;
  shown_[0] = loadedShown_[0] = ShownFromReluctivity(r_.permeability.x, true);
  shown_[1] = loadedShown_[1] = ShownFromReluctivity(r_.permeability.y, true);
  pair_.SetLinked(!anisotropic_);
}

int PermeabilityGroup::IdOf(int role) const {
  const auto it = roles_.find(role);
  return it == roles_.end() ? 0 : it->second;
}

int PermeabilityGroup::RoleOf(int id) const {
  for (const auto& [role, control] : roles_)
    if (control == id) return role;
  return 0;
}

void PermeabilityGroup::Show(int role, bool on) {
  if (kv::gui::Control* c = IdOf(role) ? page_.GetDlgItem(IdOf(role)) : nullptr) {
    c->Show(on);
    c->Enable(on);
  }
}

void PermeabilityGroup::Enable(int role, bool on) {
  if (kv::gui::Control* c = IdOf(role) ? page_.GetDlgItem(IdOf(role)) : nullptr) c->Enable(on);
}

void PermeabilityGroup::SubclassControls() { pair_.SubclassAll(page_); }

void PermeabilityGroup::SetCaptions() {
  const int line = (geometryClass_ == 1 ? 2 : 0) + r_.polar;
  for (int role : {3, 4})
    if (const int id = IdOf(role))
      page_.SetDlgItemText(id, kv::gui::ToQString(kv::common::GetLine(kv::common::LoadResString(static_cast<unsigned>(id)), line)));
}

void PermeabilityGroup::StoreShown() {
  // The comparison holds only in relative display, since the remembered shown values are relative;
  // in absolute display the pair is computed from what is shown.
  if (mode_ == 0 && shown_[0] == loadedShown_[0] && shown_[1] == loadedShown_[1]) {
    r_.permeability.x = loadedPair_[0];
    r_.permeability.y = loadedPair_[1];
    return;
  }
  r_.permeability.x = ReluctivityFromShown(shown_[0], mode_ == 0);
  r_.permeability.y = ReluctivityFromShown(shown_[1], mode_ == 0);
}

void PermeabilityGroup::Exchange(kv::gui::DataExchange& dx) {
  // The old choices decide below which parts must react; loading treats each of them as changed.
  const int oldMode = mode_, oldAniso = anisotropic_, oldNonlinear = r_.nonlinear, oldPolar = r_.polar;
  const bool saving = dx.Saving();
  if (IdOf(11)) kv::gui::DDX_Radio(dx, IdOf(11), mode_);
  if (IdOf(7)) kv::gui::DDX_Check(dx, IdOf(7), anisotropic_);
  if (IdOf(6)) kv::gui::DDX_Check(dx, IdOf(6), r_.nonlinear);
  if (IdOf(8)) kv::gui::DDX_Radio(dx, IdOf(8), r_.polar);
  // The display mode first: a switch to the linear controls below then computes its values in
  // the new mode, and is not converted twice.
  if (saving && mode_ != oldMode) {
    // Only the shown numbers are scaled: by the vacuum permeability when going to absolute, by its
    // inverse when returning to relative. The material stays the same.
    const float f = mode_ == 1 ? kShownMu0 : kShownInverseMu0;
    shown_[0] *= f;
    shown_[1] *= f;
    pair_.UpdateAll();
  }
  if (!saving || r_.nonlinear != oldNonlinear) {
    if (r_.nonlinear) {
      for (int role : {1, 3, 2, 4, 10, 11, 8, 9, 12, 7}) Show(role, false);
      Show(5, true);
      if (saving) {
        // The curve starts with the reluctivity of the edit used last. A shown value of 0 or less
        // has no reciprocal to start from, so the vacuum reluctivity takes its place.
        const float s = shown_[pair_.current];
        r_.bhCurve.emptyValue = s > 0 ? ReluctivityFromShown(s, mode_ == 0) : kShownInverseMu0;
        anisotropic_ = 0;
      }
    } else {
      Show(5, false);
      for (int role : {1, 3, 2, 4, 10, 11, 8, 9, 12, 7}) Show(role, true);
      if (saving) {
        // A cached value that is not above 0 is no permeability: the user gives one.
        const float c = r_.bhCurve.emptyValue;
        shown_[0] = shown_[1] = c > 0 ? ShownFromReluctivity(c, mode_ == 0) : 0.0f;
        pair_.UpdateAll();
      }
    }
  }
  if (!saving || r_.polar != oldPolar) SetCaptions();
  if (!saving || anisotropic_ != oldAniso) pair_.SetLinked(!anisotropic_);
  // Must come last: the mode and curve branches above may have replaced the shown values, and the
  // record has to receive the final ones.
  if (saving && !r_.nonlinear) StoreShown();
}

void PermeabilityGroup::OnEditChange(int id) {
  const int role = RoleOf(id);
  if (r_.nonlinear || (role != 1 && role != 2)) return;
  kv::ui::CEditFloat& edit = *pair_.edits[static_cast<std::size_t>(role - 1)];
  // Text that the edit could not accept ends here, before its value can reach the record.
  if (!page_.RecordEditError(id, edit)) return;
  const float value = shown_[role - 1];
  // Zero means no permeability and is allowed for an isotropic material; with anisotropy on, 0 in
  // either edit is refused like a negative value.
  if (value < 0 || (value == 0 && anisotropic_)) return page_.FailRes(id, kv::data::kMsgPermeability);
  StoreShown();
  // Without a first value there is nothing to display or to make anisotropic, so the choices are
  // greyed until it is non-zero.
  const bool on = r_.nonlinear || shown_[0] != 0;
  for (int r : {7, 10, 11, 12, 8, 9}) Enable(r, on);
}

void PermeabilityGroup::OnClick(int id) {
  const int role = RoleOf(id);
  if (role == 5 || (role == 6 && r_.nonlinear)) EditCurve();
}

void PermeabilityGroup::EditCurve() {
  CurvePointFormat f;
  // The stored x is drawn upwards. The slope at the origin is then a reluctivity, the same
  // quantity as the cached value.
  f.swapAxes = true;
  f.firstPointFixed = true;
  // The curve is kept only when its cached value is the slope at its first knot; otherwise both
  // curves start again from the origin with that slope.
  if (r_.bhCurve.Count() == 0 || !EqualToDigits(r_.bhCurve.emptyValue, r_.bhCurve.GetKnot(0)->b, 6)) {
    for (CSpline* c : {&r_.bhCurve, &r_.effectiveCurve}) {
      c->Clear();
      c->SetPoint(0, 0);
      c->GetKnot(0)->b = r_.bhCurve.emptyValue;
    }
  }
  r_.bhCurve.changed = 0;
  // The effective curve is drawn beside the entered one and follows every change.
  RunCurveEditor(r_.bhCurve, AxisFromString(861, 2, 0, labelName_), AxisFromString(860, 2, 2, labelName_), f,
                 &r_.effectiveCurve, &page_);
  if (r_.bhCurve.changed) curveEdited = true;
  // The origin is always one of the knots, so two knots are a single straight line, which is a
  // constant. The temperature curves have no fixed knot and use a limit of one.
  if (r_.bhCurve.Count() <= 2) {
    r_.nonlinear = 0;
    const float c = r_.bhCurve.emptyValue;
    // Computed here because a loading exchange shows the linear controls but does not fill in
    // their values.
    shown_[0] = shown_[1] = c > 0 ? ShownFromReluctivity(c, mode_ == 0) : 0.0f;
    StoreShown();
    page_.UpdateData(false);
    pair_.UpdateAll();
  }
}

bool PermeabilityGroup::HasValue() const { return r_.nonlinear || shown_[0] != 0; }

}  // namespace kv::datagui

#include "data/gui/control_groups.h"

#include "data/gui/curve_editor.h"
#include "data/items/data_item_rw.h"
#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "kit/format/rounding.h"
#include "kit/format/temperature_units.h"
#include "platform/gui/dialog.h"
#include "ui/gui/controls/edit_controls.h"

namespace kv::datagui {

CurveAxis AxisFromString(unsigned id, int kind, double extent, const std::string& title);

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

void CurveValueGroup::ShowMode() {
  for (int role : {1, 2, 3}) Show(role, !curveFlag_);
  Show(5, curveFlag_ != 0);
}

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
  if (dx.Saving() && old == curveFlag_) return;
  if (dx.Saving()) SetMode(curveFlag_ != 0);
  ShowMode();
}

void CurveValueGroup::OnClick(int id) {
  const int role = RoleOf(id);
  if (!(role == 5 || (role == 4 && curveFlag_))) return;
  CSpline& curve = item_.curve;
  if (curve.Count() > 0 && !EqualToDigits(curve.emptyValue, curve.GetKnot(0)->y, 6)) curve.Clear();
  CurveAxis h = AxisFromString(862, 0, 300, labelName_);
  h.unit = GetTemperatureUnitName();
  CurvePointFormat f;
  f.xIsTemperature = true;
  const int before = curve.changed;
  curve.changed = 0;
  RunCurveEditor(curve, h, AxisFromString(868, 2, 1, labelName_), f, nullptr, &page_);
  if (curve.changed) curveEdited = true;
  curve.changed = curve.changed || before;
  if (curve.Count() <= 1) {
    curveFlag_ = 0;
    SetMode(false);
  }
  page_.UpdateData(false);
}

bool CurveValueGroup::HasValue() const { return curveFlag_ || !item_.IsZero(); }

bool CurveValueGroup::IsValid() const {
  if (curveFlag_ || item_.IsFormula() || item_.IsZero()) return true;
  return item_.constant >= 0;
}

// ---- conductivity ---------------------------------------------------------------------------

ConductivityGroup::ConductivityGroup(kv::gui::Dialog& page, BlockDataCF& record, std::string labelName, int first,
                                     int second)
    : page_(page), r_(record), labelName_(std::move(labelName)) {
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
      r_.conductivity.x = r_.conductivity.y = r_.conductivityCurve.emptyValue;
      if (pair_) pair_->UpdateAll();
    }
  }
  if (pair_ && (!dx.Saving() || anisotropic_ != oldAniso)) pair_->SetLinked(!anisotropic_);
  Show(9, r_.nonlinear != 0);
  for (int role : {1, 2, 3, 4, 5, 7}) Show(role, !r_.nonlinear);
}

void ConductivityGroup::OnClick(int id) {
  const int role = RoleOf(id);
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
  page_.UpdateData(false);
  if (pair_) pair_->UpdateAll();
}

bool ConductivityGroup::HasValue() const { return r_.nonlinear || r_.conductivity.x > 0; }

}  // namespace kv::datagui

// The heat transfer and stress analysis label sheets.
#include <QCheckBox>
#include <QEvent>
#include <QRadioButton>
#include <cstring>

#include "common/resource_texts.h"
#include "platform/gui/qt_text.h"

#include "data/editing/label_edits.h"
#include "data/gui/curve_editor.h"
#include "data/gui/field_page.h"
#include "data/kinds/kinds.h"
#include "data/records/label_records.h"
#include "kit/format/length_units.h"
#include "kit/format/rounding.h"
#include "kit/format/temperature_units.h"

namespace kv::datagui {

using namespace kv::data;
CurveAxis AxisFromString(unsigned id, int kind, double extent, const std::string& title);

namespace {

// strnlen stops at 16, so a name that fills the whole field without a terminating zero is not read
// past its end.
std::string NameOf(const LabelData& label) { return std::string(label.name, strnlen(label.name, 16)); }

/// A record changed when the label it stores differs from the label as it is.
template <class Record, class... Extra>
bool StoredFormDiffers(Record& record, const LabelData& label, Extra... extra) {
  // Comparing through a scratch label means only what the record really stores counts as a change.
  // A member that StoreToLabel leaves out makes no difference, and the real label stays untouched
  // until the caller stores into it.
  LabelData probe(label.listIndex, label.name);
  record.StoreToLabel(probe, extra...);
  record.LoadFromLabel(probe, extra...);  // storing converted the temperatures: back to the display unit
  return probe.items != label.items;
}

// ---- heat transfer -------------------------------------------------------------------------

class CAreaHTPropsGeneral : public FieldPage {
public:
  /// Three-dimensional problems: an isotropic conductivity and the source as a value or
  /// formula only.
  CAreaHTPropsGeneral(BlockDataHT& r, std::string name, bool threeD)
      : FieldPage(threeD ? 1337 : 1018, "General"), r_(r), name_(std::move(name)), threeD_(threeD) {
    // The page edits the caller's record in place, so the record has to outlive the page. These
    // two ints exist because the check boxes exchange plain flags, while the record holds the same
    // facts as values and tag bits; DoDataExchange keeps both forms in step.
    anisotropic_ = IsAnisotropic(r_.conductivity, r_.nonlinear != 0) ? 1 : 0;
    sourceCurve_ = r_.heatSource.IsCurve() ? 1 : 0;
    RadioRow(1018, "Cartesian axes", "Polar axes");
    CheckRow(1096, "Conductivity depends on temperature (curve)");
    ButtonRow(1093, "Edit conductivity curve...");
    // Edits 1022 and 1023 work on conductivity as an array starting at x, which relies on y
    // following x directly. The check reads anisotropic_ through the pointer at each change, so it
    // sees the current state of the box.
    k_ = &PairField(1022, "Thermal conductivity λ1 (W/(m·K))", "Thermal conductivity λ2 (W/(m·K))", &r_.conductivity.x,
                    [](float v, bool a) { return CheckMaterialValue(v, a, kMsgThermalConductivity); }, &anisotropic_);
    CheckRow(1028, "Anisotropic");
    source_ = &FormulaField(1090, "Volume heat source (W/m³)", &r_.heatSource);
    CheckRow(1097, "Source depends on temperature (curve)");
    ButtonRow(1094, "Edit source curve...");
    heat_ = &FloatField(1100, "Specific heat (J/(kg·K))", &r_.specificHeat, [](float v) { return CheckNotNegative(v, kMsgSpecificHeat); });
    FloatField(1103, "Density (kg/m³)", &r_.density, [](float v) { return CheckNotNegative(v, kMsgDensity); });
    CheckRow(1098, "Specific heat depends on temperature (curve)");
    ButtonRow(1095, "Edit specific heat curve...");
    HelpRow();
    // UpdateData(true) runs DoDataExchange first, so the flags and the curve's starting value are
    // already converted when the editor opens. Clearing a box leaves its flag 0 and opens nothing,
    // and a failed validation stops before any editor.
    OnNotify(kv::gui::BN_CLICKED, 1096, 1098, [this](int id) {
      UpdateData(true);
      if (validation.failed) return;
      if (id == 1096 && r_.nonlinear) EditCurve(1093);
      if (id == 1097 && sourceCurve_) EditCurve(1094);
      if (id == 1098 && r_.capacityNonlinear) EditCurve(1095);
    });
    OnNotify(kv::gui::BN_CLICKED, 1093, 1095, [this](int id) { EditCurve(id); });
  }
  // Set once any run of the editor changed a curve and never reset; EditBlockHT then counts the
  // record as changed without comparing it.
  bool curveEdited = false;

protected:
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    // The earlier flags are kept so that values are converted only on the exchange in which a box
    // flips. Converting each time would overwrite what was typed since.
    const int oldA = anisotropic_, oldN = r_.nonlinear, oldS = sourceCurve_, oldC = r_.capacityNonlinear;
    kv::gui::DDX_Check(dx, 1028, anisotropic_);
    kv::gui::DDX_Check(dx, 1096, r_.nonlinear);
    kv::gui::DDX_Check(dx, 1097, sourceCurve_);
    kv::gui::DDX_Check(dx, 1098, r_.capacityNonlinear);
    kv::gui::DDX_Radio(dx, 1018, r_.polar);
    if (dx.Saving()) {
      if (r_.nonlinear != oldN) {
        if (r_.nonlinear) {
          // A curve gives one conductivity for both directions, so anisotropy ends here. The curve
          // starts from the edit of the pair that was last current: with current = 1 it takes y.
          anisotropic_ = 0;
          r_.conductivityCurve.emptyValue = (&r_.conductivity.x)[k_->current];
        } else {
          // Back to a plain value: both directions take the curve's constant, and the edits must
          // be redrawn because the record changed beneath them.
          r_.conductivity.x = r_.conductivity.y = r_.conductivityCurve.emptyValue;
          k_->UpdateAll();
        }
      }
      DataItemSingleRW<float>& s = r_.heatSource;
      if (sourceCurve_ != oldS) {
        if (sourceCurve_) {
          // A source is either a curve or a formula, so setting the curve and table bits clears
          // the formula bit. The last constant carries over: 500 becomes the emptyValue of the
          // curve.
          s.tag = static_cast<std::uint16_t>((s.tag | ItemTag::kCurve | ItemTag::kTable) & ~ItemTag::kFormula);
          s.curve.emptyValue = s.constant;
        } else {
          s.tag = static_cast<std::uint16_t>(s.tag & ~(ItemTag::kCurve | ItemTag::kTable));
          s.constant = s.curve.emptyValue;
          source_->ShowValue();
        }
      }
      if (r_.capacityNonlinear != oldC) {
        if (r_.capacityNonlinear) r_.capacityCurve.emptyValue = r_.specificHeat;
        else {
          r_.specificHeat = r_.capacityCurve.emptyValue;
          heat_->ShowValue();
        }
      }
    }
    // On saving, the pair is linked again only if the flag changed. Choosing a curve clears
    // anisotropic_ above, so it also counts as a change here.
    if (!dx.Saving() || anisotropic_ != oldA) k_->SetLinked(!anisotropic_);
    if (threeD_) {
      if (dx.Saving()) {
        // With the second conductivity hidden, y has to follow x, and the source may keep only a
        // value or a formula.
        r_.conductivity.y = r_.conductivity.x;
        r_.heatSource.tag = static_cast<std::uint16_t>(r_.heatSource.tag & ~(ItemTag::kCurve | ItemTag::kTable));
      }
      for (int id : {1018, 1019, 1096, 1093, 1023, 1028, 1097, 1094}) ShowControl(id, false);
      // Leaving here matters: the lines below would show 1023 and 1028 again whenever the
      // conductivity is not a curve.
      return;
    }
    // For conductivity, source and specific heat alike, either the curve button or the value edit
    // is visible, depending on the flag.
    ShowControl(1093, r_.nonlinear != 0);
    for (int id : {1022, 1023, 1028}) ShowControl(id, !r_.nonlinear);
    ShowControl(1094, sourceCurve_ != 0);
    ShowControl(1090, !sourceCurve_);
    ShowControl(1095, r_.capacityNonlinear != 0);
    ShowControl(1100, !r_.capacityNonlinear);
  }
  bool OnQueryCancel() override {
    // Only curves in use count: one that was edited and then switched off by its box does not
    // raise the question.
    const bool modified = (r_.nonlinear && r_.conductivityCurve.changed) || (sourceCurve_ && r_.heatSource.curve.changed) ||
                          (r_.capacityNonlinear && r_.capacityCurve.changed);
    if (!modified) return true;
    // A refusal returns false and keeps the sheet open. Otherwise the flags are cleared, so a
    // repeated query does not ask again.
    if (!AskResQuestion(kMsgCancelCurve)) return false;
    r_.conductivityCurve.changed = r_.heatSource.curve.changed = r_.capacityCurve.changed = 0;
    return true;
  }

private:
  void EditCurve(int button) {
    CSpline& curve = button == 1093 ? r_.conductivityCurve : button == 1094 ? r_.heatSource.curve : r_.capacityCurve;
    // Knots survive while a box is off, but are dropped if the value has moved since. With a first
    // knot at y = 45, an emptyValue of 50 clears the curve, while 45, equal to 6 digits, brings
    // the old knots back.
    if (curve.Count() > 0 && !EqualToDigits(curve.emptyValue, curve.GetKnot(0)->y, 6)) curve.Clear();
    CurveAxis h = AxisFromString(862, 0, 300, name_);
    h.unit = GetTemperatureUnitName();
    const unsigned vertical = button == 1093 ? 863 : button == 1094 ? 864 : 865;
    CurvePointFormat f;
    f.xIsTemperature = true;
    // The flag is zeroed so that it reports this run of the editor alone, then merged with its
    // earlier state, which OnQueryCancel still needs.
    const int before = curve.changed;
    curve.changed = 0;
    RunCurveEditor(curve, h, AxisFromString(vertical, button == 1094 ? 0 : 2, 1, name_), f, nullptr, this);
    if (curve.changed) curveEdited = true;
    curve.changed = curve.changed || before;
    // Fewer than two knots describe no dependence on temperature, so the property falls back to a
    // plain value: the flag goes off and emptyValue becomes the constant. This also covers a box
    // that was ticked and an editor left without drawing anything.
    if (curve.Count() <= 1) {
      if (button == 1093) {
        r_.nonlinear = 0;
        r_.conductivity.x = r_.conductivity.y = curve.emptyValue;
      } else if (button == 1094) {
        sourceCurve_ = 0;
        r_.heatSource.tag = static_cast<std::uint16_t>(r_.heatSource.tag & ~(ItemTag::kCurve | ItemTag::kTable));
        r_.heatSource.constant = curve.emptyValue;
      } else {
        r_.capacityNonlinear = 0;
        r_.specificHeat = curve.emptyValue;
      }
    }
    // The boxes and visibility are refreshed from the flags first. The edits are redrawn
    // separately, because their values may have been replaced above.
    UpdateData(false);
    k_->UpdateAll();
    source_->ShowValue();
    heat_->ShowValue();
  }
  BlockDataHT& r_;
  std::string name_;
  bool threeD_;
  int anisotropic_ = 0, sourceCurve_ = 0;
  kv::ui::CEditSync* k_ = nullptr;
  CEditFormula* source_ = nullptr;
  kv::ui::CEditFloat* heat_ = nullptr;
};

/// The heat transfer edge page: a fixed temperature, or any of heat flux, convection and
/// radiation together, or a condition without a value.
class CEdgeHTPropsGeneral : public FieldPage {
public:
  CEdgeHTPropsGeneral(EdgeDataHT& r, bool threeD) : FieldPage(1025, "General"), r_(r), threeD_(threeD) {
    CheckRow(1137, "Fixed temperature");
    TemperatureField(1110, "Temperature", &r_.temperature, 1049);
    CheckRow(1135, "Heat flux");
    FormulaField(1120, "Heat flux (W/m²)", &r_.heatFlux);
    CheckRow(1125, "Convection");
    FormulaField(1128, "Film coefficient (W/(m²·K))", &r_.convection.coefficient,
                 [](float v) { return CheckNotNegative(v, kMsgFilmCoefficient); });
    TemperatureField(1140, "Ambient temperature", &r_.convection.ambient, 1141);
    CheckRow(1130, "Radiation");
    FormulaField(1133, "Emissivity", &r_.radiation.coefficient, [](float v) { return CheckEmissivity(v); });
    TemperatureField(1143, "Ambient temperature", &r_.radiation.ambient, 1144);
    CheckRow(1146, "Equal temperature along the edge");
    CheckRow(1271, "Even periodic");
    CheckRow(1272, "Odd periodic");
    HelpRow();
    // The order fixes the meaning of each index: 0 is the temperature, 1 to 3 are the flux kinds
    // that may be combined, and 4 to 6 are the conditions without a value. DoDataExchange depends
    // on these positions.
    boxIds_ = {1137, 1135, 1125, 1130, 1146, 1271, 1272};
    boxes_.assign(7, 0);
    if (r_.condition == 1) boxes_[0] = 1;
    // Bit b of fluxFlags belongs to box b + 1: flags 5 (binary 101) tick heat flux and radiation.
    // Conditions 3 to 5 map to boxes 4 to 6 in the same way.
    if (r_.condition == 2)
      for (int b = 0; b < 3; ++b) boxes_[static_cast<std::size_t>(b + 1)] = (r_.fluxFlags >> b) & 1;
    if (r_.condition >= 3 && r_.condition <= 5) boxes_[static_cast<std::size_t>(r_.condition + 1)] = 1;
    // The starting state, against which the first click is recognised as a newly ticked box.
    before_ = boxes_;
  }

protected:
  // The controls exist only after the base call, so the radiation and periodic ones are hidden
  // after it for three-dimensional problems.
  bool OnInitDialog() override {
    FieldPage::OnInitDialog();
    if (threeD_)
      for (int id : {1130, 1133, 1143, 1144, 1271, 1272}) ShowControl(id, false);
    return true;
  }
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    for (std::size_t k = 0; k < boxIds_.size(); ++k) kv::gui::DDX_Check(dx, boxIds_[k], boxes_[k]);
    if (dx.Saving()) {
      // The box just ticked wins. A flux box clears only the boxes outside its group; any other
      // box clears all the rest. With flux and convection on, ticking the fixed temperature leaves
      // box 0 alone, whereas ticking radiation keeps all three. Unticking a box leaves chosen at
      // -1 and clears nothing.
      int chosen = -1;
      for (std::size_t k = 0; k < boxes_.size(); ++k)
        if (boxes_[k] && !before_[k]) {
          chosen = static_cast<int>(k);
          break;
        }
      const bool flux = chosen >= 1 && chosen <= 3;
      if (chosen >= 0) {
        for (std::size_t k = 0; k < boxes_.size(); ++k) {
          const bool isFlux = k >= 1 && k <= 3;
          if (flux ? !isFlux : static_cast<int>(k) != chosen) boxes_[k] = 0;
        }
      }
      // Inverse of the constructor's mapping: boxes 1 and 3 give 1 | 4 = 5 and condition 2. With
      // no box ticked the condition is 0.
      r_.fluxFlags = boxes_[1] | (boxes_[2] << 1) | (boxes_[3] << 2);
      r_.condition = boxes_[0] ? 1 : boxes_[4] ? 3 : boxes_[5] ? 4 : boxes_[6] ? 5 : r_.fluxFlags ? 2 : 0;
    }
    // Taken after the exclusions, so a box cleared by them counts as newly ticked when it is
    // chosen again.
    before_ = boxes_;
    if (!dx.Saving()) EnableBoxSpans();
  }

private:
  EdgeDataHT& r_;
  bool threeD_;
};

// The vertex page of heat transfer: a fixed temperature or a point source, kept as a single
// condition number. The base class's box helpers turn the two boxes into that number and back.
class CNodeHTPropsGeneral : public FieldPage {
public:
  explicit CNodeHTPropsGeneral(VertexDataHT& r) : FieldPage(1026, "General"), r_(r) {
    CheckRow(1108, "Fixed temperature");
    TemperatureField(1110, "Temperature", &r_.temperature, 1059);
    CheckRow(1118, "Point heat source");
    FormulaField(1090, "Heat source (W/m)", &r_.heatSource);
    HelpRow();
    SetConditionBoxes({1108, 1118}, r_.condition);
  }

protected:
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    const int c = ExchangeBoxes(dx);
    // A negative result carries no condition, so the record keeps the one it has.
    if (c >= 0) r_.condition = c;
  }
  // Focus entering one of the condition boxes goes to the box logic; other notifications take the
  // normal path.
  void OnUnmappedNotify(int id, int code) override {
    if (IsBox(id) && code == kv::gui::BN_SETFOCUS) return OnBoxSetFocus(id, true);
    FieldPage::OnUnmappedNotify(id, code);
  }

private:
  VertexDataHT& r_;
};

// ---- stress analysis -----------------------------------------------------------------------

/// A block without all three Young's moduli stores nothing, so the pages that depend on them
/// are disabled from a mark on.
bool HasElasticity(const BlockDataSA& r) { return r.elasticity[0] != 0 && r.elasticity[1] != 0 && r.elasticity[2] != 0; }

/// A stress block page: a mark (an empty static) where the controls that need the elasticity begin.
class SAPage : public FieldPage {
public:
  using FieldPage::FieldPage;

protected:
  // Placed in column 2 of the row added last, so the mark takes no row of its own. At least one
  // row must come before it.
  void NeedsElasticityMark(int id) { layout_.Static(id, {}, row_ - 1, 2); }
  /// The control and every control after it, but for the help button.
  void EnableFrom(int id, bool on) {
    EnableControl(id, on);
    EnableAfter(id, on);
  }
  /// Every control after the control, but for the help button.
  void EnableAfter(int id, bool on) {
    // The span runs to the end of the page and takes the help button with it, which is why that
    // button is enabled again afterwards.
    EnableSpan(id, 0, 0, on);
    EnableControl(ids_help, true);
  }
};

// Elastic constants of a block: elasticity[0..2] are Young's moduli, [3..5] Poisson's ratios and
// [6] the shear modulus. In the isotropic case modulus, ratio and shear modulus depend on each
// other, and the change handlers keep them consistent in both directions. The anisotropy flag is a
// reference shared with the other two pages of the sheet.
class CAreaSAPropsElast : public SAPage {
public:
  CAreaSAPropsElast(BlockDataSA& r, int& anisotropic, int geometryClass)
      : SAPage(1008, "Elasticity"), r_(r), anisotropic_(anisotropic), geometry_(geometryClass) {
    CheckRow(1028, "Anisotropic");
    CoordinateCaptions({31110, 31114, 31118, 31122, 31126, 31130, 31134});
    // Runs after an accepted modulus or ratio. The first modulus going to or from zero switches
    // the dependent fields; an anisotropic shear modulus is independent and is left as entered. g_
    // is assigned further down, which is fine because this runs only on later changes.
    const auto shear = [this] {
      EnableAfter(kNeedsYoung, r_.elasticity[0] != 0);
      if (!anisotropic_) UpdateShear();
    };
    e_ = &SyncField(1500, {"Young's modulus E1 (Pa)", "E2 (Pa)", "E3 (Pa)"}, &r_.elasticity[0],
                    [](float v, bool a) { return CheckMaterialValue(v, a, kMsgYoung); }, &anisotropic_, shear);
    NeedsElasticityMark(kNeedsYoung);
    nu_ = &SyncField(1505, {"Poisson's ratio ν12", "ν23", "ν13"}, &r_.elasticity[3], [](float v, bool) { return CheckPoisson(v); },
                     nullptr, shear);
    // An isotropic shear modulus gives the Poisson's ratio.
    g_ = &FloatField(1049, "Shear modulus G (Pa)", &r_.elasticity[6], [this](float v) {
      // Written as a negation so that NaN is refused together with zero and negative values.
      if (!(v > 0)) return kMsgShear;
      if (anisotropic_) return 0u;
      // From G = E / (2(1 + ν)). With E = 200e9, G = 80e9 gives 1.25 - 1 = 0.25, which is accepted
      // and written to all three ratios. G = 60e9 gives about 0.67 and is refused, leaving the
      // ratios unchanged. The accepted range is thus above E/3 and up to E/2.
      const double nu = r_.elasticity[0] * 0.5 / v - 1;
      if (!(nu >= 0 && nu < 0.5)) return kMsgShearImplied;
      r_.elasticity[3] = r_.elasticity[4] = r_.elasticity[5] = static_cast<float>(nu);
      nu_->UpdateAll();
      return 0u;
    });
    HelpRow();
  }

protected:
  bool OnSetActive() override {
    // Another page may have changed the shared anisotropy flag, or the sheet its axes, while this
    // page was hidden, so its controls are reloaded each time it is shown.
    UpdateData(false);
    return FieldPage::OnSetActive();
  }
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    const int old = anisotropic_;
    kv::gui::DDX_Check(dx, 1028, anisotropic_);
    if (!dx.Saving()) SetCoordinateCaptions(geometry_, r_.polar);
    // Links are set on loading and when the box flips, not on each save.
    if (!dx.Saving() || anisotropic_ != old) {
      e_->SetLinked(!anisotropic_);
      nu_->SetLinked(!anisotropic_);
      // Only the user's return to isotropy recomputes the shear modulus; loading does not, so
      // opening the page leaves the record alone. A failure held for an anisotropic value no
      // longer applies and is cleared.
      if (!anisotropic_ && dx.Saving()) {
        UpdateShear();
        ClearFailure();
      }
    }
    EnableAfter(kNeedsYoung, r_.elasticity[0] != 0);
  }

private:
  /// Poisson's ratios and the shear modulus follow this mark: they wait for a Young's modulus.
  static constexpr int kNeedsYoung = 1051;
  // The opposite direction of the shear field's check: E = 200e9 and ν = 0.25 give 100e9 / 1.25 =
  // 80e9. Reading only the first modulus and ratio is enough because callers use this for
  // isotropic blocks, where the members are linked.
  void UpdateShear() {
    r_.elasticity[6] = static_cast<float>(r_.elasticity[0] * 0.5 / (r_.elasticity[3] + 1));
    g_->ShowValue();
  }
  BlockDataSA& r_;
  int& anisotropic_;
  int geometry_;
  kv::ui::CEditSync* e_ = nullptr;
  kv::ui::CEditSync* nu_ = nullptr;
  kv::ui::CEditFloat* g_ = nullptr;
};

// Thermal expansion, temperature and body force of a block. The mark comes right after the
// anisotropy box, so everything else but the help button stays disabled until all three Young's
// moduli are set.
class CAreaSAPropsLoadings : public SAPage {
public:
  CAreaSAPropsLoadings(BlockDataSA& r, int& anisotropic, bool temperatureDifference, int geometryClass)
      : SAPage(1010, "Loadings"), r_(r), anisotropic_(anisotropic), geometry_(geometryClass) {
    CheckRow(1028, "Anisotropic");
    NeedsElasticityMark(kNeedsElasticity);
    CoordinateCaptions({31170, 31174, 31178});
    // An empty check means the coefficients are not range-checked: a negative expansion is
    // accepted, and only the edit's own error can stop it.
    alpha_ = &SyncField(1520, {"Thermal expansion α1 (1/K)", "α2 (1/K)", "α3 (1/K)"}, r.thermalStrain.c, {}, nullptr);
    // Slot 0 holds a temperature difference and slot 1 a reference temperature; the caption and
    // the slot have to be chosen by the same flag.
    TemperatureField(1042, temperatureDifference ? "Temperature difference" : "Reference temperature",
                     &r.thermalStrain.temperatures[temperatureDifference ? 0 : 1], 1073);
    // Queued only now because the temperature field also takes a caption id. Queued before it,
    // 31182 would go to the temperature and the body forces would be one caption off.
    CoordinateCaptions({31182, 31194});
    FormulaField(1170, "Body force Fx (N/m³)", &r.bodyForce.parts[0]);
    FormulaField(1171, "Body force Fy (N/m³)", &r.bodyForce.parts[1]);
    HelpRow();
  }

protected:
  bool OnSetActive() override {
    UpdateData(false);
    return FieldPage::OnSetActive();
  }
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    const int old = anisotropic_;
    kv::gui::DDX_Check(dx, 1028, anisotropic_);
    if (!dx.Saving()) SetCoordinateCaptions(geometry_, r_.polar);
    if (!dx.Saving() || old != anisotropic_) alpha_->SetLinked(!anisotropic_);
    // Evaluated on each exchange, as the moduli are edited on another page of the sheet.
    EnableFrom(kNeedsElasticity, HasElasticity(r_));
  }

private:
  static constexpr int kNeedsElasticity = 1070;
  BlockDataSA& r_;
  int& anisotropic_;
  int geometry_;
  kv::ui::CEditSync* alpha_ = nullptr;
};

// Allowable stresses: allowable[0..2] are tensions and [3..5] compressions. The first two of each
// are linked edits that may be zero, while the third has its own field, must be above zero when
// typed, and is open only for anisotropic blocks.
class CAreaSAPropsLimits : public SAPage {
public:
  CAreaSAPropsLimits(BlockDataSA& r, int& anisotropic, int geometryClass)
      : SAPage(1009, "Allowable stresses"), r_(r), anisotropic_(anisotropic), geometry_(geometryClass) {
    const auto below0 = [](float v, bool) { return CheckNotNegative(v, kMsgAllowable); };
    CheckRow(1028, "Anisotropic");
    NeedsElasticityMark(kNeedsElasticity);
    // The ids follow the order in which the fields are added: both tensions, both compressions,
    // third tension, third compression. Moving a field means moving its id.
    CoordinateCaptions({31140, 31144, 31148, 31152, 31156, 31160});
    tension_ = &SyncField(1510, {"Tension 1 (Pa)", "Tension 2 (Pa)"}, &r.allowable[0], below0, nullptr);
    compression_ = &SyncField(1512, {"Compression 1 (Pa)", "Compression 2 (Pa)"}, &r.allowable[3], below0, nullptr);
    FloatField(1515, "Third tension (Pa)", &r.allowable[2], [](float v) { return v > 0 ? 0u : kMsgAllowable; });
    FloatField(1514, "Third compression (Pa)", &r.allowable[5], [](float v) { return v > 0 ? 0u : kMsgAllowable; });
    HelpRow();
  }

protected:
  bool OnSetActive() override {
    UpdateData(false);
    return FieldPage::OnSetActive();
  }
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    const int old = anisotropic_;
    kv::gui::DDX_Check(dx, 1028, anisotropic_);
    if (!dx.Saving()) SetCoordinateCaptions(geometry_, r_.polar);
    if (!dx.Saving() || old != anisotropic_) {
      tension_->SetLinked(!anisotropic_);
      compression_->SetLinked(!anisotropic_);
    }
    const bool elastic = HasElasticity(r_);
    EnableFrom(kNeedsElasticity, elastic);
    // Has to follow EnableFrom, which would otherwise enable the two third-direction fields for an
    // isotropic block as well.
    for (int id : {1515, 1514}) EnableControl(id, elastic && anisotropic_ != 0);
  }

private:
  static constexpr int kNeedsElasticity = 1074;
  BlockDataSA& r_;
  int& anisotropic_;
  int geometry_;
  kv::ui::CEditSync* tension_ = nullptr;
  kv::ui::CEditSync* compression_ = nullptr;
};

// The edge page of stress analysis. Per direction, either the displacement is prescribed by three
// coefficients, stored as c, a, b in elements 0 to 2, or a surface force acts; DoDataExchange
// opens the fields that match.
class CEdgeSAPropsGeneral : public FieldPage {
public:
  CEdgeSAPropsGeneral(EdgeDataSA& r, int lengthUnit) : FieldPage(1030, "General"), r_(r) {
    RadioRow(1018, "Cartesian components", "Polar components");
    CheckRow(31350, "Displacement along x fixed: c + a x + b y");
    LengthField(1157, "c (length unit)", &r_.displacementX[0], lengthUnit);
    FloatField(1159, "a", &r_.displacementX[1]);
    FloatField(1161, "b", &r_.displacementX[2]);
    CheckRow(31351, "Displacement along y fixed: c + a x + b y");
    LengthField(1164, "c (length unit)", &r_.displacementY[0], lengthUnit);
    FloatField(1166, "a", &r_.displacementY[1]);
    FloatField(1168, "b", &r_.displacementY[2]);
    FormulaField(1056, "Pressure (Pa)", &r_.pressure);
    FormulaField(1170, "Surface force Fx (Pa)", &r_.surfaceForce.parts[0]);
    FormulaField(1171, "Surface force Fy (Pa)", &r_.surfaceForce.parts[1]);
    HelpRow();
  }

protected:
  void LengthField(int id, const QString& caption, float* bound, int unit) {
    // Caption id 0 is passed directly, so the caption queue is not touched.
    layout_.Static(0, caption, row_, 0);
    layout_.Edit(id, row_++, 1);
    lengths_.push_back(std::make_unique<kv::ui::CEditLength>(bound));
    lengths_.back()->unit = unit;
    OnNotify(kv::gui::EN_CHANGE, id, id, [this, e = lengths_.back().get()](int id) { RecordEditError(id, *e); });
    // lengthIds_ runs parallel to lengths_, and OnInitDialog pairs them by index, so both must
    // grow together.
    lengthIds_.push_back(id);
  }
  bool OnInitDialog() override {
    // These edits are outside the base class's list of closures, so they are attached here, before
    // its initialisation runs.
    for (std::size_t k = 0; k < lengths_.size(); ++k) lengths_[k]->SubclassDlgItem(lengthIds_[k], *this);
    return FieldPage::OnInitDialog();
  }
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    kv::gui::DDX_Radio(dx, 1018, r_.polar);
    kv::gui::DDX_Check(dx, 31350, r_.fixedX);
    kv::gui::DDX_Check(dx, 31351, r_.fixedY);
    // With only x fixed, the x coefficients are open and the x force closed, while the y force and
    // the pressure stay open. Pressure is closed only when both directions are fixed.
    for (int id : {1157, 1159, 1161}) EnableControl(id, r_.fixedX != 0);
    for (int id : {1164, 1166, 1168}) EnableControl(id, r_.fixedY != 0);
    EnableControl(1170, !r_.fixedX);
    EnableControl(1171, !r_.fixedY);
    EnableControl(1056, !(r_.fixedX && r_.fixedY));
  }

private:
  EdgeDataSA& r_;
  std::vector<std::unique_ptr<kv::ui::CEditLength>> lengths_;
  std::vector<int> lengthIds_;
};

// The vertex page of stress analysis: in each direction a fixed displacement excludes the spring
// and the point force. A spring keeps its stiffness in element 0 and its displacement in element
// 1, and the two edits differ in type because only the displacement is a length.
class CNodeSAPropsGeneral : public FieldPage {
public:
  CNodeSAPropsGeneral(VertexDataSA& r, int lengthUnit) : FieldPage(1031, "General"), r_(r) {
    RadioRow(1018, "Cartesian components", "Polar components");
    CheckRow(31350, "Displacement along x fixed");
    Length(1176, "Displacement x", &r_.displacement[0], lengthUnit);
    CheckRow(31351, "Displacement along y fixed");
    Length(1177, "Displacement y", &r_.displacement[1], lengthUnit);
    FloatField(1022, "Spring x stiffness (N/m)", &r_.springX[0]);
    Length(1159, "Spring x displacement", &r_.springX[1], lengthUnit);
    FloatField(1023, "Spring y stiffness (N/m)", &r_.springY[0]);
    Length(1166, "Spring y displacement", &r_.springY[1], lengthUnit);
    FormulaField(1170, "Point force Fx (N/m)", &r_.pointForce.parts[0]);
    FormulaField(1171, "Point force Fy (N/m)", &r_.pointForce.parts[1]);
    HelpRow();
  }

protected:
  void Length(int id, const QString& caption, float* bound, int unit) {
    layout_.Static(0, caption, row_, 0);
    layout_.Edit(id, row_++, 1);
    lengths_.push_back(std::make_unique<kv::ui::CEditLength>(bound));
    lengths_.back()->unit = unit;
    OnNotify(kv::gui::EN_CHANGE, id, id, [this, e = lengths_.back().get()](int id) { RecordEditError(id, *e); });
    lengthIds_.push_back(id);
  }
  bool OnInitDialog() override {
    for (std::size_t k = 0; k < lengths_.size(); ++k) lengths_[k]->SubclassDlgItem(lengthIds_[k], *this);
    return FieldPage::OnInitDialog();
  }
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    kv::gui::DDX_Radio(dx, 1018, r_.polar);
    kv::gui::DDX_Check(dx, 31350, r_.fixedX);
    kv::gui::DDX_Check(dx, 31351, r_.fixedY);
    EnableControl(1176, r_.fixedX != 0);
    EnableControl(1177, r_.fixedY != 0);
    // The spring and the force of a direction close together when its displacement is fixed. Each
    // direction is handled by itself, so x may be fixed while y has a spring.
    for (int id : {1022, 1159, 1170}) EnableControl(id, !r_.fixedX);
    for (int id : {1023, 1166, 1171}) EnableControl(id, !r_.fixedY);
  }

private:
  VertexDataSA& r_;
  std::vector<std::unique_ptr<kv::ui::CEditLength>> lengths_;
  std::vector<int> lengthIds_;
};

}  // namespace

// The page works on a local record, and the label is written only by the callback given to
// FinishLabelEdit, so cancelling leaves it as it was. The page is declared after the record whose
// address its edits hold, and before the sheet that shows it.
int EditBlockHT(LabelData& label, const ProblemDescriptor& problem) {
  BlockDataHT record;
  record.LoadFromLabel(label);
  CAreaHTPropsGeneral page(record, NameOf(label), problem.Is3D());
  CDataPropertySheet sheet(label, problem.Is3D());
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  if (result != kv::gui::IDOK) return 0;
  const bool changed = page.curveEdited || StoredFormDiffers(record, label);
  return FinishLabelEdit(true, changed, [&] { record.StoreToLabel(label); });
}

int EditEdgeHT(LabelData& label, const ProblemDescriptor& problem) {
  EdgeDataHT record;
  record.LoadFromLabel(label);
  CEdgeHTPropsGeneral page(record, problem.Is3D());
  CDataPropertySheet sheet(label, problem.Is3D());
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  if (result != kv::gui::IDOK) return 0;
  // The comparison reloads the record after storing it, so the callback can store the same record
  // again without converting its temperatures twice.
  return FinishLabelEdit(true, StoredFormDiffers(record, label), [&] { record.StoreToLabel(label); });
}

int EditVertexHT(LabelData& label, const ProblemDescriptor& problem) {
  VertexDataHT record;
  record.LoadFromLabel(label);
  CNodeHTPropsGeneral page(record);
  CDataPropertySheet sheet(label, problem.Is3D());
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  if (result != kv::gui::IDOK) return 0;
  // As for the edge: a vertex sheet closed with OK counts as changed only if the stored items
  // differ.
  return FinishLabelEdit(true, StoredFormDiffers(record, label), [&] { record.StoreToLabel(label); });
}

/// The block sheet of stress analysis: the axes of anisotropy are the sheet's own choice,
/// below the pages; a change relabels the page shown.
class CAreaSAProps : public CDataPropertySheet {
public:
  // polar_ refers to the same int the pages read as r_.polar, so a change here is visible to them
  // without being passed on.
  CAreaSAProps(const LabelData& label, int& polar) : CDataPropertySheet(label, false), polar_(polar) {
    for (int k = 0; k < 2; ++k) {
      auto* radio = new QRadioButton(kv::gui::ToQString(kv::common::LoadResString(k == 0 ? 31205u : 31206u)));
      radio->setProperty("kvId", k == 0 ? 1018 : 1019);
      // Without Qt's own exclusion a click on the checked radio would uncheck it and a click on
      // the other would leave both checked. OnAxes therefore sets both from polar_ after each
      // click.
      radio->setAutoExclusive(false);
      radio->setChecked(polar_ == k);
      radios_[k] = radio;
      AddSheetControl(radio);
      // Connected to clicked, which setChecked does not emit, so OnAxes can set the radios without
      // calling itself.
      QObject::connect(radio, &QRadioButton::clicked, this, [this, k] { OnAxes(k); });
      radio->installEventFilter(this);
    }
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Moving to the axes while the page holds a failure: the page says why.
    if (event->type() == QEvent::FocusIn && (watched == radios_[0] || watched == radios_[1]))
      if (auto* page = dynamic_cast<CLabelPage*>(GetActivePage()); page && page->validation.failed) page->ReportError();
    // The focus event is passed on rather than consumed, whether or not an error was reported.
    return CDataPropertySheet::eventFilter(watched, event);
  }

private:
  void OnAxes(int polar) {
    auto* page = dynamic_cast<CLabelPage*>(GetActivePage());
    // A page that holds a failure keeps the axes as they are.
    if (page && page->validation.failed) polar = polar_;
    polar_ = polar;
    for (int k = 0; k < 2; ++k) radios_[k]->setChecked(polar_ == k);
    // Reloads the visible page so that its coordinate captions follow the new axes. The others
    // catch up in their OnSetActive.
    if (page) page->UpdateData(false);
  }
  int& polar_;
  QRadioButton* radios_[2] = {nullptr, nullptr};
};

int EditBlockSA(LabelData& label, const ProblemDescriptor& problem) {
  // One flag decides how the temperatures are loaded, which slot the loadings page edits and how
  // they are stored; the three uses have to agree.
  const bool difference = !problem.hasLinkType2;
  BlockDataSA loaded;
  // The untouched record is kept beside the working copy, because the change test here compares
  // the two records instead of a scratch label.
  loaded.LoadFromLabel(label, difference);
  BlockDataSA copy = loaded;
  // One flag for the three pages, from every member the pages link, so opening a page of an
  // anisotropic block never copies one member over the others.
  int anisotropic = copy.IsAnisotropic() ? 1 : 0;
  CAreaSAPropsElast elast(copy, anisotropic, problem.geometryClass);
  CAreaSAPropsLoadings loadings(copy, anisotropic, difference, problem.geometryClass);
  CAreaSAPropsLimits limits(copy, anisotropic, problem.geometryClass);
  CAreaSAProps sheet(label, copy.polar);
  sheet.AddPage(&elast);
  sheet.AddPage(&loadings);
  sheet.AddPage(&limits);
  const int result = sheet.DoModal();
  // The third allowable stresses belong to anisotropic blocks only. They are zeroed before Differs
  // runs, so the comparison sees the values that would be stored.
  if (!anisotropic) copy.allowable[2] = copy.allowable[5] = 0;
  return FinishLabelEdit(result == kv::gui::IDOK, copy.Differs(loaded), [&] { copy.StoreToLabel(label, difference); });
}

int EditEdgeSA(LabelData& label, const ProblemDescriptor& problem) {
  EdgeDataSA record;
  record.LoadFromLabel(label);
  CEdgeSAPropsGeneral page(record, problem.lengthUnit);
  CDataPropertySheet sheet(label, false);
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  // The page only disables the force of a fixed direction, so a value or formula typed earlier is
  // still in the record. It is replaced by a constant 0 before the comparison and the store.
  if (record.fixedX) record.surfaceForce.parts[0].SetConstant(0);
  if (record.fixedY) record.surfaceForce.parts[1].SetConstant(0);
  if (result != kv::gui::IDOK) return 0;
  return FinishLabelEdit(true, StoredFormDiffers(record, label), [&] { record.StoreToLabel(label); });
}

int EditVertexSA(LabelData& label, const ProblemDescriptor& problem) {
  VertexDataSA record;
  record.LoadFromLabel(label);
  CNodeSAPropsGeneral page(record, problem.lengthUnit);
  CDataPropertySheet sheet(label, false);
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  // Same rule as for an edge: a fixed displacement leaves no point force in its direction. The
  // spring values are not reset here.
  if (record.fixedX) record.pointForce.parts[0].SetConstant(0);
  if (record.fixedY) record.pointForce.parts[1].SetConstant(0);
  if (result != kv::gui::IDOK) return 0;
  return FinishLabelEdit(true, StoredFormDiffers(record, label), [&] { record.StoreToLabel(label); });
}

}  // namespace kv::datagui

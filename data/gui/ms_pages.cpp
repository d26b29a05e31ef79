// The magnetostatic block page (also transient magnetics): permeability as a pair of values
// or a B-H curve, coercive force, source with its flags, and for transient magnetics the
// conductivity as a formula or a curve over temperature with the block's temperature.
#include <QCheckBox>
#include <cmath>
#include <cstring>

#include "common/resource_texts.h"
#include "data/editing/label_edits.h"
#include "data/gui/control_groups.h"
#include "data/gui/curve_editor.h"
#include "data/gui/formula_edits.h"
#include "data/gui/label_page_ids.h"
#include "data/gui/label_sheet.h"
#include "data/gui/pages.h"
#include "data/kinds/kinds.h"
#include "data/records/label_records.h"
#include "kit/format/rounding.h"
#include "kit/format/temperature_units.h"
#include "ui/gui/controls/edit_controls.h"

namespace kv::datagui {

using namespace ids;
using kv::data::ReluctivityFromShown;
using kv::physics::kShownInverseMu0;
using kv::physics::kShownMu0;

// The string resource carries the heading, name and unit on its first three lines. The function
// has external linkage because other_pages.cpp declares it again by hand and calls it; a changed
// signature must be changed there too.
CurveAxis AxisFromString(unsigned id, int kind, double extent, const std::string& title) {
  const std::string text = kv::common::LoadResString(id);
  CurveAxis a;
  a.heading = kv::common::GetLine(text, 0);
  a.name = kv::common::GetLine(text, 1);
  a.unit = kv::common::GetLine(text, 2);
  a.valueKind = kind;
  a.defaultExtent = extent;
  a.title = title;
  return a;
}

namespace {

constexpr int kSourceFlag2 = 1085, kSeparate0 = 31306, kSeparate1 = 31307, kLinkCaption = 1035;

// The page writes straight into the caller's copy through references, so nothing has to be
// collected when the sheet closes. The B-H curve is the exception: curve_ refers to the curve of
// the loaded record, not to the one in the copy. EditBlockMS relies on this split when it stores
// the result.
class CAreaMSPropsCommon : public CLabelPage {
public:
  // The permeability pair must already hold shown values, not reluctivities, because group_ takes
  // the address of x and its linked state is read at once. x and y are used as two adjacent
  // floats.
  CAreaMSPropsCommon(BlockDataMS& copy, CSpline& curve, const ProblemDescriptor& problem, const char* labelName)
      : CLabelPage(kAreaMS, QStringLiteral("General")),
        copy_(copy),
        curve_(curve),
        problem_(problem),
        labelName_(labelName),
        group_(kFirstValue, kSecondValue, &copy.permeability.x),
        magnitude_(&copy.coerciveForce.magnitude),
        angle_(&copy.coerciveForce.angle),
        source_(&copy.source),
        conductivityGroup_(*this, copy.conductivity, copy.temperature, labelName) {
    // Anisotropy is not stored in the record. It follows from the pair, and a pair the group
    // reports as linked starts as isotropic.
    anisotropic_ = group_.linked ? 0 : 1;
    const std::pair<int, int> roles[] = {{1, kConductivity}, {2, 1048}, {3, 1052}, {4, kConductivityCurveBox},
                                         {5, kConductivityCurveButton}, {6, kTemperature}, {7, 1032}, {8, kTemperatureUnit}};
    for (auto [role, id] : roles) conductivityGroup_.SetRole(role, id);
    PageLayout l(this, kAreaMS);
    // Window order: the curve button, the linear controls up to the unit choice, then the
    // nonlinear box and everything that needs a permeability.
    l.Radio(kAxesCartesian, "Cartesian axes", 0, 0, true);
    l.Radio(kAxesPolar, "Polar axes", 0, 1);
    // SwitchNonlinear and Enabling hide everything from this button to kUnitAbsolute as one span,
    // so a control inserted between the two disappears with the linear controls.
    l.Button(kCurveButton, "Edit B-H curve...", 1, 1);
    l.Static(kPermeabilityCaption1, "", 2, 0);
    l.Edit(kFirstValue, 2, 1);
    l.Static(kPermeabilityCaption2, "", 3, 0);
    l.Edit(kSecondValue, 3, 1);
    l.Check(kAnisotropic, "Anisotropic", 4, 0);
    l.Radio(kUnitRelative, "Relative", 5, 0, true);
    l.Radio(kUnitAbsolute, "Absolute (H/m)", 5, 1);
    l.Check(kNonlinear, "Nonlinear (B-H curve)", 1, 0);
    l.Static(1081, "Coercive force Hc (A/m), direction (°)", 6, 0, 2);
    l.Edit(kCoerciveMagnitude, 7, 0);
    l.Edit(kCoerciveAngle, 7, 1);
    l.Static(31012, "Source", 8, 0);
    l.Edit(kSourceValue, 8, 1);
    l.Radio(kSourceUniform, "Current density (A/m²)", 9, 0, true);
    l.Radio(kSourceTotal, "Total current (A)", 9, 1);
    l.Check(kSourceFlag2, "Density falls as 1/r", 10, 0);
    l.Radio(kSeparate0, "Each conductor", 11, 0, true);
    l.Radio(kSeparate1, "All conductors together", 11, 1);
    l.Static(kLinkCaption, "", 12, 0, 2);
    l.Button(1524, "?", 13, 1);
    l.Static(1048, "Conductivity g (S/m)", 14, 0);
    l.Edit(kConductivity, 14, 1);
    l.Static(1052, "", 15, 0);
    l.Check(kConductivityCurveBox, "Conductivity depends on temperature", 16, 0);
    l.Button(kConductivityCurveButton, "Edit curve...", 16, 1);
    l.Static(1032, "Temperature", 17, 0);
    l.Edit(kTemperature, 17, 1);
    l.Static(kTemperatureUnit, "", 18, 1);
    for (int id : {kFirstValue, kSecondValue})
      OnNotify(kv::gui::EN_CHANGE, id, id, [this](int id) { OnPermeabilityChange(id); });
    OnNotify(kv::gui::EN_CHANGE, kCoerciveMagnitude, kCoerciveAngle, [this](int id) {
      RecordEditError(id, id == kCoerciveMagnitude ? magnitude_ : angle_);
      Enabling(false);
    });
    // Deleting the source text also puts the choice between separate and joint conductors back to
    // its first option. A typed 0 does not, because the text is then not empty.
    OnNotify(kv::gui::EN_CHANGE, kSourceValue, kSourceValue, [this](int id) {
      RecordEditError(id, source_);
      if (copy_.source.constant == 0 && source_.Text().empty()) {
        copy_.sourceFlag1 = 0;
        UpdateData(false);
      }
      Enabling(false);
    });
    // A text that cannot be read ends the handler. A value that can be read but is not valid is
    // reported and still reaches Enabling, since the presence of a conductivity decides the source
    // captions and choices.
    OnNotify(kv::gui::EN_CHANGE, kConductivity, kConductivity, [this](int id) {
      if (!RecordEditError(id, conductivityGroup_.Formula())) return;
      if (!conductivityGroup_.IsValid()) FailRes(id, kv::data::kMsgConductivity);
      Enabling(false);
    });
    OnNotify(kv::gui::EN_CHANGE, kTemperature, kTemperature,
             [this](int id) { RecordEditError(id, conductivityGroup_.Temperature()); });
    // UpdateData runs the exchange first, and there SwitchNonlinear passes the shown permeability
    // on to the curve as its starting value. The editor then opens at once, but not when the box
    // was just cleared or a field holds an error.
    OnNotify(kv::gui::BN_CLICKED, kNonlinear, kNonlinear, [this](int) {
      UpdateData(true);
      if (!validation.failed && copy_.nonlinear) EditCurve();
    });
    OnNotify(kv::gui::BN_CLICKED, kCurveButton, kCurveButton, [this](int) { EditCurve(); });
    // While the curve button has the focus it is the default button, so Enter opens the curve;
    // losing the focus gives that role back to OK.
    OnNotify(kv::gui::BN_SETFOCUS, kCurveButton, kCurveButton, [this](int id) {
      engine.OnButtonSetFocus(id);
      if (!validation.failed) SetDefaultButton(id);
    });
    OnNotify(kv::gui::BN_KILLFOCUS, kCurveButton, kCurveButton, [this](int) { SetDefaultButton(kv::gui::IDOK); });
    // Outside a conducting transient block, choosing a density drops the split between conductors
    // as well, and the flags are shown before they are read back. A conducting block keeps its
    // split, which has a meaning there for both kinds of source.
    OnNotify(kv::gui::BN_CLICKED, kSourceUniform, kSourceUniform, [this](int) {
      if (!(T7() && HasConductivity())) {
        copy_.sourceFlag0 = copy_.sourceFlag1 = 0;
        UpdateData(false);
      }
      UpdateData(true);
    });
    OnNotify(kv::gui::BN_CLICKED, kConductivityCurveBox, kConductivityCurveButton, [this](int id) {
      UpdateData(true);
      conductivityGroup_.OnClick(id);
      if (conductivityGroup_.curveEdited) curveEdited = true;
      Enabling(false);
    });
  }

  // Read by EditBlockMS after the sheet closes, to know in which unit the copy was left.
  int unit = 0;  ///< 0 relative, 1 absolute
  // Set by an edit of either the B-H curve or the conductivity curve and not cleared again by the
  // page.
  bool curveEdited = false;

protected:
  bool OnInitDialog() override {
    group_.SubclassAll(*this);
    magnitude_.SubclassDlgItem(kCoerciveMagnitude, *this);
    angle_.SubclassDlgItem(kCoerciveAngle, *this);
    conductivityGroup_.SubclassControls();
    source_.SubclassDlgItem(kSourceValue, *this);
    if (problem_.hasLinkType5) SetDlgItemText(kLinkCaption, QString::fromStdString(kv::common::LoadResString(30014)));
    CLabelPage::OnInitDialog();
    return true;
  }

  bool OnSetActive() override {
    Enabling(false);
    return CLabelPage::OnSetActive();
  }

  bool OnQueryCancel() override {
    if (copy_.nonlinear && curveEdited) return AskResQuestion(kv::data::kMsgCancelCurve);
    return true;
  }

  // The old values are taken before the exchange so that a save acts on real changes alone, while
  // a load refreshes everything. SetLinked comes last because SwitchNonlinear may clear
  // anisotropic_ on the way.
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    const int oldUnit = unit, oldAniso = anisotropic_, oldNonlinear = copy_.nonlinear, oldPolar = copy_.polar;
    kv::gui::DDX_Radio(dx, kUnitRelative, unit);
    kv::gui::DDX_Check(dx, kAnisotropic, anisotropic_);
    kv::gui::DDX_Check(dx, kNonlinear, copy_.nonlinear);
    kv::gui::DDX_Radio(dx, kAxesCartesian, copy_.polar);
    kv::gui::DDX_Radio(dx, kSourceUniform, copy_.sourceFlag0);
    kv::gui::DDX_Check(dx, kSourceFlag2, copy_.sourceFlag2);
    kv::gui::DDX_Radio(dx, kSeparate0, copy_.sourceFlag1);
    const bool saving = dx.Saving();
    if (!saving || copy_.polar != oldPolar) {
      const int n = (problem_.geometryClass == 1 ? 2 : 0) + copy_.polar;
      SetItemTextFromString(kPermeabilityCaption1, n);
      SetItemTextFromString(kPermeabilityCaption2, n);
    }
    if (!saving || copy_.nonlinear != oldNonlinear) SwitchNonlinear(saving);
    if (saving && unit != oldUnit) {
      // unit already holds the new choice here. Going to absolute, a relative 1000 becomes about
      // 0.001257 H/m; going back multiplies by the inverse.
      const float f = unit == 1 ? kShownMu0 : kShownInverseMu0;
      copy_.permeability.x *= f;
      copy_.permeability.y *= f;
      group_.UpdateAll();
    }
    conductivityGroup_.Exchange(dx);
    // A load passes true, so filling the controls does not itself reset the source kind of a block
    // without a source.
    Enabling(!saving);
    if (!saving || anisotropic_ != oldAniso) group_.SetLinked(!anisotropic_);
  }

protected:
  /// The coercive force and the source show how to write a formula; a source control that a
  /// circuit drives (a conducting block of a transient problem with a circuit, the control
  /// disabled) says so.
  QString GetToolTipText(int id) const override {
    const auto text = [](unsigned string) { return QString::fromStdString(kv::common::LoadResString(string)); };
    const kv::gui::Control* c = GetDlgItem(id);
    // Being disabled is not proof of a circuit, since a block without permeability has its source
    // disabled too; hence the further conditions, which match the last step of Enabling.
    const bool driven = c != nullptr && !c->IsEnabled() && problem_.hasCircuit && T7() && HasConductivity();
    switch (id) {
      case kCoerciveMagnitude:
      case kCoerciveAngle: return text(40050);
      case kSourceValue: return text(driven ? 40052 : 40050);
      case kSourceFlag2:
      case kSourceUniform:
      case kSourceTotal:
      case kSeparate0:
      case kSeparate1: return driven ? text(40052) : QString();
      case ids::kHelp:
      case 1524: return text(40051);
      default: return CLabelPage::GetToolTipText(id);
    }
  }

private:
  bool T7() const { return problem_.kind == 7; }
  bool HasConductivity() const { return conductivityGroup_.HasValue(); }
  // True when the block holds a material: a nonzero first permeability, or a B-H curve, which
  // needs no constant.
  bool P() const { return copy_.permeability.x != 0 || copy_.nonlinear; }

  // In a nonlinear block the pair is hidden and its changes are ignored. The index relies on the
  // two edit ids being consecutive.
  void OnPermeabilityChange(int id) {
    if (copy_.nonlinear) return;
    auto& edit = *group_.edits[static_cast<std::size_t>(id - kFirstValue)];
    if (!RecordEditError(id, edit)) return;
    if (unsigned m = kv::data::CheckMaterialValue(*edit.value, anisotropic_ != 0, kv::data::kMsgPermeability)) {
      FailRes(id, m);
      return;
    }
    Enabling(false);
  }

  /// The page's f(v): shown permeability to reluctivity and back.
  float F(float v) const { return ReluctivityFromShown(v, unit == 0); }

  // curve_.emptyValue carries the material between the two modes as a reluctivity. Only a save
  // converts it; a load just shows the controls of the current mode.
  void SwitchNonlinear(bool saving) {
    if (copy_.nonlinear) {
      if (saving) {
        // The value comes from the current field of the pair. Without a positive permeability the
        // curve starts from that of vacuum.
        const float shown = copy_.permeability.x != 0 ? (&copy_.permeability.x)[group_.current] : 0;
        curve_.emptyValue = shown > 0 ? F(shown) : kShownInverseMu0;
        anisotropic_ = 0;
      }
      // The span includes the curve button, so the button must be shown again after the span is
      // hidden. The linear branch does the reverse.
      HideSpan(kCurveButton, kUnitAbsolute, 0, true);
      ShowControl(kCurveButton, true);
      ShowControl(kAnisotropic, false);
    } else {
      if (saving && curve_.emptyValue > 0) {
        copy_.permeability.x = copy_.permeability.y = F(curve_.emptyValue);
        group_.UpdateAll();
      }
      HideSpan(kCurveButton, kUnitAbsolute, 0, false);
      ShowControl(kCurveButton, false);
    }
  }

  // The steps go from coarse to fine: the first span follows the permeability, later lines narrow
  // it by conductivity, geometry and source, and the circuit rule comes last because it overrides
  // what was enabled before it. Changing this order would enable controls that should stay off.
  void Enabling(bool fromExchange) {
    const bool p = P(), t7c = T7() && HasConductivity();
    EnableSpan(kNonlinear, 0, 0, p);
    if (copy_.nonlinear) {
      ShowControl(kAnisotropic, false);
      HideSpan(kCurveButton, kUnitAbsolute, 0, true);
    }
    for (int id : {1048, kConductivity, 1052, kConductivityCurveBox, kConductivityCurveButton, 1032, kTemperature, kTemperatureUnit})
      EnableControl(id, T7() && p);
    if (T7() && p) {
      // Only the controls of the group's mode.
      EnableControl(kConductivity, !conductivityGroup_.IsCurve());
      EnableControl(kConductivityCurveButton, conductivityGroup_.IsCurve());
    }
    if (!p) return;
    const bool axisymmetric = problem_.geometryClass == 1;
    ShowControl(kSourceFlag2, axisymmetric && !t7c);
    // A formula counts as a source even when its constant is 0, and a conducting transient block
    // counts as having one without any entry.
    const bool source = copy_.source.constant != 0 || !source_.Text().empty() || t7c;
    EnableControl(kSourceUniform, source);
    EnableControl(kSourceTotal, source);
    if (!source && !fromExchange) copy_.sourceFlag0 = 0;
    const int line = (t7c ? 2 : 0) + (axisymmetric ? 1 : 0);
    SetItemTextFromString(kSourceUniform, 31030, line);
    SetItemTextFromString(kSourceTotal, 31031, line);
    EnableControl(kSeparate0, t7c || copy_.sourceFlag0);
    EnableControl(kSeparate1, t7c || copy_.sourceFlag0);
    EnableControl(kSourceFlag2, axisymmetric && (copy_.source.constant != 0 || !source_.Text().empty()) && copy_.sourceFlag0);
    // A conducting block of a transient problem with a circuit takes its source from the circuit.
    if (problem_.hasCircuit && t7c)
      for (int id : {31012, kSourceValue, kSourceUniform, kSourceTotal, kSourceFlag2, kSeparate0, kSeparate1}) EnableControl(id, false);
  }

  void EditCurve() {
    const auto [hx, hy] = copy_.coerciveForce.PolarToCartesian();
    CurvePointFormat f;
    // The offset is the length of the coercive force, so its direction and sign drop out: 100 A/m
    // at 30° gives components 86.6 and 50, and again 100.
    f.yOffset = std::hypot(hx, hy);
    f.swapAxes = true;
    f.firstPointFixed = true;
    // A curve fits only the permeability it starts with. If it began at reluctivity 795.8 and the
    // user has since entered a relative 2000 (397.9), the old points are dropped and a new curve
    // starts at the origin with the new value.
    if (curve_.Count() == 0 || !EqualToDigits(curve_.emptyValue, curve_.GetKnot(0)->b, 6)) {
      curve_.Clear();
      curve_.SetPoint(0, 0);
      curve_.GetKnot(0)->b = curve_.emptyValue;
    }
    // The flag is cleared around the editor to see whether this run changed anything, then merged
    // with its earlier state so that a previous change is not lost.
    const int before = curve_.changed;
    curve_.changed = 0;
    RunCurveEditor(curve_, AxisFromString(861, 2, 0, labelName_), AxisFromString(860, 2, 2, labelName_), f, nullptr,
                   this);
    if (curve_.changed) curveEdited = true;
    curve_.changed = curve_.changed || before;
    // The fixed origin counts as a point, so a curve needs at least two more. With fewer the block
    // becomes linear again; the permeability is set here by hand because SwitchNonlinear(false)
    // does not touch it.
    if (curve_.Count() <= 2) {
      copy_.nonlinear = 0;
      UpdateData(false);
      if (curve_.emptyValue > 0) copy_.permeability.x = copy_.permeability.y = F(curve_.emptyValue);
      group_.UpdateAll();
      SwitchNonlinear(false);
      // The curve button that opened the editor is now hidden, so the focus and the default button
      // have to move elsewhere.
      if (auto* c = GetDlgItem(kNonlinear)) c->Widget()->setFocus();
      SetDefaultButton(kv::gui::IDOK);
    }
    Enabling(false);
  }

  BlockDataMS& copy_;
  CSpline& curve_;
  const ProblemDescriptor& problem_;
  std::string labelName_;
  kv::ui::CEditSync group_;
  CEditFormula magnitude_, angle_, source_;
  CurveValueGroup conductivityGroup_;
  int anisotropic_ = 0;
};

}  // namespace

// Returns 0 on cancel, otherwise what FinishLabelEdit reports. The record holds reluctivities, so
// the pair is converted to permeabilities before the page is built and back after the sheet
// closes.
int EditBlockMS(LabelData& label, const ProblemDescriptor& problem) {
  BlockDataMS loaded;
  loaded.LoadFromLabel(label);
  BlockDataMS copy = loaded;
  // A label without data starts as vacuum.
  if (label.items.empty()) copy.permeability = StoredReluctivityPair(1);
  // The page shows permeabilities, relative to vacuum.
  if (copy.permeability.x != 0 || copy.permeability.y != 0) {
    copy.permeability.x = ReluctivityFromShown(copy.permeability.x, true);
    copy.permeability.y = ReluctivityFromShown(copy.permeability.y, true);
  }
  // The name field is at most 16 characters and may fill them without a terminator, hence strnlen.
  CAreaMSPropsCommon page(copy, loaded.bhCurve, problem, std::string(label.name, strnlen(label.name, 16)).c_str());
  // The sheet comes after its pages, so it ends first and hands them back.
  CDataPropertySheet sheet(label, false);
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  if (copy.permeability.x != 0 || copy.permeability.y != 0) {
    copy.permeability.x = ReluctivityFromShown(copy.permeability.x, page.unit == 0);
    copy.permeability.y = ReluctivityFromShown(copy.permeability.y, page.unit == 0);
  }
  if (result != kv::gui::IDOK) return 0;
  // Comparing the records cannot reveal an edited B-H curve, since the page changed it inside
  // loaded itself; curveEdited reports it.
  const bool changed = kv::data::BlockMSChanged(copy, loaded, page.curveEdited);
  return kv::data::FinishLabelEdit(true, changed, [&] {
    // The edited curve must be set aside first: the assignment from copy would replace it with the
    // curve as it was before the dialog.
    CSpline curve = loaded.bhCurve;
    loaded = copy;
    loaded.bhCurve = curve;
    loaded.StoreToLabel(label);
  });
}

}  // namespace kv::datagui

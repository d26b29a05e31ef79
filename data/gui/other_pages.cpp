// The label sheets of heat transfer, stress analysis, DC conduction, AC magnetics, AC
// conduction and transient electric problems (block pages; and the edge and vertex pages of
// the kinds that do not share the electrostatic ones).
#include <QAbstractButton>
#include <QCheckBox>
#include <cmath>
#include <cstring>

#include "common/resource_texts.h"
#include "data/editing/label_edits.h"
#include "data/gui/control_groups.h"
#include "data/gui/curve_editor.h"
#include "data/gui/field_page.h"
#include "data/gui/label_page_ids.h"
#include "data/gui/pages.h"
#include "data/kinds/kinds.h"
#include "data/records/label_records.h"
#include "kit/format/rounding.h"
#include "kit/format/temperature_units.h"

namespace kv::datagui {

using namespace kv::data;
using kv::physics::kShownEpsilon0;
using kv::physics::kShownInverseEpsilon0;
using kv::physics::kShownInverseMu0;
using kv::physics::kShownMu0;

// Defined in ms_pages.cpp. The two signatures must stay equal, or the program no longer links.
CurveAxis AxisFromString(unsigned id, int kind, double extent, const std::string& title);

namespace {

// The name may occupy all 16 characters without a terminator, so its length is bounded.
std::string NameOf(const LabelData& label) { return std::string(label.name, strnlen(label.name, 16)); }

// Puts the arguments in the order the pair checks need. The result is a message id, with 0 for an
// accepted value.
unsigned MaterialCheck(unsigned message, float v, bool aniso) { return CheckMaterialValue(v, aniso, message); }

/// A curve over temperature (or another axis) for a property given as a value or a curve:
/// the curve is kept only when its cached value is its first y; afterwards a curve of at most
/// one knot means a constant again.
bool EditValueCurve(CSpline& curve, CurveAxis h, CurveAxis v, bool xTemperature, QWidget* parent) {
  // If the constant has become 7 since a curve starting at 5 was drawn, the curve no longer
  // belongs to the property and the editor opens empty. Six digits leave room for rounding.
  if (curve.Count() > 0 && !EqualToDigits(curve.emptyValue, curve.GetKnot(0)->y, 6)) curve.Clear();
  CurvePointFormat f;
  f.xIsTemperature = xTemperature;
  // The temperature unit depends on the program's setting, so it replaces the one from the string
  // resource.
  if (xTemperature) h.unit = GetTemperatureUnitName();
  RunCurveEditor(curve, h, v, f, nullptr, parent);
  return curve.Count() > 1;
}

// ---- AC conduction block -----------------------------------------------------------------

class CAreaECPropsGeneral : public FieldPage {
public:
  // In this record first is the permittivity pair and second the conductivity pair. The
  // constructor turns the caller's permittivity into relative values in place, so EditBlockEC must
  // undo this after the sheet closes, whichever way it closes.
  CAreaECPropsGeneral(BlockDataEC& r, int geometryClass) : FieldPage(1269, "General"), r_(r), geometry_(geometryClass) {
    r_.first.x *= kShownInverseEpsilon0;
    r_.first.y *= kShownInverseEpsilon0;
    // One flag serves both pairs: permittivities 2 and 2 with conductivities 1 and 3 make the
    // whole block anisotropic, and both pairs then show two independent fields.
    anisotropic_ = (r_.first.x != r_.first.y || r_.second.x != r_.second.y) ? 1 : 0;
    RadioRow(1018, "Cartesian axes", "Polar axes");
    RadioRow(1026, "Relative permittivity", "Absolute (F/m)");
    CheckRow(1028, "Anisotropic");
    // The check receives the address of the flag, so it follows the box as the user changes it.
    // The conductivity check below has no such dependence and merely refuses negative values.
    eps_ = &PairField(1022, "Permittivity ε1", "Permittivity ε2", &r_.first.x,
                      [](float v, bool a) { return MaterialCheck(kMsgPermittivity, v, a); }, &anisotropic_);
    g_ = &PairField(1266, "Conductivity g1 (S/m)", "Conductivity g2 (S/m)", &r_.second.x,
                    [](float v, bool) { return CheckNotNegative(v, kMsgConductivity); }, nullptr);
    eps_->SetLinked(!anisotropic_);
    g_->SetLinked(!anisotropic_);
    HelpRow();
  }
  // 0 means relative, 1 absolute; EditBlockEC reads it after the dialog.
  int unit = 0;

protected:
  // The unit and the anisotropy act on a change, found by comparing with the values from before
  // the exchange. Without the comparison each save would scale the permittivity once more.
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    const int oldUnit = unit, oldAniso = anisotropic_;
    kv::gui::DDX_Radio(dx, 1018, r_.polar);
    kv::gui::DDX_Radio(dx, 1026, unit);
    kv::gui::DDX_Check(dx, 1028, anisotropic_);
    if (dx.Saving() && unit != oldUnit) {
      // unit is the new choice here: going to absolute, a relative 2 becomes about 1.771e-11 F/m,
      // and going back multiplies by the inverse.
      const float f = unit == 1 ? kShownEpsilon0 : kShownInverseEpsilon0;
      r_.first.x *= f;
      r_.first.y *= f;
      eps_->UpdateAll();
    }
    if (!dx.Saving() || anisotropic_ != oldAniso) {
      eps_->SetLinked(!anisotropic_);
      g_->SetLinked(!anisotropic_);
    }
    (void)geometry_;
  }
  // The two conductivities must be both zero or both nonzero. 0 and 0 is a block that does not
  // conduct and passes; 5 and 0 is refused, and the focus goes to the current field of the pair,
  // 1266 or 1267.
  bool OnApply() override {
    if ((r_.second.x == 0) != (r_.second.y == 0)) {
      if (auto* c = GetDlgItem(1266 + g_->current)) c->SetFocusSelectAll();
      ShowResMessage(kMsgConductivityPair);
      return false;
    }
    return FieldPage::OnApply();
  }

private:
  BlockDataEC& r_;
  int geometry_;
  int anisotropic_ = 0;
  kv::ui::CEditSync* eps_ = nullptr;
  kv::ui::CEditSync* g_ = nullptr;
};

// The page works on copy while loaded stays as read, so that the two can be compared at the end.
// An empty label gets the permittivity of vacuum, which the page shows as a relative 1.
int EditBlockEC(LabelData& label, const ProblemDescriptor& problem) {
  BlockDataEC loaded;
  loaded.LoadFromLabel(label);
  BlockDataEC copy = loaded;
  // A label without data starts as vacuum.
  if (label.items.empty()) copy.first = StoredPermittivityPair(1);
  CAreaECPropsGeneral page(copy, problem.geometryClass);
  CDataPropertySheet sheet(label, false);
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  // With absolute units the copy is already in F/m and needs no conversion. The round trip through
  // relative values can change the last bits of a float, and without the comparison below an
  // untouched block could count as changed.
  if (page.unit == 0) {
    copy.first.x *= kShownEpsilon0;
    copy.first.y *= kShownEpsilon0;
    // A permittivity shown and left as it was keeps its stored bits.
    if (EqualToDigits(copy.first.x, loaded.first.x, 7) && EqualToDigits(copy.first.y, loaded.first.y, 7))
      copy.first = loaded.first;
  }
  return FinishLabelEdit(result == kv::gui::IDOK, BlockECChanged(copy, loaded), [&] { copy.StoreToLabel(label); });
}

// ---- AC magnetics --------------------------------------------------------------------------

class CAreaHEPropsGeneral : public FieldPage {
public:
  // The page joins two control groups, one for the permeability and one for the conductivity, with
  // source fields of its own. The groups find their controls through the role numbers given here,
  // so a new control id must also go into the role tables. The order in which controls are created
  // matters too: UpdateMaterialControls walks it.
  CAreaHEPropsGeneral(BlockDataHE& r, const ProblemDescriptor& p, std::string name)
      : FieldPage(1020, "General"),
        r_(r),
        permeability_(*this, r, name, 1022, 1023),
        conductivity_(*this, r.conductivity, r.temperature, name) {
    permeability_.SetGeometryClass(p.geometryClass);
    geometry_ = p.geometryClass;
    hasCircuit_ = p.hasCircuit;
    RadioRow(1018, "Cartesian axes", "Polar axes");
    layout_.Check(1078, "Nonlinear (B-H curve)", row_, 0);
    // The box and this button share a row, as row_ moves on only after the second of them.
    layout_.Button(1086, "Edit B-H curve...", row_++, 1);
    layout_.Static(kPermeabilityFirstCaption, "", row_, 0);
    layout_.Edit(1022, row_++, 1);
    layout_.Static(kPermeabilitySecondCaption, "", row_, 0);
    layout_.Edit(1023, row_++, 1);
    CheckRow(1028, "Anisotropic");
    RadioRow(1026, "Relative", "Absolute (H/m)");
    const std::pair<int, int> permeabilityRoles[] = {{3, kPermeabilityFirstCaption}, {4, kPermeabilitySecondCaption},
                                                     {5, 1086}, {6, 1078}, {7, 1028}, {8, 1018}, {9, 1019},
                                                     {10, 1027}, {11, 1026}};
    for (auto [role, id] : permeabilityRoles) permeability_.SetRole(role, id);
    // An edit can give the block a permeability or take it away, so the controls that depend on it
    // are set again after each change.
    OnNotify(kv::gui::EN_CHANGE, 1022, 1023, [this](int id) {
      permeability_.OnEditChange(id);
      UpdateMaterialControls();
    });
    // A click can give an empty block its permeability (a B-H curve): the material controls follow.
    OnNotify(kv::gui::BN_CLICKED, 1078, 1078, [this](int id) {
      UpdateData(true);
      if (!validation.failed) permeability_.OnClick(id);
      UpdateMaterialControls();
    });
    // The button goes straight to the group. The editor may leave the block with or without a
    // curve, hence the refresh afterwards.
    OnNotify(kv::gui::BN_CLICKED, 1086, 1086, [this](int id) {
      permeability_.OnClick(id);
      UpdateMaterialControls();
    });
    // The conductivity: a value or formula, or a curve over temperature (its control group).
    layout_.Static(1048, "Conductivity g (S/m)", row_, 0);
    layout_.Edit(1049, row_, 1);
    layout_.Static(1052, "", row_++, 2);
    layout_.Check(1084, "Conductivity depends on temperature", row_, 0);
    layout_.Button(1531, "Edit curve...", row_++, 1);
    layout_.Static(1032, "Temperature", row_, 0);
    layout_.Edit(1532, row_, 1);
    layout_.Static(1038, "", row_++, 2);
    const std::pair<int, int> roles[] = {{1, 1049}, {2, 1048}, {3, 1052}, {4, 1084}, {5, 1531}, {6, 1532}, {7, 1032}, {8, 1038}};
    for (auto [role, id] : roles) conductivity_.SetRole(role, id);
    // Whether the block conducts decides the captions of the source and which controls are
    // enabled. A text that cannot be read or a value that is not valid returns early and leaves
    // them as they were.
    OnNotify(kv::gui::EN_CHANGE, 1049, 1049, [this](int id) {
      if (!RecordEditError(id, conductivity_.Formula())) return;
      if (!conductivity_.IsValid()) return FailRes(id, kMsgConductivity);
      UpdateSourceControls();
    });
    OnNotify(kv::gui::EN_CHANGE, 1532, 1532, [this](int id) { RecordEditError(id, conductivity_.Temperature()); });
    OnNotify(kv::gui::BN_CLICKED, 1084, 1084, [this](int id) {
      UpdateData(true);
      conductivity_.OnClick(id);
      UpdateSourceControls();
    });
    OnNotify(kv::gui::BN_CLICKED, 1531, 1531, [this](int id) {
      conductivity_.OnClick(id);
      UpdateSourceControls();
    });
    // The source's captions say what the source is (they follow the conductivity and the
    // source kind; see UpdateSourceControls).
    QueueCaptions({kSourceValueCaption, kSourcePhaseCaption});
    FormulaField(1102, "Source value", &r_.source.parts[0]);
    FormulaField(1105, "Source phase (°)", &r_.source.parts[1]);
    RadioRow(kSourceKind, "Current density", "Total current");
    RadioRow(kSeparate, "Each conductor", "All together");
    // The exchange notices the changed kind by itself and calls UpdateSourceControls, so reading
    // the page is enough here.
    OnNotify(kv::gui::BN_CLICKED, kSourceKind, kSourceKind + 1, [this](int) { UpdateData(true); });
    HelpRow();
  }
  // Covers both curves of the page; EditBlockHE combines it with the comparison of the records.
  bool CurveEdited() const { return permeability_.curveEdited || conductivity_.curveEdited; }
  const PermeabilityGroup& Permeability() const { return permeability_; }

protected:
  bool OnInitDialog() override {
    permeability_.SubclassControls();
    conductivity_.SubclassControls();
    return FieldPage::OnInitDialog();
  }
  // Both groups are exchanged before the controls are updated, because the updates ask them
  // whether a permeability and a conductivity are present.
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    const int oldKind = r_.sourceFlag0;
    kv::gui::DDX_Radio(dx, kSourceKind, r_.sourceFlag0);
    kv::gui::DDX_Radio(dx, kSeparate, r_.sourceFlag1);
    permeability_.Exchange(dx);
    conductivity_.Exchange(dx);
    if (!dx.Saving()) UpdateMaterialControls();
    // On a load UpdateMaterialControls has already done this for a block with a permeability; the
    // call here also covers a block without one, whose captions still have to be set.
    if (!dx.Saving() || r_.sourceFlag0 != oldKind) UpdateSourceControls();
  }
  /// The source shows how to write a formula; while a circuit drives the block (the source
  /// disabled), its controls say so.
  QString GetToolTipText(int id) const override {
    const kv::gui::Control* source = GetDlgItem(1102);
    const bool driven = source != nullptr && !source->IsEnabled();
    if (driven && (id == 1102 || id == 1105 || id == kSourceKind || id == kSourceKind + 1))
      return QString::fromStdString(kv::common::LoadResString(40052));
    if (id == 1523) return QString::fromStdString(kv::common::LoadResString(40051));
    return FieldPage::GetToolTipText(id);
  }

private:
  /// Without a permeability the block holds no material: everything after the permeability
  /// pair up to the source group is disabled (the nonlinear box stays, it gives a B-H curve).
  /// With one, the controls the groups show are enabled again and the source rules run.
  void UpdateMaterialControls() {
    // The walk starts after the second permeability field and ends with the second button of the
    // split between conductors, in window order. A control placed between them is switched along
    // with the rest.
    const bool present = permeability_.HasValue();
    const kv::gui::Control* last = GetDlgItem(kSeparate + 1);
    const kv::gui::Control* pair = GetDlgItem(1023);
    for (kv::gui::Control* c = pair ? pair->Next() : nullptr; c; c = c->Next()) {
      if (!present)
        c->Enable(false);
      else if (c->IsVisible())
        c->Enable(true);
      // Tested after the control was switched, so the last one is included and the help button
      // behind it is not reached.
      if (c == last) break;
    }
    EnableControl(1078, true);
    // The walk has enabled all visible source controls, including those a circuit or the source
    // kind rules out, so the source rules must run after it.
    if (present) UpdateSourceControls();
  }
  /// The source is a current density or total current in a block without conductivity, a
  /// source voltage or total current in a conductor (per metre in plane problems). With a
  /// circuit, a block that conducts takes its source from the circuit: the source controls are
  /// enabled exactly when the block has no conductivity and has a permeability. The split
  /// between conductors means something only for a total current or a conductor.
  void UpdateSourceControls() {
    // Runs after changes of the permeability, the conductivity or the source kind. It reads the
    // state from the groups and the record and can be repeated without harm.
    const bool conducts = conductivity_.HasValue(), present = permeability_.HasValue();
    const int kind = r_.sourceFlag0;
    SetItemTextFromString(kSourceKind, !conducts ? 0 : geometry_ == 1 ? 2 : 1);
    const int line = 2 * conducts + (conducts && kind == 0 && geometry_ != 0 ? 1 : 0) + (kind == 0 ? 1 : 0);
    SetItemTextFromString(kSourceValueCaption, line);
    SetItemTextFromString(kSourcePhaseCaption, line);
    if (hasCircuit_) {
      const bool on = !conducts && present;
      for (int id : {kSourceValueCaption, 1102, kSourcePhaseCaption, 1105, kSourceKind, kSourceKind + 1}) EnableControl(id, on);
    }
    // When the split loses its meaning the stored flag goes back to 0, so that a hidden choice
    // does not remain in the record. The button is checked directly instead of through a page
    // exchange, since this method is itself called from one.
    const bool separate = (conducts || kind != 0) && present;
    EnableControl(kSeparate, separate);
    EnableControl(kSeparate + 1, separate);
    if (!separate && r_.sourceFlag1 != 0) {
      r_.sourceFlag1 = 0;
      if (kv::gui::Control* c = GetDlgItem(kSeparate))
        if (auto* b = c->As<QAbstractButton>()) b->setChecked(true);
    }
  }
  // The source kind and the split are radio pairs that take the given id and the one after it, so
  // those following ids must stay free.
  static constexpr int kSourceValueCaption = 31302, kSourcePhaseCaption = 31303, kSourceKind = 31304, kSeparate = 31306;
  static constexpr int kPermeabilityFirstCaption = 31300, kPermeabilitySecondCaption = 31301;
  BlockDataHE& r_;
  int geometry_ = 0;
  bool hasCircuit_ = false;
  PermeabilityGroup permeability_;
  CurveValueGroup conductivity_;
};

class CAreaHEPropsLoss : public FieldPage {
public:
  // The fields are bound to the three floats of the caller's copy, so this page has nothing to
  // hand back. One check serves all three and refuses negative coefficients.
  explicit CAreaHEPropsLoss(FloatTriple& loss) : FieldPage(1356, "Losses") {
    const auto check = [](float v) { return CheckNotNegative(v, kMsgLossCoefficient); };
    FloatField(1622, "Coefficient 1 (f B²)", &loss.v[0], check);
    FloatField(1626, "Coefficient 2 (f² B²)", &loss.v[1], check);
    FloatField(1630, "Coefficient 3 ((f B)^1.5)", &loss.v[2], check);
    HelpRow();
  }
};

// Returns 0 on cancel, 1 when OK was pressed without a change and -1 after a change. Both pages
// edit the same copy, so on cancel it is simply dropped and the label stays untouched.
int EditBlockHE(LabelData& label, const ProblemDescriptor& problem) {
  BlockDataHE loaded;
  loaded.LoadFromLabel(label);
  BlockDataHE copy = loaded;
  // A label without data starts as vacuum.
  if (label.items.empty()) copy.permeability = StoredReluctivityPair(1);
  CAreaHEPropsGeneral general(copy, problem, NameOf(label));
  CAreaHEPropsLoss loss(copy.lossCoefficients);
  CDataPropertySheet sheet(label, false);
  sheet.AddPage(&general);
  sheet.AddPage(&loss);
  const int result = sheet.DoModal();
  if (result != kv::gui::IDOK) return 0;
  // The label is left alone when neither a curve nor a plain field has changed; either kind of
  // change is enough to go on.
  if (!general.CurveEdited() && !copy.Differs(loaded)) return 1;
  // The effective curve depends on the problem's frequency and on the B-H curve, so it is computed
  // anew before the record is stored. A linear block has no use for it.
  if (copy.nonlinear) copy.UpdateEffectiveCurve(problem.frequency);
  if (!copy.IsEmpty()) copy.StoreToLabel(label);
  return -1;
}

/// The edge and vertex pages of the AC kinds: a condition with a value and a phase.
class CEdgeHEPropsGeneral : public CLabelPage {
public:
  // Serves edges and vertices alike. The values arrive as separate references because the two
  // records keep them under different names, and edge selects the control ids of the load and adds
  // the boxes that have no meaning at a vertex.
  CEdgeHEPropsGeneral(int templateId, bool edge, int& condition, DataItemSingleRW<float>& fixedValue,
                      DataItemSingleRW<float>& fixedPhase, DataItemSingleRW<float>& loadValue, DataItemSingleRW<float>& loadPhase)
      : CLabelPage(templateId, "General"),
        condition_(condition),
        fixedValue_(&fixedValue),
        fixedPhase_(&fixedPhase),
        loadValue_(&loadValue),
        loadPhase_(&loadPhase) {
    PageLayout l(this, templateId);
    const int loadId = edge ? 1120 : 1090, phaseId = edge ? 1129 : 1105;
    l.Check(1108, "Vector potential A (Wb/m), phase (°)", 0, 0);
    l.Edit(1110, 0, 1);
    l.Edit(1126, 0, 2);
    l.Check(1118, edge ? "Surface current (A/m), phase (°)" : "Current I (A), phase (°)", 1, 0);
    l.Edit(loadId, 1, 1);
    l.Edit(phaseId, 1, 2);
    std::vector<int> boxes{1108, 1118};
    if (edge) {
      l.Check(1124, "Equal value along the edge", 2, 0);
      l.Check(1271, "Even periodic", 3, 0);
      l.Check(1272, "Odd periodic", 3, 1);
      boxes.insert(boxes.end(), {1124, 1271, 1272});
    }
    l.Button(1523, "?", 4, 2);
    SetConditionBoxes(boxes, condition);
    // ids_ and edits_ are parallel: entry k of one belongs to entry k of the other, and both must
    // keep the same order and the length of four that the loops use.
    ids_ = {1110, 1126, loadId, phaseId};
    edits_ = {&fixedValue_, &fixedPhase_, &loadValue_, &loadPhase_};
    // k is captured by value, since the handlers run long after the loop has ended.
    for (std::size_t k = 0; k < 4; ++k)
      OnNotify(kv::gui::EN_CHANGE, ids_[k], ids_[k], [this, k](int id) { RecordEditError(id, *edits_[k]); });
  }

protected:
  bool OnInitDialog() override {
    CLabelPage::OnInitDialog();
    for (std::size_t k = 0; k < 4; ++k) edits_[k]->SubclassDlgItem(ids_[k], *this);
    return true;
  }
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    // A negative result carries no condition, and the stored one is then kept.
    const int c = ExchangeBoxes(dx);
    if (c >= 0) condition_ = c;
  }
  // Focus on one of the condition boxes has its own handling; other notifications go on to the
  // base class.
  void OnUnmappedNotify(int id, int code) override {
    if (IsBox(id) && code == kv::gui::BN_SETFOCUS) return OnBoxSetFocus(id, true);
    CLabelPage::OnUnmappedNotify(id, code);
  }

private:
  int& condition_;
  CEditFormula fixedValue_, fixedPhase_, loadValue_, loadPhase_;
  std::vector<int> ids_;
  std::vector<CEditFormula*> edits_;
};

// The value and phase of the potential are linear and second in an edge record, while the surface
// current keeps both in parts. The template id lets two problem kinds share this function.
int EditEdgeHE(LabelData& label, int templateId) {
  EdgeDataHE loaded;
  loaded.LoadFromLabel(label);
  EdgeDataHE copy = loaded;
  CEdgeHEPropsGeneral page(templateId, true, copy.condition, copy.potential.linear, copy.potential.second,
                           copy.surfaceCurrent.parts[0], copy.surfaceCurrent.parts[1]);
  CDataPropertySheet sheet(label, false);
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  return FinishLabelEdit(result == kv::gui::IDOK, EdgeHEChanged(copy, loaded), [&] { copy.StoreToLabel(label); });
}

// Same flow as for an edge, but here the potential keeps its value and phase in parts, and false
// leaves out the boxes for edges.
int EditVertexHE(LabelData& label, int templateId) {
  VertexDataHE loaded;
  loaded.LoadFromLabel(label);
  VertexDataHE copy = loaded;
  CEdgeHEPropsGeneral page(templateId, false, copy.condition, copy.potential.parts[0], copy.potential.parts[1],
                           copy.pointCurrent.parts[0], copy.pointCurrent.parts[1]);
  CDataPropertySheet sheet(label, false);
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  return FinishLabelEdit(result == kv::gui::IDOK, VertexHEChanged(copy, loaded), [&] { copy.StoreToLabel(label); });
}

// ---- transient electric block --------------------------------------------------------------

class CAreaTVPropsGeneral : public FieldPage {
public:
  // Works on two records: flags and constants go into copy, while the curves are edited inside
  // loaded. The permittivity is made relative in place, and EditBlockTV converts it back.
  CAreaTVPropsGeneral(BlockDataTV& copy, BlockDataTV& loaded, std::string name)
      : FieldPage(1283, "General"), r_(copy), curves_(loaded), name_(std::move(name)) {
    r_.permittivity.x *= kShownInverseEpsilon0;
    r_.permittivity.y *= kShownInverseEpsilon0;
    // Unlike on the AC conduction page, each pair has its own anisotropy here, so one can be split
    // while the other stays linked.
    epsAniso_ = r_.permittivity.x != r_.permittivity.y;
    gAniso_ = r_.conductivity.x != r_.conductivity.y;
    RadioRow(1018, "Cartesian axes", "Polar axes");
    RadioRow(1026, "Relative permittivity", "Absolute (F/m)");
    CheckRow(1098, "Permittivity depends on the field (curve)");
    ButtonRow(1093, "Edit permittivity curve...");
    eps_ = &PairField(1022, "Permittivity ε1", "Permittivity ε2", &r_.permittivity.x,
                      [](float v, bool a) { return MaterialCheck(kMsgPermittivity, v, a); }, &epsAniso_);
    CheckRow(1028, "Anisotropic permittivity");
    CheckRow(1099, "Conductivity depends on the field (curve)");
    ButtonRow(1094, "Edit conductivity curve...");
    g_ = &PairField(1266, "Conductivity g1 (S/m)", "Conductivity g2 (S/m)", &r_.conductivity.x, {}, nullptr);
    CheckRow(1029, "Anisotropic conductivity");
    HelpRow();
    // UpdateData comes first because its exchange hands the constant to the curve as the starting
    // value. The editor opens when the box was ticked, not when it was cleared.
    OnNotify(kv::gui::BN_CLICKED, 1098, 1099, [this](int id) {
      UpdateData(true);
      if (!validation.failed && (id == 1098 ? r_.firstNonlinear : r_.secondNonlinear)) EditCurve(id == 1098);
    });
    OnNotify(kv::gui::BN_CLICKED, 1093, 1094, [this](int id) { EditCurve(id == 1093); });
  }
  int unit = 0;
  // Curves are changed inside the loaded record, so comparing copy with loaded cannot show it;
  // this flag does.
  bool curveEdited = false;

protected:
  // Switching between constant and curve is settled before the pairs are linked, because it can
  // clear the anisotropy flags. Visibility is set on each exchange, so it follows the boxes in
  // both directions.
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    const int oldUnit = unit, oldE = epsAniso_, oldG = gAniso_, old1 = r_.firstNonlinear, old2 = r_.secondNonlinear;
    kv::gui::DDX_Radio(dx, 1018, r_.polar);
    kv::gui::DDX_Radio(dx, 1026, unit);
    kv::gui::DDX_Check(dx, 1098, r_.firstNonlinear);
    kv::gui::DDX_Check(dx, 1099, r_.secondNonlinear);
    kv::gui::DDX_Check(dx, 1028, epsAniso_);
    kv::gui::DDX_Check(dx, 1029, gAniso_);
    const bool saving = dx.Saving();
    if (saving && r_.firstNonlinear != old1) {
      if (r_.firstNonlinear) {
        // The curve holds relative permittivity whatever unit is shown: an absolute 1.771e-11 F/m
        // is divided by that of vacuum and becomes 2. The value is taken from the current field of
        // the pair.
        curves_.permittivityCurve.emptyValue = (&r_.permittivity.x)[eps_->current] / (unit == 1 ? kShownEpsilon0 : 1.0f);
        // A curve gives one value for both directions, so the pair becomes linked.
        epsAniso_ = 0;
      } else {
        // Back to a constant, both directions get the curve's starting value, scaled up again if
        // absolute units are shown.
        r_.permittivity.x = r_.permittivity.y = curves_.permittivityCurve.emptyValue * (unit == 1 ? kShownEpsilon0 : 1.0f);
        eps_->UpdateAll();
      }
    }
    if (saving && r_.secondNonlinear != old2) {
      if (r_.secondNonlinear) {
        // The unit choice applies to permittivity alone, so the conductivity passes over unscaled,
        // here and on the way back.
        curves_.conductivityCurve.emptyValue = (&r_.conductivity.x)[g_->current];
        gAniso_ = 0;
      } else {
        r_.conductivity.x = r_.conductivity.y = curves_.conductivityCurve.emptyValue;
        g_->UpdateAll();
      }
    }
    if (saving && unit != oldUnit) {
      const float f = unit == 1 ? kShownEpsilon0 : kShownInverseEpsilon0;
      r_.permittivity.x *= f;
      r_.permittivity.y *= f;
      eps_->UpdateAll();
    }
    if (!saving || epsAniso_ != oldE) eps_->SetLinked(!epsAniso_);
    if (!saving || gAniso_ != oldG) g_->SetLinked(!gAniso_);
    ShowControl(1093, r_.firstNonlinear != 0);
    for (int id : {1022, 1023, 1028}) ShowControl(id, !r_.firstNonlinear);
    ShowControl(1094, r_.secondNonlinear != 0);
    for (int id : {1266, 1267, 1029}) ShowControl(id, !r_.secondNonlinear);
  }
  // Asks when a changed curve is in use; a changed curve whose box has been cleared does not
  // count. After a yes the flags are reset, so that a repeated query does not ask again.
  bool OnQueryCancel() override {
    if ((r_.firstNonlinear && curves_.permittivityCurve.changed) || (r_.secondNonlinear && curves_.conductivityCurve.changed)) {
      if (!AskResQuestion(kMsgCancelCurve)) return false;
      curves_.permittivityCurve.changed = curves_.conductivityCurve.changed = 0;
    }
    return true;
  }

private:
  // Shared by both curves. If the editor leaves too few points for a curve, the property becomes a
  // constant again with the curve's starting value, in the unit now shown.
  void EditCurve(bool permittivity) {
    CSpline& curve = permittivity ? curves_.permittivityCurve : curves_.conductivityCurve;
    const bool kept = EditValueCurve(curve, AxisFromString(866, 1, 10, name_),
                                     AxisFromString(permittivity ? 870 : 868, 2, permittivity ? 10 : 1e-8, name_), false, this);
    if (curve.changed) curveEdited = true;
    if (!kept) {
      if (permittivity) {
        r_.firstNonlinear = 0;
        r_.permittivity.x = r_.permittivity.y = curve.emptyValue * (unit == 1 ? kShownEpsilon0 : 1.0f);
      } else {
        r_.secondNonlinear = 0;
        r_.conductivity.x = r_.conductivity.y = curve.emptyValue;
      }
      // The curve button is about to be hidden, so it must not remain the default button.
      SetDefaultButton(kv::gui::IDOK);
    }
    // The exchange shows the flags and switches visibility; the pairs are refreshed separately
    // because their floats were changed here and not through the fields.
    UpdateData(false);
    eps_->UpdateAll();
    g_->UpdateAll();
  }
  BlockDataTV& r_;
  // The loaded record, used by the page for its two curves.
  BlockDataTV& curves_;
  std::string name_;
  int epsAniso_ = 0, gAniso_ = 0;
  kv::ui::CEditSync* eps_ = nullptr;
  kv::ui::CEditSync* g_ = nullptr;
};

// Returns 0 on cancel, 1 for OK without a change and -1 after storing. The record that is finally
// stored is loaded, since it holds the edited curves.
int EditBlockTV(LabelData& label, const ProblemDescriptor&) {
  BlockDataTV loaded;
  loaded.LoadFromLabel(label);
  BlockDataTV copy = loaded;  // flags and floats; the page edits the loaded record's curves
  // A label without data starts as vacuum.
  if (label.items.empty()) copy.permittivity = StoredPermittivityPair(1);
  CAreaTVPropsGeneral page(copy, loaded, NameOf(label));
  CDataPropertySheet sheet(label, false);
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  if (page.unit == 0) {
    copy.permittivity.x *= kShownEpsilon0;
    copy.permittivity.y *= kShownEpsilon0;
    // Seven digits absorb the rounding of the trip through relative values, so that an untouched
    // permittivity compares equal in the test below.
    if (EqualToDigits(copy.permittivity.x, loaded.permittivity.x, 7) && EqualToDigits(copy.permittivity.y, loaded.permittivity.y, 7))
      copy.permittivity = loaded.permittivity;
  }
  if (result != kv::gui::IDOK) return 0;
  if (copy.Equals(loaded) && !page.curveEdited) return 1;
  // The fields are taken over one by one; assigning the whole copy would put the curves from
  // before the dialog over the edited ones.
  loaded.polar = copy.polar;
  loaded.firstNonlinear = copy.firstNonlinear;
  loaded.secondNonlinear = copy.secondNonlinear;
  loaded.permittivity = copy.permittivity;
  loaded.conductivity = copy.conductivity;
  loaded.StoreToLabel(label);
  return -1;
}

// ---- DC conduction block -------------------------------------------------------------------

class CAreaCFPropsGeneral : public FieldPage {
public:
  // The group and the pair need each other: the pair's check takes the group's anisotropy flag,
  // and the group is then given the finished pair. The group must therefore be constructed first
  // and SetPair called after that.
  CAreaCFPropsGeneral(BlockDataCF& r, std::string name)
      : FieldPage(1017, "General"), r_(r), conductivity_(*this, r, std::move(name), 1022, 1023) {
    RadioRow(1018, "Cartesian axes", "Polar axes");
    CheckRow(1096, "Conductivity depends on temperature (curve)");
    ButtonRow(1093, "Edit curve...");
    conductivity_.SetPair(PairField(1022, "Conductivity g1 (S/m)", "Conductivity g2 (S/m)", &r_.conductivity.x,
                                    [](float v, bool a) { return CheckMaterialValue(v, a, kMsgConductivity); },
                                    conductivity_.Anisotropic()));
    CheckRow(1028, "Anisotropic");
    TemperatureField(1532, "Temperature", &r_.temperature, 1038);
    HelpRow();
    // The axes, the anisotropy box, the curve box and the curve button are handed to the group,
    // which is why this page exchanges none of them itself.
    const std::pair<int, int> roles[] = {{6, 1018}, {7, 1028}, {8, 1096}, {9, 1093}};
    for (auto [role, id] : roles) conductivity_.SetRole(role, id);
    // The page is read before the group reacts, and a field with an error keeps the curve editor
    // from opening. The button below goes to the group directly.
    OnNotify(kv::gui::BN_CLICKED, 1096, 1096, [this](int id) {
      UpdateData(true);
      if (!validation.failed) conductivity_.OnClick(id);
    });
    OnNotify(kv::gui::BN_CLICKED, 1093, 1093, [this](int id) { conductivity_.OnClick(id); });
  }
  bool CurveEdited() const { return conductivity_.curveEdited; }

protected:
  // The group carries the whole exchange, including the polar flag and the anisotropy box.
  void DoDataExchange(kv::gui::DataExchange& dx) override { conductivity_.Exchange(dx); }

private:
  BlockDataCF& r_;
  ConductivityGroup conductivity_;
};

// Returns 0, 1 or -1 in the same sense as EditBlockHE. An empty label gets no default here, unlike
// the blocks that start as vacuum, and the page converts no units, so the copy can be compared and
// stored as it is.
int EditBlockCF(LabelData& label, const ProblemDescriptor&) {
  BlockDataCF loaded;
  loaded.LoadFromLabel(label);
  BlockDataCF copy = loaded;
  CAreaCFPropsGeneral page(copy, NameOf(label));
  CDataPropertySheet sheet(label, false);
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  if (result != kv::gui::IDOK) return 0;
  if (!page.CurveEdited() && copy.Equals(loaded)) return 1;
  copy.StoreToLabel(label);
  return -1;
}

}  // namespace

// Declared outside the unnamed namespace, because inside it the names would be local to this file
// and would not link.
int EditBlockHT(LabelData& label, const ProblemDescriptor& problem);
int EditEdgeHT(LabelData& label, const ProblemDescriptor& problem);
int EditVertexHT(LabelData& label, const ProblemDescriptor& problem);
int EditBlockSA(LabelData& label, const ProblemDescriptor& problem);
int EditEdgeSA(LabelData& label, const ProblemDescriptor& problem);
int EditVertexSA(LabelData& label, const ProblemDescriptor& problem);

// type is 0 for a block, 1 for an edge, and other values mean a vertex. The result of the chosen
// editor is passed on unchanged.
int EditOtherKind(int kind, LabelData& label, const ProblemDescriptor& problem, int type) {
  switch (kind) {
    case 2: return type == 0 ? EditBlockHT(label, problem) : type == 1 ? EditEdgeHT(label, problem) : EditVertexHT(label, problem);
    case 4: return type == 0 ? EditBlockSA(label, problem) : type == 1 ? EditEdgeSA(label, problem) : EditVertexSA(label, problem);
    // type is not looked at for this kind or for kind 9: both open the block editor whatever the
    // label is, so callers should come here with blocks.
    case 5: return EditBlockCF(label, problem);
    case 6: return type == 0 ? EditBlockHE(label, problem) : type == 1 ? EditEdgeHE(label, 1032) : EditVertexHE(label, 1033);
    // AC conduction has its own block editor but shares the edge and vertex editors of AC
    // magnetics, told apart by the template id.
    case 8: return type == 0 ? EditBlockEC(label, problem) : type == 1 ? EditEdgeHE(label, 1268) : EditVertexHE(label, 1267);
    case 9: return EditBlockTV(label, problem);
    // An unhandled kind gives the same result as a cancelled dialog and leaves the label
    // unchanged.
    default: return 0;
  }
}

}  // namespace kv::datagui

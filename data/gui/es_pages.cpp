// The electrostatic label pages: the block page (permittivity, axes, unit choice, charge
// density), and the edge and vertex pages that electrostatics, DC conduction and transient
// electric problems share.
#include <QLabel>

#include "common/resource_texts.h"
#include "data/editing/label_edits.h"
#include "data/gui/formula_edits.h"
#include "data/gui/label_page_ids.h"
#include "data/gui/label_sheet.h"
#include "data/gui/pages.h"
#include "data/kinds/kinds.h"
#include "data/records/label_records.h"
#include "ui/gui/controls/edit_controls.h"

namespace kv::datagui {

using namespace ids;
using kv::physics::kShownEpsilon0;
using kv::physics::kShownInverseEpsilon0;

namespace {

// The page edits the record it is given in place and holds the permittivity there in the unit
// currently shown, not in the stored one. The constructor turns F/m into relative values,
// DoDataExchange converts again at each change of unit, and EditBlockES turns relative values back
// before storing. Code that reads the record while the page exists must look at unit first.
class CAreaESPropsGeneral : public CLabelPage {
public:
  // The edits get pointers into the record, so the record must outlive the page. Taking the
  // addresses before the body rescales the values does no harm, as the pointers see the new
  // values.
  CAreaESPropsGeneral(BlockDataES& record, int geometryClass, bool threeD)
      : CLabelPage(threeD ? kBodyES : kAreaES, QStringLiteral("General")),
        record_(record),
        geometryClass_(geometryClass),
        threeD_(threeD),
        group_(kFirstValue, kSecondValue, &record.permittivity.x),
        density_(&record.chargeDensity) {
    record_.permittivity.x *= kShownInverseEpsilon0;
    record_.permittivity.y *= kShownInverseEpsilon0;
    // Equal components mean an isotropic block, so both edits start linked and the Anisotropic box
    // starts clear. A pair such as 2 and 5 starts unlinked with the box ticked.
    group_.SetLinked(record_.permittivity.x == record_.permittivity.y);
    anisotropic_ = group_.linked ? 0 : 1;
    polar_ = record_.polar;
    PageLayout l(this, TemplateId());
    l.Radio(kAxesCartesian, "Cartesian axes", 0, 0, true);
    l.Radio(kAxesPolar, "Polar axes", 0, 1);
    l.Radio(kUnitRelative, "Relative", 1, 0, true);
    l.Radio(kUnitAbsolute, "Absolute (F/m)", 1, 1);
    l.Static(kFirstCaption, "", 2, 0);
    l.Edit(kFirstValue, 2, 1);
    l.Static(kSecondCaption, "", 3, 0);
    l.Edit(kSecondValue, 3, 1);
    l.Check(kAnisotropic, "Anisotropic", 4, 0, 2);
    l.Static(1030, "Volume charge density (C/m³)", 5, 0);
    l.Edit(kChargeDensity, 5, 1);
    l.Button(kHelp, "?", 6, 1);
    for (int id : {kFirstValue, kSecondValue})
      OnNotify(kv::gui::EN_CHANGE, id, id, [this](int id) { ValidatePermittivity(id); });
    OnNotify(kv::gui::EN_CHANGE, kChargeDensity, kChargeDensity, [this](int id) { RecordEditError(id, density_); });
    // A refused second value must not trap the user in its edit: going to the Anisotropic box
    // drops that failure, so that the box can be cleared and the second value given up. In all
    // other cases the engine handles the focus change as usual.
    OnNotify(kv::gui::BN_SETFOCUS, kAnisotropic, kAnisotropic, [this](int id) {
      if (validation.failed && anisotropic_ && validation.failingControlId == kSecondValue) ClearFailure();
      else engine.OnButtonSetFocus(id);
    });
  }
  // EditBlockES reads this after the dialog has closed, to learn which unit the record was left
  // in.
  int unit = 0;  ///< 0 relative, 1 absolute
  // Nothing sets it back, so typing the old number again, or switching the unit there and back,
  // still counts as an edit.
  bool valuesEdited = false;  ///< a permittivity was typed or its unit changed

protected:
  bool OnInitDialog() override {
    group_.SubclassAll(*this);
    density_.SubclassDlgItem(kChargeDensity, *this);
    CLabelPage::OnInitDialog();
    // A 3D block has one permittivity and no choice of axes. ValidatePermittivity copies the first
    // component to the hidden second one.
    if (threeD_)
      for (int id : {kAxesCartesian, kAxesPolar, kSecondCaption, kSecondValue, kAnisotropic}) ShowControl(id, false);
    return true;
  }

  // Runs in both directions. The old choices are kept first because the exchange overwrites the
  // members, and the saving branch must act on changes alone.
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    const int oldAniso = anisotropic_, oldUnit = unit, oldPolar = polar_;
    kv::gui::DDX_Check(dx, kAnisotropic, anisotropic_);
    kv::gui::DDX_Radio(dx, kUnitRelative, unit);
    // The axes radios are hidden in 3D, so they are not read there and polar_ keeps the value
    // loaded from the record.
    if (!threeD_) kv::gui::DDX_Radio(dx, kAxesCartesian, polar_);
    if (!dx.Saving()) {
      EnableSpan(kSecondValue, 0, 0, record_.permittivity.x != 0);
      SetCaptions();
      return;
    }
    record_.polar = polar_;
    if (polar_ != oldPolar) SetCaptions();
    // The factor is applied to the record in place, so it may be used just once per change;
    // without this test each save would scale the values again. Relative 2 becomes about 1.77e-11
    // F/m on going to absolute, and the inverse factor brings it back to about 2.
    if (unit != oldUnit) {
      valuesEdited = true;
      const float f = unit == 1 ? kShownEpsilon0 : kShownInverseEpsilon0;
      record_.permittivity.x *= f;
      record_.permittivity.y *= f;
      // The numbers changed behind the edits, which still show the old unit until they are
      // updated.
      group_.UpdateAll();
    }
    if (anisotropic_ != oldAniso) group_.SetLinked(!anisotropic_);
  }

private:
  void SetCaptions() {
    const int n = (geometryClass_ == 1 ? 2 : 0) + polar_;
    SetItemTextFromString(kFirstCaption, n);
    SetItemTextFromString(kSecondCaption, n);
  }

  // Checks in two stages: the text must first be accepted by the edit, then the number must pass
  // the material check. The index into the group is the distance from kFirstValue, so the two
  // control ids must be consecutive.
  void ValidatePermittivity(int id) {
    auto& edit = *group_.edits[static_cast<std::size_t>(id - kFirstValue)];
    // Set before the text is checked, so even a refused entry marks the values as edited.
    valuesEdited = true;
    if (!RecordEditError(id, edit)) return;
    // Must follow the accepted text, because the first component holds the new number only then.
    if (threeD_) record_.permittivity.y = record_.permittivity.x;
    const float value = *edit.value;
    // A block of no permittivity is no dielectric: zero is refused, isotropic or not.
    if (unsigned m = kv::data::CheckMaterialValue(value, true, kv::data::kMsgPermittivity)) {
      FailRes(id, m);
      return;
    }
    ClearFailure();
    EnableSpan(kFirstValue, 0, 0, value != 0);
  }

  // The working copy of EditBlockES, not the label itself.
  BlockDataES& record_;
  int geometryClass_;
  bool threeD_;
  kv::ui::CEditSync group_;
  CEditFormula density_;
  int anisotropic_ = 0;
  int polar_ = 0;
};

/// The edge page of the scalar kinds: five exclusive conditions, the fixed value and the load.
class CEdgeESPropsGeneral : public CLabelPage {
public:
  // Takes references to single fields instead of a whole record, so that records of different
  // types can share the page; EditEdgeMS passes other fields than EditEdgeES. The fields must
  // outlive the page, since the edits and condition_ write straight to them.
  CEdgeESPropsGeneral(int templateId, DataItemSingleRW<float>& fixed, DataItemSingleRW<float>& load, int& condition,
                      bool threeD, bool edgeOf3D, QString fixedText, QString loadText)
      : CLabelPage(templateId, QStringLiteral("General")),
        condition_(condition),
        threeD_(threeD),
        edgeOf3D_(edgeOf3D),
        fixed_(&fixed),
        load_(&load) {
    SetConditionBoxes({kBoxFixed, kBoxLoad, kBoxTied, kBoxPeriodic, kBoxAntiperiodic}, condition);
    PageLayout l(this, templateId);
    l.Check(kBoxFixed, fixedText, 0, 0);
    l.Edit(kFixedValue, 0, 1);
    l.Check(kBoxLoad, loadText, 1, 0);
    l.Edit(kLoadValue, 1, 1);
    // Starts empty; OnInitDialog gives it a text for 3D problems.
    l.Static(1121, "", 2, 0, 2);
    l.Check(kBoxTied, "Equal value along the edge (floating)", 3, 0, 2);
    l.Static(1064, "Periodic boundary:", 4, 0, 2);
    l.Check(kBoxPeriodic, "Even periodic", 5, 0);
    l.Check(kBoxAntiperiodic, "Odd periodic", 5, 1);
    l.Button(kHelp, "?", 6, 1);
    for (int id : {kFixedValue, kLoadValue})
      OnNotify(kv::gui::EN_CHANGE, id, id, [this](int id) { RecordEditError(id, id == kFixedValue ? fixed_ : load_); });
  }

protected:
  bool OnInitDialog() override {
    CLabelPage::OnInitDialog();
    fixed_.SubclassDlgItem(kFixedValue, *this);
    load_.SubclassDlgItem(kLoadValue, *this);
    if (threeD_) {
      for (int id : {1064, kBoxPeriodic, kBoxAntiperiodic}) ShowControl(id, false);
      const bool es = TemplateId() == kEdgeES;
      const int line = edgeOf3D_ ? 1 : 0;
      SetItemTextFromString(kBoxLoad, es ? 6003u : 6005u, line);
      SetItemTextFromString(1121, es ? 6004u : 6006u, line);
    }
    return true;
  }
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    const int c = ExchangeBoxes(dx);
    // A negative result names no condition, so the previous one stays. The two values are not
    // exchanged here, as their edits hold pointers to them.
    if (c >= 0) condition_ = c;
  }
  QString GetToolTipText(int id) const override {
    if (id == kFixedValue || id == kLoadValue) return QString::fromStdString(kv::common::LoadResString(40050));
    return CLabelPage::GetToolTipText(id);
  }

private:
  int& condition_;
  bool threeD_, edgeOf3D_;
  CEditFormula fixed_, load_;
};

/// The vertex page of the scalar kinds: a fixed value or a point load.
class CNodeESPropsGeneral : public CLabelPage {
public:
  // A negative captionLine hides the caption under the values; otherwise it is the line of the
  // caption string to show.
  CNodeESPropsGeneral(int templateId, DataItemSingleRW<float>& fixed, DataItemSingleRW<float>& load, int& condition,
                      int captionLine, QString fixedText, QString loadText)
      : CLabelPage(templateId, QStringLiteral("General")),
        condition_(condition),
        captionLine_(captionLine),
        fixed_(&fixed),
        load_(&load) {
    SetConditionBoxes({kBoxFixed, kBoxLoad}, condition);
    PageLayout l(this, templateId);
    l.Check(kBoxFixed, fixedText, 0, 0);
    l.Edit(kFixedValue, 0, 1);
    l.Check(kBoxLoad, loadText, 1, 0);
    l.Edit(kPointLoadValue, 1, 1);
    l.Static(kVertexCaption, "", 2, 0, 2);
    l.Button(kHelp, "?", 3, 1);
    for (int id : {kFixedValue, kPointLoadValue})
      OnNotify(kv::gui::EN_CHANGE, id, id, [this](int id) { RecordEditError(id, id == kFixedValue ? fixed_ : load_); });
  }

protected:
  bool OnInitDialog() override {
    CLabelPage::OnInitDialog();
    fixed_.SubclassDlgItem(kFixedValue, *this);
    load_.SubclassDlgItem(kPointLoadValue, *this);
    if (captionLine_ >= 0) SetItemTextFromString(kVertexCaption, captionLine_);
    else ShowControl(kVertexCaption, false);
    return true;
  }
  void DoDataExchange(kv::gui::DataExchange& dx) override {
    const int c = ExchangeBoxes(dx);
    if (c >= 0) condition_ = c;
  }
  // Focus on one of the condition boxes is taken here, before the base class sees it; every other
  // notification is passed on unchanged.
  void OnUnmappedNotify(int id, int code) override {
    if (IsBox(id) && code == kv::gui::BN_SETFOCUS) return OnBoxSetFocus(id, true);
    CLabelPage::OnUnmappedNotify(id, code);
  }

private:
  int& condition_;
  int captionLine_;
  CEditFormula fixed_, load_;
};

}  // namespace

// Works with three records: loaded is what the label held, start adds the vacuum default for an
// empty label, and copy is what the page edits. The change test compares with loaded, not with
// start, so the default counts as part of the result.
int EditBlockES(LabelData& label, const ProblemDescriptor& problem) {
  BlockDataES loaded;
  loaded.LoadFromLabel(label);
  BlockDataES start = loaded;
  // A label without data starts as vacuum.
  if (label.items.empty()) start.permittivity = StoredPermittivityPair(1);
  BlockDataES copy = start;
  // From here on copy holds relative permittivity, while start keeps the stored values.
  CAreaESPropsGeneral page(copy, problem.geometryClass, problem.Is3D());
  // The sheet comes after its pages, so it ends first and hands them back.
  CDataPropertySheet sheet(label, problem.Is3D());
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  // With unit 1 the page has already left absolute values in copy, and converting again would
  // spoil them.
  if (page.unit == 0) {
    copy.permittivity.x *= kShownEpsilon0;
    copy.permittivity.y *= kShownEpsilon0;
  }
  // Values shown and not edited keep their stored bits (the round trip through the relative
  // value may move the last bit).
  if (!page.valuesEdited) copy.permittivity = start.permittivity;
  return kv::data::FinishLabelEdit(result == kv::gui::IDOK, kv::data::BlockESChanged(copy, loaded),
                                   [&] { copy.StoreToLabel(label); });
}

// Serves several problem kinds with one record type: for templates other than kEdgeES the
// surfaceCharge field carries the current density. List index 2 marks the edges of a 3D model,
// which get their own captions.
int EditEdgeES(LabelData& label, const ProblemDescriptor& problem, int templateId) {
  EdgeDataES loaded;
  loaded.LoadFromLabel(label);
  EdgeDataES copy = loaded;
  const bool es = templateId == kEdgeES;
  CEdgeESPropsGeneral page(templateId, copy.potential, copy.surfaceCharge, copy.condition, problem.Is3D(),
                           label.listIndex == 2, es ? "Voltage U (V)" : "Voltage U (V)",
                           es ? "Surface charge σ (C/m²)" : "Current density j (A/m²)");
  // The sheet comes after its pages, so it ends first and hands them back.
  CDataPropertySheet sheet(label, problem.Is3D());
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  return kv::data::FinishLabelEdit(result == kv::gui::IDOK, kv::data::EdgeESChanged(copy, loaded),
                                   [&] { copy.StoreToLabel(label); });
}

// The caption line follows the geometry class for kVertexES; other templates pass -1 and show no
// caption.
int EditVertexES(LabelData& label, const ProblemDescriptor& problem, int templateId) {
  VertexDataES loaded;
  loaded.LoadFromLabel(label);
  VertexDataES copy = loaded;
  const bool es = templateId == kVertexES;
  CNodeESPropsGeneral page(templateId, copy.potential, copy.pointCharge, copy.condition,
                           es ? static_cast<int>(problem.geometryClass) : -1, "Voltage U (V)",
                           es ? "Charge q" : "Current I (A)");
  // The sheet comes after its pages, so it ends first and hands them back.
  CDataPropertySheet sheet(label, problem.Is3D());
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  return kv::data::FinishLabelEdit(result == kv::gui::IDOK, kv::data::VertexESChanged(copy, loaded),
                                   [&] { copy.StoreToLabel(label); });
}

namespace {
// Picks line n of a resource string that holds one caption per geometry class.
QString Line(unsigned id, int n) { return QString::fromStdString(kv::common::GetLine(kv::common::LoadResString(id), n)); }
}  // namespace

// Reuses the scalar edge page with both 3D flags off, so the periodic boxes stay visible and the
// captions passed here are not replaced.
int EditEdgeMS(LabelData& label, const ProblemDescriptor& problem) {
  EdgeDataMS loaded;
  loaded.LoadFromLabel(label);
  EdgeDataMS copy = loaded;
  const int n = static_cast<int>(problem.geometryClass);
  CEdgeESPropsGeneral page(kEdgeMS, copy.potential, copy.second, copy.condition, false, false, Line(31335, n),
                           Line(31338, n));
  // The sheet comes after its pages, so it ends first and hands them back.
  CDataPropertySheet sheet(label, false);
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  return kv::data::FinishLabelEdit(result == kv::gui::IDOK, kv::data::EdgeMSChanged(copy, loaded),
                                   [&] { copy.StoreToLabel(label); });
}

// Reuses the scalar vertex page without its caption; the texts of both values depend on the
// geometry class instead.
int EditVertexMS(LabelData& label, const ProblemDescriptor& problem) {
  VertexDataMS loaded;
  loaded.LoadFromLabel(label);
  VertexDataMS copy = loaded;
  const int n = static_cast<int>(problem.geometryClass);
  CNodeESPropsGeneral page(kVertexMS, copy.potential, copy.pointCharge, copy.condition, -1, Line(31340, n),
                           Line(31341, n));
  // The sheet comes after its pages, so it ends first and hands them back.
  CDataPropertySheet sheet(label, false);
  sheet.AddPage(&page);
  const int result = sheet.DoModal();
  return kv::data::FinishLabelEdit(result == kv::gui::IDOK, kv::data::VertexESChanged(copy, loaded),
                                   [&] { copy.StoreToLabel(label); });
}

}  // namespace kv::datagui

/*
 * Reports which properties pane the user works in, and fills the panes for point probing and for
 * integrals. The probe controller keeps a point and the values found there; picking a point or
 * editing a coordinate renews both and asks the pane to refresh, and FillPane only displays them.
 * The integral controllers instead compute inside FillPane, so each refill repeats the
 * integration, and they list only the quantities that the problem kind has.
 */
#include "plot3d/gui/panes.h"

#include "plot3d/present/plane_sections.h"

#include <cmath>

#include <QEvent>
#include <QFocusEvent>

#include "common/resource_texts.h"
#include "plot3d/gui/presentation_manager.h"
#include "ui/gui/misc/helpers.h"

namespace kv::plot3d {

// ---- trackable pane ----

void CTrackablePropertiesPane::focusGained() {
  if (tracker_) tracker_->paneActivated(this);
}

void CTrackablePropertiesPane::focusInEvent(QFocusEvent* event) {
  ui::CPropertiesPane::focusInEvent(event);
  if (isVisible()) focusGained();
}

// Only observes the focus change; the event still goes on to the base class.
bool CTrackablePropertiesPane::eventFilter(QObject* watched, QEvent* event) {
  // A pane behind another tab is no choice of the user's: Qt hands the focus on through hidden
  // widgets when a window's parts are hidden.
  if (event->type() == QEvent::FocusIn && isVisible()) focusGained();
  return ui::CPropertiesPane::eventFilter(watched, event);
}

// ---- probe ----

namespace {

double length(const std::array<double, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

std::string lengthUnitText(int unit) { return common::ExpandCoordinateMarkers("@m", common::CoordinateNaming{0, unit, false}); }

}  // namespace

double ProbePaneController::unitFactor() const { return manager_ ? manager_->lengthUnitFactor() : 1.0; }

void ProbePaneController::probeAt(ui::CPropertiesPane* pane, const Point3& point) {
  point_ = point;
  // Without a context the values are emptied, and FillPane then shows group 35514 in place of the
  // field values.
  values_ = context_ ? probeRegions(*context_, point) : ProbeValues{};
  if (pane) pane->PostRefresh(true, 0);
}

void ProbePaneController::probeInCell(ui::CPropertiesPane* pane, const Point3& point, vtkDataSet* dataSet, vtkIdType cellId) {
  point_ = point;
  // Reads the given cell instead of searching the regions. The namespace is spelled out because
  // this method's own name hides the free function.
  values_ = plot3d::probeInCell(dataSet, cellId, point);
  if (pane) pane->PostRefresh(true, 0);
}

void ProbePaneController::FillPane(ui::CPropertiesPane& pane, std::uint16_t) {
  ui::PropertyGridBuilder builder(pane);
  const double f = unitFactor();
  const int unit = manager_ ? manager_->host().lengthUnit() : 0;
  const std::string lengthUnit = lengthUnitText(unit);
  builder.SetEditable(true);
  builder.BeginGroup(35112);
  // The point is stored in model units and divided by the unit factor for display: with a factor
  // of 0.001, a stored 0.25 shows as 250.
  builder.AddFloat(kProbeX, static_cast<float>(point_[0] / f), lengthUnit);
  builder.AddFloat(kProbeY, static_cast<float>(point_[1] / f), lengthUnit);
  builder.AddFloat(kProbeZ, static_cast<float>(point_[2] / f), lengthUnit);
  // Only the coordinates can be edited; everything added from here on is read-only.
  builder.SetEditable(false);
  builder.EndGroup();
  if (values_.empty()) {
    builder.BeginGroup(35514);
    builder.EndGroup();
    return;
  }
  const FieldInfo& info = manager_->fieldInfo();
  builder.BeginGroup(35115);
  builder.AddFloatByName(info.describe(0), 0, static_cast<float>(values_.u()), info.unit(0));
  builder.AddFloatByName(info.describe(9), 0, static_cast<float>(values_.k()), info.unit(9));
  builder.EndGroup();
  // 1 and 5 are the field indices under which the gradient and the k-gradient find their name and
  // unit. Each gets its magnitude first, then its components: (3, 0, 4) shows 5, 3, 0, 4.
  for (int first : {1, 5}) {
    const auto v = first == 1 ? values_.grad() : values_.kgrad();
    builder.BeginGroupByName(info.name(first), 0);
    builder.AddFloat(34049, static_cast<float>(length(v)), info.unit(first));
    builder.AddFloat(kProbeX, static_cast<float>(v[0]), info.unit(first));
    builder.AddFloat(kProbeY, static_cast<float>(v[1]), info.unit(first));
    builder.AddFloat(kProbeZ, static_cast<float>(v[2]), info.unit(first));
    builder.EndGroup();
  }
}

void ProbePaneController::ApplyProperty(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  // The reverse of the display conversion: 300 entered with a factor of 0.001 is stored as 0.3.
  const double v = static_cast<double>(ui::GetPropertyFloat(property)) * unitFactor();
  // The gradient rows reuse these three ids but are read-only, so an edit that arrives under them
  // is meant for the point. Any other id leaves the point as it was.
  switch (property.Data()) {
    case kProbeX: point_[0] = v; break;
    case kProbeY: point_[1] = v; break;
    case kProbeZ: point_[2] = v; break;
    default: break;
  }
  values_ = context_ ? probeRegions(*context_, point_) : ProbeValues{};
  pane.PostRefresh(true, 0);
  // Called for edits only, after the values are renewed; probeAt and probeInCell do not call it,
  // so a point set from outside is not reported back.
  if (movedTo) movedTo(point_);
}

// ---- integrals ----

void IntegralPaneController::FillPane(ui::CPropertiesPane& pane, std::uint16_t) {
  if (!context_) return;
  // The wait status lasts until the function returns and so covers the integration.
  ui::WaitStatus wait(35630);
  results_ = computeVolumeAndSurfaceIntegrals(*context_);
  quantities_ = std::make_unique<IntegralQuantities>(context_->problemKind());
  const IntegralQuantities& q = *quantities_;
  ui::PropertyGridBuilder builder(pane);
  builder.BeginGroup(35360);
  // A model without regions has surfaces only, so the volume rows are left out here and again
  // among the integrals below.
  if (results_.regionCount) {
    builder.AddUInt64(35365, results_.regionCount);
    builder.AddFloat(35363, static_cast<float>(results_.volume), "m³");
  }
  builder.AddUInt64(35378, results_.faceCount);
  builder.AddFloat(35379, static_cast<float>(results_.area), "m²");
  builder.EndGroup();
  // Skips a quantity the problem kind lacks, so the calls below can list them all without checks
  // of their own; the quantity's number doubles as the row's id.
  auto row = [&](int quantity, double value) {
    if (q.has(quantity)) builder.AddFloatByName(q.name(quantity), static_cast<unsigned>(quantity), static_cast<float>(value), q.unit(quantity));
  };
  // A vector becomes a nested group with its magnitude first, then the three components, all in
  // the same unit.
  auto vector = [&](int quantity, const std::array<double, 3>& v) {
    if (!q.has(quantity)) return;
    builder.BeginGroupByName(q.name(quantity), 0);
    builder.AddFloat(34049, static_cast<float>(length(v)), q.unit(quantity));
    const char* axes[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) builder.AddFloatByName(axes[i], 0, static_cast<float>(v[static_cast<std::size_t>(i)]), q.unit(quantity));
    builder.EndGroup();
  };
  builder.BeginGroup(35361);
  row(5, results_.flux);
  row(0, results_.surfaceMeanU);
  vector(15, results_.force);
  if (results_.regionCount) {
    row(1, results_.volumeMeanU);
    row(12, results_.energy);
    row(11, results_.gradSquareIntegral);
    vector(6, results_.meanGradU);
    vector(8, results_.meanKGradU);
  }
  builder.EndGroup();
}

// The plane counterpart: it integrates over the areas of areas_ and takes the problem kind from
// kind_ rather than from a context. There are no volume rows, and without areas_ the pane stays
// unfilled.
void IntegralPaneController2d::FillPane(ui::CPropertiesPane& pane, std::uint16_t) {
  if (!areas_) return;
  ui::WaitStatus wait(35630);
  results_ = computePlaneIntegrals(areas_->areas());
  quantities_ = std::make_unique<IntegralQuantities>(kind_);
  const IntegralQuantities& q = *quantities_;
  ui::PropertyGridBuilder builder(pane);
  builder.BeginGroup(35360);
  builder.AddUInt64(35378, results_.faceCount);
  builder.AddFloat(35379, static_cast<float>(results_.area), "m²");
  builder.EndGroup();
  builder.BeginGroup(35361);
  if (q.has(5)) builder.AddFloatByName(q.name(5), 5, static_cast<float>(results_.flux), q.unit(5));
  if (q.has(15)) {
    builder.BeginGroupByName(q.name(15), 0);
    builder.AddFloat(34049, static_cast<float>(length(results_.force)), q.unit(15));
    const char* axes[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) builder.AddFloatByName(axes[i], 0, static_cast<float>(results_.force[static_cast<std::size_t>(i)]), q.unit(15));
    builder.EndGroup();
  }
  if (q.has(0)) builder.AddFloatByName(q.name(0), 0, static_cast<float>(results_.surfaceMeanU), q.unit(0));
  builder.EndGroup();
}

}  // namespace kv::plot3d

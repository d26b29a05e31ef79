#pragma once
// The probe and integral panes of the 3D results frames and the properties pane that tells
// its frame when it gets the focus (so that the view switches to the pane's mode).

#include <functional>
#include <memory>

#include "plot3d/context/plot_context.h"
#include "plot3d/probe/integrals.h"
#include "plot3d/probe/path_probe.h"
#include "plot3d/probe/probe.h"
#include "ui/gui/panes/properties_pane.h"

namespace kv::plot3d {

class PresentationManagerVTK;

inline constexpr unsigned kProbePane = 1421, kIntegralPane = 1422;
/// The small icons of the frames' panes: the first pane's (presentations or layers), the
/// probe's and the integrals'.
inline constexpr unsigned kPaneIcons[3] = {1287, 1072, 1074};
/// Data ids of the probe point's coordinates.
inline constexpr unsigned kProbeX = 33998, kProbeY = 33999, kProbeZ = 34048;

class ITrackable {
public:
  virtual ~ITrackable() = default;
  virtual void paneActivated(class CTrackablePropertiesPane* pane) = 0;
};

class CTrackablePropertiesPane : public ui::CPropertiesPane {
public:
  explicit CTrackablePropertiesPane(QWidget* parent = nullptr) : ui::CPropertiesPane(parent) {}
  void setTracker(ITrackable* tracker) { tracker_ = tracker; }
  ITrackable* tracker() const { return tracker_; }
  /// What the focus does: the pane's own handling, then the tracker is told.
  void focusGained();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

private:
  ITrackable* tracker_ = nullptr;
};

/// The field at one point: its coordinates (editable, display length unit), "U", "K" and the
/// gradient and flux density with magnitude and components.
class ProbePaneController : public ui::PropertyPaneController {
public:
  void setContext(PlotContext* context) { context_ = context; }
  void setPresentationManager(PresentationManagerVTK* manager) { manager_ = manager; }
  /// Called with the new point after a typed coordinate (the view moves the cursor there).
  std::function<void(const Point3&)> movedTo;

  void probeAt(ui::CPropertiesPane* pane, const Point3& point);
  void probeInCell(ui::CPropertiesPane* pane, const Point3& point, vtkDataSet* dataSet, vtkIdType cellId);
  const Point3& point() const { return point_; }
  const ProbeValues& values() const { return values_; }

  void FillPane(ui::CPropertiesPane& pane, std::uint16_t reason) override;
  void ApplyProperty(ui::CPropertiesPane& pane, ui::PropertyItem& property) override;
  unsigned GetHelpId() override { return kProbePane; }

private:
  double unitFactor() const;
  PlotContext* context_ = nullptr;
  PresentationManagerVTK* manager_ = nullptr;
  Point3 point_{};
  ProbeValues values_;
};

/// Integrals over the selection: counts, volume and area, then flux, mean potential, force
/// and, with field regions selected, the volume quantities.
class IntegralPaneController : public ui::PropertyPaneController {
public:
  void setContext(PlotContext* context) { context_ = context; }
  void refreshPane(ui::CPropertiesPane& pane) { pane.PostRefresh(true, 0); }
  const IntegralResults& results() const { return results_; }

  void FillPane(ui::CPropertiesPane& pane, std::uint16_t reason) override;
  void ApplyProperty(ui::CPropertiesPane&, ui::PropertyItem&) override {}
  unsigned GetHelpId() override { return kIntegralPane; }

private:
  PlotContext* context_ = nullptr;
  std::unique_ptr<IntegralQuantities> quantities_;
  IntegralResults results_;
};

class AreaSet;

/// The integrals over the sections of a plane view: their count and area, then flux, force
/// and mean potential.
class IntegralPaneController2d : public ui::PropertyPaneController {
public:
  void setAreas(const AreaSet* areas, int problemKind) {
    areas_ = areas;
    kind_ = problemKind;
  }
  const IntegralResults& results() const { return results_; }

  void FillPane(ui::CPropertiesPane& pane, std::uint16_t reason) override;
  void ApplyProperty(ui::CPropertiesPane&, ui::PropertyItem&) override {}
  unsigned GetHelpId() override { return kIntegralPane; }

private:
  const AreaSet* areas_ = nullptr;
  int kind_ = 0;
  std::unique_ptr<IntegralQuantities> quantities_;
  IntegralResults results_;
};

}  // namespace kv::plot3d

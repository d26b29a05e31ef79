#pragma once
// The presentations of one 3D results view: one object per kind, shown and hidden on the
// view's canvas, with the field information, value ranges, picks and named selections made for
// the interactor, and the presentations pane (one group per presentation and the model's
// counts) whose changes go to the presentation that owns the group. A build or change that
// runs out of memory says so and resets that presentation; the window stays usable.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plot3d/context/field_info.h"
#include "plot3d/context/plot_context.h"
#include "plot3d/gui/color_legend.h"
#include "plot3d/gui/presentation.h"
#include "plot3d/present/plane_cuts.h"
#include "plot3d/probe/path_probe.h"

class vtkAlgorithm;
class vtkDataSet;

namespace kv::plot3d {

/// What the manager asks of its view.
class PresentationHost {
public:
  virtual ~PresentationHost() = default;
  /// Observers of the view: the data or the selection changed.
  virtual void notifyChanged() = 0;
  /// The model tree is to show the labelled entity (dimension 1 to 3).
  virtual void notifyLabelSelected(int dimension, const std::string& name) = 0;
  /// A probed point for the probe pane; with a data set and cell from a pick.
  virtual void probeAt(const Point3& point, vtkDataSet* dataSet, vtkIdType cellId) = 0;
  /// The integral pane refills when the view is in integral mode.
  virtual void refreshIntegralPane() = 0;
  virtual void refreshPresentationsPane(bool keepExpansion) = 0;
  /// An OK message box with the string.
  virtual void showMessage(unsigned stringId) = 0;
  /// The problem's length unit code.
  virtual int lengthUnit() const = 0;
  /// The frame shows and activates its presentations pane.
  virtual void showPresentationsPane() {}
  /// A plane widget's context menu at a canvas position (pixels, y up).
  virtual void showPlaneMenu(unsigned, int, int) {}
};

using ValueRange = std::pair<double, double>;
/// Undefined (both NaN) when low is above high.
ValueRange makeRange(double low, double high);
bool isEmptyRange(const ValueRange& r);
ValueRange rangeHull(const ValueRange& a, const ValueRange& b);
ValueRange rangeIntersection(const ValueRange& a, const ValueRange& b);
/// Widens a range no wider than a hundredth of x's decade by that step on both sides.
ValueRange niceRange(const ValueRange& r, double x);

inline constexpr unsigned kPresentationsPane = 1420, kOutOfMemoryMessage = 35893;

class PresentationManagerVTK : public ui::PropertyPaneController {
public:
  /// The built kinds' presentations in kind order.
  PresentationManagerVTK(PlotContext& context, PresentationCanvas& canvas, PresentationHost& host);
  ~PresentationManagerVTK() override;

  // -- presentations pane --
  void FillPane(ui::CPropertiesPane& pane, std::uint16_t reason) override;
  void ApplyProperty(ui::CPropertiesPane& pane, ui::PropertyItem& property) override;
  unsigned GetHelpId() override { return kPresentationsPane; }
  /// The base of a kind's rows in the presentations pane: the ordinal of its group (kinds 0-5,
  /// 7, 8 and the stream lines 6 in this order; the colour body has none: -1).
  static int paneBase(int kind);

  bool isShown(int kind) const;
  void show(int kind, bool visible);
  void select(int kind, int option);
  int option(int kind) const;
  /// std::out_of_range for a kind without a presentation.
  std::shared_ptr<PresentationVTK> presentation(int kind) const;
  bool hasPresentation(int kind) const { return presentations_.count(kind) != 0; }
  /// Puts a presentation made elsewhere in the place of its kind (hidden first).
  void setPresentation(std::shared_ptr<PresentationVTK> presentation);
  void refreshAll();
  void notifyDependents(int kind, bool fromPane);
  void showOnly(PresentationVTK& presentation);
  void onOutOfMemory(int kind, bool notify);
  VtkEntity* findEntity(vtkProp* prop) const;
  VtkEntity* findPickableEntity(vtkProp* prop) const;

  // -- ranges --
  /// Of quantity i (0-9): mode 0 over the domain regions, 1 over the shown domain faces, 2 over
  /// the shown selected faces and the faces of selected regions; (0, 1) when empty.
  ValueRange valueRange(int quantity, int mode) const;

  // -- legends --
  /// The ten legends of the quantities on the VTK canvas (none without one), each over the
  /// quantity's range over the domain, hidden.
  void createLegends();
  /// The legend of quantity 0-9; null before createLegends.
  ColorLegend* legend(int quantity) const;
  /// The quantity whose legend was right-clicked last (-1 none).
  void setCurrentLegend(int quantity) { currentLegend_ = quantity; }
  int currentLegend() const { return currentLegend_; }
  /// A picture starts or stops showing quantity's legend (previous: a quantity it stops
  /// showing at the same time, else -1); at most two legends are placed, a third shows nothing.
  void assignLegendSlot(int quantity, bool show, int previous);
  /// The quantity whose legend holds a place (0 right, 1 bottom); -1 when the place is free.
  int legendInPlace(int place) const { return legendPlaces_.at(static_cast<std::size_t>(place)); }
  /// The current legend's range becomes valueRange(current, mode); nothing without one.
  void rescaleLegend(int mode);

  // -- selection and probing --
  void selectAll();
  void clearSelection();
  void selectByName(const std::string& name, int type, bool toggle);
  /// A click on an actor: selects its entity, a second plain click on a selected face its region.
  void pick(vtkProp* prop, bool toggle, bool quiet);
  void notifyNamedSelection(int dimension, const std::string& name);
  void notifyObservers() { host_.notifyChanged(); }
  void probeAt(const Point3& point, vtkDataSet* dataSet, vtkIdType cellId) { host_.probeAt(point, dataSet, cellId); }
  void refreshIntegralPane() { host_.refreshIntegralPane(); }

  // -- plane presentations --
  /// Splices a filter made for each face and region actor of the kind into its pipeline at the
  /// kind's clip insertion point (building the kind first); nothing for a kind never clipped.
  void clip(int kind, const std::function<vtkSmartPointer<vtkAlgorithm>(vtkActor*)>& makeFilter);
  /// Takes the clip filters of the kind out again.
  void unclip(int kind);
  bool isClipped(int kind) const { return clipped_.count(kind) != 0 && !clipped_.at(kind).empty(); }
  /// The plane of the cut plane (kind 8) or of the slices (kind 7) once built; none otherwise.
  std::optional<PlacedPlane> plane(int kind) const;
  /// The cut plane's plane while the cut plane is shown.
  std::optional<PlacedPlane> cutPlane() const;
  /// Observers of the plane presentations: called with the kind whose plane moved, whose cut
  /// changed or that was hidden (cutPlane() then tells none). A token to remove one.
  int addPlaneObserver(std::function<void(int kind)> observer);
  void removePlaneObserver(int token);
  void notifyPlaneMoved(int kind);
  /// The view's commands on the shown plane presentations: 33055 their widgets on or off,
  /// 33056 the cut plane's kept side, 33057-33059 their normals along x, y, z.
  static bool isPlaneCommand(unsigned id) { return id >= 33055 && id <= 33059; }
  bool runPlaneCommand(unsigned id);
  /// Enabled and checked; none for another command.
  std::optional<std::pair<bool, bool>> planeCommandState(unsigned id) const;

  PlotContext& context() const { return context_; }
  geom3d::Model& model() const { return context_.model(); }
  PresentationCanvas& canvas() const { return canvas_; }
  PresentationHost& host() const { return host_; }
  const FieldInfo& fieldInfo() const;
  double lengthUnitFactor() const { return plot3d::lengthUnitFactor(host_.lengthUnit()); }
  const visual::StyleSettings& styleSettings() const { return canvas_.styleSettings(); }
  std::uint64_t shownDomainPointCount() const;
  std::string quantityArrayName(int i) const { return FieldInfo::arrayName(i); }
  /// -1 magnitude, 0, 1, 2 for x, y, z, 0 for a scalar.
  int quantityComponent(int i) const { return FieldInfo::vtkComponent(FieldInfo::component(i)); }

private:
  template <class F>
  bool guarded(int kind, bool notify, F&& f);
  ValueRange entityRange(const VtkEntity& e, int quantity) const;

  PlotContext& context_;
  PresentationCanvas& canvas_;
  PresentationHost& host_;
  std::map<int, std::shared_ptr<PresentationVTK>> presentations_;
  std::vector<std::shared_ptr<PresentationVTK>> hiddenByShowOnly_;
  std::unique_ptr<FieldInfo> fieldInfo_;
  std::vector<std::unique_ptr<ColorLegend>> legends_;
  std::array<int, 2> legendPlaces_{-1, -1};
  int currentLegend_ = -1;
  bool pickCycle_ = false;
  std::map<int, std::vector<vtkActor*>> clipped_;
  std::map<int, std::function<void(int)>> planeObservers_;
  int nextPlaneObserver_ = 1;
};

}  // namespace kv::plot3d

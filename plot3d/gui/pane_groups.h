#pragma once
// The groups of the presentations pane and of the plane view's layers pane: one group per
// presentation or layer, in the order they are added, whose items' ids are label id x step +
// the group's ordinal (so the receiver reads the label as id / step and the group from the
// item's top group); the visibility choice each group starts with; the model's mesh counts.

#include "ui/gui/panes/properties_pane.h"

namespace kv::geom3d {
class Model;
}

namespace kv::plot3d {

class PresentationVTK;
class Presentation2D;

class PaneGroupBuilder : public ui::PropertyGridBuilder {
public:
  PaneGroupBuilder(ui::CPropertiesPane& pane, int step) : ui::PropertyGridBuilder(pane, step), pane_(pane) {}
  int groupCount() const { return groupCount_; }
  /// The presentation's group, named by its kind and filled by it; expanded while it is shown.
  void addPresentationGroup(PresentationVTK& presentation);
  /// The same for a layer of the plane view.
  void addLayerGroup(Presentation2D& layer);

private:
  ui::CPropertiesPane& pane_;
  int groupCount_ = 0;
};

/// Choice 35809: shown (0) or hidden (1), with the options of string 35847.
void addVisibilityChoice(ui::PropertyGridBuilder& builder, bool visible);
/// Group 34051, read-only: the model's mesh node count (34052) and element count (34050).
void addModelGroup(ui::PropertyGridBuilder& builder, const geom3d::Model& model);

}  // namespace kv::plot3d

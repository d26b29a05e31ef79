// The model headers (TBB) before Qt's keyword macros.
#include "geom3d/model/model.h"
#include "plot3d/gui/plane_layers.h"
#include "plot3d/gui/presentation.h"

#include "plot3d/gui/pane_groups.h"

#include "common/resource_texts.h"

namespace kv::plot3d {

void PaneGroupBuilder::addPresentationGroup(PresentationVTK& presentation) {
  const int ordinal = groupCount_++;
  BeginGroupByName(presentation.name(), static_cast<std::uint32_t>(presentation.kind()));
  SetEditable(false);
  // The ordinal keeps equal labels of different groups apart: with a step of 100, label 35809 in
  // the third group (ordinal 2) becomes 3580902. It stays unique only while there are fewer groups
  // than the step.
  SetBase(ordinal);
  presentation.fillPane(pane_, *this);
  ExpandCurrent(presentation.isVisible());
  EndGroup();
}

void PaneGroupBuilder::addLayerGroup(Presentation2D& layer) {
  const int ordinal = groupCount_++;
  BeginGroupByName(layer.caption(), static_cast<std::uint32_t>(layer.kind()));
  SetEditable(false);
  SetBase(ordinal);
  layer.fillPane(pane_, *this);
  // Acts on the group still open, so it has to come before EndGroup.
  ExpandCurrent(layer.isVisible());
  EndGroup();
}

void addVisibilityChoice(ui::PropertyGridBuilder& builder, bool visible) {
  builder.AddChoice(kVisibilityLabel, {}, common::LoadResString(kVisibilityOptions), visible ? 0 : 1);
}

void addModelGroup(ui::PropertyGridBuilder& builder, const geom3d::Model& model) {
  builder.SetEditable(false);
  // Clears the ordinal an earlier group may have left, so that these ids are plain multiples of
  // the step.
  builder.SetBase(0);
  builder.BeginGroup(34051);
  builder.AddUInt64(34052, model.microNodeCount());
  builder.AddUInt64(34050, model.elementCount());
  builder.EndGroup();
}

}  // namespace kv::plot3d

#pragma once
// The automation object of a model window: the Window members of its frame, and the zoom, the
// layers and the picked points of the 2D model view the frame shows. A window whose active view
// is not a 2D model view (the 3D view of a model) answers those members with S_FALSE and does
// nothing. The views are reached through services the desktop installs.

#include <cstdint>
#include <functional>

#include "automation/idl/autoplex.h"
#include "platform/com/core/object.h"

namespace kv::doc {
class Frame;
class View;
}  // namespace kv::doc

namespace Autoplex {

using kv::com::HRESULT;

struct ModelWindowServices {
  /// The frame's active view when it is a 2D model view, else null.
  std::function<kv::doc::View*(kv::doc::Frame*)> view2d;
  /// Zooms to the model's extents (rect null) or to the rectangle x1, y1, x2, y2 in metres.
  std::function<void(kv::doc::View*, const double* rect)> zoom;
  /// Whether a display layer of the view is shown; toggling repaints the whole view.
  std::function<bool(kv::doc::View*, int layer)> layerVisible;
  std::function<void(kv::doc::View*, int layer)> toggleLayer;
  /// The point picked in the view in metres (kind 0 the pointer's position, 1 the pair of the
  /// last drag's press and the pointer, 3 the last press), snapped to the grid when asked,
  /// into xy (two values, four for the pair); the view's pick state into *state.
  std::function<void(kv::doc::View*, int kind, bool snap, double* xy, std::int32_t* state)> pick;
};

void SetModelWindowServices(ModelWindowServices services);

/// The view layers that the layer indices 0 to 3 name: interior mesh, boundary mesh,
/// breaking points, spacing circles.
inline constexpr int kModelWindowLayers[4] = {6, 5, 4, 3};
/// The pick state's bit that says the point was snapped to the grid.
inline constexpr std::int32_t kSnappedPick = 0x1000;

/// The model window object of a model frame, counted, into *out.
HRESULT MakeModelWindow(kv::doc::Frame* frame, Window** out);

}  // namespace Autoplex

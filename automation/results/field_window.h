#pragma once
// The field windows of a general results document and their contours. A field window object
// answers the Window members as the window object of its frame does (type 3) and gives the
// contour of its view; a contour object edits the contour of its view through the view's own
// edit operations (every pane of the window, redrawn, the Values window told). Both reach the
// windows through the field-view services the desktop installs, and check at every call that
// their view still lives (RPC_E_DISCONNECTED once it has gone).

#include <functional>
#include <memory>
#include <vector>

#include "automation/idl/results.h"
#include "automation/results/field_points.h"

namespace kv::doc {
class Document;
class Frame;
class View;
}  // namespace kv::doc
namespace kv::post::values {
class Contour;
struct FieldViewState;
struct PictureSettings;
}

namespace Autoplex {

struct FieldViewServices {
  /// The field views of a document, in view order.
  std::function<std::vector<kv::doc::View*>(kv::doc::Document*)> fieldViews;
  std::function<kv::doc::Frame*(kv::doc::View*)> frame;
  /// The active field view of a field frame (null when it has none).
  std::function<kv::doc::View*(kv::doc::Frame*)> activeView;
  std::function<kv::post::values::Contour*(kv::doc::View*)> contour;
  /// A drawn part (arc angle in radians, 0 straight), its ends snapped to the model objects
  /// within `snap` (model units): typed coordinates do not depend on the window's size.
  std::function<void(kv::doc::View*, float x0, float y0, float x1, float y1, double radians, double snap)> addPart;
  std::function<void(kv::doc::View*, int block)> toggleBlock;
  /// The chain of model edges through the edge appended to the contour's branch.
  std::function<void(kv::doc::View*, int edge)> addEdge;
  std::function<void(kv::doc::View*)> clear, stepBack, reverse;
  /// Without corners to the model's extents with their margin, else to the rectangle of the
  /// two corners (x1, y1, x2, y2 in model units) as a band drawn with the mouse zooms.
  std::function<void(kv::doc::View*, const float* corners)> zoom;
  /// A pick record of the view: mode 0 the position under the cursor, 1 the corners of the last
  /// band, 3 the last click of either button; fills xy (two values, four for the band) and the
  /// key flags, false when nothing was recorded.
  std::function<bool(kv::doc::View*, int mode, bool snapped, double* xy, int* flags)> pick;
  std::function<bool(kv::doc::View*)> legendShown;
  std::function<void(kv::doc::View*, bool)> showLegend;
  /// The legend on the clipboard (while the legend pane exists).
  std::function<void(kv::doc::View*)> copyLegend;
  /// The view's picture settings, and the automatic values of its visible part.
  std::function<kv::post::values::PictureSettings(kv::doc::View*)> settings, autoSettings;
  /// Settings taken whole (raw isoline step from the isoline step), the legend pane recomputed
  /// or, without a colour map, closed, the picture drawn again.
  std::function<void(kv::doc::View*, const kv::post::values::PictureSettings&)> applySettings;
  /// The view's settings, visible rectangle and contour as a picture-settings file keeps them,
  /// and the same applied to the view (the contour to every field view of the document).
  std::function<void(kv::doc::View*, kv::post::values::FieldViewState&)> readState, applyState;
};

void SetFieldViewServices(FieldViewServices services);
const FieldViewServices& GetFieldViewServices();

/// The field window of the document's field view i (0-based; the first when there are fewer),
/// counted into *out; S_FALSE without field views.
HRESULT MakeFieldWindow(const std::shared_ptr<GeneralLink>& link, int index, kv::com::IDispatch** out);
/// The field window of a field view of the document, as the result object gives it; S_FALSE
/// when the view is no longer one of them.
HRESULT FieldWindowOfView(const std::shared_ptr<GeneralLink>& link, kv::doc::View* view, FieldWindow** out);
/// The view a contour object of this process was made on, or null (another object, or its
/// view has gone).
kv::doc::View* ContourView(kv::com::IDispatch* contour);
/// The first field view of the document whose contour has branches (minimum), or null.
kv::doc::View* FieldViewWithContour(kv::post::ResultsDocument* doc, std::size_t minimum);
/// The contour of the view while it is a field view of the document, else null.
const kv::post::values::Contour* ContourOfView(kv::post::ResultsDocument* doc, kv::doc::View* view);

/// Integral quantity n over the contour of the given contour object's view (without one, the
/// first field view whose contour has a branch), as GetQuantity answers: message 10020 above
/// 103, S_FALSE without such a view, message 10021 for a number the kind does not have.
HRESULT IntegralQuantity(const std::shared_ptr<GeneralLink>& link, std::int32_t n, kv::com::IDispatch* contour,
                         kv::com::IDispatch** quantity);

}  // namespace Autoplex

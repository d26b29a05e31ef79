#pragma once
// The XY plot windows of a general results document and their pictures. A window object answers
// the Window members as the window object of its frame does (type 4), zooms the plot, shows and
// copies its legend, and hands out and takes back a picture: a detached copy of the plot's
// axes flags, curve families and argument limits that reaches the window only when put back.
// The objects reach the plots through the services the desktop installs and check at every call
// that their frame still lives (RPC_E_DISCONNECTED once it has gone).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "automation/idl/results.h"
#include "automation/results/field_points.h"

namespace kv::doc {
class Frame;
class View;
}  // namespace kv::doc
namespace kv::post::plots {
class XYPlotModel;
}

namespace Autoplex {

struct XYPlotServices {
  /// Opens the XY plot of a field view, or activates the one open; its frame, or null.
  std::function<kv::doc::Frame*(kv::doc::View* fieldView)> open;
  /// The curve families of a live XY plot frame; null once the frame has gone.
  std::function<kv::post::plots::XYPlotModel*(kv::doc::Frame*)> model;
  /// The field view whose contour the plot follows.
  std::function<kv::doc::View*(kv::doc::Frame*)> fieldView;
  std::function<std::uint32_t(kv::doc::Frame*)> axesFlags;
  std::function<void(kv::doc::Frame*, std::uint32_t)> setAxesFlags;
  /// The reference rectangle: argument lower, value lower, argument upper, value upper.
  std::function<std::array<float, 4>(kv::doc::Frame*)> referenceRect;
  /// The axes and legend drawn again from the families (value limits put in order).
  std::function<void(kv::doc::Frame*)> recalculate;
  /// Zooms to the rectangle between two corners in plot coordinates (x0, y0, x1, y1), or goes
  /// back one step in the zoom history (null).
  std::function<void(kv::doc::Frame*, const std::array<float, 4>*)> zoom;
  std::function<bool(kv::doc::Frame*)> legendShown;
  std::function<void(kv::doc::Frame*, bool)> showLegend;
  std::function<void(kv::doc::Frame*)> copyLegend;
  /// The plot as pictures, or as a bitmap of a size and depth; E_NOTIMPL without a view.
  std::function<HRESULT(kv::doc::Frame*)> copy;
  std::function<HRESULT(kv::doc::Frame*, int width, int height, int bits)> copySized;
};

void SetXYPlotServices(XYPlotServices services);

/// The plot or table window of the result object's slots: kind 0 the XY plot along the
/// contour of the given contour object (without one, the first field view whose contour has
/// one branch); message 10022 when there is no such contour, S_FALSE when the window cannot be
/// opened; kind 1 the table along it, 2 the time plot, 3 the time table at the point given.
/// Other kinds answer E_NOTIMPL.
HRESULT OpenPlotWindow(const std::shared_ptr<GeneralLink>& link, int kind, kv::com::IDispatch* argument,
                       kv::com::IDispatch** out);
/// The XY plot window object of a frame of the document, S_FALSE when it is not a live XY plot.
HRESULT XYPlotWindowOfFrame(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, Window** out);

}  // namespace Autoplex

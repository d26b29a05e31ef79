#pragma once
// The time plot window of a general results document. Its object answers the Window members as
// the window object of its frame does (type 7), zooms the plot, shows and copies its legend, and
// hands out and takes back a picture: a detached copy of the plot's axes flags, curve families,
// time limits and curve points (each with its own time trend). A client adds, moves and removes
// points of the picture and chooses their curves; only the put changes the window, and it moves
// the picture's points into the plot. The objects reach the plot through the services the
// desktop installs and check at every call that its frame still lives (RPC_E_DISCONNECTED once
// it has gone).

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "automation/idl/results.h"
#include "automation/results/field_points.h"
#include "post/generaldoc/quantities.h"
#include "post/plots/time_plot.h"

namespace kv::doc {
class Frame;
}

namespace Autoplex {

struct TimePlotServices {
  /// Opens the document's time plot without adding a point, or activates the one open.
  std::function<kv::doc::Frame*(kv::post::ResultsDocument*)> open;
  /// The curves of a live time plot frame; null once the frame has gone.
  std::function<kv::post::plots::TimePlotModel*(kv::doc::Frame*)> model;
  std::function<std::uint32_t(kv::doc::Frame*)> axesFlags;
  std::function<void(kv::doc::Frame*, std::uint32_t)> setAxesFlags;
  /// The lower and upper time the axes show.
  std::function<std::pair<float, float>(kv::doc::Frame*)> timeLimits;
  /// A picture put back: families, current family and points taken whole, shown from the time
  /// limits and the current family's value limits, fitted by the bits (1 time, 2 values).
  std::function<void(kv::doc::Frame*, kv::post::TimeCurveFamilies, int current,
                     std::vector<kv::post::plots::TimePlotPoint>, float t0, float t1, int fit)>
      show;
  /// Zooms to the rectangle between two corners in plot coordinates (t0, v0, t1, v1), or goes
  /// back one step in the zoom history (null).
  std::function<void(kv::doc::Frame*, const float* corners)> zoom;
  std::function<bool(kv::doc::Frame*)> legendShown;
  std::function<void(kv::doc::Frame*, bool)> showLegend;
  std::function<void(kv::doc::Frame*)> copyLegend;
  /// The plot as pictures, or as a bitmap of a size and depth; E_NOTIMPL without a view.
  std::function<HRESULT(kv::doc::Frame*)> copy;
  std::function<HRESULT(kv::doc::Frame*, int width, int height, int bits)> copySized;
};

void SetTimePlotServices(TimePlotServices services);

/// The document's time plot window, opened when none is; S_FALSE when it cannot be opened.
HRESULT OpenTimePlotWindow(const std::shared_ptr<GeneralLink>& link, kv::com::IDispatch** out);
/// The time plot window object of a frame of the document, S_FALSE when it is not a live time plot.
HRESULT TimePlotWindowOfFrame(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, Window** out);

}  // namespace Autoplex

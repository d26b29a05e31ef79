#pragma once
// The time table window of a general results document: the values at one point of the model
// over the time layers. Its object answers the Window members as the window object of its
// frame does (type 8), moves the table's point, copies the selected rows and selects rows by
// number or by time. It reaches the table through the services the desktop installs and checks
// at every call that its frame still lives (RPC_E_DISCONNECTED once it has gone).

#include <functional>
#include <memory>
#include <vector>

#include "automation/idl/results.h"
#include "automation/results/field_points.h"

namespace kv::doc {
class Frame;
}

namespace Autoplex {

struct TimeTableServices {
  /// Opens the document's time table at a point (or moves the open one there); its frame.
  std::function<kv::doc::Frame*(kv::post::ResultsDocument*, float x, float y)> open;
  /// True while the frame is a live time table window.
  std::function<bool(kv::doc::Frame*)> live;
  std::function<std::pair<float, float>(kv::doc::Frame*)> point;
  /// Moves the table to a point, also outside the results (its rows then hold no values).
  std::function<void(kv::doc::Frame*, float x, float y)> setPoint;
  /// The time of every row, in row order.
  std::function<std::vector<double>(kv::doc::Frame*)> times;
  std::function<void(kv::doc::Frame*, int row, bool on)> select;
  /// The selected rows as text and "Csv" on the clipboard.
  std::function<void(kv::doc::Frame*)> copy;
};

void SetTimeTableServices(TimeTableServices services);

/// The time table at the point the client gave (an object that answers Point; else the
/// origin), S_FALSE when the window cannot be opened.
HRESULT OpenTimeTableWindow(const std::shared_ptr<GeneralLink>& link, kv::com::IDispatch* point,
                            kv::com::IDispatch** out);
/// The time table window object of a frame of the document, S_FALSE when it is not a live time table.
HRESULT TimeTableWindowOfFrame(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, Window** out);

}  // namespace Autoplex

/*
 * Gives automation clients an object for the time table window of a results document. Both entry
 * points check that the document is open, obtain or test a frame, and build the object around that
 * frame. The object holds no table data: its members ask the installed services about the frame,
 * so they must first confirm that the frame still lives. The services are one shared set, which
 * has to be installed before a window can be opened.
 */
#include "automation/results/time_objects.h"

#include <algorithm>

#include "automation/results/window_members.h"
#include "automation/errors/automation_errors.h"
#include "automation/objects/value_objects.h"
#include "automation/objects/window_object.h"
#include "platform/com/core/object.h"

namespace Autoplex {

using kv::com::E_NOTIMPL;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;
using kv::com::VariantBool;

namespace {

// Built on first use, so the setter works however early it runs. An empty std::function throws
// when called; members that test only Live() therefore need point, setPoint, times and select to
// be installed along with live.
TimeTableServices& Services() {
  static TimeTableServices services;
  return services;
}

// A point object's coordinates when it answers Point.
bool ReadGiven(kv::com::IDispatch* given, double* x, double* y) {
  if (!given) return false;
  kv::com::ComPtr<Point> point;
  // A query that succeeds but leaves the pointer null counts as no point too.
  if (kv::com::Failed(given->QueryInterface(Point::iid, reinterpret_cast<void**>(point.Put()))) || !point)
    return false;
  return ReadPoint(point.Get(), x, y);
}

// Several objects may stand for the same frame, since the functions below build one per request.
class CoTimeTableWindow final
    : public kv::com::Object<CoTimeTableWindow, TimeTableWindow, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {TimeTableWindow::iid};

  std::shared_ptr<GeneralLink> link;
  // Not owned and possibly gone, so it is passed on to the services only after Live() has agreed.
  kv::doc::Frame* frame = nullptr;
  kv::com::ComPtr<Window> window;  ///< the frame's window object, which the Window members go to

  KV_RESULTS_WINDOW_MEMBERS
  KV_RESULTS_WINDOW_TYPE(8)
  HRESULT CopyToClipboard() override {
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    if (!Services().copy) return E_NOTIMPL;
    Services().copy(frame);
    return S_OK;
  }
  KV_RESULTS_TABLE_COPY_MEMBERS

  HRESULT get_Point(Point** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    const auto [x, y] = Services().point(frame);
    CoPoint::Make(x, y, point);
    return S_OK;
  }
  HRESULT put_Point(Point* point) override {
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    double x = 0, y = 0;
    // An object that gives no coordinates leaves the table where it is, and the call still
    // succeeds.
    if (ReadGiven(point, &x, &y)) Services().setPoint(frame, static_cast<float>(x), static_cast<float>(y));
    return S_OK;
  }
  // Selects the rows from first up to but not including last. With row times 0, 1, 2, 3 the times
  // 0.5 and 2.0 become rows 1 and 3, which selects rows 1 and 2; the row numbers 1 and 3 select
  // the same two.
  HRESULT SelectRows(const Variant& first, const Variant& last) override {
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    const std::vector<double> times = Services().times(frame);
    const int count = static_cast<int>(times.size());
    // A time gives the first row beyond it; any other value a row number from 0.
    const auto row = [&](const Variant& v, bool isLast, int* out) {
      // The by-reference flag is dropped so that a floating-point variable passed by reference is
      // still taken as a time.
      const kv::com::VarType type = static_cast<kv::com::VarType>(v.Type() & ~kv::com::VT_BYREF);
      Variant converted;
      if (type == kv::com::VT_R4 || type == kv::com::VT_R8) {
        if (kv::com::Failed(kv::com::ChangeType(v, kv::com::VT_R8, &converted))) return false;
        const auto at = std::find_if(times.begin(), times.end(), [&](double t) { return t > converted.R8(); });
        // No row lies beyond this time, so the whole call ends with S_FALSE.
        if (at == times.end()) return false;
        *out = static_cast<int>(at - times.begin());
        return true;
      }
      // The clamp keeps a large unsigned number from turning negative as an int. A value that is
      // no number, such as an omitted argument, stands for the open end: row 0 for first, the row
      // count for last.
      if (kv::com::Succeeded(kv::com::ChangeType(v, kv::com::VT_UINT, &converted)))
        *out = static_cast<int>(std::min<std::uint32_t>(converted.UInt(), 0x7FFFFFFF));
      else *out = isLast ? count : 0;
      return true;
    };
    int from = 0, to = 0;
    // Both ends are resolved before a row is touched, so a failed call leaves the selection as it
    // was.
    if (!row(first, false, &from) || !row(last, true, &to)) return S_FALSE;
    // Rows outside the range are switched off explicitly, which replaces the earlier selection. An
    // end beyond the table is harmless because the loop stops at count.
    for (int i = 0; i < count; ++i) Services().select(frame, i, i >= from && i < to);
    return S_OK;
  }

private:
  bool Live() const { return window && Services().live && Services().live(frame); }
};

}  // namespace

void SetTimeTableServices(TimeTableServices services) { Services() = std::move(services); }

HRESULT OpenTimeTableWindow(const std::shared_ptr<GeneralLink>& link, kv::com::IDispatch* point,
                            kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  double x = 0, y = 0;
  // Sets both coordinates back, so a partly read point cannot leave a mixed position.
  if (!ReadGiven(point, &x, &y)) x = y = 0;
  kv::doc::Frame* frame =
      Services().open ? Services().open(link->doc, static_cast<float>(x), static_cast<float>(y)) : nullptr;
  if (!frame) return S_FALSE;
  // A typed pointer is needed because out has the base interface type; null stays null in the
  // conversion.
  TimeTableWindow* window = nullptr;
  const HRESULT hr = MakeResultsWindowObject<CoTimeTableWindow>(frame, &window, [&](CoTimeTableWindow& object) {
    object.link = link;
    object.frame = frame;
  });
  *out = window;
  return hr;
}


HRESULT TimeTableWindowOfFrame(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, Window** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc || !(Services().live && Services().live(frame))) return S_FALSE;
  TimeTableWindow* made = nullptr;
  const HRESULT hr = MakeResultsWindowObject<CoTimeTableWindow>(frame, &made, [&](CoTimeTableWindow& object) {
    object.link = link;
    object.frame = frame;
  });
  // A frame lookup reports no errors: a code other than S_OK becomes S_FALSE, just as a closed
  // document does above.
  if (hr != S_OK) return S_FALSE;
  return HandOutAsWindow(made, out);
}

}  // namespace Autoplex

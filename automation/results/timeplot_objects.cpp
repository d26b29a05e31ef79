/*
 * Lets automation clients read and change a time plot through a detached picture. Reading the
 * window's picture copies the curve points, quantity families, limits and axes flags out of the
 * plot; edits touch that copy alone until the picture is put back into a window. Putting it back
 * moves the points into the plot and empties the picture, which ends the point objects handed out
 * earlier. Point and collection objects keep their picture alive, and the window object asks the
 * installed services for the frame's model before it acts on the frame.
 */
#include "automation/results/timeplot_objects.h"

#include <algorithm>
#include <cmath>

#include "automation/errors/automation_errors.h"
#include "automation/objects/application_object.h"
#include "automation/objects/result_values.h"
#include "automation/objects/value_objects.h"
#include "automation/objects/window_object.h"
#include "automation/results/window_members.h"
#include "common/geometry_helpers.h"
#include "platform/com/core/object.h"
#include "post/generaldoc/general_document.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;
using kv::com::VariantBool;
using PlotPoint = kv::post::plots::TimePlotPoint;

namespace {

// The first is reported for an empty index, the second for a number outside the collection.
constexpr std::int32_t kErrorNoIndex = 10000, kErrorPointIndex = 10001;
// 180 / pi, for turning the result of atan2 into degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;

// One shared set, created on first use and replaced as a whole by SetTimePlotServices. Until then
// its functions are empty, which ModelOf and several callers test for.
TimePlotServices& Services() {
  static TimePlotServices services;
  return services;
}

// The COM true value is -1, so a C++ bool cannot simply be cast.
VariantBool Bool(bool on) { return on ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE; }

// Doubles as the test for a live plot: the result is null for a null frame, before the services
// are installed, and when the service knows no model for the frame.
kv::post::plots::TimePlotModel* ModelOf(kv::doc::Frame* frame) {
  return frame && Services().model ? Services().model(frame) : nullptr;
}

// Declared ahead because a picture can hand out its plot window, while the window class further
// down in turn creates pictures.
HRESULT MakeTimePlotWindow(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, TimePlotWindow** out);

// The shown bits of a family's quantities.
std::uint32_t FamilyBits(const kv::post::TimeCurveFamily* family) {
  // Bit 31 is masked off, so a mask of 0x80000005 yields 5. Without a family there are no bits,
  // which callers use to detect that nothing can be switched.
  return family ? static_cast<std::uint32_t>(family->mask) & 0x7FFFFFFFu : 0u;
}

// A working copy of a plot's contents. Its setters change just these fields; the window's
// put_PlotPicture carries them into a plot, which need not be the one the picture came from.
class CoTimePlotPicture final
    : public kv::com::Object<CoTimePlotPicture, TimePlotPicture, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {TimePlotPicture::iid};

  // The link outlives the document's closing; its doc pointer is tested before each use in this
  // class and in the collection.
  std::shared_ptr<GeneralLink> link;
  kv::doc::Frame* frame = nullptr;  ///< where the picture was taken
  // Axes flags, copied from the frame and written back unchanged unless a client edits them.
  std::uint32_t flags = 0;
  /// The curve points; a point object holds a weak reference to its record, which ends when the
  /// point is removed or moved into a window.
  std::vector<std::shared_ptr<PlotPoint>> points;
  // Value copies, including the value limits, so a changed limit stays in the picture until it is
  // put into a window.
  kv::post::TimeCurveFamilies families;
  // Index into families, -1 when there is none.
  int current = -1;
  // The lower and upper time limit, in that order.
  double argument[2] = {0, 0};
  // Bit 0 stands for the time axis and bit 1 for the value axis; 3 scales both automatically.
  std::int32_t autoScale = 3;

  const kv::post::TimeCurveFamily* Current() const {
    return current >= 0 ? families.GetItem(static_cast<std::size_t>(current)) : nullptr;
  }
  // Tests both bounds before indexing the vector, so a stale index yields null and the setter
  // answers S_FALSE.
  kv::post::TimeCurveFamily* CurrentMutable() {
    return current >= 0 && static_cast<std::size_t>(current) < families.Count()
               ? &families.families[static_cast<std::size_t>(current)]
               : nullptr;
  }
  /// Moves a record to (x, y) when a meshed block with results holds the place.
  bool Move(PlotPoint& record, float x, float y) const {
    if (!link->doc) return false;
    // The new point is built aside, so a place without results leaves the record untouched. The
    // state is carried over by hand because MakePoint receives only the mask. Assigning into the
    // same record, instead of replacing it, keeps the weak references of the point objects valid.
    PlotPoint moved;
    if (!kv::post::plots::TimePlotModel::MakePoint(*link->doc, x, y, record.quantityMask, &moved)) return false;
    moved.state = record.state;
    record = std::move(moved);
    return true;
  }
  /// Shows or hides quantity q (negative: every quantity of the current family) in a record.
  void SetShown(PlotPoint& record, int q, bool shown) const {
    // An id that maps to no quantity arrives here as -1 and so addresses the whole family. The
    // remainder keeps the shift within 0 to 31: quantity 33 uses bit 1.
    const std::uint32_t bits = q < 0 ? FamilyBits(Current()) : 1u << (q % 32);
    if (shown) record.quantityMask |= bits;
    else record.quantityMask &= ~bits;
  }
  bool Shows(const PlotPoint& record, int q) const {
    // For a whole family one shown quantity is enough.
    if (q < 0) return (record.quantityMask & FamilyBits(Current())) != 0;
    return (record.quantityMask & (1u << (q % 32))) != 0;
  }

  HRESULT get_PlotWindow(Window** window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    // A picture may outlast its plot; S_FALSE then says there is no window to return.
    if (!ModelOf(frame)) return S_FALSE;
    TimePlotWindow* made = nullptr;
    if (kv::com::Failed(MakeTimePlotWindow(link, frame, &made)) || !made) return S_FALSE;
    *window = made;
    return S_OK;
  }
  KV_RESULTS_PICTURE_AXES_MEMBERS

  HRESULT get_Quantity(std::int32_t* id) override {
    if (!id) return E_POINTER;
    *id = -1;
    const kv::post::TimeCurveFamily* f = Current();
    if (!f) return S_FALSE;
    *id = AutomationIdFromQuantity(f->main);
    return S_OK;
  }
  // Makes the first family that holds the quantity current, without changing that family's main
  // quantity. Reading the property back gives the main quantity's id, which may differ from the id
  // that was set. An unknown id leaves the current family alone.
  HRESULT put_Quantity(std::int32_t id) override {
    const int q = QuantityFromAutomationId(id);
    for (std::size_t i = 0; i < families.Count(); ++i)
      if (q >= 0 && families.families[i].Holds(q)) {
        current = static_cast<int>(i);
        return S_OK;
      }
    return S_FALSE;
  }
  HRESULT get_CurveShown(std::int32_t id, VariantBool* shown) override {
    if (!shown) return E_POINTER;
    // True as soon as one point shows the curve; a picture without points gives false.
    const int q = QuantityFromAutomationId(id);
    *shown = Bool(std::any_of(points.begin(), points.end(), [&](const auto& p) { return Shows(*p, q); }));
    return S_OK;
  }
  HRESULT put_CurveShown(std::int32_t id, VariantBool shown) override {
    // Without a current family, or with an empty one, the call changes nothing even for a known
    // id, and still succeeds.
    if (FamilyBits(Current()) == 0) return S_OK;
    const int q = QuantityFromAutomationId(id);
    for (const std::shared_ptr<PlotPoint>& p : points) SetShown(*p, q, shown != 0);
    return S_OK;
  }
  HRESULT get_ArgumentLimit(std::int32_t which, double* value) override {
    // Index 0 is the lower limit; any other number means the upper one.
    if (!value) return E_POINTER;
    *value = argument[which == 0 ? 0 : 1];
    return S_OK;
  }
  HRESULT put_ArgumentLimit(std::int32_t which, double value) override {
    argument[which == 0 ? 0 : 1] = value;
    // A limit set by hand ends automatic scaling of the time axis: 3 becomes 2. The value axis bit
    // is kept.
    autoScale &= ~1;
    return S_OK;
  }
  HRESULT get_ValueLimit(std::int32_t which, double* value) override {
    if (!value) return E_POINTER;
    *value = 0;
    // Value limits belong to the family, so switching the quantity also switches which limits are
    // read and written.
    const kv::post::TimeCurveFamily* f = Current();
    if (!f) return S_FALSE;
    *value = which == 0 ? f->minimum : f->maximum;
    return S_OK;
  }
  HRESULT put_ValueLimit(std::int32_t which, double value) override {
    kv::post::TimeCurveFamily* f = CurrentMutable();
    if (!f) return S_FALSE;
    (which == 0 ? f->minimum : f->maximum) = static_cast<float>(value);
    // Clears the value axis bit alone: 3 becomes 1.
    autoScale &= ~2;
    return S_OK;
  }
  HRESULT get_Spare1(std::int32_t* value) override { return value ? S_OK : E_POINTER; }
  HRESULT put_Spare1(std::int32_t) override { return S_OK; }
  HRESULT get_Spare2(std::int32_t* value) override { return value ? S_OK : E_POINTER; }
  HRESULT put_Spare2(std::int32_t) override { return S_OK; }

  // Defined after the collection class, whose full definition it needs.
  HRESULT get_Points(TimePlotPoints** out) override;
  HRESULT get_AutoScale(std::int32_t* value) override {
    if (!value) return E_POINTER;
    *value = autoScale;
    return S_OK;
  }
  // Stored as given; setting a limit afterwards clears the matching bit again.
  HRESULT put_AutoScale(std::int32_t value) override {
    autoScale = value;
    return S_OK;
  }
};

// A curve point of a picture. It keeps its picture alive; once its record has gone (removed,
// or moved into a window by a put) it answers RPC_E_DISCONNECTED.
class CoTimePlotPoint final : public kv::com::Object<CoTimePlotPoint, TimePlotPoint, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {TimePlotPoint::iid};

  // Holds the reference that keeps the raw picture pointer below valid.
  kv::com::ComPtr<TimePlotPicture> keep;
  CoTimePlotPicture* picture = nullptr;
  // Weak on purpose: the picture's list owns the record, so removing it there is what disconnects
  // this object.
  std::weak_ptr<PlotPoint> record;

  static HRESULT Make(CoTimePlotPicture* picture, const std::shared_ptr<PlotPoint>& record, TimePlotPoint** out) {
    *out = nullptr;
    return MakeObject<CoTimePlotPoint>(out, [&](CoTimePlotPoint& made) {
      // The query adds the reference that keep holds; the plain pointer serves for direct access
      // to the picture's data.
      picture->QueryInterface(TimePlotPicture::iid, reinterpret_cast<void**>(made.keep.Put()));
      made.picture = picture;
      made.record = record;
    });
  }

  HRESULT get_X(double* value) override {
    return Read(value, [](const PlotPoint& p) { return static_cast<double>(p.x); });
  }
  // Moves the point along x with y kept. Like the other coordinate setters it answers S_FALSE, and
  // the point stays put, when the new place has no meshed results.
  HRESULT put_X(double value) override {
    return MoveBy([&](const PlotPoint& p) { return std::pair{static_cast<float>(value), p.y}; });
  }
  HRESULT get_Y(double* value) override {
    return Read(value, [](const PlotPoint& p) { return static_cast<double>(p.y); });
  }
  HRESULT put_Y(double value) override {
    return MoveBy([&](const PlotPoint& p) { return std::pair{p.x, static_cast<float>(value)}; });
  }
  HRESULT get_Radius(double* value) override {
    return Read(value, [](const PlotPoint& p) { return std::hypot(double(p.x), double(p.y)); });
  }
  // Keeps the angle and changes the distance from the origin. At the origin the angle counts as 0,
  // so a radius of 2 leads to (2, 0).
  HRESULT put_Radius(double value) override {
    const float r = static_cast<float>(value);
    return MoveBy([&](const PlotPoint& p) {
      const double a = Degrees(p);
      return std::pair{static_cast<float>(r * kv::common::CosDeg(a)), static_cast<float>(r * kv::common::SinDeg(a))};
    });
  }
  // The angle of a curve point is in degrees.
  HRESULT get_Angle(double* value) override { return Read(value, [](const PlotPoint& p) { return Degrees(p); }); }
  // Keeps the distance and turns the point: (3, 0) set to 90 degrees goes to (0, 3). A point at
  // the origin has radius 0 and stays there.
  HRESULT put_Angle(double value) override {
    const float a = static_cast<float>(value);
    return MoveBy([&](const PlotPoint& p) {
      const double r = std::hypot(double(p.x), double(p.y));
      return std::pair{static_cast<float>(r * kv::common::CosDeg(a)), static_cast<float>(r * kv::common::SinDeg(a))};
    });
  }
  HRESULT get_CurveShown(std::int32_t id, VariantBool* shown) override {
    if (!shown) return E_POINTER;
    *shown = kv::com::VARIANT_FALSE;
    // The locked pointer keeps the record alive until the call returns.
    const std::shared_ptr<PlotPoint> p = record.lock();
    if (!p) return kv::com::RPC_E_DISCONNECTED;
    *shown = Bool(picture->Shows(*p, QuantityFromAutomationId(id)));
    return S_OK;
  }
  HRESULT put_CurveShown(std::int32_t id, VariantBool shown) override {
    const std::shared_ptr<PlotPoint> p = record.lock();
    if (!p) return kv::com::RPC_E_DISCONNECTED;
    // Follows the picture's own rule: without a family that has quantities, nothing is switched
    // and the call succeeds.
    if (FamilyBits(picture->Current()) != 0) picture->SetShown(*p, QuantityFromAutomationId(id), shown != 0);
    return S_OK;
  }

private:
  static double Degrees(const PlotPoint& p) {
    // The origin is handled apart because atan2 of signed zeros can give 180 degrees instead of 0.
    return p.x == 0 && p.y == 0 ? 0.0 : std::atan2(double(p.y), double(p.x)) * kDegreesPerRadian;
  }
  // Common path of the getters: the output is cleared before the record is looked up, so a
  // disconnected point leaves 0 behind.
  template <class F>
  HRESULT Read(double* value, F of) const {
    if (!value) return E_POINTER;
    *value = 0;
    const std::shared_ptr<PlotPoint> p = record.lock();
    if (!p) return kv::com::RPC_E_DISCONNECTED;
    *value = of(*p);
    return S_OK;
  }
  // Common path of the coordinate setters. The new place is computed from the old record first,
  // since Move overwrites that record.
  template <class F>
  HRESULT MoveBy(F to) {
    const std::shared_ptr<PlotPoint> p = record.lock();
    if (!p) return kv::com::RPC_E_DISCONNECTED;
    const auto [x, y] = to(*p);
    return picture->Move(*p, x, y) ? S_OK : S_FALSE;
  }
};

// The points of a picture; its own enumerator.
class CoTimePlotPoints final
    : public kv::com::Object<CoTimePlotPoints, TimePlotPoints, kv::com::IEnumVARIANT, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {TimePlotPoints::iid, kv::com::IEnumVARIANT::iid};

  // As in a point object, this reference keeps the raw picture pointer usable for as long as the
  // collection exists.
  kv::com::ComPtr<TimePlotPicture> keep;
  CoTimePlotPicture* picture = nullptr;
  std::size_t next = 0;  ///< the position of the next point handed out
  // A pending reset: the position goes back to 0 only when Next or Skip runs, and the flag is set
  // at the start so the first call begins there.
  bool restart = true;

  static HRESULT Make(CoTimePlotPicture* picture, TimePlotPoints** out) {
    *out = nullptr;
    return MakeObject<CoTimePlotPoints>(out, [&](CoTimePlotPoints& made) {
      picture->QueryInterface(TimePlotPicture::iid, reinterpret_cast<void**>(made.keep.Put()));
      made.picture = picture;
    });
  }

  // Returns this same object after a reset, so two loops over one collection object share a
  // position. Clone gives an independent one.
  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    Reset();
    return QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(enumerator));
  }
  HRESULT get_Item(const Variant& index, TimePlotPoint** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    // An omitted or empty index is reported as an error, unlike text that is no number, which
    // gives S_FALSE below.
    if (index.Type() == kv::com::VT_EMPTY || (index.Type() == kv::com::VT_BSTR && index.String().Length() == 0))
      return ReportAutomationError(kErrorNoIndex, TimePlotPoints::iid);
    Variant number;
    // Points have no names: an index that is no number finds none.
    if (kv::com::Failed(kv::com::ChangeType(index, kv::com::VT_I4, &number))) return S_FALSE;
    const std::int32_t n = number.I4();
    // Items count from 1, so with three points 1 to 3 are accepted while 0 and 4 are reported as
    // errors.
    if (n < 1 || static_cast<std::size_t>(n) > picture->points.size())
      return ReportAutomationError(kErrorPointIndex, TimePlotPoints::iid);
    // Every call wraps the record anew; two objects for the same index differ but see each other's
    // changes through the shared record.
    return CoTimePlotPoint::Make(picture, picture->points[static_cast<std::size_t>(n - 1)], item);
  }
  HRESULT get_Count(std::int32_t* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<std::int32_t>(picture->points.size());
    return S_OK;
  }
  HRESULT get_Application(kv::com::IDispatch** application) override {
    if (!application) return E_POINTER;
    *application = nullptr;
    IApplication* app = nullptr;
    const HRESULT hr = GetApplicationDispatch(&app);
    *application = app;
    return hr;
  }
  HRESULT get_Picture(TimePlotPicture** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return kv::com::Succeeded(picture->QueryInterface(TimePlotPicture::iid, reinterpret_cast<void**>(out))) && *out
               ? S_OK
               : S_FALSE;
  }
  // Adds a point unless one already lies within the pick tolerance, in which case that existing
  // point is returned. The result is S_FALSE when the place has no results, and also when the
  // caller passes no output pointer, even though the point has then been added.
  HRESULT Add(Point* point, TimePlotPoint** added) override {
    if (added) *added = nullptr;
    double x = 0, y = 0;
    // A null point, or one that fails to give a coordinate, means the origin.
    if (point && (kv::com::Failed(point->get_X(&x)) || kv::com::Failed(point->get_Y(&y)))) x = y = 0;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // With the document closed only an exact match is found, and a new point cannot be made.
    const double tolerance = picture->link->doc ? picture->link->doc->PickTolerance() : 0.0;
    // The size of the list stands for no match; after the push below it is also the index of the
    // new point.
    std::size_t at = picture->points.size();
    for (std::size_t i = 0; i < picture->points.size(); ++i)
      if (std::hypot(double(fx) - picture->points[i]->x, double(fy) - picture->points[i]->y) <= tolerance) {
        at = i;
        break;
      }
    if (at == picture->points.size()) {
      // The mask 1 gives a new point bit 0 alone, so it starts with that one curve shown.
      auto record = std::make_shared<PlotPoint>();
      if (!picture->link->doc ||
          !kv::post::plots::TimePlotModel::MakePoint(*picture->link->doc, fx, fy, 1u, record.get()))
        return S_FALSE;
      picture->points.push_back(std::move(record));
    }
    if (!added) return S_FALSE;
    // From the position in the vector to the index from 1 that get_Item expects.
    return get_Item(Variant::FromI4(static_cast<std::int32_t>(at + 1)), added);
  }
  // Counts from 0, unlike get_Item: Remove(0) takes out the point that Item(1) returns. Erasing
  // the record ends the list's ownership, and point objects for it answer RPC_E_DISCONNECTED from
  // then on.
  HRESULT Remove(const Variant& index) override {
    Variant number;
    if (kv::com::Failed(kv::com::ChangeType(index, kv::com::VT_I4, &number))) return S_FALSE;
    const std::int32_t n = number.I4();
    if (n < 0 || static_cast<std::size_t>(n) >= picture->points.size()) return S_FALSE;
    picture->points.erase(picture->points.begin() + n);
    return S_OK;
  }

  HRESULT Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) override {
    if (fetched) *fetched = 0;
    // A null array is accepted only when nothing is asked for.
    if (!items && count > 0) return E_POINTER;
    if (restart) restart = false, next = 0;
    std::uint32_t done = 0;
    // The list size is read again on every pass and every call, so points added or removed between
    // calls are taken into account.
    while (done < count && next < picture->points.size()) {
      TimePlotPoint* made = nullptr;
      if (CoTimePlotPoint::Make(picture, picture->points[next], &made) != S_OK) break;
      items[done++] = Variant::FromDispatch(made);
      made->Release();
      ++next;
    }
    if (fetched) *fetched = done;
    // Fewer items than asked for give S_FALSE, which tells an enumerating client that the end is
    // reached. With two points left, a request for five fills two and reports fetched as 2.
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(std::uint32_t count) override {
    // Skipping after a reset counts from the first point, so the pending reset has to be settled
    // here as well.
    if (restart) restart = false, next = 0;
    std::uint32_t done = 0;
    while (done < count && next < picture->points.size()) ++next, ++done;
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    restart = true;
    return S_OK;
  }
  // The copy takes over the position and the pending reset, then moves on independently over the
  // same picture's list.
  HRESULT Clone(kv::com::IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    TimePlotPoints* made = nullptr;
    if (Make(picture, &made) != S_OK || !made) return S_FALSE;
    // Valid because Make creates nothing but this class.
    auto* copy = static_cast<CoTimePlotPoints*>(made);
    copy->next = next, copy->restart = restart;
    const HRESULT hr = copy->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(out));
    // The query has taken its own reference for the caller; dropping this one leaves the caller as
    // owner, or destroys the copy if the query failed.
    made->Release();
    return kv::com::Failed(hr) ? S_FALSE : S_OK;
  }
};

HRESULT CoTimePlotPicture::get_Points(TimePlotPoints** out) {
  if (!out) return E_POINTER;
  return CoTimePlotPoints::Make(this, out);
}

// Stands for one plot frame without owning it. Its own members test that the plot is live before
// they use the frame, since the user can close the window while a client still holds the object.
class CoTimePlotWindow final
    : public kv::com::Object<CoTimePlotWindow, TimePlotWindow, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {TimePlotWindow::iid};

  std::shared_ptr<GeneralLink> link;
  kv::doc::Frame* frame = nullptr;
  kv::com::ComPtr<Window> window;  ///< the frame's window object, which the Window members go to

  KV_RESULTS_WINDOW_MEMBERS
  KV_RESULTS_WINDOW_TYPE(7)
  HRESULT CopyToClipboard() override {
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    // The service's own result is passed on, so a failed copy reaches the client.
    return Services().copy ? Services().copy(frame) : kv::com::E_NOTIMPL;
  }
  HRESULT CopyToClipboardSized(std::int32_t width, std::int32_t height, std::int32_t bits) override {
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    return Services().copySized ? Services().copySized(frame, width, height, bits) : kv::com::E_NOTIMPL;
  }

  HRESULT Zoom(Point* corner1, Point* corner2) override {
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    double c[2][2] = {};
    // Both corners are read before the choice below, which depends on which of them were given.
    const bool given[2] = {ReadCorner(corner1, c[0]), ReadCorner(corner2, c[1])};
    if (!given[0] && !given[1]) {
      // A null rectangle marks the call without corners, as opposed to a zoom to given limits.
      Services().zoom(frame, nullptr);
      return S_OK;
    }
    // A single corner is used for both, giving a rectangle of zero size at that place.
    if (!given[0]) c[0][0] = c[1][0], c[0][1] = c[1][1];
    if (!given[1]) c[1][0] = c[0][0], c[1][1] = c[0][1];
    const float rect[4] = {static_cast<float>(c[0][0]), static_cast<float>(c[0][1]), static_cast<float>(c[1][0]),
                           static_cast<float>(c[1][1])};
    Services().zoom(frame, rect);
    return S_OK;
  }
  KV_RESULTS_LEGEND_MEMBERS
  HRESULT get_PlotPicture(TimePlotPicture** picture) override {
    if (!picture) return E_POINTER;
    *picture = nullptr;
    // A missing window object counts as a missing model, so one test covers both cases.
    const kv::post::plots::TimePlotModel* model = ModelOf(window ? frame : nullptr);
    if (!model) return kv::com::RPC_E_DISCONNECTED;
    // Takes a snapshot: later changes in the plot do not reach the picture.
    return MakeObject<CoTimePlotPicture>(picture, [&](CoTimePlotPicture& made) {
      made.link = link;
      made.frame = frame;
      // Every point gets its own shared record, which is what lets point objects notice its
      // removal.
      for (const PlotPoint& p : model->Points()) made.points.push_back(std::make_shared<PlotPoint>(p));
      const auto [t0, t1] = Services().timeLimits(frame);
      made.argument[0] = t0, made.argument[1] = t1;
      made.flags = Services().axesFlags(frame);
      made.families = model->Families();
      // Without families the model's index would point at nothing, so -1 is stored instead.
      made.current = made.families.Count() == 0 ? -1 : model->CurrentFamily();
      // A new picture starts with both axes scaled automatically, whatever limits it has just
      // copied.
      made.autoScale = 3;
    });
  }
  HRESULT put_PlotPicture(TimePlotPicture* picture) override {
    if (!picture) return E_POINTER;
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    // Only a picture of this process is one of ours (its data are read directly).
    auto* own = dynamic_cast<CoTimePlotPicture*>(picture);
    // A foreign implementation of the interface has no fields to read and is refused.
    if (!own) return kv::com::E_INVALIDARG;
    Services().setAxesFlags(frame, own->flags);
    // The points move into the plot: the picture keeps none.
    std::vector<PlotPoint> points;
    points.reserve(own->points.size());
    // The contents are moved out and the shared records then dropped, so point objects disconnect
    // instead of showing emptied data. Putting the same picture a second time therefore shows a
    // plot without points.
    for (const std::shared_ptr<PlotPoint>& p : own->points) points.push_back(std::move(*p));
    own->points.clear();
    // The families are passed from the picture, which keeps them; only the points are handed over
    // for good.
    Services().show(frame, own->families, own->current, std::move(points), static_cast<float>(own->argument[0]),
                    static_cast<float>(own->argument[1]), own->autoScale);
    return S_OK;
  }

private:
  bool Live() const { return window && ModelOf(frame) != nullptr; }
};

// The single place where the window object gets its link and frame, used for opening, for lookup
// by frame and for a picture's window.
HRESULT MakeTimePlotWindow(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, TimePlotWindow** out) {
  return MakeResultsWindowObject<CoTimePlotWindow>(frame, out, [&](CoTimePlotWindow& object) {
    object.link = link;
    object.frame = frame;
  });
}

}  // namespace

void SetTimePlotServices(TimePlotServices services) { Services() = std::move(services); }

HRESULT OpenTimePlotWindow(const std::shared_ptr<GeneralLink>& link, kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A closed document is reported as an automation error here, whereas the lookup by frame below
  // answers S_FALSE.
  if (!link || !link->doc) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  kv::doc::Frame* frame = Services().open ? Services().open(link->doc) : nullptr;
  // A frame without a model would give an object that is disconnected from the start, so none is
  // made.
  if (!frame || !ModelOf(frame)) return S_FALSE;
  TimePlotWindow* window = nullptr;
  const HRESULT hr = MakeTimePlotWindow(link, frame, &window);
  *out = window;
  // Failure codes pass through unchanged; a success without an object becomes S_FALSE, so S_OK
  // guarantees a window.
  return kv::com::Failed(hr) ? hr : window ? S_OK : S_FALSE;
}


HRESULT TimePlotWindowOfFrame(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, Window** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc || !(ModelOf(frame))) return S_FALSE;
  TimePlotWindow* made = nullptr;
  const HRESULT hr = MakeTimePlotWindow(link, frame, &made);
  // Creation failures are folded into S_FALSE, the same answer as for a frame that is not a time
  // plot.
  if (hr != S_OK) return S_FALSE;
  return HandOutAsWindow(made, out);
}

}  // namespace Autoplex

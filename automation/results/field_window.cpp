/*
 * Gives automation its objects for a field view: a window that zooms, picks points and stores
 * picture settings, and a contour that is built from lines, edges and blocks and sampled for
 * values. Both hold a host and a bare view pointer, and check that the view is still among the
 * document's field views before working on it. The work itself goes through a process-wide table
 * of callbacks set by SetFieldViewServices, while the host answers what depends on the kind of
 * document. An edit goes through a callback, after which the contour is fetched again instead of
 * using the earlier pointer. The functions at the end find views, windows and contours and
 * integrate over a contour.
 */
#include "automation/results/field_window.h"

#include <algorithm>
#include <cmath>

#include "automation/results/window_members.h"
#include "automation/results/field_picture.h"
#include "automation/errors/automation_errors.h"
#include "automation/objects/application_object.h"
#include "automation/objects/value_objects.h"
#include "automation/objects/window_object.h"
#include "platform/com/core/object.h"
#include "post/generaldoc/general_document.h"
#include "post/generaldoc/contour_tracer.h"
#include "post/plots/xy_plot.h"
#include "post/values/contour.h"
#include "post/values/integrals.h"
#include "post/values/picture_settings.h"
#include "kit/format/file_signature.h"
#include "problem/document/problem_doc.h"
#include "automation/objects/result_values.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::VariantBool;

namespace {

// A static inside the function is built on first use, so the table exists whatever order other
// globals are initialised in. Its callbacks may be unset, which is why callers test an entry
// before calling it.
FieldViewServices& Services() {
  static FieldViewServices services;
  return services;
}


// The view while it is still a field view of the host's document.
bool Alive(const std::shared_ptr<FieldDocumentHost>& host, kv::doc::View* view) {
  // The view is only compared by address and not dereferenced, so the test works for a pointer
  // whose view has been destroyed. A missing fieldViews callback counts as not alive.
  if (!view || !host || !host->Document() || !host->Services().fieldViews) return false;
  const std::vector<kv::doc::View*> views = host->Services().fieldViews(host->Document());
  return std::find(views.begin(), views.end(), view) != views.end();
}

// Declared ahead because the two objects make each other: the window gives out its contour, and
// the contour its window.
HRESULT MakeContour(const std::shared_ptr<FieldDocumentHost>& host, kv::doc::View* view, Contour** out);

// The automation object of one field view. host and view are filled in by MakeFieldWindowOf;
// methods that use the view ask Live() first, so the object may outlast the view and then answers
// RPC_E_DISCONNECTED or S_FALSE.
class CoFieldWindow final : public kv::com::Object<CoFieldWindow, FieldWindow, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {FieldWindow::iid, Window::iid};

  std::shared_ptr<FieldDocumentHost> host;
  // Not owned, and left dangling when the view closes; use it only after Live().
  kv::doc::View* view = nullptr;
  kv::com::ComPtr<Window> window;  ///< the frame's window object, which the Window members go to

  KV_RESULTS_WINDOW_MEMBERS
  KV_RESULTS_FORWARD(CopyToClipboard, (), ())
  KV_RESULTS_FORWARD(CopyToClipboardSized, (std::int32_t w, std::int32_t h, std::int32_t f), (w, h, f))
  KV_RESULTS_WINDOW_TYPE(3)
  HRESULT Zoom(kv::com::IDispatch* corner1, kv::com::IDispatch* corner2) override {
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    if (!host->Services().zoom) return kv::com::E_NOTIMPL;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const bool first = ReadCorner(corner1, &x1, &y1), second = ReadCorner(corner2, &x2, &y2);
    // Only the second corner: the view zooms on it as on a lone first corner.
    if (!first && second) x1 = x2, y1 = y2;
    // A lone corner is doubled into a rectangle without size: (3, 4) alone is passed as {3, 4, 3,
    // 4}. With no readable corner the callback gets null in place of the array.
    if (first && !second) x2 = x1, y2 = y1;
    if (!first && !second) {
      host->Services().zoom(view, nullptr);
    } else {
      // The corners go on in the order given and are not sorted into lower and upper.
      const float corners[4] = {static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                static_cast<float>(y2)};
      host->Services().zoom(view, corners);
    }
    return S_OK;
  }
  HRESULT get_LegendVisible(VariantBool* visible) override {
    if (!visible) return E_POINTER;
    *visible = kv::com::VARIANT_FALSE;
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    if (!host->Services().legendShown) return kv::com::E_NOTIMPL;
    *visible = host->Services().legendShown(view) ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_LegendVisible(VariantBool visible) override {
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    if (!host->Services().showLegend) return kv::com::E_NOTIMPL;
    // Any non-zero value counts as true, not only VARIANT_TRUE.
    host->Services().showLegend(view, visible != 0);
    return S_OK;
  }
  // Mode 0 here and mode 3 below give one point through PickOne; mode 1 is the pick of two points.
  HRESULT PickPoint(VariantBool snapped, Point** point, std::int32_t* flags, VariantBool* picked) override {
    return PickOne(0, snapped, point, flags, picked);
  }
  HRESULT PickPointMode3(VariantBool snapped, Point** point, std::int32_t* flags, VariantBool* picked) override {
    return PickOne(3, snapped, point, flags, picked);
  }
  HRESULT PickTwoPoints(VariantBool snapped, Point** first, Point** second, std::int32_t* flags,
                        VariantBool* picked) override {
    if (!picked) return E_POINTER;
    *picked = kv::com::VARIANT_FALSE;
    // The outputs are cleared before the view is tested, so every early return leaves null
    // pointers behind.
    if (first) *first = nullptr;
    if (second) *second = nullptr;
    if (!Live()) return S_FALSE;
    double xy[4] = {0, 0, 0, 0};
    int keys = 0;
    // A missing callback and a pick that gave nothing look the same to the caller: S_FALSE, with
    // flags left untouched.
    if (!host->Services().pick || !host->Services().pick(view, 1, snapped != 0, xy, &keys)) return S_FALSE;
    if (flags) *flags = keys;
    bool made = true;
    // Either output may be null and is then skipped. Make stands to the left of &&, so the second
    // point is still made when the first has failed; picked is true only when every point asked
    // for was made.
    if (first) made = CoPoint::Make(xy[0], xy[1], first) == S_OK && made;
    if (second) made = CoPoint::Make(xy[2], xy[3], second) == S_OK && made;
    *picked = made ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
    return made ? S_OK : S_FALSE;
  }
  HRESULT get_FieldPicture(FieldPicture** picture) override {
    if (!picture) return E_POINTER;
    *picture = nullptr;
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    return host->Picture(view, picture);
  }
  HRESULT put_FieldPicture(FieldPicture* picture) override {
    if (!picture) return E_POINTER;
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    return host->ApplyPicture(view, picture);
  }
  HRESULT CopyLegendToClipboard() override {
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    if (!host->Services().legendShown || !host->Services().copyLegend) return kv::com::E_NOTIMPL;
    // A hidden legend is not copied, and S_FALSE tells the caller that the clipboard was left
    // alone.
    if (!host->Services().legendShown(view)) return S_FALSE;
    host->Services().copyLegend(view);
    return S_OK;
  }
  HRESULT SaveState(const kv::com::BString& name) override { return State(name, true); }
  HRESULT LoadState(const kv::com::BString& name) override { return State(name, false); }
  HRESULT get_Contour(Contour** contour) override {
    if (!contour) return E_POINTER;
    *contour = nullptr;
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    return kv::com::Succeeded(MakeContour(host, view, contour)) && *contour ? S_OK : S_FALSE;
  }

private:
  bool Live() const { return window && Alive(host, view); }
  // An object that is no Point counts as a missing corner and raises no error.
  static bool ReadCorner(kv::com::IDispatch* corner, double* x, double* y) {
    if (!corner) return false;
    kv::com::ComPtr<Point> point;
    if (kv::com::Failed(corner->QueryInterface(Point::iid, reinterpret_cast<void**>(point.Put()))) || !point)
      return false;
    return ReadPoint(point.Get(), x, y);
  }
  HRESULT PickOne(int mode, VariantBool snapped, Point** point, std::int32_t* flags, VariantBool* picked) {
    if (!picked) return E_POINTER;
    *picked = kv::com::VARIANT_FALSE;
    if (point) *point = nullptr;
    if (!Live()) return S_FALSE;
    double xy[4] = {0, 0, 0, 0};
    int keys = 0;
    // The callback fills room for two points; in these modes only the first pair is used.
    if (!host->Services().pick || !host->Services().pick(view, mode, snapped != 0, xy, &keys)) return S_FALSE;
    if (flags) *flags = keys;
    if (!point) return E_POINTER;
    const HRESULT hr = CoPoint::Make(xy[0], xy[1], point);
    *picked = hr == S_OK ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
    return hr == S_OK ? S_OK : S_FALSE;
  }
  // The picture-settings file of the view: the name completed from the problem's folder and
  // name where it lacks them, and with the settings files' extension.
  HRESULT State(const kv::com::BString& name, bool save) {
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    // Folder and name are completed first and the extension afterwards, so the result always goes
    // through the step that applies the settings extension.
    std::string path = ::MergePath(name.ToUtf8(), host->ProblemPath(), "pn");
    path = ::MergePath(path, kPictureSettingsExtension, "e");
    // A file that can't be written or read gives S_FALSE and no error object.
    return (save ? host->SaveState(view, path) : host->LoadState(view, path)) ? S_OK : S_FALSE;
  }
  static constexpr const char* kPictureSettingsExtension = ".kps";
};

// Expects out to be valid and the view to have been checked by the caller. A view without a frame
// gives S_FALSE and a null window.
HRESULT MakeFieldWindowOf(const std::shared_ptr<FieldDocumentHost>& host, kv::doc::View* view, FieldWindow** out) {
  *out = nullptr;
  kv::doc::Frame* frame = host->Services().frame ? host->Services().frame(view) : nullptr;
  if (!frame) return S_FALSE;
  return MakeResultsWindowObject<CoFieldWindow>(frame, out, [&](CoFieldWindow& object) {
    object.host = host;
    object.view = view;
  });
}

// The automation object for a view's contour. It keeps the view and not the contour: Get() fetches
// that when needed, and again after an edit, so no pointer has to survive a callback that changes
// it.
class CoContour final : public kv::com::Object<CoContour, Contour, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Contour::iid};

  std::shared_ptr<FieldDocumentHost> host;
  kv::doc::View* view = nullptr;

  // The view if it still exists, else null; ContourView uses this as well to get from a contour
  // object back to its view.
  kv::doc::View* LiveView() const { return Alive(host, view) ? view : nullptr; }

  HRESULT get_Application(kv::com::IDispatch** application) override {
    if (!application) return E_POINTER;
    *application = nullptr;
    IApplication* app = nullptr;
    const HRESULT hr = GetApplicationDispatch(&app);
    *application = app;
    return hr;
  }
  HRESULT get_FieldWindow(FieldWindow** window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    if (!LiveView()) return S_FALSE;
    return MakeFieldWindowOf(host, view, window);
  }
  HRESULT get_StartPoint(Point** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    const kv::post::values::Contour* c = Get();
    if (!c) return S_FALSE;
    // The start of the first branch; the branches after it are not looked at.
    if (c->BranchCount() > 0 && !c->Branches().front().parts.empty()) {
      const auto& p = c->Branches().front().parts.front().start;
      return CoPoint::Make(p.x, p.y, point);
    }
    // A start that AddLineTo has stored while there is no part yet; FLT_MAX in x means none. After
    // one AddLineTo to (1, 2) on an empty contour this gives (1, 2), while get_EndPoint answers
    // S_FALSE.
    if (c->pendingStart.x != FLT_MAX) return CoPoint::Make(c->pendingStart.x, c->pendingStart.y, point);
    return S_FALSE;
  }
  HRESULT get_EndPoint(Point** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    const kv::post::values::Contour* c = Get();
    if (!c || c->BranchCount() == 0 || c->Branches().front().parts.empty()) return S_FALSE;
    const auto& p = c->Branches().front().parts.back().end;
    return CoPoint::Make(p.x, p.y, point);
  }
  HRESULT get_Closed(VariantBool* closed) override {
    if (!closed) return E_POINTER;
    const kv::post::values::Contour* c = Get();
    *closed = c && (c->flags & 0x2) ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
    return c ? S_OK : S_FALSE;
  }
  HRESULT get_Length(double* metres) override {
    if (!metres) return E_POINTER;
    const kv::post::values::Contour* c = Get();
    *metres = c ? c->length : 0.0;
    return c ? S_OK : S_FALSE;
  }
  HRESULT get_Area(double* squareMetres) override {
    if (!squareMetres) return E_POINTER;
    const kv::post::values::Contour* c = Get();
    *squareMetres = c ? c->area : 0.0;
    return c ? S_OK : S_FALSE;
  }
  HRESULT get_BranchCount(std::int32_t* count) override {
    if (!count) return E_POINTER;
    const kv::post::values::Contour* c = Get();
    *count = c ? static_cast<std::int32_t>(c->BranchCount()) : 0;
    return c ? S_OK : S_FALSE;
  }

  // With a point, adds a part from the pending start or the end of the branch to that point.
  // Without one, it closes an open contour back to its start. A contour in any other state is left
  // alone with S_OK, so added is what tells whether something happened.
  HRESULT AddLineTo(Point* point, double angle, VariantBool* added) override {
    SetFlag(added, false);
    kv::post::values::Contour* c = Get();
    if (!c) return S_FALSE;
    namespace CS = kv::post::values::ContourState;
    const int state = c->GetState();
    double x = 0, y = 0;
    if (point && ReadPoint(point, &x, &y)) {
      const float px = static_cast<float>(x), py = static_cast<float>(y);
      float sx = 0, sy = 0;
      if (state == CS::kEmpty) {
        // The first point on an empty contour is only remembered. Calls with (0, 0) and then (1,
        // 0) add a single part, at the second call, and only that call sets added.
        if (c->pendingStart.x == FLT_MAX) {
          c->pendingStart = {px, py};
          return S_OK;
        }
        sx = c->pendingStart.x, sy = c->pendingStart.y;
      } else if (state == CS::kOpenAtVertex || state == CS::kOpen) {
        const auto& last = c->Branches().front().parts.back().end;
        sx = last.x, sy = last.y;
      } else {
        return S_OK;
      }
      // A part no longer than the tolerance is dropped, and a pending start stays in place for the
      // next call.
      if (std::hypot(px - sx, py - sy) <= Tolerance()) return S_OK;
      host->Services().addPart(view, sx, sy, px, py, angle, Tolerance());
      // Fetched again because the callback has changed the contour. Dropping the used start keeps
      // it from beginning a later contour once this one has been cleared.
      if (kv::post::values::Contour* after = Get()) after->pendingStart = {FLT_MAX, FLT_MAX};
      SetFlag(added, true);
      return S_OK;
    }
    if (state != CS::kOpenAtVertex && state != CS::kOpen) return S_OK;
    // The closing part runs from the end of the last part to the start of the first.
    const auto& first = c->Branches().front().parts.front().start;
    const auto& last = c->Branches().front().parts.back().end;
    host->Services().addPart(view, last.x, last.y, first.x, first.y, angle, Tolerance());
    SetFlag(added, true);
    return S_OK;
  }

  // Any non-zero value empties the contour; zero undoes one step. Either way a pending start is
  // dropped.
  HRESULT Clear(VariantBool all) override {
    if (!Get()) return S_FALSE;
    if (all != 0) host->Services().clear(view);
    else host->Services().stepBack(view);
    if (kv::post::values::Contour* c = Get()) c->pendingStart = {FLT_MAX, FLT_MAX};
    return S_OK;
  }
  HRESULT Reverse() override {
    if (!Get()) return S_FALSE;
    host->Services().reverse(view);
    return S_OK;
  }

  HRESULT AddEdges(const kv::com::BString& label, Point* point, VariantBool* added) override {
    return EditEdges(label, point, added);
  }
  HRESULT AddEdgesByLabel(const kv::com::BString& label, VariantBool* added) override {
    return EditEdges(label, nullptr, added);
  }
  HRESULT AddBlocks(const kv::com::BString& label, Point* point, VariantBool* added) override {
    return EditBlocks(label, point, false, added);
  }
  HRESULT RemoveBlocks(const kv::com::BString& label, Point* point, VariantBool* removed) override {
    return EditBlocks(label, point, true, removed);
  }
  HRESULT AddBlocksByLabel(const kv::com::BString& label, VariantBool* added) override {
    return EditBlocks(label, nullptr, false, added);
  }
  HRESULT RemoveBlocksByLabel(const kv::com::BString& label, VariantBool* removed) override {
    return EditBlocks(label, nullptr, true, removed);
  }

  // Gives a three-dimensional array of doubles indexed by sample, column and side, where side 0 is
  // the entry and side 1 the exit of a traced segment. Only the first branch is sampled.
  HRESULT GetValuesArray(const kv::com::SafeArray* ids, kv::com::SafeArrayPtr* values) override {
    if (!ids || !values) return E_POINTER;
    *values = nullptr;
    if (ids->Dimensions() != 1) return ReportAutomationError(kErrorValueRequest, Contour::iid);
    const kv::post::values::Contour* c = Get();
    if (!c) return S_FALSE;
    // The columns in request order: 0-4 the contour columns (x, y, distance, normal x and y),
    // 100 + q the local quantity q.
    std::vector<int> columns;
    const kv::com::Bound bound = ids->GetBound(0);
    // The caller's array may begin at any lower bound. Elements that are no number and unknown ids
    // are skipped, and the request is cut at ColumnLimit(), so the result can have fewer columns
    // than ids and the later ones move forward.
    for (std::uint32_t k = 0; k < bound.count && columns.size() < host->ColumnLimit(); ++k) {
      kv::com::Variant element;
      const std::int32_t index = bound.lower + static_cast<std::int32_t>(k);
      kv::com::Variant converted;
      if (kv::com::Failed(ids->GetElement({&index, 1}, &element)) ||
          kv::com::Failed(kv::com::ChangeType(element, kv::com::VT_I4, &converted)))
        continue;
      const std::int32_t id = converted.I4();
      // Ids 1000 to 1004 name contour columns and 0 to 999 quantities; the rest are ignored.
      if (id >= 1000 && id <= 1004) {
        columns.push_back(ContourColumnFromAutomationId(id));
      } else if (id >= 0 && id < 1000) {
        const std::int32_t q = host->ColumnQuantity(id);
        // The offset keeps quantities apart from the contour columns: quantity 7 is stored as 107,
        // and GeneralHost::ValuesAlong subtracts the 100 again.
        if (q != -1) columns.push_back(100 + q);
      }
    }
    std::vector<double> data;
    const std::size_t n = c->BranchCount() > 0 ? host->ValuesAlong(view, c->Branches().front(), columns, data) : 0;
    // Nothing to give: no array (an array with an empty dimension does not cross processes).
    if (n == 0 || columns.empty()) return S_FALSE;
    const kv::com::Bound bounds[3] = {
        {0, static_cast<std::uint32_t>(n)}, {0, static_cast<std::uint32_t>(columns.size())}, {0, 2}};
    *values = kv::com::SafeArray::Create(kv::com::VT_R8, bounds);
    if (!*values) return kv::com::E_OUTOFMEMORY;
    std::span<double> out = (*values)->Data<double>();
    // The data has the sample index running fastest, then the column, then the side. A SAFEARRAY
    // stores its first dimension the same way, so a straight copy puts every value in place.
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), out.size())), out.begin());
    return S_OK;
  }

private:
  // Model edges chained onto the contour from a vertex (allowed on an empty contour or one open
  // branch ending on a vertex): forward from the branch's end, then on from its start. With a
  // point only the one matching edge nearest to it is added; a label of "" matches every edge.
  HRESULT EditEdges(const kv::com::BString& label, Point* point, VariantBool* added) {
    namespace CS = kv::post::values::ContourState;
    SetFlag(added, false);
    kv::post::values::Contour* c = Get();
    // Without a contour the answer is S_FALSE; with one but no callback to add edges it is
    // E_NOTIMPL.
    if (!c || !host->Services().addEdge) return c ? kv::com::E_NOTIMPL : S_FALSE;
    const int state = c->GetState();
    if (state != CS::kEmpty && state != CS::kOpenAtVertex) return S_OK;
    const std::string name = label.ToUtf8();
    double px = 0, py = 0;
    const bool at = point && ReadPoint(point, &px, &py);
    const kv::post::ResultsMesh& mesh = host->Mesh();
    const auto matches = [&](std::int32_t edge) {
      const kv::post::MeshEdge& e = mesh.edges[static_cast<std::size_t>(edge)];
      // Edges with this file flag are never offered to the contour.
      if (e.fileFlags & 0x8) return false;
      // Read anew at each test, as the contour grows while edges are chained. Refusing edges
      // already on it keeps the chain from turning back along the edge it has just added.
      const kv::post::values::Contour* now = Get();
      if (now && host->EdgeOnContour(*now, edge)) return false;
      if (name.empty()) return true;
      // An edge whose label index is negative or out of range has no name, so it matches only the
      // empty label.
      return e.label >= 0 && static_cast<std::size_t>(e.label) < mesh.labels.size() &&
             mesh.labels[static_cast<std::size_t>(e.label)].name == name;
    };
    // The matching edge at the vertex (every edge without one), nearest to the point if given.
    const auto find = [&](std::int32_t vertex) {
      std::vector<std::int32_t> candidates;
      if (vertex >= 0) {
        // A ring lists edge ends, two for each edge, so shifting by one gives the edge: ends 6 and
        // 7 both belong to edge 3.
        for (std::int32_t end : mesh.Ring(static_cast<std::size_t>(vertex))) candidates.push_back(end >> 1);
      } else {
        for (std::size_t e = 0; e < mesh.edges.size(); ++e) candidates.push_back(static_cast<std::int32_t>(e));
      }
      std::int32_t best = -1;
      double bestDistance = 0;
      for (std::int32_t edge : candidates) {
        if (!matches(edge)) continue;
        // Without a point the first match will do. With one the whole candidate list is searched,
        // and of two edges equally near the earlier stays.
        if (!at) return edge;
        const double d = host->EdgeDistance(static_cast<std::size_t>(edge), px, py);
        if (best < 0 || d < bestDistance) best = edge, bestDistance = d;
      }
      return best;
    };
    // The model vertex at a point of the branch, or -1.
    const auto vertexAt = [&](float x, float y) { return host->NearestVertexAt(x, y, Tolerance()); };
    const auto branchEnd = [&](bool start) -> std::int32_t {
      const kv::post::values::Contour* now = Get();
      if (!now || now->BranchCount() == 0 || now->Branches().front().parts.empty()) return -1;
      const auto& parts = now->Branches().front().parts;
      const auto& part = start ? parts.front() : parts.back();
      // A part laid along a model edge knows its vertices from the mesh. Any other part has only
      // coordinates, for which a vertex is searched within the tolerance and may not be found.
      if (part.edgeEnd >= 0) return start ? mesh.Origin(part.edgeEnd) : mesh.FarVertex(part.edgeEnd);
      return start ? vertexAt(part.start.x, part.start.y) : vertexAt(part.end.x, part.end.y);
    };
    const auto firstEdgeVertex = [&]() -> std::int32_t {
      // With a point this is the matching edge nearest to it over the whole mesh. The pass from
      // its vertex then picks the nearest edge there, which is the same one or one just as near.
      const std::int32_t edge = find(-1);
      return edge < 0 ? -1 : mesh.edges[static_cast<std::size_t>(edge)].vertex[0];
    };
    std::int32_t v = -1;
    // An open branch is continued from its end. An empty contour starts at the pending start if
    // that lies on a vertex, and otherwise at the first matching edge.
    if (state == CS::kOpenAtVertex) {
      v = branchEnd(false);
    } else {
      if (c->pendingStart.x != FLT_MAX) v = vertexAt(c->pendingStart.x, c->pendingStart.y);
      if (v < 0) v = firstEdgeVertex();
    }
    bool any = false;
    // A contour that has gone counts as closed, so the chain stops there.
    const auto closed = [&] {
      const kv::post::values::Contour* now = Get();
      return !now || (now->flags & 0x2) != 0;
    };
    // One pass: edges chained from v until none matches or the contour closes; true when a
    // point ended the method with its one edge.
    const auto pass = [&]() {
      // Bounds the chain to one turn more than the mesh has edges, so it ends even if the contour
      // is never reported closed. A negative v, meaning no vertex, ends it at once.
      for (std::size_t guard = 0; v >= 0 && !closed() && guard <= mesh.edges.size(); ++guard) {
        const std::int32_t edge = find(v);
        if (edge < 0) break;
        const std::size_t before = Get()->TotalPartCount();
        host->Services().addEdge(view, edge);
        // An unchanged part count means that the callback did not take the edge. Trying again
        // would find the same edge, so the pass ends.
        if (!Get() || Get()->TotalPartCount() == before) break;
        any = true;
        if (at) return true;
        v = branchEnd(false);
      }
      return false;
    };
    // True comes back only when a point was given and its one edge was added, and then a second
    // pass must not add another. If the first pass left the contour empty, the second starts from
    // the first matching edge, which covers a pending start with no matching edge at its vertex.
    if (!pass()) {
      const kv::post::values::Contour* now = Get();
      v = now && now->BranchCount() > 0 ? branchEnd(true) : firstEdgeVertex();
      pass();
    }
    if (any) {
      if (kv::post::values::Contour* after = Get()) after->pendingStart = {FLT_MAX, FLT_MAX};
      SetFlag(added, true);
    }
    return S_OK;
  }

  // Blocks toggled into (or, with remove, out of) the contour: with a point the block there,
  // with a label as well only when its label has that name; without a point every meshed block
  // of that label. Adding is allowed on an empty or closed contour, removing on a closed one;
  // a removal without point and label clears a one-branch contour.
  HRESULT EditBlocks(const kv::com::BString& label, Point* point, bool remove, VariantBool* changed) {
    namespace CS = kv::post::values::ContourState;
    SetFlag(changed, false);
    kv::post::values::Contour* c = Get();
    if (!c) return S_FALSE;
    const int state = c->GetState();
    // Outside these states nothing is done and the answer is S_OK with changed false, as for a
    // line contour that is still open.
    if (remove ? state != CS::kClosedEdges : (state != CS::kEmpty && state != CS::kClosedEdges)) return S_OK;
    const std::string name = label.ToUtf8();
    double x = 0, y = 0;
    const bool at = point && ReadPoint(point, &x, &y);
    // Neither a place nor a name to go by: adding does nothing, and removing clears the contour
    // only when it has exactly one branch.
    if (!at && name.empty()) {
      if (!remove || c->BranchCount() != 1) return S_OK;
      host->Services().clear(view);
      if (kv::post::values::Contour* after = Get()) after->pendingStart = {FLT_MAX, FLT_MAX};
      SetFlag(changed, true);
      return S_OK;
    }
    const std::size_t blocks = host->Mesh().blocks.size();
    // A block is a candidate while it is in use, on the wanted side of the contour and, with a
    // label, named so.
    const auto wanted = [&](int b) {
      // The range is tested before the cast, because FindBlockAt may give a negative index for a
      // point outside every block.
      if (b < 0 || static_cast<std::size_t>(b) >= blocks || !host->BlockInUse(static_cast<std::size_t>(b))) return false;
      const kv::post::values::Contour* now = Get();
      // The callback only toggles, so a block already in the wanted state would be switched the
      // wrong way. Adding (remove false) takes blocks not yet picked, and removing takes picked
      // ones.
      if (!now || now->BlockPicked(b) != remove) return false;
      return name.empty() || host->BlockName(static_cast<std::size_t>(b)) == name;
    };
    bool any = false;
    if (at) {
      const int b = host->FindBlockAt(x, y);
      if (wanted(b)) {
        host->Services().toggleBlock(view, b);
        any = true;
      }
    } else {
      for (std::size_t b = 0; b < blocks; ++b) {
        // Asked right before each toggle, against the contour as the earlier toggles left it.
        if (!wanted(static_cast<int>(b))) continue;
        host->Services().toggleBlock(view, static_cast<int>(b));
        any = true;
      }
    }
    if (any) {
      if (kv::post::values::Contour* after = Get()) after->pendingStart = {FLT_MAX, FLT_MAX};
      SetFlag(changed, true);
    }
    return S_OK;
  }

  // Reported when the ids passed to GetValuesArray are not a one-dimensional array.
  static constexpr std::int32_t kErrorValueRequest = 10035;

  // Null when the document or view has gone or the callback is not set, so every use has to test
  // the result.
  kv::post::values::Contour* Get() const {
    kv::doc::View* v = LiveView();
    return v && host->Services().contour ? host->Services().contour(v) : nullptr;
  }
  // Ten times the document's geometric tolerance: 25 / 2^21 of the larger corner distance.
  double Tolerance() const {
    // The distances are measured from the origin of the model plane, so a model far from it gets a
    // wider tolerance. For corners (0, 0) and (3, 4), r is 5 and the tolerance about 0.0006.
    const float* b = host->Bounds();
    const double r = std::max(std::hypot(b[0], b[1]), std::hypot(b[2], b[3]));
    return 10 * 25.0 / 2097152.0 * r;
  }
  static void SetFlag(VariantBool* flag, bool on) {
    // The flag is optional; callers that don't want it pass null.
    if (flag) *flag = on ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
  }
};

HRESULT MakeContour(const std::shared_ptr<FieldDocumentHost>& host, kv::doc::View* view, Contour** out) {
  *out = nullptr;
  CoContour* object = CoContour::MakeUnreferenced();
  if (!object) return kv::com::E_OUTOFMEMORY;
  // Both fields are set before QueryInterface hands the object out. The object has no reference
  // until then, so a failure has to destroy it by hand.
  object->host = host;
  object->view = view;
  const HRESULT hr = object->QueryInterface(Contour::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) CoContour::DestroyUnreferenced(object);
  return hr;
}

// The general postprocessor's document as the field window objects see it.
class GeneralHost final : public FieldDocumentHost {
public:
  explicit GeneralHost(std::shared_ptr<GeneralLink> link) : link_(std::move(link)) {}

  // Qualified because the member hides the function of the same name, and an unqualified call
  // would call itself. The table is looked up on each call, so objects already made see a table
  // set later.
  const FieldViewServices& Services() const override { return ::Autoplex::Services(); }
  // Null once the link has been cleared, which is what makes Alive() refuse the view.
  kv::doc::Document* Document() const override { return link_ ? link_->doc : nullptr; }
  std::string ProblemPath() const override {
    // A document without a problem gives an empty path, and State then has nothing to complete a
    // bare name from.
    return D().Problem() ? D().Problem()->GetPathName().string() : std::string();
  }
  const kv::post::ResultsMesh& Mesh() const override { return D().Mesh(); }
  const float* Bounds() const override { return D().Bounds(); }
  bool BlockInUse(std::size_t block) const override { return D().BlockMeshed(block); }
  std::string BlockName(std::size_t block) const override {
    const kv::post::ResultsBlockData* data = D().BlockData(block);
    return data ? data->name : std::string();
  }
  int FindBlockAt(double x, double y) const override { return D().FindBlockAt(x, y); }
  double EdgeDistance(std::size_t edge, double x, double y) const override { return D().EdgeDistance(edge, x, y); }
  int NearestVertexAt(double x, double y, double tolerance) const override {
    return D().NearestVertexAt(x, y, tolerance);
  }
  // Looks through all branches, so an edge on any of them is not added a second time.
  bool EdgeOnContour(const kv::post::values::Contour& contour, std::int32_t edge) const override {
    for (std::size_t k = 0; k < contour.BranchCount(); ++k)
      if (contour.ContainsEdge(contour.Branches()[k], edge)) return true;
    return false;
  }
  std::int32_t ColumnQuantity(std::int32_t id) const override { return QuantityFromAutomationId(id); }
  std::size_t ColumnLimit() const override { return 36; }
  // Traces the branch part by part and notes both ends of each segment, then fills data with n *
  // columns * 2 values and returns n, the number of segments. The samples carry their own block,
  // so at a border the exit of one segment and the entry of the next can hold different field
  // values for the same place.
  std::size_t ValuesAlong(kv::doc::View*, const kv::post::values::Branch& branch, const std::vector<int>& columns,
                          std::vector<double>& data) const override {
    struct Sample {
      kv::post::TracerSample at;
      int block = -1;
      std::size_t part = 0;
      float distance = 0;
    };
    const kv::post::ResultsDocument& doc = D();
    std::vector<Sample> entries, exits;
    for (std::size_t i = 0; i < branch.parts.size(); ++i) {
      const kv::post::PartGeometry g = kv::post::plots::TracerPart(branch.parts[i]);
      kv::post::ContourTracer tracer(doc, g, 3);
      while (tracer.Begin()) {
        const int block = tracer.CurrentBlock();
        // Stretches outside the mesh or in a block without one are skipped; continue goes on to
        // the next stretch. LocalValue below therefore gets only meshed blocks.
        if (block < 0 || !doc.BlockMeshed(static_cast<std::size_t>(block))) continue;
        while (tracer.Advance()) {
          Sample a, b;
          tracer.GetEndpoints(&a.at, &b.at);
          a.block = b.block = block;
          a.part = b.part = i;
          a.distance = static_cast<float>(branch.LengthUpTo(i, {a.at.point.x, a.at.point.y}));
          b.distance = static_cast<float>(branch.LengthUpTo(i, {b.at.point.x, b.at.point.y}));
          // The two lists grow together, so entries[j] and exits[j] are the two ends of the same
          // segment.
          entries.push_back(a);
          exits.push_back(b);
        }
      }
    }
    const std::size_t n = entries.size(), count = columns.size();
    data.assign(n * count * 2, 0.0);
    for (std::size_t col = 0; col < count; ++col)
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t side = 0; side < 2; ++side) {
          const Sample& s = side == 0 ? entries[j] : exits[j];
          const kv::post::values::Vec2f p{s.at.point.x, s.at.point.y};
          // Taken on the sample's own part, since the direction changes from part to part. It
          // fills columns 3 and 4 and is passed to LocalValue as well.
          const kv::post::values::Vec2f normal = branch.NormalAt(s.part, p);
          double v = 0;
          switch (columns[col]) {
            case 0: v = p.x; break;
            case 1: v = p.y; break;
            case 2: v = s.distance; break;
            case 3: v = normal.x; break;
            case 4: v = normal.y; break;
            default:
              v = doc.LocalValue(static_cast<std::size_t>(s.block), columns[col] - 100, s.at.record, normal.x, normal.y);
          }
          // With n = 10 and three columns, sample 4 of column 2 on the exit side goes to 4 + 10 *
          // (2 + 3 * 1) = 54 of 60 values. GetValuesArray copies the block unchanged and relies on
          // this order.
          data[j + n * (col + count * side)] = v;
        }
    return n;
  }
  HRESULT Picture(kv::doc::View* view, FieldPicture** out) override { return MakeFieldPicture(link_, view, out); }
  HRESULT ApplyPicture(kv::doc::View* view, FieldPicture* picture) override { return ApplyFieldPicture(view, picture); }
  bool SaveState(kv::doc::View* view, const std::string& path) override {
    if (!Services().readState) return false;
    kv::post::values::FieldViewState state;
    Services().readState(view, state);
    return kv::post::values::SavePictureSettings(path, D(), state).ok;
  }
  bool LoadState(kv::doc::View* view, const std::string& path) override {
    if (!Services().readState || !Services().applyState) return false;
    kv::post::values::FieldViewState state;
    // The settings are loaded over a copy of the view's present state and applied only when
    // loading has succeeded, so a failed load leaves the view as it was.
    Services().readState(view, state);
    if (!kv::post::values::LoadPictureSettings(path, D(), state).ok) return false;
    Services().applyState(view, state);
    return true;
  }

private:
  // Dereferences the link without a test, so it may be used only after Document() has answered
  // non-null, which Alive() checks.
  const kv::post::ResultsDocument& D() const { return *link_->doc; }
  std::shared_ptr<GeneralLink> link_;
};

// Each call makes a new host, but all hosts made from one link see the document go at the same
// moment.
std::shared_ptr<FieldDocumentHost> HostOf(const std::shared_ptr<GeneralLink>& link) {
  return std::make_shared<GeneralHost>(link);
}

}  // namespace

// Replaces the whole table, so callbacks not set in the new one are gone.
void SetFieldViewServices(FieldViewServices services) { Services() = std::move(services); }
const FieldViewServices& GetFieldViewServices() { return Services(); }

HRESULT MakeHostedFieldWindowAt(const std::shared_ptr<FieldDocumentHost>& host, int index, kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!host || !host->Document() || !host->Services().fieldViews) return S_FALSE;
  const std::vector<kv::doc::View*> views = host->Services().fieldViews(host->Document());
  if (views.empty()) return S_FALSE;
  // The index is one-based, and one that does not fit falls back to the first view: of three
  // views, 2 gives the second, while 0, -1 and 5 give the first.
  const std::size_t i = static_cast<std::size_t>(std::max(0, index - 1));
  kv::doc::View* view = i < views.size() ? views[i] : views.front();
  FieldWindow* window = nullptr;
  const HRESULT hr = MakeFieldWindowOf(host, view, &window);
  *out = window;
  // A success without a window, as for a view that has no frame, is reported as S_FALSE.
  return kv::com::Failed(hr) ? hr : window ? S_OK : S_FALSE;
}

HRESULT MakeHostedFieldWindow(const std::shared_ptr<FieldDocumentHost>& host, kv::doc::View* view, FieldWindow** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Callers may pass a view they have kept for some time; one that is no longer a field view of
  // the document gives S_FALSE.
  if (!Alive(host, view)) return S_FALSE;
  const HRESULT hr = MakeFieldWindowOf(host, view, out);
  return kv::com::Failed(hr) ? hr : *out ? S_OK : S_FALSE;
}

HRESULT MakeHostedFieldWindowOfFrame(const std::shared_ptr<FieldDocumentHost>& host, kv::doc::Frame* frame,
                                     FieldWindow** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!frame || !host || !host->Document() || !host->Services().fieldViews || !host->Services().frame) return S_FALSE;
  // Searches by frame among this document's field views, so a frame showing something else gives
  // S_FALSE.
  for (kv::doc::View* view : host->Services().fieldViews(host->Document()))
    if (host->Services().frame(view) == frame) return MakeHostedFieldWindow(host, view, out);
  return S_FALSE;
}

HRESULT MakeFieldWindow(const std::shared_ptr<GeneralLink>& link, int index, kv::com::IDispatch** out) {
  return MakeHostedFieldWindowAt(HostOf(link), index, out);
}

kv::doc::View* ContourView(kv::com::IDispatch* contour) {
  if (!contour) return nullptr;
  kv::com::ComPtr<Contour> typed;
  if (kv::com::Failed(contour->QueryInterface(Contour::iid, reinterpret_cast<void**>(typed.Put()))) || !typed)
    return nullptr;
  // Only a contour object of this process is one of ours (a proxy is never a CoContour).
  auto* own = dynamic_cast<CoContour*>(typed.Get());
  // The raw pointer is good for as long as typed holds its reference. A contour object whose view
  // has closed gives null here, like an object that is no contour.
  return own ? own->LiveView() : nullptr;
}

HRESULT FieldWindowOfView(const std::shared_ptr<GeneralLink>& link, kv::doc::View* view, FieldWindow** out) {
  return MakeHostedFieldWindow(HostOf(link), view, out);
}

HRESULT FieldWindowOfFrame(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, FieldWindow** out) {
  return MakeHostedFieldWindowOfFrame(HostOf(link), frame, out);
}

// The first view, in the document's order, whose contour has at least minimum branches. With 0 any
// view that has a contour will do; with 1 an empty contour is passed over.
kv::doc::View* FieldViewWithContour(kv::post::ResultsDocument* doc, std::size_t minimum) {
  if (!doc || !Services().fieldViews || !Services().contour) return nullptr;
  for (kv::doc::View* v : Services().fieldViews(doc))
    if (const kv::post::values::Contour* c = Services().contour(v); c && c->BranchCount() >= minimum) return v;
  return nullptr;
}

const kv::post::values::Contour* ContourOfView(kv::post::ResultsDocument* doc, kv::doc::View* view) {
  if (!doc || !view || !Services().fieldViews || !Services().contour) return nullptr;
  // Membership is tested before the contour is asked for, because the filters of quantity
  // collections keep their view pointer for a long time and it may have closed since.
  const std::vector<kv::doc::View*> views = Services().fieldViews(doc);
  return std::find(views.begin(), views.end(), view) != views.end() ? Services().contour(view) : nullptr;
}

// Integrates the document's quantity n over a contour and wraps the result as a scalar or vector
// Quantity. n is the document's own number, not a public id.
HRESULT IntegralQuantity(const std::shared_ptr<GeneralLink>& link, std::int32_t n, kv::com::IDispatch* contour,
                         kv::com::IDispatch** quantity) {
  namespace values = kv::post::values;
  if (!quantity) return E_POINTER;
  *quantity = nullptr;
  if (!link || !link->doc) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  const kv::post::ResultsDocument& doc = *link->doc;
  constexpr std::int32_t kErrorQuantityNumber = 10020, kErrorQuantityNotInKind = 10021;
  // Numbers above 103 are refused outright. One within the limit that the problem kind lacks gets
  // the other error, though only after a contour has been found.
  if (n > 103) return ReportAutomationError(kErrorQuantityNumber, IResult::iid);
  // The search for a view with a branch happens only when no contour object is given. A given
  // object whose view has closed leads to S_FALSE, and no other view is used in its place.
  kv::doc::View* view = contour ? ContourView(contour) : FieldViewWithContour(link->doc, 1);
  const values::Contour* along = ContourOfView(link->doc, view);
  if (!along) return S_FALSE;
  const std::optional<values::IntegralEntry> entry = values::FindIntegralEntry(doc.Kind(), n);
  if (!entry) return ReportAutomationError(kErrorQuantityNotInKind, IResult::iid);
  const values::IntegralResult r = values::ComputeIntegralValue(doc, *along, entry->Code());
  // Zeroed first, so the slots beyond those the integral fills read 0. The loop relies on the
  // record having at least as many slots as r.v.
  QuantityRecord record{};
  for (std::size_t i = 0; i < r.v.size(); ++i) record[i] = r.v[i];
  const std::int32_t type = (entry->flags & values::IntegralFlags::kVector) ? QuantityType::kVector : QuantityType::kScalar;
  Quantity* made = nullptr;
  if (kv::com::Failed(CoQuantity::Make(type, record, false, &made))) return S_FALSE;
  *quantity = made;
  return S_OK;
}

}  // namespace Autoplex

/*
 * Gives automation clients window objects for the XY plots and tables of harmonic and stress
 * documents, with one set of templates serving both through the link type. A window is opened from
 * a field view whose contour fits, or wrapped around an existing frame. The objects keep the link
 * and the frame and ask the installed services for the plot or table again in each call that needs
 * it, so the services must be set first. Tables hand out column and row collections that double as
 * their own enumerators. Plot settings travel through a picture object: taken as a copy, edited,
 * then put back to take effect.
 */
#include "automation/results/hs_window_objects.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "automation/errors/automation_errors.h"
#include "automation/objects/document_thunk.h"
#include "automation/objects/result_values.h"
#include "automation/objects/value_objects.h"
#include "automation/objects/window_object.h"
#include "automation/results/row_range.h"
#include "automation/results/window_members.h"
#include "platform/com/core/object.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/stressdoc/stress_document.h"

namespace Autoplex {

using kv::com::E_NOTIMPL;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;
using kv::com::VariantBool;

namespace {

// Message numbers passed to ReportAutomationError, which makes the failing result for the caller.
// Softer outcomes, such as a hidden column or a window that cannot be reached, answer S_FALSE or
// RPC_E_DISCONNECTED without a message.
constexpr std::int32_t kErrorNoPlotContour = 10022, kErrorNoTableContour = 10023;
constexpr std::int32_t kErrorNoIndex = 10000, kErrorRowIndex = 10001, kErrorColumnId = 10025;
constexpr std::int32_t kErrorStep = 35411, kErrorCount = 35412;
// Bits of the one flags word of a table, read with Flags() and written with SetFlags(). The
// columns collection changes the first four and the rows collection the last two, so a writer has
// to keep the bits it does not own.
constexpr int kHeadingName = 0x1, kHeadingSymbol = 0x2, kHeadingUnit = 0x4, kWidthFromHeadings = 0x8, kByStep = 0x10,
              kRowsAtStretchEnds = 0x40;

// A function-local static is built on first use, so the services can be installed from any
// start-up code whatever the initialisation order of the source files. Until then its members are
// empty, which the callers test for.
HsWindowServices& Services() {
  static HsWindowServices services;
  return services;
}

std::function<kv::doc::View*(kv::com::IDispatch*)>& ContourResolver() {
  static std::function<kv::doc::View*(kv::com::IDispatch*)> resolver;
  return resolver;
}

VariantBool Bool(bool on) { return on ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE; }

// Null for a null frame, without an installed service, or when the service has no plot for this
// frame. Callers own the returned access and drop it at the end of the call; a null is their sign
// to answer S_FALSE or RPC_E_DISCONNECTED.
std::unique_ptr<HsPlotAccess> PlotOf(kv::doc::Frame* frame) {
  return frame && Services().plot ? Services().plot(frame) : nullptr;
}
std::unique_ptr<HsTableAccess> TableOf(kv::doc::Frame* frame) {
  return frame && Services().table ? Services().table(frame) : nullptr;
}

// The postprocessor's public quantity ids.
std::int32_t QuantityOf(const HarmonicLink& link, std::int32_t id) {
  // Without a document the kind falls back to 6, the same value IdOf uses, so both directions of
  // the conversion still agree with each other.
  return HarmonicQuantityFromAutomationId(id, link.doc ? link.doc->Kind() : 6);
}
std::int32_t QuantityOf(const StressLink&, std::int32_t id) { return StressQuantityFromAutomationId(id); }
std::int32_t IdOf(const HarmonicLink& link, std::int32_t q) {
  return HarmonicAutomationIdFromQuantity(q, link.doc ? link.doc->Kind() : 6);
}
std::int32_t IdOf(const StressLink&, std::int32_t q) { return StressAutomationIdFromQuantity(q); }

// Lets the shared templates compile the component and phase steps for harmonic links alone, as the
// stress document need not offer those calls.
template <class Link>
constexpr bool kHarmonic = std::is_same_v<Link, HarmonicLink>;

// Finds the field window object by position: the view's place in the service's list, plus one, is
// the number asked of the result object. A view third in the list sits at offset 2 and is asked
// for as 3. This works only while the list and the result object number their views in the same
// order. On S_OK the caller owns the reference in out.
template <class Link>
HRESULT FieldWindowOf(const std::shared_ptr<Link>& link, kv::doc::View* source, FieldWindow** out) {
  *out = nullptr;
  // A plot or table may have no field view behind it, so a null source is an ordinary S_FALSE and
  // not an error.
  if (!link->doc || !source || !Services().fieldViews) return S_FALSE;
  const std::vector<kv::doc::View*> views = Services().fieldViews(link->doc);
  const auto at = std::find(views.begin(), views.end(), source);
  if (at == views.end()) return S_FALSE;
  // The result object's own field window of that view (1-based among its field views).
  kv::com::ComPtr<IResult> result;
  // Goes through the document's own automation object, so the window comes from the same result
  // object that clients use and is not built here a second time.
  if (kv::com::Failed(QueryThunkInterface(link->doc, IResult::iid, reinterpret_cast<void**>(result.Put()))) || !result)
    return S_FALSE;
  kv::com::ComPtr<kv::com::IDispatch> made;
  if (result->FieldWindow(static_cast<std::int32_t>(at - views.begin()) + 1, made.Put()) != S_OK || !made)
    return S_FALSE;
  return kv::com::Succeeded(made->QueryInterface(FieldWindow::iid, reinterpret_cast<void**>(out))) && *out ? S_OK
                                                                                                         : S_FALSE;
}

// The field window is needed only to reach its contour and is released on return; the contour
// reference passes to the caller.
template <class Link>
HRESULT ContourOfFieldWindow(const std::shared_ptr<Link>& link, kv::doc::View* source, Contour** contour) {
  kv::com::ComPtr<FieldWindow> field;
  if (FieldWindowOf(link, source, field.Put()) != S_OK || !field) return S_FALSE;
  return field->get_Contour(contour) == S_OK && *contour ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// XY plot

template <class Link>
HRESULT MakeHsPlotWindow(const std::shared_ptr<Link>& link, kv::doc::Frame* frame, XYPlotWindow** out);

// A detached copy of a plot's settings. Its setters change this object alone; nothing reaches the
// plot until the picture is given to put_PlotPicture of a plot window. Reading and editing it
// therefore need no live plot, apart from get_PlotWindow, which looks the frame up again.
template <class Link>
class CoHsPlotPicture final : public kv::com::Object<CoHsPlotPicture<Link>, PlotPicture, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {PlotPicture::iid};

  std::shared_ptr<Link> link;
  kv::doc::Frame* frame = nullptr;
  // The one family: every quantity the plot offers, its shown curves and value limits.
  std::vector<int> quantities;
  std::vector<int> curves;  ///< shown, in pen order as taken
  float min = 0, max = 0;
  // False when the plot offered no quantity at the time of the copy. The curve and value limit
  // members then answer S_FALSE, and put_PlotPicture leaves the plot's curves and value limits
  // alone.
  bool family = false;
  std::uint32_t flags = 0;
  double argument[2] = {0, 0};
  int component = 0;
  double phase = 0;

  HRESULT get_PlotWindow(Window** window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    // The picture can outlive its window, so the frame is tested before a new window object is
    // made for it.
    if (!PlotOf(frame)) return S_FALSE;
    XYPlotWindow* made = nullptr;
    if (kv::com::Failed(MakeHsPlotWindow(link, frame, &made)) || !made) return S_FALSE;
    *window = made;
    return S_OK;
  }
  KV_RESULTS_PICTURE_AXES_MEMBERS

  HRESULT get_Quantity(std::int32_t* id) override {
    if (!id) return E_POINTER;
    *id = -1;
    // The family is named by the first quantity the plot offers, turned back into its public id;
    // without a family the id stays -1.
    if (!family || quantities.empty()) return S_FALSE;
    *id = IdOf(*link, quantities.front());
    return S_OK;
  }
  HRESULT put_Quantity(std::int32_t id) override {
    const int q = QuantityOf(*link, id);
    // With a single family there is nothing to switch, so nothing is stored: the answer only tells
    // whether the id is one of its quantities.
    return family && std::find(quantities.begin(), quantities.end(), q) != quantities.end() ? S_OK : S_FALSE;
  }
  HRESULT get_CurveShown(std::int32_t id, VariantBool* shown) override {
    if (!shown) return E_POINTER;
    *shown = kv::com::VARIANT_FALSE;
    if (!family) return S_FALSE;
    // An id that converts to a negative quantity asks about the curves as a whole and gets true
    // when at least one is shown. Other ids are looked up singly, and one that is not offered
    // simply reads as not shown.
    const int q = QuantityOf(*link, id);
    *shown = Bool(q < 0 ? !curves.empty() : std::find(curves.begin(), curves.end(), q) != curves.end());
    return S_OK;
  }
  HRESULT put_CurveShown(std::int32_t id, VariantBool shown) override {
    if (!family) return S_FALSE;
    const int q = QuantityOf(*link, id);
    // A negative quantity applies the change to every offered curve, any other to the one that
    // matches. A newly shown curve goes to the end of the list, since the order decides the pens,
    // and a curve already in the wanted state keeps its place. An id that is not offered matches
    // nothing and still gives S_OK.
    for (const int c : quantities) {
      if (q >= 0 && q != c) continue;
      const auto at = std::find(curves.begin(), curves.end(), c);
      if (shown != 0 && at == curves.end()) curves.push_back(c);
      if (shown == 0 && at != curves.end()) curves.erase(at);
    }
    return S_OK;
  }
  HRESULT get_ArgumentLimit(std::int32_t which, double* value) override {
    // Zero names the first limit and any other number the second, here and in the value limits, so
    // the index can never run outside the array.
    if (!value) return E_POINTER;
    *value = argument[which == 0 ? 0 : 1];
    return S_OK;
  }
  HRESULT put_ArgumentLimit(std::int32_t which, double value) override {
    argument[which == 0 ? 0 : 1] = value;
    return S_OK;
  }
  HRESULT get_ValueLimit(std::int32_t which, double* value) override {
    if (!value) return E_POINTER;
    *value = 0;
    if (!family) return S_FALSE;
    *value = which == 0 ? min : max;
    return S_OK;
  }
  HRESULT put_ValueLimit(std::int32_t which, double value) override {
    if (!family) return S_FALSE;
    (which == 0 ? min : max) = static_cast<float>(value);
    return S_OK;
  }
  HRESULT get_Spare1(std::int32_t* value) override { return value ? S_OK : E_POINTER; }
  HRESULT put_Spare1(std::int32_t) override { return S_OK; }
  HRESULT get_Spare2(std::int32_t* value) override { return value ? S_OK : E_POINTER; }
  HRESULT put_Spare2(std::int32_t) override { return S_OK; }
};

// The window object of an XY plot frame. It caches nothing of the plot: each member takes a fresh
// access through Plot() and answers RPC_E_DISCONNECTED when there is none.
template <class Link>
class CoHsXYPlotWindow final
    : public kv::com::Object<CoHsXYPlotWindow<Link>, XYPlotWindow, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {XYPlotWindow::iid};
  using Picture = CoHsPlotPicture<Link>;

  std::shared_ptr<Link> link;
  kv::doc::Frame* frame = nullptr;
  kv::com::ComPtr<Window> window;  ///< the frame's window object, which the Window members go to

  KV_RESULTS_WINDOW_MEMBERS
  KV_RESULTS_WINDOW_TYPE(4)
  HRESULT CopyToClipboard() override {
    const std::unique_ptr<HsPlotAccess> plot = Plot();
    return plot ? plot->Copy() : kv::com::RPC_E_DISCONNECTED;
  }
  HRESULT CopyToClipboardSized(std::int32_t width, std::int32_t height, std::int32_t bits) override {
    const std::unique_ptr<HsPlotAccess> plot = Plot();
    return plot ? plot->CopySized(width, height, bits) : kv::com::RPC_E_DISCONNECTED;
  }

  // Two corners zoom to their rectangle and no corner at all passes null to the plot. With a
  // single corner the other takes its values, so corner1 (2, 3) alone gives the rectangle 2, 3, 2,
  // 3.
  HRESULT Zoom(Point* corner1, Point* corner2) override {
    const std::unique_ptr<HsPlotAccess> plot = Plot();
    if (!plot) return kv::com::RPC_E_DISCONNECTED;
    double c[2][2] = {};
    // Both corners are read before either is judged, because a missing one is filled from the
    // other, whichever of the two it is.
    const bool given[2] = {ReadCorner(corner1, c[0]), ReadCorner(corner2, c[1])};
    if (!given[0] && !given[1]) {
      plot->Zoom(nullptr);
      return S_OK;
    }
    if (!given[0]) c[0][0] = c[1][0], c[0][1] = c[1][1];
    if (!given[1]) c[1][0] = c[0][0], c[1][1] = c[0][1];
    const std::array<float, 4> rect = {static_cast<float>(c[0][0]), static_cast<float>(c[0][1]),
                                       static_cast<float>(c[1][0]), static_cast<float>(c[1][1])};
    plot->Zoom(&rect);
    return S_OK;
  }
  HRESULT get_Contour(Contour** contour) override {
    if (!contour) return E_POINTER;
    *contour = nullptr;
    const std::unique_ptr<HsPlotAccess> plot = Plot();
    if (!plot) return kv::com::RPC_E_DISCONNECTED;
    return ContourOfFieldWindow(link, plot->FieldView(), contour);
  }
  HRESULT get_FieldWindow(FieldWindow** field) override {
    if (!field) return E_POINTER;
    *field = nullptr;
    const std::unique_ptr<HsPlotAccess> plot = Plot();
    if (!plot) return kv::com::RPC_E_DISCONNECTED;
    return FieldWindowOf(link, plot->FieldView(), field);
  }
  HRESULT get_PlotPicture(PlotPicture** picture) override {
    if (!picture) return E_POINTER;
    *picture = nullptr;
    const std::unique_ptr<HsPlotAccess> plot = Plot();
    if (!plot) return kv::com::RPC_E_DISCONNECTED;
    // The values are copied into the picture before it is handed out, so later changes in the plot
    // do not show in it. A client that wants current values has to take a new picture.
    return MakeObject<Picture>(picture, [&](Picture& made) {
      made.link = link;
      made.frame = frame;
      made.quantities = plot->Quantities();
      made.family = !made.quantities.empty();
      made.curves = plot->Curves();
      const std::array<float, 2> limits = plot->ValueLimits();
      made.min = limits[0], made.max = limits[1];
      made.flags = plot->AxesFlags();
      // The argument runs from 0 to the length of the contour, so both ends are known without
      // asking for the drawn axis.
      made.argument[0] = 0, made.argument[1] = plot->ContourLength();
      made.component = plot->Component();
      if constexpr (kHarmonic<Link>) made.phase = link->doc ? link->doc->GetPhase() : 0.0;
    });
  }
  // Applies a picture to this plot. The order matters: for harmonic results component and phase
  // come first, then axes flags, curves and value limits, and one recalculation at the end takes
  // them all in.
  HRESULT put_PlotPicture(PlotPicture* picture) override {
    if (!picture) return E_POINTER;
    std::unique_ptr<HsPlotAccess> plot = Plot();
    if (!plot) return kv::com::RPC_E_DISCONNECTED;
    // Only a picture of this postprocessor in this process is one of ours (read directly).
    auto* own = dynamic_cast<Picture*>(picture);
    // A picture of the other postprocessor is a different template instance, so the cast fails for
    // it too and the call is refused before anything in the plot has changed.
    if (!own) return kv::com::E_INVALIDARG;
    if constexpr (kHarmonic<Link>) {
      // The component and phase first: either takes the samples again.
      plot->SetComponent(own->component);
      if (link->doc) plot->SetPhase(own->phase);
      // The access taken before the samples changed is replaced, and the new one is tested like
      // the first, so the steps below work on the plot as it now stands.
      plot = Plot();
      if (!plot) return kv::com::RPC_E_DISCONNECTED;
    }
    plot->SetAxesFlags(own->flags);
    if (own->family) {
      // The curves still offered, those drawn before keeping their pens.
      const std::vector<int> offered = plot->Quantities(), before = plot->Curves();
      std::vector<int> shown;
      const auto wanted = [&](int q) {
        return std::find(own->curves.begin(), own->curves.end(), q) != own->curves.end() &&
               std::find(offered.begin(), offered.end(), q) != offered.end();
      };
      // Curves drawn before keep their order and new ones follow. With 3, 1 drawn and 1, 5, 3 in
      // the picture, all of them offered, this loop keeps 3, 1 and the next adds 5, giving 3, 1,
      // 5. Had the picture dropped 3, the result would be 1, 5.
      for (const int q : before)
        if (wanted(q)) shown.push_back(q);
      // The search in shown keeps out the curves the first loop has taken, and also a quantity
      // that stands twice in the picture.
      for (const int q : own->curves)
        if (wanted(q) && std::find(shown.begin(), shown.end(), q) == shown.end()) shown.push_back(q);
      plot->SetCurves(shown);
      plot->SetValueLimits(own->min, own->max);
    }
    plot->Recalculate();
    // A legend with no curves left would be empty, so it is hidden. It is not brought back when
    // curves return; that takes put_LegendVisible.
    if (plot->LegendShown() && plot->Curves().empty()) plot->ShowLegend(false);
    return S_OK;
  }
  HRESULT get_LegendVisible(VariantBool* visible) override {
    if (!visible) return E_POINTER;
    *visible = kv::com::VARIANT_FALSE;
    const std::unique_ptr<HsPlotAccess> plot = Plot();
    if (!plot) return kv::com::RPC_E_DISCONNECTED;
    *visible = Bool(plot->LegendShown());
    return S_OK;
  }
  HRESULT put_LegendVisible(VariantBool visible) override {
    const std::unique_ptr<HsPlotAccess> plot = Plot();
    if (!plot) return kv::com::RPC_E_DISCONNECTED;
    // ShowLegend is called only on a real change, so setting the state it already has does not
    // disturb the plot. Any nonzero value counts as true, not just VARIANT_TRUE.
    if ((visible != 0) != plot->LegendShown()) plot->ShowLegend(visible != 0);
    return S_OK;
  }
  HRESULT CopyLegendToClipboard() override {
    const std::unique_ptr<HsPlotAccess> plot = Plot();
    if (!plot) return kv::com::RPC_E_DISCONNECTED;
    if (!plot->LegendShown()) return S_FALSE;
    plot->CopyLegend();
    return S_OK;
  }

private:
  // Needs both the frame's window object and a plot behind the frame. An object whose window
  // reference is empty counts as disconnected even if the frame still has a plot.
  std::unique_ptr<HsPlotAccess> Plot() const { return window ? PlotOf(frame) : nullptr; }
  bool Live() const { return Plot() != nullptr; }
};

// Declared ahead of the picture class and defined here, because the picture makes window objects
// and the window makes pictures.
template <class Link>
HRESULT MakeHsPlotWindow(const std::shared_ptr<Link>& link, kv::doc::Frame* frame, XYPlotWindow** out) {
  return MakeResultsWindowObject<CoHsXYPlotWindow<Link>>(frame, out, [&](CoHsXYPlotWindow<Link>& object) {
    object.link = link;
    object.frame = frame;
  });
}

// ---------------------------------------------------------------------------------------------
// Table

template <class Link>
HRESULT MakeHsTableWindow(const std::shared_ptr<Link>& link, kv::doc::Frame* frame, TableWindow** out);

// The range test comes before the shift, as shifting a 64-bit value by a negative amount or by 64
// and more is undefined. The one being shifted must be 64 bits wide too, or columns from 32 up
// would be lost.
bool Visible(const HsTableAccess& t, int column) {
  return column >= 0 && column < 64 && (t.Shown() & (std::uint64_t{1} << column));
}

// The column id of a public id: 1000-1004 the fixed columns, below 1000 a quantity the short
// table names; -1 for any other.
template <class Link>
int ColumnOfId(const Link& link, std::int32_t id) {
  // The cast turns negative ids into very large numbers, so one comparison rejects both ends: -1
  // becomes 4294967295, which is above 1004.
  if (static_cast<std::uint32_t>(id) > 1004) return -1;
  if (id >= 1000) return id - 1000;
  const int q = QuantityOf(link, id);
  // Converting the quantity back must give the same id; this rejects ids that the conversion
  // accepts but that are not the quantity's own public id. The fixed columns take 0 to 4, so
  // quantity 0 is column 5.
  return q < 0 || IdOf(link, q) != id ? -1 : q + 5;
}

// The inverse of ColumnOfId: column 3 gives 1003, and column 7 gives the public id of quantity 2.
template <class Link>
std::int32_t IdOfColumn(const Link& link, int column) {
  return column > 4 ? IdOf(link, column - 5) : 1000 + column;
}

// The number of visible columns at display positions 0 to position, both included.
int RankAt(const HsTableAccess& t, int position) {
  // The position may lie past the last column, where counting stops, or be -1, which gives 0. With
  // the columns visible, hidden, visible, position 2 has rank 2.
  int rank = 0;
  for (int p = 0; p <= position && p < t.ColumnCount(); ++p)
    if (Visible(t, t.IdAt(p))) ++rank;
  return rank;
}

// The display position of the visible column of a 1-based rank, -1 when there is none.
int PositionOfRank(const HsTableAccess& t, int rank) {
  // The count rises only at visible columns, as the second test runs only after the first holds.
  // It is at least 1 when compared, so a rank of 0 or below finds nothing. With visible, hidden,
  // visible, rank 2 is position 2.
  int seen = 0;
  for (int p = 0; p < t.ColumnCount(); ++p)
    if (Visible(t, t.IdAt(p)) && ++seen == rank) return p;
  return -1;
}

// Remembers a display position and not a column id. If the columns are reordered later, the object
// answers for whichever column then stands at that position.
template <class Link>
class CoHsTableColumn final
    : public kv::com::Object<CoHsTableColumn<Link>, TableColumn, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {TableColumn::iid};

  std::shared_ptr<Link> link;
  kv::doc::Frame* frame = nullptr;
  int position = -1;

  HRESULT get_TableWindow(TableWindow** window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    if (!TableOf(frame)) return S_FALSE;
    return kv::com::Succeeded(MakeHsTableWindow(link, frame, window)) && *window ? S_OK : S_FALSE;
  }
  HRESULT get_Id(std::int32_t* id) override {
    if (!id) return E_POINTER;
    *id = 0;
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    *id = IdOfColumn(*link, t->IdAt(position));
    return S_OK;
  }
  HRESULT get_Index(std::int32_t* index) override {
    if (!index) return E_POINTER;
    *index = 0;
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    // Two numbers describe a column's place: this one counts visible columns only, while
    // get_Position counts hidden ones too. With the first of three columns hidden, the last has
    // index 2 and position 3.
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    *index = RankAt(*t, position);
    return S_OK;
  }
  HRESULT get_Position(std::int32_t* value) override {
    if (!value) return E_POINTER;
    *value = position + 1;
    return S_OK;
  }
};

// The visible columns of a table, in display order, and the enumerator over them. Hidden columns
// keep their place in the display order; Add and Remove only switch their bit in the table's mask
// of shown columns.
template <class Link>
class CoHsColumns final
    : public kv::com::Object<CoHsColumns<Link>, Columns, kv::com::IEnumVARIANT, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Columns::iid};
  using Column = CoHsTableColumn<Link>;

  std::shared_ptr<Link> link;
  kv::doc::Frame* frame = nullptr;
  int cursor = 0;  ///< visible columns already returned
  bool restart = true;

  // Hands out this same object as the enumerator, so two loops over one collection share a cursor.
  // A caller that needs independent loops takes a Clone.
  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    Reset();
    return this->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(enumerator));
  }
  // Takes either a 1-based index among the visible columns or a public id, with -1 for the one not
  // given. An index above -1 wins and the id is then ignored; index 0 matches no column and gives
  // S_FALSE.
  HRESULT get_Item(std::int32_t index, std::int32_t id, TableColumn** column) override {
    if (!column) return E_POINTER;
    *column = nullptr;
    if (index == -1 && id == -1) return ReportAutomationError(kErrorNoIndex, Columns::iid);
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return S_FALSE;
    int position = -1;
    if (index <= -1) {
      const int c = ColumnOfId(*link, id);
      // An id that names no column is an error with a message, while a known column that is merely
      // hidden is answered with S_FALSE.
      if (c < 0) return ReportAutomationError(kErrorColumnId, Columns::iid);
      if (!Visible(*t, c)) return S_FALSE;
      position = t->PositionOf(c);
    } else {
      position = PositionOfRank(*t, index);
    }
    if (position < 0 || MakeColumn(position, column) != S_OK) return S_FALSE;
    // Moves the enumeration behind the column found, so a following Next goes on from there,
    // unless a restart is still pending, which sets the cursor back to the start.
    cursor = RankAt(*t, position);
    return S_OK;
  }
  HRESULT get_Count(std::int32_t* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return S_FALSE;
    *count = RankAt(*t, t->ColumnCount() - 1);
    return S_OK;
  }
  HRESULT Add(std::int32_t id, TableColumn** column) override {
    if (column) *column = nullptr;
    const int c = ColumnOfId(*link, id);
    if (c < 0) return ReportAutomationError(kErrorColumnId, Columns::iid);
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return S_FALSE;
    const int position = t->PositionOf(c);
    // The column has no display position in this table, so nothing is shown and the caller gets
    // S_OK with a null column.
    if (position < 0) return S_OK;
    if (!Visible(*t, c)) t->SetShown(t->Shown() | (std::uint64_t{1} << c));
    // The returned column is optional. The position found above is still right, since showing a
    // column changes the mask and not the display order.
    if (column) MakeColumn(position, column);
    return S_OK;
  }
  HRESULT Remove(TableColumn* column) override {
    if (!column) return S_FALSE;
    kv::com::ComPtr<TableColumn> held(column);
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return S_FALSE;
    std::int32_t rank = 0;
    // The column is asked through its interface and not cast to our class. Its rank is turned back
    // into a position in this table, and from there into the column whose bit is cleared.
    if (kv::com::Failed(column->get_Index(&rank))) return S_FALSE;
    const int position = PositionOfRank(*t, rank);
    if (position < 0) return S_OK;
    const int c = t->IdAt(position);
    if (Visible(*t, c)) t->SetShown(t->Shown() & ~(std::uint64_t{1} << c));
    return S_OK;
  }
  HRESULT get_TableWindow(TableWindow** window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    if (!TableOf(frame)) return S_FALSE;
    return kv::com::Succeeded(MakeHsTableWindow(link, frame, window)) && *window ? S_OK : S_FALSE;
  }
  HRESULT get_ShowSymbols(VariantBool* shown) override { return GetFlag(kHeadingSymbol, shown); }
  HRESULT put_ShowSymbols(VariantBool shown) override { return PutFlag(kHeadingSymbol, shown != 0); }
  HRESULT get_ShowNames(VariantBool* shown) override { return GetFlag(kHeadingName, shown); }
  HRESULT put_ShowNames(VariantBool shown) override { return PutFlag(kHeadingName, shown != 0); }
  HRESULT get_ShowUnits(VariantBool* shown) override { return GetFlag(kHeadingUnit, shown); }
  HRESULT put_ShowUnits(VariantBool shown) override { return PutFlag(kHeadingUnit, shown != 0); }
  HRESULT put_FitHeadings(std::int32_t fit) override { return PutFlag(kWidthFromHeadings, fit != 0); }

  // Each step looks up the visible column after the cursor again, so the enumeration follows the
  // table as it stands now. Fewer items than asked for give S_FALSE, and without a table none are
  // returned.
  HRESULT Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) override {
    if (fetched) *fetched = 0;
    if (!items && count > 0) return E_POINTER;
    std::uint32_t done = 0;
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (restart) restart = false, cursor = 0;
    while (t && done < count) {
      const int position = PositionOfRank(*t, cursor + 1);
      TableColumn* column = nullptr;
      if (position < 0 || MakeColumn(position, &column) != S_OK) break;
      items[done++] = Variant::FromDispatch(column);
      // Gives up the reference from MakeColumn; the variant has to hold one of its own for the
      // caller to release.
      column->Release();
      ++cursor;
    }
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(std::uint32_t count) override {
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (restart) restart = false, cursor = 0;
    const int visible = t ? RankAt(*t, t->ColumnCount() - 1) : 0;
    // Columns may have been hidden since the cursor last moved, which could make the difference
    // negative. With 5 visible, the cursor at 3 and a count of 4, 2 are left, so the cursor goes
    // to 5 and the answer is S_FALSE.
    const int left = std::max(0, visible - cursor);
    // The minimum is taken in unsigned numbers before the cast, so a huge count cannot turn into a
    // negative step.
    const int step = static_cast<int>(std::min<std::uint32_t>(count, static_cast<std::uint32_t>(left)));
    cursor += step;
    return static_cast<std::uint32_t>(step) == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    // Only marks the restart; the cursor goes back at the next call of Next or Skip.
    restart = true;
    return S_OK;
  }
  // The copy starts at the same place, a pending restart included, and then moves on its own.
  HRESULT Clone(kv::com::IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    return MakeObject<CoHsColumns>(out, [&](CoHsColumns& copy) {
      copy.link = link, copy.frame = frame, copy.cursor = cursor, copy.restart = restart;
    });
  }

private:
  HRESULT MakeColumn(int position, TableColumn** out) const {
    return MakeObject<Column>(out, [&](Column& c) { c.link = link, c.frame = frame, c.position = position; });
  }
  HRESULT GetFlag(int bit, VariantBool* on) const {
    if (!on) return E_POINTER;
    *on = kv::com::VARIANT_FALSE;
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return S_FALSE;
    *on = Bool(t->Flags() & bit);
    return S_OK;
  }
  HRESULT PutFlag(int bit, bool on) {
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return S_FALSE;
    // Reads the whole word and changes one bit, as the other bits belong to other headings and to
    // the row layout.
    t->SetFlags(on ? t->Flags() | bit : t->Flags() & ~bit);
    return S_OK;
  }
};

// A row by its 0-based number, not tied to its content: after rows are inserted or removed above
// it, the object answers for the row that has moved to that number. Past the end its members
// answer S_FALSE.
template <class Link>
class CoHsTableRow final : public kv::com::Object<CoHsTableRow<Link>, TableRow, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {TableRow::iid};

  std::shared_ptr<Link> link;
  kv::doc::Frame* frame = nullptr;
  int row = -1;

  HRESULT get_TableWindow(TableWindow** window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    if (!TableOf(frame)) return S_FALSE;
    return kv::com::Succeeded(MakeHsTableWindow(link, frame, window)) && *window ? S_OK : S_FALSE;
  }
  HRESULT get_Selected(VariantBool* selected) override {
    if (!selected) return E_POINTER;
    *selected = kv::com::VARIANT_FALSE;
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    // The row count can have shrunk since the object was made, so the number is tested on each
    // call before the table is asked about it.
    if (row < 0 || row >= t->RowCount()) return S_FALSE;
    *selected = Bool(t->Selected(row));
    return S_OK;
  }
  HRESULT put_Selected(VariantBool selected) override {
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    if (row < 0 || row >= t->RowCount()) return S_FALSE;
    t->Select(row, selected != 0);
    return S_OK;
  }
  // Without a row at the object's position any more the answers are S_FALSE and nothing.
  HRESULT get_Distance(double* distance) override {
    if (!distance) return E_POINTER;
    *distance = 0;
    Place p;
    const HRESULT hr = Read(&p);
    if (hr == S_OK) *distance = p.distance;
    return hr;
  }
  HRESULT get_Normal(Point** normal) override {
    if (!normal) return E_POINTER;
    *normal = nullptr;
    Place p;
    const HRESULT hr = Read(&p);
    if (hr != S_OK) return hr;
    return CoPoint::Make(p.normal[0], p.normal[1], normal) == S_OK && *normal ? S_OK : S_FALSE;
  }
  HRESULT get_Point(Point** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    Place p;
    const HRESULT hr = Read(&p);
    if (hr != S_OK) return hr;
    return CoPoint::Make(p.point[0], p.point[1], point) == S_OK && *point ? S_OK : S_FALSE;
  }
  HRESULT get_FieldPoint(kv::com::IDispatch** fieldPoint) override {
    if (!fieldPoint) return E_POINTER;
    *fieldPoint = nullptr;
    Place p;
    const HRESULT read = Read(&p);
    if (read != S_OK) return read;
    const HRESULT hr = MakeFieldPoint(link, p.point[0], p.point[1], fieldPoint);
    // A field point that was made counts as success. Otherwise a failure code is passed on, and a
    // call that succeeded without making one becomes S_FALSE.
    return *fieldPoint ? S_OK : kv::com::Failed(hr) ? hr : S_FALSE;
  }

private:
  struct Place {
    double distance = 0, point[2] = {0, 0}, normal[2] = {0, 0};
  };
  HRESULT Read(Place* p) const {
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    return t->RowPlace(row, &p->distance, p->point, p->normal) ? S_OK : S_FALSE;
  }
};

// The rows of a table and their enumerator. Unlike the columns there are no hidden rows, so the
// cursor is the row number itself, and -1 stands for the place before the first row.
template <class Link>
class CoHsRows final
    : public kv::com::Object<CoHsRows<Link>, Rows, kv::com::IEnumVARIANT, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Rows::iid};
  using RowObject = CoHsTableRow<Link>;

  std::shared_ptr<Link> link;
  kv::doc::Frame* frame = nullptr;
  int cursor = -1;  ///< the row returned last
  bool restart = true;

  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    Reset();
    return this->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(enumerator));
  }
  HRESULT get_Item(const Variant& index, TableRow** row) override {
    if (!row) return E_POINTER;
    *row = nullptr;
    // An empty variant or an empty string names no row and is an error; it is caught here, before
    // the conversion to a number could make something of it.
    if (index.Type() == kv::com::VT_EMPTY || (index.Type() == kv::com::VT_BSTR && index.String().Length() == 0))
      return ReportAutomationError(kErrorNoIndex, Rows::iid);
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    Variant number;
    // Rows have no names: an index that is no number finds none.
    if (kv::com::Failed(kv::com::ChangeType(index, kv::com::VT_I4, &number))) return S_FALSE;
    const std::int32_t n = number.I4();
    // Rows are numbered from 1 for clients and from 0 in the table: with 10 rows, 1 to 10 are
    // accepted and 10 becomes row 9.
    if (n < 1 || n > t->RowCount()) return ReportAutomationError(kErrorRowIndex, Rows::iid);
    return MakeRow(n - 1, row);
  }
  HRESULT get_Count(std::int32_t* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    *count = t->RowCount();
    return S_OK;
  }
  // Rows answer without an application object.
  HRESULT get_Application(kv::com::IDispatch** application) override {
    if (!application) return E_POINTER;
    *application = nullptr;
    return S_OK;
  }
  HRESULT SetStep(double step, VariantBool endRows) override {
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    // Written as a negation so that a step that is not a number is refused along with zero and
    // negative ones.
    if (!(step > 0)) return ReportAutomationError(kErrorStep, Rows::iid);
    // The flags are in force before LayOut runs. The bit for stepping goes together with a real
    // step here and is cleared in SetCount, and the argument that does not apply is passed as -1
    // in both.
    t->SetFlags(Ends(t->Flags() | kByStep, endRows));
    t->LayOut(-1, step);
    return S_OK;
  }
  HRESULT SetCount(std::int32_t count, VariantBool endRows) override {
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    // A layout by count takes at least two rows; fewer are refused before the flags or the rows
    // are touched.
    if (count < 2) return ReportAutomationError(kErrorCount, Rows::iid);
    t->SetFlags(Ends(t->Flags() & ~kByStep, endRows));
    t->LayOut(count, -1);
    return S_OK;
  }
  HRESULT InsertLong(std::int32_t distance, TableRow** row) override { return Insert(distance, row); }
  HRESULT Insert(double distance, TableRow** row) override {
    if (row) *row = nullptr;
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    const int index = t->Insert(distance);
    // A negative index means no row was inserted. A caller that passes no place for the row also
    // gets S_FALSE, even though the insertion has been done.
    if (index < 0 || !row) return S_FALSE;
    return MakeRow(index, row) == S_OK && *row ? S_OK : S_FALSE;
  }
  // Selects the rows between two bounds and deselects all others. The distances are gathered first
  // so that RowRange can search them through the lambda without going back to the table.
  HRESULT Select(const Variant& from, const Variant& to) override {
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    const int count = t->RowCount();
    const double tolerance = t->Tolerance();
    std::vector<double> distances(static_cast<std::size_t>(count), 0.0);
    for (int i = 0; i < count; ++i) {
      double point[2], normal[2];
      t->RowPlace(i, &distances[static_cast<std::size_t>(i)], point, normal);
    }
    const auto distance = [&](int i) { return distances[static_cast<std::size_t>(i)]; };
    int lower = 0, upper = count;
    if (!RowRange(from, to, count, tolerance, distance, lower, upper)) return S_FALSE;
    // The upper bound is not included: lower 2 and upper 5 select rows 2, 3 and 4. When RowRange
    // finds no range, the return above leaves the earlier selection as it was.
    for (int i = 0; i < count; ++i) t->Select(i, i >= lower && i < upper);
    return S_OK;
  }
  HRESULT RemoveSelected(std::int32_t* count) override {
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    // The selected rows are counted before the removal, since afterwards the selection is gone
    // with them. The count is optional.
    if (count) {
      *count = 0;
      for (int i = 0; i < t->RowCount(); ++i)
        if (t->Selected(i)) ++*count;
    }
    t->RemoveSelected();
    return S_OK;
  }

  HRESULT Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) override {
    if (fetched) *fetched = 0;
    if (!items && count > 0) return E_POINTER;
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (restart) restart = false, cursor = -1;
    std::uint32_t done = 0;
    // The row count is read again at each step, so the loop never goes past the present end of the
    // table.
    while (t && done < count && cursor + 1 < t->RowCount()) {
      TableRow* made = nullptr;
      if (MakeRow(cursor + 1, &made) != S_OK) break;
      items[done++] = Variant::FromDispatch(made);
      made->Release();
      ++cursor;
    }
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(std::uint32_t count) override {
    const std::unique_ptr<HsTableAccess> t = TableOf(frame);
    if (restart) restart = false, cursor = -1;
    // Without a table the count is 0, so nothing is skipped and any count above zero gives
    // S_FALSE.
    const int rows = t ? t->RowCount() : 0;
    std::uint32_t done = 0;
    while (done < count && cursor + 1 < rows) ++cursor, ++done;
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    restart = true;
    return S_OK;
  }
  HRESULT Clone(kv::com::IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    return MakeObject<CoHsRows>(out, [&](CoHsRows& copy) {
      copy.link = link, copy.frame = frame, copy.cursor = cursor, copy.restart = restart;
    });
  }

private:
  HRESULT MakeRow(int index, TableRow** out) const {
    return MakeObject<RowObject>(out, [&](RowObject& r) { r.link = link, r.frame = frame, r.row = index; });
  }
  // Works on a flags value the caller has already changed, so the stepping bit and this one reach
  // the table in a single SetFlags.
  static int Ends(int flags, VariantBool endRows) {
    return endRows != 0 ? flags | kRowsAtStretchEnds : flags & ~kRowsAtStretchEnds;
  }
};

// The window object of a table frame, built like the plot's: the table is looked up in each call,
// and a missing one gives RPC_E_DISCONNECTED.
template <class Link>
class CoHsTableWindow final
    : public kv::com::Object<CoHsTableWindow<Link>, TableWindow, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {TableWindow::iid};

  std::shared_ptr<Link> link;
  kv::doc::Frame* frame = nullptr;
  kv::com::ComPtr<Window> window;  ///< the frame's window object, which the Window members go to

  KV_RESULTS_WINDOW_MEMBERS
  HRESULT get_WindowType(std::int32_t* type) override {
    if (!type) return E_POINTER;
    *type = 5;
    return S_OK;
  }
  HRESULT CopyToClipboard() override {
    const std::unique_ptr<HsTableAccess> t = Table();
    return t ? t->Copy() : kv::com::RPC_E_DISCONNECTED;
  }
  KV_RESULTS_TABLE_COPY_MEMBERS

  HRESULT get_Contour(Contour** contour) override {
    if (!contour) return E_POINTER;
    *contour = nullptr;
    const std::unique_ptr<HsTableAccess> t = Table();
    if (!t) return kv::com::RPC_E_DISCONNECTED;
    return ContourOfFieldWindow(link, t->FieldView(), contour);
  }
  HRESULT get_Columns(Columns** columns) override {
    if (!columns) return E_POINTER;
    *columns = nullptr;
    // The collection gets only the link and the frame, so it is refused here for a dead window,
    // and later calls on it look the table up for themselves.
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    return MakeObject<CoHsColumns<Link>>(columns, [&](CoHsColumns<Link>& c) { c.link = link, c.frame = frame; });
  }
  HRESULT get_Rows(Rows** rows) override {
    if (!rows) return E_POINTER;
    *rows = nullptr;
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    return MakeObject<CoHsRows<Link>>(rows, [&](CoHsRows<Link>& r) { r.link = link, r.frame = frame; });
  }

private:
  std::unique_ptr<HsTableAccess> Table() const { return window ? TableOf(frame) : nullptr; }
  bool Live() const { return Table() != nullptr; }
};

template <class Link>
HRESULT MakeHsTableWindow(const std::shared_ptr<Link>& link, kv::doc::Frame* frame, TableWindow** out) {
  return MakeResultsWindowObject<CoHsTableWindow<Link>>(frame, out, [&](CoHsTableWindow<Link>& object) {
    object.link = link;
    object.frame = frame;
  });
}

// ---------------------------------------------------------------------------------------------

// The field view of the contour object, or the first of the document whose contour qualifies;
// null when that contour does not.
template <class Link>
kv::doc::View* SourceView(const std::shared_ptr<Link>& link, kv::com::IDispatch* contour, bool plot) {
  const HsWindowServices& s = Services();
  if (!s.fieldViews || !s.branchCount) return nullptr;
  // A plot is drawn over one line, so its contour must have exactly one branch. A table takes any
  // number from one up: a contour of 3 branches opens a table but no plot.
  const auto fits = [&](kv::doc::View* v) {
    const std::size_t n = s.branchCount(v);
    return plot ? n == 1 : n >= 1;
  };
  const std::vector<kv::doc::View*> views = s.fieldViews(link->doc);
  kv::doc::View* named = contour && ContourResolver() ? ContourResolver()(contour) : nullptr;
  // A contour that leads to a view is binding: if the view is not among this document's field
  // views or does not fit, the result is null and no other view is tried. An argument that leads
  // to no view is treated as if none were given.
  if (named) return std::find(views.begin(), views.end(), named) != views.end() && fits(named) ? named : nullptr;
  for (kv::doc::View* v : views)
    if (fits(v)) return v;
  return nullptr;
}

// Kind 0 opens a plot and kind 1 a table. The source view is settled before the desktop is asked
// to open anything, so a refused call leaves no empty window behind.
template <class Link>
HRESULT OpenWindow(const std::shared_ptr<Link>& link, int kind, kv::com::IDispatch* argument,
                   kv::com::IDispatch** out) {
  if (kind != 0 && kind != 1) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  kv::doc::View* source = SourceView(link, argument, kind == 0);
  if (!source) return ReportAutomationError(kind == 0 ? kErrorNoPlotContour : kErrorNoTableContour, IResult::iid);
  // The service may be missing or may decline to open a frame; both give S_FALSE, as opposed to
  // the error message for an unsuitable contour above.
  const auto& open = kind == 0 ? Services().openPlot : Services().openTable;
  kv::doc::Frame* frame = open ? open(source) : nullptr;
  if (!frame) return S_FALSE;
  HRESULT hr = S_FALSE;
  if (kind == 0) {
    XYPlotWindow* window = nullptr;
    hr = MakeHsPlotWindow(link, frame, &window);
    *out = window;
  } else {
    TableWindow* window = nullptr;
    hr = MakeHsTableWindow(link, frame, &window);
    *out = window;
  }
  // A failure from making the object is passed on as it is; success without an object becomes
  // S_FALSE, so S_OK always comes with a window in out.
  return kv::com::Failed(hr) ? hr : *out ? S_OK : S_FALSE;
}

// Wraps a frame that is already open. The kind is found by asking for a plot first and then for a
// table; a frame that is neither gives S_FALSE, so a caller can try other kinds of window.
template <class Link>
HRESULT WindowOfFrame(const std::shared_ptr<Link>& link, kv::doc::Frame* frame, Window** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc || !frame) return S_FALSE;
  kv::com::IDispatch* made = nullptr;
  if (PlotOf(frame)) {
    XYPlotWindow* plot = nullptr;
    if (MakeHsPlotWindow(link, frame, &plot) != S_OK || !plot) return S_FALSE;
    made = plot;
  } else if (TableOf(frame)) {
    TableWindow* table = nullptr;
    if (MakeHsTableWindow(link, frame, &table) != S_OK || !table) return S_FALSE;
    made = table;
  } else {
    return S_FALSE;
  }
  return HandOutAsWindow(made, out);
}

}  // namespace

// Replaces the whole set at once. Objects made earlier use the new services from their next call,
// because they read them through Services() each time and keep no copy.
void SetHsWindowServices(HsWindowServices services) { Services() = std::move(services); }

// Without a resolver a contour argument cannot be traced to its view, and opening a window falls
// back to the first view that fits.
void SetHsContourViewResolver(std::function<kv::doc::View*(kv::com::IDispatch*)> resolver) {
  ContourResolver() = std::move(resolver);
}

// The templates are local to this source file, so callers reach them through one plain overload
// for each kind of document link.
HRESULT OpenHsWindow(const std::shared_ptr<HarmonicLink>& link, int kind, kv::com::IDispatch* argument,
                     kv::com::IDispatch** out) {
  return OpenWindow(link, kind, argument, out);
}

HRESULT OpenHsWindow(const std::shared_ptr<StressLink>& link, int kind, kv::com::IDispatch* argument,
                     kv::com::IDispatch** out) {
  return OpenWindow(link, kind, argument, out);
}

HRESULT HsWindowOfFrame(const std::shared_ptr<HarmonicLink>& link, kv::doc::Frame* frame, Window** out) {
  return WindowOfFrame(link, frame, out);
}

HRESULT HsWindowOfFrame(const std::shared_ptr<StressLink>& link, kv::doc::Frame* frame, Window** out) {
  return WindowOfFrame(link, frame, out);
}

}  // namespace Autoplex

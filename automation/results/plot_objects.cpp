/*
 * Gives automation clients a window object bound to a live XY plot frame and a picture holding a
 * copy of that plot's settings. Opening a plot and looking one up by frame both end in
 * MakePlotWindow. From the window, get_PlotPicture copies the settings out of the model, the
 * client edits the copy, and put_PlotPicture writes flags and family settings back and redraws.
 * Everything goes through one shared set of services that SetXYPlotServices must install first;
 * until then each frame counts as gone.
 */
#include "automation/results/plot_objects.h"

#include <algorithm>
#include <vector>

#include "automation/results/window_members.h"
#include "automation/errors/automation_errors.h"
#include "automation/objects/result_values.h"
#include "automation/objects/value_objects.h"
#include "automation/objects/window_object.h"
#include "automation/results/field_window.h"
#include "automation/results/table_objects.h"
#include "automation/results/time_objects.h"
#include "automation/results/timeplot_objects.h"
#include "platform/com/core/object.h"
#include "post/generaldoc/general_document.h"
#include "post/plots/xy_plot.h"
#include "post/values/contour.h"

namespace Autoplex {

using kv::com::E_NOTIMPL;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::VariantBool;

namespace {

constexpr std::int32_t kErrorNoPlotContour = 10022;

// One set for the whole process, built on first use. A frame is live exactly when the model
// function answers non-null for it, so that function has to be installed before any window object
// can work.
XYPlotServices& Services() {
  static XYPlotServices services;
  return services;
}

VariantBool Bool(bool on) { return on ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE; }

// Declared ahead because the two classes need each other: the picture makes window objects, and
// the window makes pictures.
HRESULT MakePlotWindow(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, XYPlotWindow** out);

// A copied curve family: its quantities (internal numbers), value limits and shown curves.
struct Family {
  std::vector<int> quantities;
  float min = 0, max = 0;
  // Bit c stands for internal quantity c, so only quantities 0 to 31 can be marked. With
  // quantities {2, 5} and mask 0x20, only quantity 5 is shown.
  std::uint32_t shownMask = 0;
};

// Its setters change only the fields below. The fields are public because the window object fills
// them in get_PlotPicture and reads them in put_PlotPicture.
class CoPlotPicture final : public kv::com::Object<CoPlotPicture, PlotPicture, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {PlotPicture::iid};

  std::shared_ptr<GeneralLink> link;
  kv::doc::Frame* frame = nullptr;  ///< where the picture was taken (null: a frame without a view)
  std::vector<Family> families;
  // Index into families; -1, or any index out of range, means no current family, and the members
  // that need one then answer S_FALSE.
  int current = -1;
  std::uint32_t flags = 0;
  double argument[2] = {0, 0};

  HRESULT get_PlotWindow(Window** window) override {
    if (!window) return E_POINTER;
    *window = nullptr;
    // The raw pointer does not keep the frame alive, so the model service is asked before a window
    // object is made for it.
    if (!frame || !Services().model || !Services().model(frame)) return S_FALSE;
    XYPlotWindow* made = nullptr;
    if (kv::com::Failed(MakePlotWindow(link, frame, &made)) || !made) return S_FALSE;
    *window = made;
    return S_OK;
  }
  KV_RESULTS_PICTURE_AXES_MEMBERS

  HRESULT get_Quantity(std::int32_t* id) override {
    if (!id) return E_POINTER;
    *id = -1;
    const Family* f = Current();
    // A family is identified by its first quantity. An empty one has no id to give, so the output
    // stays -1.
    if (!f || f->quantities.empty()) return S_FALSE;
    *id = AutomationIdFromQuantity(f->quantities.front());
    return S_OK;
  }
  // Any member selects its family. In a family {3, 4, 5}, setting the id of 4 makes it current,
  // yet get_Quantity then returns the id of 3. An id found in no family leaves the selection as it
  // was.
  HRESULT put_Quantity(std::int32_t id) override {
    const int q = QuantityFromAutomationId(id);
    for (std::size_t i = 0; i < families.size(); ++i) {
      const std::vector<int>& list = families[i].quantities;
      if (std::find(list.begin(), list.end(), q) != list.end()) {
        current = static_cast<int>(i);
        return S_OK;
      }
    }
    return S_FALSE;
  }
  HRESULT get_CurveShown(std::int32_t id, VariantBool* shown) override {
    if (!shown) return E_POINTER;
    *shown = kv::com::VARIANT_FALSE;
    const Family* f = Current();
    if (!f) return S_FALSE;
    const int q = QuantityFromAutomationId(id);
    // A negative internal number asks about the family as a whole: true as soon as one of its
    // quantities has its bit set.
    if (q < 0) {
      *shown = Bool(std::any_of(f->quantities.begin(), f->quantities.end(),
                                [&](int c) { return c >= 0 && c < 32 && (f->shownMask & (1u << c)); }));
    } else {
      *shown = Bool(f->shownMask & (1u << (q % 32)));
    }
    return S_OK;
  }
  HRESULT put_CurveShown(std::int32_t id, VariantBool shown) override {
    Family* f = Current();
    if (!f) return S_FALSE;
    const int q = QuantityFromAutomationId(id);
    for (const int c : f->quantities) {
      // A negative q lets the whole family through, so one call can show or hide all its curves.
      // With quantities {2, 5} and mask 0x24, hiding q = 5 leaves 0x04, and hiding q = -1 leaves
      // 0.
      if (c < 0 || c >= 32 || (q >= 0 && q != c)) continue;
      if (shown != 0) f->shownMask |= 1u << c;
      else f->shownMask &= ~(1u << c);
    }
    return S_OK;
  }
  HRESULT get_ArgumentLimit(std::int32_t which, double* value) override {
    // Index 0 is the lower limit and every other value the upper one. Unlike the value limits,
    // these belong to the picture and need no current family.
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
    const Family* f = Current();
    if (!f) return S_FALSE;
    *value = which == 0 ? f->min : f->max;
    return S_OK;
  }
  // The limit is narrowed to float, so 0.1 reads back as about 0.1000000015. Order is not checked
  // here; the recalculate service sorts the limits when the picture is put back.
  HRESULT put_ValueLimit(std::int32_t which, double value) override {
    Family* f = Current();
    if (!f) return S_FALSE;
    (which == 0 ? f->min : f->max) = static_cast<float>(value);
    return S_OK;
  }
  HRESULT get_Spare1(std::int32_t* value) override { return value ? S_OK : E_POINTER; }
  HRESULT put_Spare1(std::int32_t) override { return S_OK; }
  HRESULT get_Spare2(std::int32_t* value) override { return value ? S_OK : E_POINTER; }
  HRESULT put_Spare2(std::int32_t) override { return S_OK; }

private:
  // The pointer goes into the vector, so it must not be kept across a change to families.
  Family* Current() {
    return current >= 0 && current < static_cast<int>(families.size()) ? &families[static_cast<std::size_t>(current)]
                                                                       : nullptr;
  }
};

// Keeps no plot data of its own: each call asks the services about the frame again, so changes
// made in the window are seen at once.
class CoXYPlotWindow final : public kv::com::Object<CoXYPlotWindow, XYPlotWindow, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {XYPlotWindow::iid};

  std::shared_ptr<GeneralLink> link;
  kv::doc::Frame* frame = nullptr;
  kv::com::ComPtr<Window> window;  ///< the frame's window object, which the Window members go to

  KV_RESULTS_WINDOW_MEMBERS
  KV_RESULTS_WINDOW_TYPE(4)
  HRESULT CopyToClipboard() override {
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    return Services().copy ? Services().copy(frame) : E_NOTIMPL;
  }
  HRESULT CopyToClipboardSized(std::int32_t width, std::int32_t height, std::int32_t bits) override {
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    return Services().copySized ? Services().copySized(frame, width, height, bits) : E_NOTIMPL;
  }

  HRESULT Zoom(Point* corner1, Point* corner2) override {
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    double c[2][2] = {};
    bool given[2] = {ReadCorner(corner1, c[0]), ReadCorner(corner2, c[1])};
    // No corner at all means one step back in the zoom history, which the service takes as a null
    // rectangle.
    if (!given[0] && !given[1]) {
      Services().zoom(frame, nullptr);
      return S_OK;
    }
    // A single corner stands in for the missing one: corner1 (2, 5) alone gives the rectangle {2,
    // 5, 2, 5}.
    if (!given[0]) c[0][0] = c[1][0], c[0][1] = c[1][1];
    if (!given[1]) c[1][0] = c[0][0], c[1][1] = c[0][1];
    const std::array<float, 4> rect = {static_cast<float>(c[0][0]), static_cast<float>(c[0][1]),
                                       static_cast<float>(c[1][0]), static_cast<float>(c[1][1])};
    Services().zoom(frame, &rect);
    return S_OK;
  }
  HRESULT get_Contour(Contour** contour) override {
    if (!contour) return E_POINTER;
    *contour = nullptr;
    kv::com::ComPtr<FieldWindow> field;
    // Compared with S_OK because S_FALSE also counts as success in COM, but comes with no field
    // window. Live() then tells a plot without a field window from a closed frame.
    if (get_FieldWindow(field.Put()) != S_OK || !field) return Live() ? S_FALSE : kv::com::RPC_E_DISCONNECTED;
    return field->get_Contour(contour) == S_OK && *contour ? S_OK : S_FALSE;
  }
  HRESULT get_FieldWindow(FieldWindow** field) override {
    if (!field) return E_POINTER;
    *field = nullptr;
    if (!Live()) return kv::com::RPC_E_DISCONNECTED;
    kv::doc::View* source = Services().fieldView ? Services().fieldView(frame) : nullptr;
    const FieldViewServices& views = GetFieldViewServices();
    if (!source || !views.fieldViews || !link->doc) return S_FALSE;
    const std::vector<kv::doc::View*> all = views.fieldViews(link->doc);
    const auto at = std::find(all.begin(), all.end(), source);
    if (at == all.end()) return S_FALSE;
    kv::com::ComPtr<kv::com::IDispatch> made;
    // MakeFieldWindow takes a position counted from 1, so the third view in the list is passed as
    // 3. It is looked up on every call, since the list can change between calls.
    if (MakeFieldWindow(link, static_cast<int>(at - all.begin()) + 1, made.Put()) != S_OK || !made) return S_FALSE;
    // QueryInterface adds the caller's reference; the one held by made is released on return.
    return kv::com::Succeeded(made->QueryInterface(FieldWindow::iid, reinterpret_cast<void**>(field))) && *field
               ? S_OK
               : S_FALSE;
  }
  HRESULT get_PlotPicture(PlotPicture** picture) override {
    if (!picture) return E_POINTER;
    *picture = nullptr;
    kv::post::plots::XYPlotModel* model = Model();
    if (!model) return kv::com::RPC_E_DISCONNECTED;
    return MakeObject<CoPlotPicture>(picture, [&](CoPlotPicture& made) {
      made.link = link;
      made.frame = frame;
      for (const kv::post::plots::QuantityGroup& g : model->Groups()) {
        Family f;
        // A group without a row still gets a family, with no quantities. Skipping it would shift
        // the indexes by which put_PlotPicture matches families to groups.
        if (g.row) f.quantities = *g.row;
        f.min = g.min, f.max = g.max, f.shownMask = g.shownMask;
        made.families.push_back(std::move(f));
      }
      made.current = made.families.empty() ? -1 : model->CurrentGroupIndex();
      made.flags = Services().axesFlags(frame);
      const std::array<float, 4> reference = Services().referenceRect(frame);
      // Elements 0 and 2 of the reference rectangle are the argument limits; 1 and 3 are value
      // limits, which the families carry themselves.
      made.argument[0] = reference[0], made.argument[1] = reference[2];
    });
  }
  HRESULT put_PlotPicture(PlotPicture* picture) override {
    if (!picture) return E_POINTER;
    kv::post::plots::XYPlotModel* model = Model();
    if (!model) return kv::com::RPC_E_DISCONNECTED;
    // Only a picture of this process is one of ours (its data are read directly).
    auto* own = dynamic_cast<CoPlotPicture*>(picture);
    if (!own) return kv::com::E_INVALIDARG;
    Services().setAxesFlags(frame, own->flags);
    // Starts from the model's present groups and overwrites only limits and mask, so their
    // quantity rows stay. Matching is by index up to the shorter list: with three groups and a
    // picture of two families, the third group keeps its settings.
    std::vector<kv::post::plots::QuantityGroup> groups = model->Groups();
    for (std::size_t i = 0; i < groups.size() && i < own->families.size(); ++i) {
      groups[i].min = own->families[i].min, groups[i].max = own->families[i].max;
      groups[i].shownMask = own->families[i].shownMask;
    }
    model->SetGroups(groups, own->current);
    Services().recalculate(frame);
    // Must follow SetGroups, as ShownCount has to reflect the new masks. A legend with no curve
    // left to list is hidden.
    if (Services().legendShown(frame) && model->ShownCount() == 0) Services().showLegend(frame, false);
    return S_OK;
  }
  KV_RESULTS_LEGEND_MEMBERS

private:
  kv::post::plots::XYPlotModel* Model() const {
    return window && Services().model ? Services().model(frame) : nullptr;
  }
  bool Live() const { return Model() != nullptr; }
};

HRESULT MakePlotWindow(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, XYPlotWindow** out) {
  return MakeResultsWindowObject<CoXYPlotWindow>(frame, out, [&](CoXYPlotWindow& object) {
    object.link = link;
    object.frame = frame;
  });
}

// The field view of the contour object, or the first of the document whose contour has one
// branch; null when that contour has not exactly one branch.
kv::doc::View* PlotSource(const std::shared_ptr<GeneralLink>& link, kv::com::IDispatch* contour) {
  const FieldViewServices& views = GetFieldViewServices();
  if (!views.fieldViews || !views.contour) return nullptr;
  const auto oneBranch = [&](kv::doc::View* v) {
    const kv::post::values::Contour* c = ContourOfView(link->doc, v);
    // A view without a contour fails the test just like one with zero or several branches.
    return c && c->BranchCount() == 1;
  };
  // A contour object that does not qualify ends the search; there is no fallback to the document's
  // other views.
  if (contour) {
    kv::doc::View* v = ContourView(contour);
    return v && oneBranch(v) ? v : nullptr;
  }
  for (kv::doc::View* v : views.fieldViews(link->doc))
    if (oneBranch(v)) return v;
  return nullptr;
}

}  // namespace

// Replaces the whole set. Objects already handed out use the new functions from their next call,
// as they keep no copy.
void SetXYPlotServices(XYPlotServices services) { Services() = std::move(services); }

HRESULT OpenPlotWindow(const std::shared_ptr<GeneralLink>& link, int kind, kv::com::IDispatch* argument,
                       kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The other kinds are passed on before the link is checked, so the closed-document test below
  // covers kind 0 only.
  if (kind == 1) return OpenTableWindow(link, argument, out);
  if (kind == 2) return OpenTimePlotWindow(link, out);
  if (kind == 3) return OpenTimeTableWindow(link, argument, out);
  if (kind != 0) return E_NOTIMPL;
  if (!link || !link->doc) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  kv::doc::View* source = PlotSource(link, argument);
  if (!source) return ReportAutomationError(kErrorNoPlotContour, IResult::iid);
  kv::doc::Frame* frame = Services().open ? Services().open(source) : nullptr;
  if (!frame) return S_FALSE;
  XYPlotWindow* window = nullptr;
  const HRESULT hr = MakePlotWindow(link, frame, &window);
  *out = window;
  // A failure code is passed on unchanged, while success without an object becomes S_FALSE.
  return kv::com::Failed(hr) ? hr : window ? S_OK : S_FALSE;
}


HRESULT XYPlotWindowOfFrame(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, Window** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc || !(Services().model && Services().model(frame))) return S_FALSE;
  XYPlotWindow* made = nullptr;
  const HRESULT hr = MakePlotWindow(link, frame, &made);
  // Here a failed creation also becomes S_FALSE, whereas OpenPlotWindow returns the failure code.
  if (hr != S_OK) return S_FALSE;
  return HandOutAsWindow(made, out);
}

}  // namespace Autoplex

/*
 * Answers a result object's requests for field points, circuit values, integrals, grid exports and
 * windows, for three types of results document. Connect picks a side class by the document's
 * dynamic type, and TypedWindowOf goes the other way, from a frame through its document's result
 * object back into that side's WindowOfFrame. A side and the objects it hands out share one link
 * holding the document pointer. The side clears that pointer when it is destroyed, so objects that
 * outlive it must test the pointer before use. Both entry points are reached through the hooks
 * that RegisterResultsAutomation installs.
 */
#include "automation/results/results_side.h"

#include <cmath>
#include <memory>

#include "automation/errors/automation_errors.h"
#include "automation/objects/result_thunk.h"
#include "automation/results/circuit_result.h"
#include "automation/results/field_quantities.h"
#include "automation/results/field_window.h"
#include "automation/results/hs_field_window.h"
#include "automation/results/hs_window_objects.h"
#include "automation/results/user_integrals.h"
#include "automation/results/plot_objects.h"
#include "automation/results/table_objects.h"
#include "automation/results/time_objects.h"
#include "automation/results/timeplot_objects.h"
#include "automation/objects/window_object.h"
#include "platform/doc/frame.h"
#include "automation/objects/value_objects.h"
#include "automation/results/field_points.h"
#include "automation/objects/result_values.h"
#include "post/generaldoc/general_document.h"
#include "post/acvalues/ac_integrals.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/stressdoc/stress_document.h"
#include "post/values/export_files.h"
#include "post/values/integrals.h"
#include "post/hsexport/hs_export.h"
#include "problem/document/problem_doc.h"

namespace Autoplex {

using kv::com::E_NOTIMPL;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;

namespace {

constexpr std::int32_t kErrorQuantityNumber = 10020;
constexpr std::int32_t kErrorQuantityNotInKind = 10021;

// Makes a vector of doubles with lower bound 0. Null means the array could not be created; an
// empty list still gives an array, of length 0.
kv::com::SafeArrayPtr TimesArray(const std::vector<double>& times) {
  kv::com::SafeArrayPtr array =
      kv::com::SafeArray::CreateVector(kv::com::VT_R8, 0, static_cast<std::uint32_t>(times.size()));
  if (!array) return nullptr;
  std::span<double> data = array->Data<double>();
  std::copy(times.begin(), times.end(), data.begin());
  return array;
}

// The point's coordinates rounded to single precision, as the documents evaluate.
bool ReadPlace(Point* point, double* x, double* y) {
  // Rounding happens after a successful read, so a false return leaves the outputs unrounded. The
  // trip through float changes the value a little: 0.1 comes back as about 0.10000000149.
  if (!ReadPoint(point, x, y)) return false;
  *x = static_cast<float>(*x);
  *y = static_cast<float>(*y);
  return true;
}

// What an automation settings object holds for the export; complete when every read worked.
kv::post::hs::AutomationExportSettings ReadExportSettings(ExportSettings* s) {
  kv::post::hs::AutomationExportSettings a;
  kv::com::BString name;
  kv::com::VariantBool binary = 0;
  // The chain stops at the first getter that fails, so the coordinates and steps after it keep
  // their initial values. The complete flag tells the caller not to use them.
  bool ok = kv::com::Succeeded(s->get_X1(&a.left)) && kv::com::Succeeded(s->get_Y1(&a.top)) &&
            kv::com::Succeeded(s->get_X2(&a.right)) && kv::com::Succeeded(s->get_Y2(&a.bottom)) &&
            kv::com::Succeeded(s->get_StepX(&a.stepX)) && kv::com::Succeeded(s->get_StepY(&a.stepY));
  // The getter stands before "&& ok" so that it runs even when an earlier read failed. Name,
  // format and the binary flag are therefore filled in whenever they can be, whatever happened to
  // the coordinates.
  ok = kv::com::Succeeded(s->get_FileName(&name)) && ok;
  ok = kv::com::Succeeded(s->get_Format(&a.type)) && ok;
  ok = kv::com::Succeeded(s->get_Csv(&binary)) && ok;
  // The name is cut to at most 259 bytes of UTF-8, counted in bytes and not in characters.
  a.fileName = name.ToUtf8().substr(0, 259);
  a.binary = binary != 0;
  a.complete = ok;
  return a;
}

// The ids of the quantity collection a client passed (none: no collection); the result of the
// last call made on it, or S_FALSE without one.
HRESULT QuantityIdsOf(const kv::com::Variant& quantities, std::optional<std::vector<std::int32_t>>* ids) {
  // An unset optional and an empty list mean different things to the callers: unset is no
  // collection at all, an empty list is a collection that named no quantity.
  ids->reset();
  kv::com::IDispatch* object = quantities.Type() == kv::com::VT_DISPATCH ? quantities.Dispatch() : nullptr;
  if (!object) return S_FALSE;
  kv::com::ComPtr<FieldQuantities> collection;
  if (kv::com::Failed(object->QueryInterface(FieldQuantities::iid, reinterpret_cast<void**>(collection.Put()))))
    return S_FALSE;
  // The list is set before it is read, so a collection whose reading fails still counts as given,
  // and the failure code goes back with whatever ids were read.
  ids->emplace();
  return ReadQuantityIds(collection.Get(), &**ids);
}

// The circuit values of a results document, while its side lives.
template <class Doc>
class LinkedCircuitValues final : public CircuitValueSource {
public:
  // Keeps the link and not the document, so a circuit result may outlive the side. After the side
  // is gone, values read as a pair of zeros and Result answers S_FALSE.
  explicit LinkedCircuitValues(std::shared_ptr<DocumentLink<Doc>> link) : link_(std::move(link)) {}
  std::pair<double, double> Value(std::int32_t position, std::int32_t code) const override {
    return link_->doc ? link_->doc->GetCircuitValue(position, code) : std::pair<double, double>{0, 0};
  }
  HRESULT Result(IResult** result) const override {
    if (!link_->doc) return S_FALSE;
    return QueryThunkInterface(link_->doc, IResult::iid, reinterpret_cast<void**>(result));
  }

private:
  std::shared_ptr<DocumentLink<Doc>> link_;
};

// The side of one document type: the link its objects share, cleared when the side goes.
template <class Doc>
class LinkedSide : public INondocResult {
public:
  explicit LinkedSide(Doc* doc) : link_(std::make_shared<DocumentLink<Doc>>()) { link_->doc = doc; }
  // Clears the pointer for every holder of the link at once. The link itself lives on until its
  // last holder lets go, which is why it is a shared pointer.
  ~LinkedSide() override { link_->doc = nullptr; }

  HRESULT LocalValues(Point* point, kv::com::IDispatch** fieldPoint) override {
    double x = 0, y = 0;
    if (!point) return E_POINTER;
    // A point object that cannot be read is a bad argument, while a missing one is a null pointer
    // error; the two codes stay distinct for the client.
    if (!ReadPlace(point, &x, &y)) return kv::com::E_INVALIDARG;
    return MakeFieldPoint(link_, x, y, fieldPoint);
  }

  HRESULT CircuitResult(kv::com::IDispatch** circuitResult) override {
    if (!circuitResult) return E_POINTER;
    *circuitResult = nullptr;
    // Results with no problem document behind them have no circuit to describe: the client gets
    // S_FALSE and a null object.
    CProblemDoc* problem = D().Problem();
    if (!problem) return S_FALSE;
    return CoCircuitResult::Make(*problem, std::make_shared<LinkedCircuitValues<Doc>>(link_), circuitResult);
  }

protected:
  // Has no null check. The side's own methods may call it because the constructor sets the pointer
  // and the destructor clears it; objects that merely share the link must test link->doc instead.
  Doc& D() const { return *link_->doc; }
  std::shared_ptr<DocumentLink<Doc>> link_;
};

class GeneralSide final : public LinkedSide<kv::post::ResultsDocument> {
public:
  using LinkedSide::LinkedSide;

  // Documents without time layers report 0. The cast gives the time the same single precision as
  // the values GetLayerTimes returns.
  double GetTime() override { return D().HasTimeLayers() ? static_cast<float>(D().CurrentLayerTime()) : 0.0; }
  void SelectNearestTime(double t) override { D().SelectNearestLayer(t); }
  kv::com::SafeArrayPtr GetTimeLayers() override {
    // Null stands for no time layers at all, as opposed to an array with no elements.
    if (!D().HasTimeLayers()) return nullptr;
    const std::vector<float> layers = D().GetLayerTimes();
    return TimesArray(std::vector<double>(layers.begin(), layers.end()));
  }

  HRESULT FieldQuantitiesAt(Point* point, kv::com::IDispatch** quantities) override {
    return MakeFieldQuantitiesAt(link_, point, quantities);
  }
  HRESULT FieldQuantitiesOn(kv::com::IDispatch* contour, kv::com::IDispatch** quantities) override {
    return MakeFieldQuantitiesOn(link_, contour, quantities);
  }

  RectF ExportExtent() override {
    const std::array<float, 4> r = kv::post::values::ModelExtent(D());
    return {r[0], r[1], r[2], r[3]};
  }

  // Starts from the document's own export defaults and overrides them with what the client's
  // settings object supplied, then chooses the writer by mode.
  HRESULT ExportGrid(ExportSettings* settings, const kv::com::Variant& quantities) override {
    const kv::post::ResultsDocument& doc = D();
    kv::post::values::ExportSettings record;
    record.InitFromDocument(doc);
    const kv::post::hs::AutomationExportSettings a = ReadExportSettings(settings);
    // Formats 0 and 1 pass through and any other becomes 2. Mode 2 matches neither writer below,
    // so no file is written and the error text stays empty.
    record.mode = a.type == 1 ? 1 : a.type == 0 ? 0 : 2;
    record.fileName = a.fileName;
    if (a.binary) record.flags |= 4;
    // Area, origin and steps are replaced together or not at all, because one failed read could
    // leave a mix of client values and unset ones. The document's defaults then stay in force.
    if (a.complete) {
      record.area = {static_cast<float>(a.left), static_cast<float>(a.top), static_cast<float>(a.right),
                     static_cast<float>(a.bottom)};
      record.x0 = record.area[0], record.y0 = record.area[1];
      record.dx = a.stepX, record.dy = a.stepY;
    }
    std::optional<std::vector<std::int32_t>> ids;
    const HRESULT hr = QuantityIdsOf(quantities, &ids);
    // With a collection the mask starts at 0 and gains one bit for each quantity; with none, bit 0
    // alone is set. Numbers 3 and 5, for example, give 8 + 32 = 40.
    record.quantityMask = ids ? 0u : 1u;
    if (ids)
      for (const std::int32_t id : *ids) {
        const std::int32_t number = QuantityFromAutomationId(id);
        // The mask has 32 bits and a shift by a negative amount or by 32 and more is undefined, so
        // numbers outside 0 to 31 are dropped silently.
        if (number >= 0 && number < 32) record.quantityMask |= 1u << number;
      }
    std::string error;
    if (record.mode == 0) error = kv::post::values::WriteGridFile(doc, record);
    else if (record.mode == 1) error = kv::post::values::WriteMeshFile(doc, record);
    if (!error.empty()) return ReportAutomationErrorText(error.c_str(), IResult::iid);
    // Success reports how reading the collection went. An export with no collection answers
    // S_FALSE, even though the writer ran.
    return ids ? hr : S_FALSE;
  }

  HRESULT FieldWindow(std::int32_t index, kv::com::IDispatch** window) override {
    return MakeFieldWindow(link_, index, window);
  }
  HRESULT PlotWindow(int kind, kv::com::IDispatch* argument, kv::com::IDispatch** window) override {
    return OpenPlotWindow(link_, kind, argument, window);
  }
  HRESULT CustomIntegral(kv::com::IDispatch* integrand, int kind, kv::com::IDispatch* contour, bool wholeModel,
                         kv::com::IDispatch** quantity) override {
    // The qualified name is needed: inside the class, CustomIntegral alone would find this member
    // and hide the free function.
    return ::Autoplex::CustomIntegral(link_, integrand, kind, contour, wholeModel, quantity);
  }
  HRESULT WindowOfFrame(kv::doc::Frame* frame, Window** out) override {
    *out = nullptr;
    ::Autoplex::FieldWindow* field = nullptr;
    // The field window comes first and is handled apart because its maker returns a FieldWindow,
    // which has to be asked for its Window interface. The makers below write a Window directly.
    if (FieldWindowOfFrame(link_, frame, &field) == S_OK && field) {
      const HRESULT hr = field->QueryInterface(Window::iid, reinterpret_cast<void**>(out));
      // Gives up the reference from FieldWindowOfFrame; the caller keeps the one QueryInterface
      // returned.
      field->Release();
      return kv::com::Failed(hr) ? S_FALSE : S_OK;
    }
    if (XYPlotWindowOfFrame(link_, frame, out) == S_OK) return S_OK;
    if (TableWindowOfFrame(link_, frame, out) == S_OK) return S_OK;
    if (TimePlotWindowOfFrame(link_, frame, out) == S_OK) return S_OK;
    // The last maker's answer is passed on as it is, so a frame that none of them knows gets that
    // maker's code.
    return TimeTableWindowOfFrame(link_, frame, out);
  }

  HRESULT GetQuantity(std::int32_t id, kv::com::IDispatch* contour, kv::com::IDispatch** quantity) override {
    // Ids below 5000 are already quantity numbers and are used unchanged; from 5000 up they are
    // public ids and are translated first.
    const std::int32_t n = id < 5000 ? id : QuantityFromAutomationId(id);
    return IntegralQuantity(link_, n, contour, quantity);
  }

  HRESULT GetQuantityAll(std::int32_t id, kv::com::IDispatch** quantity) override {
    namespace values = kv::post::values;
    const kv::post::ResultsDocument& doc = D();
    const std::int32_t n = id < 5000 ? id : QuantityFromAutomationId(id);
    // The upper limit is checked before the lookup so that a number too large for any kind gets a
    // different message from one that only this kind lacks.
    if (n > 103) return ReportAutomationError(kErrorQuantityNumber, IResult::iid);
    const std::optional<values::IntegralEntry> entry = values::FindIntegralEntry(doc.Kind(), n);
    if (!entry) return ReportAutomationError(kErrorQuantityNotInKind, IResult::iid);
    // A contour quantity needs a contour, which an integral over the whole model has not.
    if (entry->flags & values::IntegralFlags::kContour) return S_FALSE;
    values::IntegralResult r;
    values::IntegrateOverAllBlocks(doc, n, r);
    // L is the reciprocal of the unit factor, applied once for a length, squared for 101 and 103,
    // cubed for 102. A factor of 100 gives L = 0.01, so 101 is multiplied by 0.0001 and 102 by
    // 0.000001.
    const double L = 1.0 / kv::post::LengthUnitFactor(doc.LengthUnit());
    if (n == 100) r.ScaleValue(L);
    else if (n == 101 || n == 103) r.ScaleValue(L * L);
    else if (n == 102) r.ScaleValue(L * L * L);
    if (entry->flags & values::IntegralFlags::kAverage) {
      // An average is the integral divided by the measure in slot 5. A measure of 0 is replaced by
      // 1, which leaves the value as it is instead of dividing by zero.
      const double measure = r[5] != 0 ? r[5] : 1.0;
      r.ScaleValue(1.0 / measure);
    }
    QuantityRecord record{};
    for (std::size_t i = 0; i < r.v.size(); ++i) record[i] = r.v[i];
    const std::int32_t type =
        (entry->flags & values::IntegralFlags::kVector) ? QuantityType::kVector : QuantityType::kScalar;
    Quantity* made = nullptr;
    const HRESULT hr = CoQuantity::Make(type, record, false, &made);
    if (kv::com::Failed(hr)) return S_FALSE;
    *quantity = made;
    return S_OK;
  }
};

// An integral quantity of harmonic results over every block in use, as GetQuantityAll answers:
// message 10020 above 103, 10021 for a number the kind has not; a contour quantity has no
// contour over the whole model (S_FALSE).
HRESULT HarmonicQuantityAll(const DavuZaduzEddy::ShowDoc& doc, std::int32_t id, kv::com::IDispatch** quantity) {
  // A document object can exist without being open, so this is tested before its quantities or
  // model are touched.
  if (!doc.IsOpen()) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  const int kind = doc.IntegralQuantities().Descriptor().kind;
  const std::int32_t n = id < 5000 ? id : HarmonicQuantityFromAutomationId(id, kind);
  if (n > 103) return ReportAutomationError(kErrorQuantityNumber, IResult::iid);
  // The sign test comes first, so FindById is not called with a negative number.
  if (n < 0 || !doc.IntegralQuantities().FindById(n)) return ReportAutomationError(kErrorQuantityNotInKind, IResult::iid);
  const std::uint16_t flags = DavuZaduzEddy::IntegrationFlags(n, kind);
  if (flags & 0x1) return S_FALSE;
  DavuZaduzEddy::IntegralValue r = DavuZaduzEddy::IntegrateOverLabel(doc, n, -1).value;
  // A model factor that is not positive counts as 1, leaving the value unscaled. With a factor of
  // 0.01, quantity 102 is multiplied by 0.000001; only element 0 is scaled.
  const double L = doc.Model().Factor() > 0 ? doc.Model().Factor() : 1.0;
  if (n == 100) r[0] *= L;
  else if (n == 101 || n == 103) r[0] *= L * L;
  else if (n == 102) r[0] *= L * L * L;
  if (flags & 0x40) {
    // The measure is read into a local before the loop, since the loop rescales every element of
    // r.v and the divisor must not change on the way.
    const double measure = r[20] != 0 ? r[20] : 1.0;
    for (double& v : r.v) v /= measure;
  }
  // The order of the tests decides when several bits are set: 0x400 wins, then 0x4, then 0x800. So
  // 0x404 is an oscillated vector, 0x804 a complex vector, and none of the three bits means
  // complex.
  const std::int32_t type = (flags & 0x400) ? ((flags & 0x4) ? QuantityType::kOscillatedVector : QuantityType::kOscillated)
                            : (flags & 0x4) ? QuantityType::kComplexVector
                            : (flags & 0x800) ? QuantityType::kScalar
                                              : QuantityType::kComplex;
  QuantityRecord record{};
  // Copies as many values as both sides have room for; the rest of the record stays 0.
  for (std::size_t i = 0; i < record.size() && i < r.v.size(); ++i) record[i] = r.v[i];
  Quantity* made = nullptr;
  if (kv::com::Failed(CoQuantity::Make(type, record, true, &made))) return S_FALSE;
  *quantity = made;
  return S_OK;
}

// One class serves both the stress and the harmonic documents. Where they differ, "if constexpr"
// drops the other branch, so each helper need only accept its own document type. Base members need
// "this->" because the base depends on the template parameter.
template <class Doc>
class HsSide final : public LinkedSide<Doc> {
public:
  using LinkedSide<Doc>::LinkedSide;
  double GetTime() override { return this->D().AutomationTime(); }
  void SelectNearestTime(double t) override { this->D().AutomationSetTime(t); }
  kv::com::SafeArrayPtr GetTimeLayers() override {
    const std::optional<std::vector<double>> layers = this->D().AutomationTimeLayers();
    return layers ? TimesArray(*layers) : nullptr;
  }
  HRESULT GetQuantityAll(std::int32_t id, kv::com::IDispatch** quantity) override {
    if constexpr (std::is_same_v<Doc, DavuZaduzEddy::ShowDoc>) {
      return HarmonicQuantityAll(this->D(), id, quantity);
    } else {
      // The stress helper handles both cases: here it gets no contour and true for the whole
      // model, in GetQuantity the client's contour and false.
      return StressIntegralQuantity(this->link_, StressIntegralNumber(id), nullptr, true, quantity);
    }
  }
  RectF ExportExtent() override {
    float b[4];
    this->D().Bounds(b);
    return {b[0], b[1], b[2], b[3]};
  }
  HRESULT FieldQuantitiesAt(Point* point, kv::com::IDispatch** quantities) override {
    return MakeFieldQuantitiesAt(this->link_, point, quantities);
  }
  HRESULT GetQuantity(std::int32_t id, kv::com::IDispatch* contour, kv::com::IDispatch** quantity) override {
    if constexpr (std::is_same_v<Doc, DavuZaduzEddy::ShowDoc>) {
      // The id goes on untranslated for harmonic results, while the stress branch converts it
      // before the call.
      return HarmonicIntegralQuantity(this->link_, id, contour, quantity);
    } else {
      return StressIntegralQuantity(this->link_, StressIntegralNumber(id), contour, false, quantity);
    }
  }
  HRESULT FieldWindow(std::int32_t index, kv::com::IDispatch** window) override {
    return MakeHostedFieldWindowAt(MakeFieldDocumentHost(this->link_), index, window);
  }
  HRESULT CustomIntegral(kv::com::IDispatch* integrand, int kind, kv::com::IDispatch* contour, bool wholeModel,
                         kv::com::IDispatch** quantity) override {
    return ::Autoplex::CustomIntegral(this->link_, integrand, kind, contour, wholeModel, quantity);
  }
  HRESULT WindowOfFrame(kv::doc::Frame* frame, Window** out) override {
    *out = nullptr;
    ::Autoplex::FieldWindow* field = nullptr;
    // When no hosted field window fits the frame, the search goes on among the other window types.
    if (MakeHostedFieldWindowOfFrame(MakeFieldDocumentHost(this->link_), frame, &field) != S_OK || !field)
      return HsWindowOfFrame(this->link_, frame, out);
    const HRESULT hr = field->QueryInterface(Window::iid, reinterpret_cast<void**>(out));
    field->Release();
    return kv::com::Failed(hr) ? S_FALSE : S_OK;
  }
  HRESULT FieldQuantitiesOn(kv::com::IDispatch* contour, kv::com::IDispatch** quantities) override {
    return MakeFieldQuantitiesOn(this->link_, contour, quantities);
  }
  HRESULT PlotWindow(int kind, kv::com::IDispatch* argument, kv::com::IDispatch** window) override {
    return OpenHsWindow(this->link_, kind, argument, window);
  }
  HRESULT ExportGrid(ExportSettings* settings, const kv::com::Variant& quantities) override {
    std::optional<std::vector<std::int32_t>> ids;
    const HRESULT hr = QuantityIdsOf(quantities, &ids);
    // The pointer refers to a local list, so it is good for the length of this call. Null tells
    // the document that no collection was given.
    const auto [code, error] = this->D().ExportGrid(ReadExportSettings(settings), ids ? &*ids : nullptr);
    (void)code;
    if (!error.empty()) return ReportAutomationErrorText(error.c_str(), IResult::iid);
    return ids ? hr : S_FALSE;
  }
  HRESULT CircuitResult(kv::com::IDispatch** circuitResult) override {
    if constexpr (std::is_same_v<Doc, DavuZaduzStress::ShowDoc>) {
      // Stress results offer no circuit values, so the output is cleared and the call reported as
      // not implemented.
      if (!circuitResult) return E_POINTER;
      *circuitResult = nullptr;
      return E_NOTIMPL;
    } else {
      // Naming the base class calls its version directly; a plain call would come back to this
      // override.
      return LinkedSide<Doc>::CircuitResult(circuitResult);
    }
  }
};

// A null document or one of any other type gives null, since dynamic_cast of either yields null.
std::unique_ptr<INondocResult> Connect(kv::doc::Document* document) {
  if (auto* general = dynamic_cast<kv::post::ResultsDocument*>(document)) return std::make_unique<GeneralSide>(general);
  if (auto* stress = dynamic_cast<DavuZaduzStress::ShowDoc*>(document))
    return std::make_unique<HsSide<DavuZaduzStress::ShowDoc>>(stress);
  if (auto* harmonic = dynamic_cast<DavuZaduzEddy::ShowDoc*>(document))
    return std::make_unique<HsSide<DavuZaduzEddy::ShowDoc>>(harmonic);
  return nullptr;
}

// The typed window object of a results document's frame, through the document's own result
// object (whose side its window objects share).
HRESULT TypedWindowOf(kv::doc::Frame* frame, Window** out) {
  *out = nullptr;
  kv::doc::Document* document = frame->GetActiveDocument();
  // Tests for the three types first, so that other documents leave with S_FALSE before their
  // result object is asked for.
  if (!document || (!dynamic_cast<kv::post::ResultsDocument*>(document) &&
                    !dynamic_cast<DavuZaduzStress::ShowDoc*>(document) && !dynamic_cast<DavuZaduzEddy::ShowDoc*>(document)))
    return S_FALSE;
  kv::com::ComPtr<IResult> result;
  if (kv::com::Failed(QueryThunkInterface(document, IResult::iid, reinterpret_cast<void**>(result.Put()))) || !result)
    return S_FALSE;
  // The cast pointer holds no reference of its own; the ComPtr above keeps the object alive until
  // WindowOfFrame has returned.
  auto* thunk = dynamic_cast<CShowDocThunk*>(result.Get());
  return thunk ? thunk->WindowOfFrame(frame, out) : S_FALSE;
}

}  // namespace

void RegisterResultsAutomation() {
  SetResultsConnector(Connect);
  SetTypedWindowMaker(TypedWindowOf);
}

}  // namespace Autoplex

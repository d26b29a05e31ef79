/*
 * Serves a client's requests on a results document, mostly by passing them to a results side that
 * a registered connector makes when it is first needed. A typical method clears its out pointer,
 * checks that the document is still open, checks the arguments and then forwards the call. Without
 * a results side the value and window requests answer E_NOTIMPL, while the time properties succeed
 * with neutral values. The connector is shared by all results objects of the process, so it has to
 * be set before the first of them needs it.
 */
#include "automation/objects/result_thunk.h"

#include "automation/idl/results.h"
#include "automation/objects/export_settings.h"
#include "common/float_doc.h"
#include "problem/document/problem_doc.h"

namespace Autoplex {

using kv::com::E_NOTIMPL;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;

// Returns from the method that uses it. Where there is an out pointer it comes after the clearing,
// so a closed document leaves null or 0 behind.
#define KV_RESULTS()          \
  if (Document() == nullptr) \
  return ReportAutomationError(kErrorDocumentClosed, IResult::iid)

HRESULT CShowDocThunk::ExportGrid(ExportSettings* settings, const kv::com::Variant& quantities) {
  KV_RESULTS();
  if (!settings) return E_POINTER;
  std::int32_t format = 0;
  const HRESULT hr = settings->get_Format(&format);
  if (kv::com::Failed(hr)) return hr;
  // Checked here because the results side relies on getting one of these four formats.
  if (format != 0 && format != 1 && format != 2 && format != 100)
    return ReportAutomationError(ErrorIdBadArgumentValue(), IResult::iid);
  INondocResult* results = Results();
  return results ? results->ExportGrid(settings, quantities) : E_NOTIMPL;
}

namespace {
// A static inside a function is built on first use, so the connector can be set from another
// file's static initialisation without depending on its order.
ResultsConnector& Connector() {
  static ResultsConnector connector;
  return connector;
}
}  // namespace

// Affects only objects that have not yet looked for their results side; the others keep what they
// found.
void SetResultsConnector(ResultsConnector connector) { Connector() = std::move(connector); }

INondocResult* CShowDocThunk::Results() {
  if (!Document()) return nullptr;
  if (!connected_) {
    // Set before the attempt, so the connector is asked only once per object, even when it is
    // missing or does not know the document.
    connected_ = true;
    if (Connector()) results_ = Connector()(Document());
  }
  return results_.get();
}

HRESULT CShowDocThunk::WindowOfFrame(kv::doc::Frame* frame, Window** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Results() is also null for a closed document, so that case ends in S_FALSE here and not in an
  // error.
  INondocResult* results = Results();
  return results ? results->WindowOfFrame(frame, out) : S_FALSE;
}

HRESULT CShowDocThunk::LocalValues(Point* point, kv::com::IDispatch** fieldPoint) {
  if (!fieldPoint) return E_POINTER;
  *fieldPoint = nullptr;
  KV_RESULTS();
  INondocResult* results = Results();
  return results ? results->LocalValues(point, fieldPoint) : E_NOTIMPL;
}

HRESULT CShowDocThunk::get_Time(double* time) {
  if (!time) return E_POINTER;
  *time = 0;
  KV_RESULTS();
  // Without a results side the time stays at the 0 set above and the call still succeeds. put_Time
  // likewise does nothing, and get_TimeLayers leaves null.
  if (INondocResult* results = Results()) *time = results->GetTime();
  return S_OK;
}

HRESULT CShowDocThunk::put_Time(double time) {
  KV_RESULTS();
  // The time need not match a layer: the nearest one is selected, so get_Time may then return
  // another value than was put.
  if (INondocResult* results = Results()) results->SelectNearestTime(time);
  return S_OK;
}

HRESULT CShowDocThunk::get_TimeLayers(kv::com::SafeArrayPtr* times) {
  if (!times) return E_POINTER;
  *times = nullptr;
  KV_RESULTS();
  if (INondocResult* results = Results()) *times = results->GetTimeLayers();
  return S_OK;
}

HRESULT CShowDocThunk::GetQuantityAll(std::int32_t id, kv::com::IDispatch** quantity) {
  if (!quantity) return E_POINTER;
  *quantity = nullptr;
  KV_RESULTS();
  INondocResult* results = Results();
  return results ? results->GetQuantityAll(id, quantity) : E_NOTIMPL;
}

HRESULT CShowDocThunk::get_Problem(IProblem** problem) {
  if (!problem) return E_POINTER;
  *problem = nullptr;
  KV_RESULTS();
  // Without a problem the client gets S_FALSE and null.
  if (!problem_) return S_FALSE;
  return Autoplex::QueryThunkInterface(problem_, IProblem::iid, reinterpret_cast<void**>(problem));
}

HRESULT CShowDocThunk::get_ExportSettings(ExportSettings** settings) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  KV_RESULTS();
  CoExportSettings* object = CoExportSettings::MakeUnreferenced();
  if (!object) return kv::com::E_OUTOFMEMORY;
  auto* document = dynamic_cast<kv::common::CFloatDoc*>(Document());
  INondocResult* results = Results();
  // The extent comes from the results side if there is one, otherwise from the document if it is a
  // CFloatDoc, and failing both it is the unit square, so the settings never start without a
  // rectangle.
  const RectF extent = results ? results->ExportExtent() : document ? document->GetExtent() : RectF{0, 0, 1, 1};
  object->InitFromDocument(extent, Document()->GetPathName().string());
  const HRESULT hr = object->QueryInterface(ExportSettings::iid, reinterpret_cast<void**>(settings));
  // The query would have added the first reference. When it fails there is none, and the object
  // has to be destroyed by hand.
  if (kv::com::Failed(hr)) CoExportSettings::DestroyUnreferenced(object);
  return hr;
}

namespace {
// The object a variant argument holds (null for none).
kv::com::IDispatch* ObjectOf(const kv::com::Variant& v) {
  // Only a plain VT_DISPATCH counts. A number, a text or an empty variant gives null, which is how
  // a client leaves out the contour.
  return v.Type() == kv::com::VT_DISPATCH ? v.Dispatch() : nullptr;
}
}  // namespace

HRESULT CShowDocThunk::GetValue(const kv::com::Variant& integrand, std::int32_t type, const kv::com::Variant& contour,
                                kv::com::IDispatch** quantity) {
  if (!quantity) return E_POINTER;
  *quantity = nullptr;
  KV_RESULTS();
  // An unknown type is no error: the client gets S_OK and a null quantity.
  if (type < 1 || type > 4) return S_OK;
  if (!ObjectOf(integrand)) return kv::com::E_INVALIDARG;
  INondocResult* results = Results();
  // The contour may be null here and is passed on as such; only the integrand is required.
  return results ? results->CustomIntegral(ObjectOf(integrand), type, ObjectOf(contour), false, quantity) : E_NOTIMPL;
}

HRESULT CShowDocThunk::GetValueAll(const kv::com::Variant& integrand, std::int32_t type, kv::com::IDispatch** quantity) {
  if (!quantity) return E_POINTER;
  *quantity = nullptr;
  KV_RESULTS();
  // Types 1 and 3 run along a contour, which a request over the whole model does not have. That is
  // an error, whereas types outside 1 to 4 give S_OK with null on the next line.
  if (type == 1 || type == 3) return kv::com::E_INVALIDARG;
  if (type != 2 && type != 4) return S_OK;
  if (!ObjectOf(integrand)) return kv::com::E_INVALIDARG;
  INondocResult* results = Results();
  // The true takes the place of a contour and asks for the integral over the whole model.
  return results ? results->CustomIntegral(ObjectOf(integrand), type, nullptr, true, quantity) : E_NOTIMPL;
}

HRESULT CShowDocThunk::get_CircuitResult(kv::com::IDispatch** circuitResult) {
  if (!circuitResult) return E_POINTER;
  *circuitResult = nullptr;
  KV_RESULTS();
  INondocResult* results = Results();
  return results ? results->CircuitResult(circuitResult) : E_NOTIMPL;
}

HRESULT CShowDocThunk::FieldQuantitiesAt(Point* point, kv::com::IDispatch** quantities) {
  if (!quantities) return E_POINTER;
  *quantities = nullptr;
  KV_RESULTS();
  INondocResult* results = Results();
  return results ? results->FieldQuantitiesAt(point, quantities) : E_NOTIMPL;
}

HRESULT CShowDocThunk::FieldQuantitiesOn(kv::com::IDispatch* contour, kv::com::IDispatch** quantities) {
  if (!quantities) return E_POINTER;
  *quantities = nullptr;
  KV_RESULTS();
  INondocResult* results = Results();
  return results ? results->FieldQuantitiesOn(contour, quantities) : E_NOTIMPL;
}

HRESULT CShowDocThunk::GetQuantity(std::int32_t id, kv::com::IDispatch* contour, kv::com::IDispatch** quantity) {
  if (!quantity) return E_POINTER;
  *quantity = nullptr;
  KV_RESULTS();
  INondocResult* results = Results();
  return results ? results->GetQuantity(id, contour, quantity) : E_NOTIMPL;
}

// The picture-settings file of the document's first field window; S_FALSE without one.
HRESULT CShowDocThunk::SaveState(const kv::com::BString& name) { return FirstWindowState(name, true); }
HRESULT CShowDocThunk::LoadState(const kv::com::BString& name) { return FirstWindowState(name, false); }

// Finds the first field window and lets it save or load its picture settings. The result of that
// step goes to the client unchanged.
HRESULT CShowDocThunk::FirstWindowState(const kv::com::BString& name, bool save) {
  KV_RESULTS();
  INondocResult* results = Results();
  if (!results) return E_NOTIMPL;
  kv::com::ComPtr<kv::com::IDispatch> made;
  // Field windows are counted from 1. Comparing with S_OK, not testing for failure, makes an
  // S_FALSE count as no window too.
  if (results->FieldWindow(1, made.Put()) != S_OK || !made) return S_FALSE;
  // The type needs its namespace because inside this class FieldWindow is the name of a method.
  kv::com::ComPtr<Autoplex::FieldWindow> window;
  if (kv::com::Failed(made->QueryInterface(Autoplex::FieldWindow::iid, reinterpret_cast<void**>(window.Put()))) ||
      !window)
    return S_FALSE;
  return save ? window->SaveState(name) : window->LoadState(name);
}

HRESULT CShowDocThunk::FieldWindow(std::int32_t index, kv::com::IDispatch** window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  KV_RESULTS();
  INondocResult* results = Results();
  return results ? results->FieldWindow(index, window) : E_NOTIMPL;
}

HRESULT CShowDocThunk::XYPlotWindow(kv::com::IDispatch* contour, kv::com::IDispatch** window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  KV_RESULTS();
  INondocResult* results = Results();
  // The number picks the kind of window. All four plot and table methods share this call and
  // differ only in that number and in the argument, which is a contour, a point or, for the time
  // plot, null.
  return results ? results->PlotWindow(0, contour, window) : E_NOTIMPL;
}

HRESULT CShowDocThunk::TableWindow(kv::com::IDispatch* contour, kv::com::IDispatch** window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  KV_RESULTS();
  INondocResult* results = Results();
  return results ? results->PlotWindow(1, contour, window) : E_NOTIMPL;
}

HRESULT CShowDocThunk::TimePlot(kv::com::IDispatch** window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  KV_RESULTS();
  INondocResult* results = Results();
  return results ? results->PlotWindow(2, nullptr, window) : E_NOTIMPL;
}

HRESULT CShowDocThunk::TimeTable(Point* point, kv::com::IDispatch** window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  KV_RESULTS();
  INondocResult* results = Results();
  return results ? results->PlotWindow(3, point, window) : E_NOTIMPL;
}

#undef KV_RESULTS

}  // namespace Autoplex

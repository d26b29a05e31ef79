/*
 * Runs the numeric integrations of the general, harmonic and stress results with an integrand
 * object that a COM client supplies. Each CustomIntegral overload checks its arguments, finds the
 * contour, wraps the client's object in the adapter its integrators expect and hands the result
 * out as a quantity. The adapters go through CallIntegrand, which calls the client for one point
 * and reads back what it set. A failed integrand comes back as a UserIntegrandError exception from
 * the general and stress integrators, as a flag and text from the harmonic ones, and is answered
 * as an automation error. The adapters hold the client's pointer without a reference, so the
 * ComPtr in the overload must outlive them.
 */
#include "automation/results/user_integrals.h"

#include <string>
#include <vector>

#include "automation/errors/automation_errors.h"
#include "automation/objects/result_values.h"
#include "automation/results/field_window.h"
#include "automation/results/hs_field_window.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"
#include "post/acvalues/ac_integrals.h"
#include "post/generaldoc/general_document.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/values/contour.h"
#include "post/stressdoc/stress_document.h"
#include "post/values/integrals.h"
#include "post/values/stress_integrals.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;

namespace {

// The integral numbers handed to the integrators together with the callback: the first for the
// kinds along a contour, the second for the area kinds.
constexpr int kCustomContour = 301, kCustomArea = 302;

// Any value other than 1 and 3 takes the area branches in the overloads below.
bool IsContourKind(int kind) { return kind == 1 || kind == 3; }

// One call of the client's integrand at a point: the quantity it set, or false with its error.
template <class Link>
bool CallIntegrand(Integrand* integrand, const std::shared_ptr<Link>& link, double x, double y, const std::string& label,
                   bool complex, std::int32_t* type, QuantityRecord* record, std::string& error) {
  // Each call gets a point object of its own; this pointer drops its reference on every way out.
  kv::com::ComPtr<kv::com::IDispatch> point;
  MakeFieldPoint(link, x, y, point.Put());
  Quantity* made = nullptr;
  // The quantity starts as a scalar with an empty record, so its type and values are defined even
  // if the client returns success without setting it.
  if (kv::com::Failed(CoQuantity::Make(QuantityType::kScalar, QuantityRecord{}, complex, &made)) || !made) {
    error = "the integrand's quantity could not be made";
    return false;
  }
  // Writing through Put() takes over the reference that Make gave, without adding one. `made`
  // stays a valid plain pointer as long as `value` lives.
  kv::com::ComPtr<Quantity> value;
  *value.Put() = made;
  const kv::com::HRESULT hr = integrand->Evaluate(point.Get(), kv::com::BString::FromUtf8(label), value.Get());
  if (kv::com::Failed(hr)) {
    // The client's own description is preferred; without error info, or with an empty description,
    // a fixed text keeps the error from being blank.
    const std::optional<kv::com::ErrorInfo> info = kv::com::GetErrorInfo();
    error = info && !info->description.empty() ? info->description : "the integrand failed";
    return false;
  }
  // The cast is valid because the object came from CoQuantity::Make above, whatever the client did
  // with it through the interface.
  const auto* own = static_cast<const CoQuantity*>(made);
  *type = own->TypeCode();
  *record = own->Record();
  return true;
}

// The client's integrand as the general integrations call it.
class GeneralIntegrand final : public kv::post::values::IUserIntegrand {
public:
  // The shared link is held for the adapter's whole life, so it survives a client that lets go of
  // its own objects from inside Evaluate.
  GeneralIntegrand(Integrand* integrand, std::shared_ptr<GeneralLink> link)
      : integrand_(integrand), link_(std::move(link)) {}
  bool Evaluate(const kv::post::ResultsDocument&, const kv::post::values::IntegrandPoint& at,
                kv::post::values::IntegrandValue& out, std::string& error) override {
    std::int32_t type = QuantityType::kScalar;
    QuantityRecord record{};
    if (!CallIntegrand(integrand_, link_, at.x, at.y, at.labelName, false, &type, &record, error)) return false;
    // The integrators number the types 1 for a scalar and 2 for a vector. Every code but kVector
    // becomes 1, so a quantity left without a type counts as a scalar.
    out.type = type == QuantityType::kVector ? 2 : 1;
    // The length of out.v sets the count, so the record must have at least as many entries.
    for (std::size_t i = 0; i < out.v.size(); ++i) out.v[i] = record[i];
    // Kept for CustomIntegral, which asks for it after a contour integration. It remains 1 if no
    // call has succeeded.
    type_ = out.type;
    return true;
  }
  int Type() const { return type_; }

private:
  Integrand* integrand_;
  std::shared_ptr<GeneralLink> link_;
  int type_ = 1;
};

// The client's integrand as the harmonic integrations call it.
class HarmonicIntegrand final : public DavuZaduzEddy::IntegrandCallback {
public:
  HarmonicIntegrand(Integrand* integrand, std::shared_ptr<HarmonicLink> link)
      : integrand_(integrand), link_(std::move(link)) {}
  bool Evaluate(const DavuZaduzEddy::AcPoint& point, const std::string& label, DavuZaduzEddy::IntegralValue& value,
                int& kind, std::string& error) override {
    std::int32_t type = QuantityType::kScalar;
    QuantityRecord record{};
    if (!CallIntegrand(integrand_, link_, point.x, point.y, label, true, &type, &record, error)) return false;
    // Only kNone is replaced. Other codes pass through unconverted and return to Hand as r.kind,
    // so the harmonic kinds and QuantityType have to use the same numbers.
    kind = type == QuantityType::kNone ? QuantityType::kScalar : type;
    for (std::size_t i = 0; i < value.v.size() && i < record.size(); ++i) value.v[i] = record[i];
    return true;
  }

private:
  Integrand* integrand_;
  std::shared_ptr<HarmonicLink> link_;
};

// The client's integrand as the stress integrations call it.
class StressIntegrand final : public kv::post::values::IStressIntegrand {
public:
  StressIntegrand(Integrand* integrand, std::shared_ptr<StressLink> link)
      : integrand_(integrand), link_(std::move(link)) {}
  bool Evaluate(const DavuZaduzStress::ShowDoc& doc, int block, const DavuZaduzStress::ElementPoint& at,
                kv::post::values::IntegrandValue& out, std::string& error) override {
    // A negative block or one without a record is no error: the client is called with an empty
    // label name.
    const DavuZaduzStress::StressBlockRecord* record = block >= 0 ? doc.BlockRecord(static_cast<std::size_t>(block)) : nullptr;
    std::int32_t type = QuantityType::kScalar;
    QuantityRecord values{};
    if (!CallIntegrand(integrand_, link_, at.x, at.y, record ? record->name : std::string(), false, &type, &values, error))
      return false;
    out.type = type == QuantityType::kVector ? 2 : 1;
    for (std::size_t i = 0; i < out.v.size(); ++i) out.v[i] = values[i];
    return true;
  }

private:
  Integrand* integrand_;
  std::shared_ptr<StressLink> link_;
};

// On success the reference from Make passes to the caller. On failure `out` is left alone, which
// is why the overloads set it to null beforehand.
HRESULT Hand(std::int32_t type, const QuantityRecord& record, bool complex, kv::com::IDispatch** out) {
  Quantity* made = nullptr;
  if (kv::com::Failed(CoQuantity::Make(type, record, complex, &made)) || !made) return S_FALSE;
  *out = made;
  return S_OK;
}

// Empty both for a null object and for one that does not answer Integrand; the overloads turn
// either into E_INVALIDARG.
kv::com::ComPtr<Integrand> IntegrandOf(kv::com::IDispatch* object) {
  kv::com::ComPtr<Integrand> typed;
  if (object) object->QueryInterface(Integrand::iid, reinterpret_cast<void**>(typed.Put()));
  return typed;
}

// The harmonic integrators have a part type of their own, so each part of the drawn contour is
// copied with its ends, centre, radius and direction.
DavuZaduzEddy::ContourPart AcPartOf(const kv::post::values::LinePart& p) {
  return {{p.start.x, p.start.y}, {p.end.x, p.end.y}, {p.centre.x, p.centre.y}, p.radius, p.Clockwise()};
}

}  // namespace

HRESULT CustomIntegral(const std::shared_ptr<GeneralLink>& link, kv::com::IDispatch* integrand, int kind,
                       kv::com::IDispatch* contour, bool wholeModel, kv::com::IDispatch** quantity) {
  namespace values = kv::post::values;
  // The result is set to null before any other check, so that every later failure leaves the
  // client with a null quantity.
  if (!quantity) return E_POINTER;
  *quantity = nullptr;
  if (!link || !link->doc) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  kv::com::ComPtr<Integrand> client = IntegrandOf(integrand);
  if (!client) return kv::com::E_INVALIDARG;
  const kv::post::ResultsDocument& doc = *link->doc;
  const values::Contour* along = nullptr;
  if (!wholeModel) {
    kv::doc::View* view = contour ? ContourView(contour) : FieldViewWithContour(link->doc, 1);
    along = ContourOfView(link->doc, view);
    if (!along) return S_FALSE;
  } else if (!GetFieldViewServices().fieldViews || GetFieldViewServices().fieldViews(link->doc).empty()) {
    return S_FALSE;
  }
  GeneralIntegrand callback(client.Get(), link);
  values::IntegralResult r;
  int status = 1;
  try {
    if (IsContourKind(kind)) status = values::EvaluateContourIntegral(doc, kCustomContour, *along, r, &callback, kind);
    else if (wholeModel) status = values::IntegrateOverAllBlocks(doc, kCustomArea, r, &callback, kind);
    else status = values::IntegrateOverContour(doc, kCustomArea, *along, r, &callback, kind);
  } catch (const values::UserIntegrandError& e) {
    // The exception ends here because a COM caller can only be told of an error through the
    // HRESULT and its error info.
    return ReportAutomationErrorText(e.what(), IResult::iid);
  }
  // The area integrations report the integrand's result type; along a contour it is the one the
  // integrand last gave.
  const int reported = IsContourKind(kind) ? callback.Type() : status;
  QuantityRecord record{};
  for (std::size_t i = 0; i < r.v.size(); ++i) record[i] = r.v[i];
  return Hand(reported == 1 ? QuantityType::kScalar : QuantityType::kVector, record, false, quantity);
}

// Unlike the other two overloads this one integrates the whole model without asking for a field
// view, and its quantity is complex.
HRESULT CustomIntegral(const std::shared_ptr<HarmonicLink>& link, kv::com::IDispatch* integrand, int kind,
                       kv::com::IDispatch* contour, bool wholeModel, kv::com::IDispatch** quantity) {
  if (!quantity) return E_POINTER;
  *quantity = nullptr;
  if (!link || !link->doc || !link->doc->IsOpen()) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  kv::com::ComPtr<Integrand> client = IntegrandOf(integrand);
  if (!client) return kv::com::E_INVALIDARG;
  const DavuZaduzEddy::ShowDoc& doc = *link->doc;
  const kv::post::values::Contour* along = nullptr;
  if (!wholeModel) {
    kv::doc::View* view = contour ? ContourView(contour) : HsFieldViewWithContour(link->doc, 1);
    along = HsContourOfView(link->doc, view);
    if (!along) return S_FALSE;
  }
  HarmonicIntegrand callback(client.Get(), link);
  DavuZaduzEddy::IntegralResult r;
  if (IsContourKind(kind)) {
    std::vector<DavuZaduzEddy::ContourPart> parts;
    // Along the contour the parts of all branches, open or closed, go into one list and are
    // integrated in a single call.
    for (const kv::post::values::Branch& b : along->Branches())
      for (const kv::post::values::LinePart& p : b.parts) parts.push_back(AcPartOf(p));
    r = DavuZaduzEddy::EvaluateContourIntegral(doc, kCustomContour, parts, &callback, kind);
  } else if (wholeModel) {
    // The -1 in place of a label takes in the whole model.
    r = DavuZaduzEddy::IntegrateOverLabel(doc, kCustomArea, -1, &callback, kind);
  } else {
    // Gives the result a kind even when no branch is closed and the loop below adds nothing.
    r.kind = DavuZaduzEddy::ValueKind::kReal;
    for (const kv::post::values::Branch& b : along->Branches()) {
      // An open branch encloses no area and is skipped. Closed branches are integrated one by one
      // and summed: pieces of 3 and 4 give 7.
      if (!b.Closed()) continue;
      std::vector<DavuZaduzEddy::ContourPart> parts;
      for (const kv::post::values::LinePart& p : b.parts) parts.push_back(AcPartOf(p));
      const DavuZaduzEddy::IntegralResult piece = DavuZaduzEddy::IntegrateInsideContour(doc, kCustomArea, parts, &callback, kind);
      r.value += piece.value;
      // The kind of the last piece integrated stands for the whole sum.
      r.kind = piece.kind;
      if (!piece.ok) {
        // The first failing piece ends the loop. The partial sum stays in r but is not handed out,
        // since the check of r.ok below returns first.
        r.ok = false;
        r.error = piece.error;
        break;
      }
    }
  }
  if (!r.ok) return ReportAutomationErrorText(r.error.empty() ? "the integrand failed" : r.error.c_str(), IResult::iid);
  QuantityRecord record{};
  // Bounded by both arrays, so differing lengths do no harm; entries without a counterpart keep
  // their initial value.
  for (std::size_t i = 0; i < record.size() && i < r.value.v.size(); ++i) record[i] = r.value.v[i];
  return Hand(r.kind, record, true, quantity);
}

HRESULT CustomIntegral(const std::shared_ptr<StressLink>& link, kv::com::IDispatch* integrand, int kind,
                       kv::com::IDispatch* contour, bool wholeModel, kv::com::IDispatch** quantity) {
  namespace values = kv::post::values;
  if (!quantity) return E_POINTER;
  *quantity = nullptr;
  if (!link || !link->doc || !link->doc->IsOpen()) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  kv::com::ComPtr<Integrand> client = IntegrandOf(integrand);
  if (!client) return kv::com::E_INVALIDARG;
  const DavuZaduzStress::ShowDoc& doc = *link->doc;
  const values::Contour* along = nullptr;
  if (!wholeModel) {
    kv::doc::View* view = contour ? ContourView(contour) : HsFieldViewWithContour(link->doc, 1);
    along = HsContourOfView(link->doc, view);
    if (!along) return S_FALSE;
  } else if (!HsFieldViewWithContour(link->doc, 0)) {
    return S_FALSE;
  }
  StressIntegrand callback(client.Get(), link);
  values::IntegralResult r;
  int status = 1;
  try {
    // The status gives the result type for contour kinds too, so StressIntegrand does not remember
    // the type last given.
    if (IsContourKind(kind)) status = values::EvaluateStressContourIntegral(doc, kCustomContour, *along, r, &callback, kind);
    else if (wholeModel) status = values::IntegrateStressOverAllBlocks(doc, kCustomArea, r, &callback, kind);
    else status = values::IntegrateStressOverContour(doc, kCustomArea, *along, r, &callback, kind);
  } catch (const values::UserIntegrandError& e) {
    return ReportAutomationErrorText(e.what(), IResult::iid);
  }
  QuantityRecord record{};
  for (std::size_t i = 0; i < r.v.size(); ++i) record[i] = r.v[i];
  // Only status 1 makes a scalar; any other status is handed out as a vector.
  return Hand(status == 1 ? QuantityType::kScalar : QuantityType::kVector, record, false, quantity);
}

}  // namespace Autoplex

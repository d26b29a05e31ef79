#include "platform/com/values/safe_array.h"

#include <utility>

#include "platform/com/values/dispatch.h"

namespace kv::com {
namespace {

// Arrays larger than this many elements are refused rather than attempted.
constexpr std::size_t kMaxElements = std::size_t{1} << 31;

}  // namespace

SafeArrayPtr SafeArray::Create(VarType element, std::span<const Bound> bounds) {
  if (bounds.empty() || bounds.size() > kMaxDimensions) return nullptr;
  std::size_t count = 1;
  for (const Bound& b : bounds) {
    if (std::int64_t{b.lower} + std::int64_t{b.count} - 1 > INT32_MAX) return nullptr;
    if (b.count != 0 && count > kMaxElements / b.count) return nullptr;
    count *= b.count;
  }
  SafeArrayPtr array(new SafeArray);
  array->element_ = element;
  array->bounds_.assign(bounds.begin(), bounds.end());
  array->count_ = count;
  auto& s = array->storage_;
  switch (element) {
    case VT_I1: s.emplace<std::vector<std::int8_t>>(count); break;
    case VT_UI1: s.emplace<std::vector<std::uint8_t>>(count); break;
    case VT_I2: case VT_BOOL: s.emplace<std::vector<std::int16_t>>(count); break;
    case VT_UI2: s.emplace<std::vector<std::uint16_t>>(count); break;
    case VT_I4: case VT_INT: case VT_ERROR: s.emplace<std::vector<std::int32_t>>(count); break;
    case VT_UI4: case VT_UINT: s.emplace<std::vector<std::uint32_t>>(count); break;
    case VT_I8: s.emplace<std::vector<std::int64_t>>(count); break;
    case VT_UI8: s.emplace<std::vector<std::uint64_t>>(count); break;
    case VT_R4: s.emplace<std::vector<float>>(count); break;
    case VT_R8: case VT_DATE: s.emplace<std::vector<double>>(count); break;
    case VT_CY: s.emplace<std::vector<Currency>>(count); break;
    case VT_BSTR: s.emplace<std::vector<BString>>(count); break;
    case VT_VARIANT: s.emplace<std::vector<Variant>>(count); break;
    case VT_UNKNOWN: s.emplace<std::vector<IUnknown*>>(count); break;
    case VT_DISPATCH: s.emplace<std::vector<IDispatch*>>(count); break;
    default: return nullptr;
  }
  return array;
}

SafeArrayPtr SafeArray::CreateVector(VarType element, std::int32_t lower, std::uint32_t count) {
  const Bound bound{lower, count};
  return Create(element, std::span<const Bound>(&bound, 1));
}

SafeArray::~SafeArray() {
  for (IUnknown* p : Data<IUnknown*>())
    if (p) p->Release();
  for (IDispatch* p : Data<IDispatch*>())
    if (p) p->Release();
}

SafeArrayPtr SafeArray::Clone() const {
  SafeArrayPtr copy(new SafeArray);
  copy->element_ = element_;
  copy->bounds_ = bounds_;
  copy->count_ = count_;
  copy->storage_ = storage_;
  for (IUnknown* p : copy->Data<IUnknown*>())
    if (p) p->AddRef();
  for (IDispatch* p : copy->Data<IDispatch*>())
    if (p) p->AddRef();
  return copy;
}

Bound SafeArray::GetBound(std::uint16_t dimension) const {
  return dimension < bounds_.size() ? bounds_[dimension] : Bound{};
}

HRESULT SafeArray::Offset(std::span<const std::int32_t> index, std::size_t* offset) const {
  if (index.size() != bounds_.size()) return DISP_E_BADPARAMCOUNT;
  std::size_t result = 0;
  for (std::size_t d = bounds_.size(); d-- > 0;) {
    const std::int64_t rel = std::int64_t{index[d]} - bounds_[d].lower;
    if (rel < 0 || rel >= std::int64_t{bounds_[d].count}) return DISP_E_BADINDEX;
    result = result * bounds_[d].count + static_cast<std::size_t>(rel);
  }
  *offset = result;
  return S_OK;
}

HRESULT SafeArray::GetElement(std::span<const std::int32_t> index, Variant* out) const {
  if (!out) return E_POINTER;
  std::size_t i = 0;
  if (HRESULT hr = Offset(index, &i); Failed(hr)) return hr;
  switch (element_) {
    case VT_I1: *out = Variant::FromI1(Data<std::int8_t>()[i]); break;
    case VT_UI1: *out = Variant::FromUI1(Data<std::uint8_t>()[i]); break;
    case VT_I2: *out = Variant::FromI2(Data<std::int16_t>()[i]); break;
    case VT_BOOL: *out = Variant::FromVariantBool(Data<std::int16_t>()[i]); break;
    case VT_UI2: *out = Variant::FromUI2(Data<std::uint16_t>()[i]); break;
    case VT_I4: *out = Variant::FromI4(Data<std::int32_t>()[i]); break;
    case VT_INT: *out = Variant::FromInt(Data<std::int32_t>()[i]); break;
    case VT_ERROR: *out = Variant::FromError(Data<std::int32_t>()[i]); break;
    case VT_UI4: *out = Variant::FromUI4(Data<std::uint32_t>()[i]); break;
    case VT_UINT: *out = Variant::FromUInt(Data<std::uint32_t>()[i]); break;
    case VT_I8: *out = Variant::FromI8(Data<std::int64_t>()[i]); break;
    case VT_UI8: *out = Variant::FromUI8(Data<std::uint64_t>()[i]); break;
    case VT_R4: *out = Variant::FromR4(Data<float>()[i]); break;
    case VT_R8: *out = Variant::FromR8(Data<double>()[i]); break;
    case VT_DATE: *out = Variant::FromDate(Data<double>()[i]); break;
    case VT_CY: *out = Variant::FromCurrency(Data<Currency>()[i]); break;
    case VT_BSTR: *out = Variant::FromString(Data<BString>()[i]); break;
    case VT_VARIANT: *out = Data<Variant>()[i]; break;
    case VT_UNKNOWN: *out = Variant::FromUnknown(Data<IUnknown*>()[i]); break;
    case VT_DISPATCH: *out = Variant::FromDispatch(Data<IDispatch*>()[i]); break;
    default: return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

HRESULT SafeArray::PutElement(std::span<const std::int32_t> index, const Variant& value) {
  std::size_t i = 0;
  if (HRESULT hr = Offset(index, &i); Failed(hr)) return hr;
  if (element_ == VT_VARIANT) {
    Data<Variant>()[i] = value.Dereferenced();
    return S_OK;
  }
  Variant v;
  if (HRESULT hr = ChangeType(value, element_, &v); Failed(hr)) return hr;
  switch (element_) {
    case VT_I1: Data<std::int8_t>()[i] = v.I1(); break;
    case VT_UI1: Data<std::uint8_t>()[i] = v.UI1(); break;
    case VT_I2: Data<std::int16_t>()[i] = v.I2(); break;
    case VT_BOOL: Data<std::int16_t>()[i] = v.Bool(); break;
    case VT_UI2: Data<std::uint16_t>()[i] = v.UI2(); break;
    case VT_I4: Data<std::int32_t>()[i] = v.I4(); break;
    case VT_INT: Data<std::int32_t>()[i] = v.Int(); break;
    case VT_ERROR: Data<std::int32_t>()[i] = v.Error(); break;
    case VT_UI4: Data<std::uint32_t>()[i] = v.UI4(); break;
    case VT_UINT: Data<std::uint32_t>()[i] = v.UInt(); break;
    case VT_I8: Data<std::int64_t>()[i] = v.I8(); break;
    case VT_UI8: Data<std::uint64_t>()[i] = v.UI8(); break;
    case VT_R4: Data<float>()[i] = v.R4(); break;
    case VT_R8: Data<double>()[i] = v.R8(); break;
    case VT_DATE: Data<double>()[i] = v.Date(); break;
    case VT_CY: Data<Currency>()[i] = v.Cy(); break;
    case VT_BSTR: Data<BString>()[i] = v.String(); break;
    case VT_UNKNOWN: {
      IUnknown* p = v.Unknown();
      if (p) p->AddRef();
      if (IUnknown* old = std::exchange(Data<IUnknown*>()[i], p)) old->Release();
      break;
    }
    case VT_DISPATCH: {
      IDispatch* p = v.Dispatch();
      if (p) p->AddRef();
      if (IDispatch* old = std::exchange(Data<IDispatch*>()[i], p)) old->Release();
      break;
    }
    default: return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

}  // namespace kv::com

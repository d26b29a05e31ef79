#include "platform/com/values/variant.h"

#include <stdexcept>
#include <utility>

#include "platform/com/values/dispatch.h"
#include "platform/com/values/safe_array.h"

namespace kv::com {
namespace {

bool IsByRefBase(VarType base) {
  switch (base & ~VT_ARRAY) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BOOL: case VT_ERROR:
    case VT_DECIMAL: case VT_BSTR: case VT_VARIANT: case VT_DISPATCH: case VT_UNKNOWN:
      return (base & VT_ARRAY) == 0 || (base & ~VT_ARRAY) != VT_DECIMAL;
    default:
      return false;
  }
}

template <class T>
const T& At(void* p) {
  return *static_cast<const T*>(p);
}

// Reads the value behind a byref variant.
Variant ReadThrough(VarType base, void* p) {
  if (base & VT_ARRAY) {
    const auto& array = At<SafeArrayPtr>(p);
    return array ? Variant::FromArray(array->Clone()) : Variant();
  }
  switch (base) {
    case VT_I1: return Variant::FromI1(At<std::int8_t>(p));
    case VT_I2: return Variant::FromI2(At<std::int16_t>(p));
    case VT_I4: return Variant::FromI4(At<std::int32_t>(p));
    case VT_I8: return Variant::FromI8(At<std::int64_t>(p));
    case VT_INT: return Variant::FromInt(At<std::int32_t>(p));
    case VT_UI1: return Variant::FromUI1(At<std::uint8_t>(p));
    case VT_UI2: return Variant::FromUI2(At<std::uint16_t>(p));
    case VT_UI4: return Variant::FromUI4(At<std::uint32_t>(p));
    case VT_UI8: return Variant::FromUI8(At<std::uint64_t>(p));
    case VT_UINT: return Variant::FromUInt(At<std::uint32_t>(p));
    case VT_R4: return Variant::FromR4(At<float>(p));
    case VT_R8: return Variant::FromR8(At<double>(p));
    case VT_CY: return Variant::FromCurrency(At<Currency>(p));
    case VT_DATE: return Variant::FromDate(At<double>(p));
    case VT_BOOL: return Variant::FromVariantBool(At<VariantBool>(p));
    case VT_ERROR: return Variant::FromError(At<HRESULT>(p));
    case VT_DECIMAL: return Variant::FromDecimal(At<Decimal>(p));
    case VT_BSTR: return Variant::FromString(At<BString>(p));
    case VT_VARIANT: {
      // A reference to a variant that is itself a variant reference is not a value (a chain,
      // or a cycle back to itself): it reads as empty.
      const Variant& target = At<Variant>(p);
      return target.Type() == (VT_BYREF | VT_VARIANT) ? Variant() : target.Dereferenced();
    }
    case VT_DISPATCH: return Variant::FromDispatch(At<IDispatch*>(p));
    case VT_UNKNOWN: return Variant::FromUnknown(At<IUnknown*>(p));
    default: return {};
  }
}

}  // namespace

Variant::Variant() = default;
Variant::Variant(const Variant& other) { CopyFrom(other); }
Variant::Variant(Variant&& other) noexcept { MoveFrom(other); }

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    Variant copy(other);
    Clear();
    MoveFrom(copy);
  }
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    Clear();
    MoveFrom(other);
  }
  return *this;
}

Variant::~Variant() { Clear(); }

void Variant::CopyFrom(const Variant& other) {
  if (other.IsByRef()) {
    Variant value = ReadThrough(other.type_ & ~VT_BYREF, other.byref_);
    MoveFrom(value);
    return;
  }
  type_ = other.type_;
  int_ = other.int_;
  uint_ = other.uint_;
  real_ = other.real_;
  single_ = other.single_;
  decimal_ = other.decimal_;
  if (!other.string_.IsNull() || !string_.IsNull()) string_ = other.string_;
  unknown_ = other.unknown_;
  dispatch_ = other.dispatch_;
  if (unknown_) unknown_->AddRef();
  if (dispatch_) dispatch_->AddRef();
  array_ = other.array_ ? other.array_->Clone() : nullptr;
  byref_ = nullptr;
}

void Variant::MoveFrom(Variant& other) noexcept {
  type_ = std::exchange(other.type_, VT_EMPTY);
  int_ = other.int_;
  uint_ = other.uint_;
  real_ = other.real_;
  single_ = other.single_;
  decimal_ = other.decimal_;
  if (!other.string_.IsNull() || !string_.IsNull()) {
    string_ = std::move(other.string_);
    other.string_ = BString();
  }
  unknown_ = std::exchange(other.unknown_, nullptr);
  dispatch_ = std::exchange(other.dispatch_, nullptr);
  array_ = std::move(other.array_);
  byref_ = std::exchange(other.byref_, nullptr);
}

void Variant::Clear() {
  if (auto* p = std::exchange(unknown_, nullptr)) p->Release();
  if (auto* p = std::exchange(dispatch_, nullptr)) p->Release();
  array_.reset();
  if (!string_.IsNull()) string_ = BString();
  byref_ = nullptr;
  int_ = 0;
  uint_ = 0;
  real_ = 0;
  single_ = 0;
  decimal_ = Decimal{};
  type_ = VT_EMPTY;
}

Variant Variant::Dereferenced() const { return Variant(*this); }

void Variant::RequireType(VarType t) const {
  if (type_ != t) throw std::logic_error("variant holds another type");
}

#define KV_SIGNED_FACTORY(Name, Tag, Type) \
  Variant Variant::From##Name(Type v) {    \
    Variant out;                           \
    out.type_ = Tag;                       \
    out.int_ = v;                          \
    return out;                            \
  }                                        \
  Type Variant::Name() const {             \
    RequireType(Tag);                      \
    return static_cast<Type>(int_);        \
  }
#define KV_UNSIGNED_FACTORY(Name, Tag, Type) \
  Variant Variant::From##Name(Type v) {      \
    Variant out;                             \
    out.type_ = Tag;                         \
    out.uint_ = v;                           \
    return out;                              \
  }                                          \
  Type Variant::Name() const {               \
    RequireType(Tag);                        \
    return static_cast<Type>(uint_);         \
  }

KV_SIGNED_FACTORY(I1, VT_I1, std::int8_t)
KV_SIGNED_FACTORY(I2, VT_I2, std::int16_t)
KV_SIGNED_FACTORY(I4, VT_I4, std::int32_t)
KV_SIGNED_FACTORY(I8, VT_I8, std::int64_t)
KV_SIGNED_FACTORY(Int, VT_INT, std::int32_t)
KV_UNSIGNED_FACTORY(UI1, VT_UI1, std::uint8_t)
KV_UNSIGNED_FACTORY(UI2, VT_UI2, std::uint16_t)
KV_UNSIGNED_FACTORY(UI4, VT_UI4, std::uint32_t)
KV_UNSIGNED_FACTORY(UI8, VT_UI8, std::uint64_t)
KV_UNSIGNED_FACTORY(UInt, VT_UINT, std::uint32_t)
#undef KV_SIGNED_FACTORY
#undef KV_UNSIGNED_FACTORY

Variant Variant::Null() {
  Variant out;
  out.type_ = VT_NULL;
  return out;
}

Variant Variant::FromR4(float v) {
  Variant out;
  out.type_ = VT_R4;
  out.single_ = v;
  return out;
}

Variant Variant::FromR8(double v) {
  Variant out;
  out.type_ = VT_R8;
  out.real_ = v;
  return out;
}

Variant Variant::FromBool(bool v) { return FromVariantBool(v ? VARIANT_TRUE : VARIANT_FALSE); }

Variant Variant::FromVariantBool(VariantBool v) {
  Variant out;
  out.type_ = VT_BOOL;
  out.int_ = v;
  return out;
}

Variant Variant::FromCurrency(Currency v) {
  Variant out;
  out.type_ = VT_CY;
  out.int_ = v.value;
  return out;
}

Variant Variant::FromDate(double days) {
  Variant out;
  out.type_ = VT_DATE;
  out.real_ = days;
  return out;
}

Variant Variant::FromDecimal(const Decimal& v) {
  Variant out;
  out.type_ = VT_DECIMAL;
  out.decimal_ = v;
  return out;
}

Variant Variant::FromString(BString v) {
  Variant out;
  out.type_ = VT_BSTR;
  out.string_ = std::move(v);
  return out;
}

Variant Variant::FromError(HRESULT code) {
  Variant out;
  out.type_ = VT_ERROR;
  out.int_ = code;
  return out;
}

Variant Variant::FromDispatch(IDispatch* object) {
  Variant out;
  out.type_ = VT_DISPATCH;
  out.dispatch_ = object;
  if (object) object->AddRef();
  return out;
}

Variant Variant::FromUnknown(IUnknown* object) {
  Variant out;
  out.type_ = VT_UNKNOWN;
  out.unknown_ = object;
  if (object) object->AddRef();
  return out;
}

Variant Variant::FromArray(SafeArrayPtr array) {
  Variant out;
  if (!array) return out;
  out.type_ = static_cast<VarType>(VT_ARRAY | array->ElementType());
  out.array_ = std::move(array);
  return out;
}

Variant Variant::ByRef(VarType base, void* target) {
  Variant out;
  if (!target || !IsByRefBase(base)) return out;
  out.type_ = static_cast<VarType>(VT_BYREF | base);
  out.byref_ = target;
  return out;
}

float Variant::R4() const {
  RequireType(VT_R4);
  return single_;
}
double Variant::R8() const {
  RequireType(VT_R8);
  return real_;
}
VariantBool Variant::Bool() const {
  RequireType(VT_BOOL);
  return static_cast<VariantBool>(int_);
}
Currency Variant::Cy() const {
  RequireType(VT_CY);
  return Currency{int_};
}
double Variant::Date() const {
  RequireType(VT_DATE);
  return real_;
}
const Decimal& Variant::Dec() const {
  RequireType(VT_DECIMAL);
  return decimal_;
}
const BString& Variant::String() const {
  RequireType(VT_BSTR);
  return string_;
}
HRESULT Variant::Error() const {
  RequireType(VT_ERROR);
  return static_cast<HRESULT>(int_);
}
IDispatch* Variant::Dispatch() const {
  RequireType(VT_DISPATCH);
  return dispatch_;
}
IUnknown* Variant::Unknown() const {
  RequireType(VT_UNKNOWN);
  return unknown_;
}
const SafeArray* Variant::Array() const { return array_.get(); }
SafeArray* Variant::Array() { return array_.get(); }
void* Variant::ByRefTarget() const { return byref_; }

}  // namespace kv::com

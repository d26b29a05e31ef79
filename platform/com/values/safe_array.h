#pragma once
// Multi-dimensional array of automation values with per-dimension lower bounds.
// Element (i0, i1, ..., ik) lies at (i0 - l0) + n0 * ((i1 - l1) + n1 * (...)): the first index
// varies fastest.

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "platform/com/values/variant.h"

namespace kv::com {

/// One dimension: the lowest index and the number of elements.
struct Bound {
  std::int32_t lower = 0;
  std::uint32_t count = 0;
  friend constexpr bool operator==(Bound, Bound) = default;
};

class SafeArray {
public:
  /// Most dimensions an array may have.
  static constexpr std::uint16_t kMaxDimensions = 8;

  /// Null when the element type is not an array element type, the dimension count is not
  /// 1..kMaxDimensions, an upper index would not fit in 32 bits, or the size is unreasonable.
  /// Element types: integers, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_ERROR, VT_BSTR,
  /// VT_VARIANT, VT_DISPATCH, VT_UNKNOWN.
  static SafeArrayPtr Create(VarType element, std::span<const Bound> bounds);
  /// One dimension of count elements from lower.
  static SafeArrayPtr CreateVector(VarType element, std::int32_t lower, std::uint32_t count);

  SafeArray(const SafeArray&) = delete;
  SafeArray& operator=(const SafeArray&) = delete;
  ~SafeArray();

  /// Deep copy: strings and variants copied, object references added.
  SafeArrayPtr Clone() const;

  VarType ElementType() const { return element_; }
  std::uint16_t Dimensions() const { return static_cast<std::uint16_t>(bounds_.size()); }
  /// Dimension 0 is the first index; {0, 0} for a dimension the array does not have.
  Bound GetBound(std::uint16_t dimension) const;
  /// Product of the counts.
  std::size_t ElementCount() const { return count_; }

  /// DISP_E_BADPARAMCOUNT for the wrong number of indices, DISP_E_BADINDEX outside the bounds,
  /// E_POINTER for a null out.
  HRESULT GetElement(std::span<const std::int32_t> index, Variant* out) const;
  /// The value is converted to the element type (VT_VARIANT elements store it as it is, read
  /// through a reference); the conversion's failure is returned and the element kept.
  HRESULT PutElement(std::span<const std::int32_t> index, const Variant& value);

  /// The elements in storage order when T is the element type's storage type (int16_t for
  /// VT_BOOL, int32_t for VT_ERROR and VT_INT, double for VT_DATE, Currency, BString, Variant,
  /// IUnknown*, IDispatch*); empty otherwise. Object pointers are borrowed.
  template <class T>
  std::span<T> Data() {
    if (auto* v = std::get_if<std::vector<T>>(&storage_)) return *v;
    return {};
  }
  template <class T>
  std::span<const T> Data() const {
    if (auto* v = std::get_if<std::vector<T>>(&storage_)) return *v;
    return {};
  }

private:
  using Storage = std::variant<std::vector<std::int8_t>, std::vector<std::uint8_t>,
                               std::vector<std::int16_t>, std::vector<std::uint16_t>,
                               std::vector<std::int32_t>, std::vector<std::uint32_t>,
                               std::vector<std::int64_t>, std::vector<std::uint64_t>,
                               std::vector<float>, std::vector<double>, std::vector<Currency>,
                               std::vector<BString>, std::vector<Variant>,
                               std::vector<IUnknown*>, std::vector<IDispatch*>>;

  SafeArray() = default;
  /// Storage offset of an index, or a failure code.
  HRESULT Offset(std::span<const std::int32_t> index, std::size_t* offset) const;

  VarType element_ = VT_EMPTY;
  std::vector<Bound> bounds_;
  std::size_t count_ = 0;
  Storage storage_;
};

}  // namespace kv::com

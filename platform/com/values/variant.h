#pragma once
// Automation value: a tagged value with the platform's type numbers. Copy adds object
// references and deep-copies strings and arrays; move is cheap.

#include <cstdint>
#include <memory>

#include "platform/com/values/bstring.h"
#include "platform/com/values/hresult.h"

namespace kv::com {

struct IUnknown;
struct IDispatch;
class SafeArray;
/// Unique owner of an array; a Variant holding an array deep-copies it on copy.
using SafeArrayPtr = std::unique_ptr<SafeArray>;

/// Type tag of a variant (the platform's numbers).
using VarType = std::uint16_t;
inline constexpr VarType VT_EMPTY = 0;
inline constexpr VarType VT_NULL = 1;
inline constexpr VarType VT_I2 = 2;
inline constexpr VarType VT_I4 = 3;
inline constexpr VarType VT_R4 = 4;
inline constexpr VarType VT_R8 = 5;
inline constexpr VarType VT_CY = 6;
inline constexpr VarType VT_DATE = 7;
inline constexpr VarType VT_BSTR = 8;
inline constexpr VarType VT_DISPATCH = 9;
inline constexpr VarType VT_ERROR = 10;
inline constexpr VarType VT_BOOL = 11;
inline constexpr VarType VT_VARIANT = 12;
inline constexpr VarType VT_UNKNOWN = 13;
inline constexpr VarType VT_DECIMAL = 14;
inline constexpr VarType VT_I1 = 16;
inline constexpr VarType VT_UI1 = 17;
inline constexpr VarType VT_UI2 = 18;
inline constexpr VarType VT_UI4 = 19;
inline constexpr VarType VT_I8 = 20;
inline constexpr VarType VT_UI8 = 21;
inline constexpr VarType VT_INT = 22;
inline constexpr VarType VT_UINT = 23;
inline constexpr VarType VT_ARRAY = 0x2000;
inline constexpr VarType VT_BYREF = 0x4000;
inline constexpr VarType VT_TYPEMASK = 0x0FFF;

/// Boolean of the platform: true is -1 (all 16 bits set).
using VariantBool = std::int16_t;
inline constexpr VariantBool VARIANT_TRUE = -1;
inline constexpr VariantBool VARIANT_FALSE = 0;

/// Locale of a conversion; every locale converts as the C locale does.
using LocaleId = std::uint32_t;
inline constexpr LocaleId LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LocaleId LOCALE_EN_US = 1033;

/// Currency: a fixed-point amount in units of 1/10000.
struct Currency {
  std::int64_t value = 0;
  friend constexpr bool operator==(Currency, Currency) = default;
};

/// Decimal: (-1)^negative × (hi·2^64 + lo) × 10^-scale, scale 0..28.
struct Decimal {
  std::uint8_t scale = 0;
  bool negative = false;
  std::uint32_t hi = 0;
  std::uint64_t lo = 0;
  friend constexpr bool operator==(const Decimal&, const Decimal&) = default;
};

class Variant {
public:
  /// VT_EMPTY.
  Variant();
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  static Variant Null();
  static Variant FromI1(std::int8_t v);
  static Variant FromI2(std::int16_t v);
  static Variant FromI4(std::int32_t v);
  static Variant FromI8(std::int64_t v);
  static Variant FromUI1(std::uint8_t v);
  static Variant FromUI2(std::uint16_t v);
  static Variant FromUI4(std::uint32_t v);
  static Variant FromUI8(std::uint64_t v);
  static Variant FromInt(std::int32_t v);
  static Variant FromUInt(std::uint32_t v);
  static Variant FromR4(float v);
  static Variant FromR8(double v);
  static Variant FromBool(bool v);
  /// Keeps the 16 bits as given (any set bit reads as true).
  static Variant FromVariantBool(VariantBool v);
  static Variant FromCurrency(Currency v);
  /// Days since 1899-12-30 00:00.
  static Variant FromDate(double days);
  static Variant FromDecimal(const Decimal& v);
  static Variant FromString(BString v);
  static Variant FromUtf8(std::string_view text) { return FromString(BString::FromUtf8(text)); }
  static Variant FromError(HRESULT code);
  /// A missing optional argument: VT_ERROR with DISP_E_PARAMNOTFOUND.
  static Variant Missing() { return FromError(DISP_E_PARAMNOTFOUND); }
  /// Adds a reference; a null pointer is allowed.
  static Variant FromDispatch(IDispatch* object);
  /// Adds a reference; a null pointer is allowed.
  static Variant FromUnknown(IUnknown* object);
  /// Tag VT_ARRAY | element type; a null array gives VT_EMPTY.
  static Variant FromArray(SafeArrayPtr array);
  /// In-process reference (VT_BYREF | base) to a value of the base type that the caller keeps
  /// alive: BString for VT_BSTR, Variant for VT_VARIANT, IUnknown*/IDispatch* for objects.
  /// Copying the variant reads the value through the reference.
  static Variant ByRef(VarType base, void* target);

  VarType Type() const { return type_; }
  bool IsEmpty() const { return type_ == VT_EMPTY; }
  bool IsNull() const { return type_ == VT_NULL; }
  bool IsArray() const { return (type_ & VT_ARRAY) != 0; }
  bool IsByRef() const { return (type_ & VT_BYREF) != 0; }

  /// Typed reads; each throws std::logic_error when the tag differs.
  std::int8_t I1() const;
  std::int16_t I2() const;
  std::int32_t I4() const;
  std::int64_t I8() const;
  std::uint8_t UI1() const;
  std::uint16_t UI2() const;
  std::uint32_t UI4() const;
  std::uint64_t UI8() const;
  std::int32_t Int() const;
  std::uint32_t UInt() const;
  float R4() const;
  double R8() const;
  VariantBool Bool() const;
  Currency Cy() const;
  double Date() const;
  const Decimal& Dec() const;
  const BString& String() const;
  HRESULT Error() const;
  /// Borrowed (no reference added).
  IDispatch* Dispatch() const;
  /// Borrowed (no reference added).
  IUnknown* Unknown() const;
  /// Borrowed; null unless the variant holds an array.
  const SafeArray* Array() const;
  SafeArray* Array();
  /// The referenced location of a byref variant.
  void* ByRefTarget() const;

  /// Releases objects, frees strings and arrays; the variant becomes VT_EMPTY.
  void Clear();

  /// A copy with byref variants read through (otherwise the same as copying).
  Variant Dereferenced() const;

private:
  void CopyFrom(const Variant& other);
  void MoveFrom(Variant& other) noexcept;
  void RequireType(VarType t) const;

  VarType type_ = VT_EMPTY;
  std::int64_t int_ = 0;      // every integer tag, BOOL, ERROR and CY
  std::uint64_t uint_ = 0;    // unsigned tags
  double real_ = 0;           // R8 and DATE
  float single_ = 0;          // R4
  Decimal decimal_;
  BString string_;
  IUnknown* unknown_ = nullptr;
  IDispatch* dispatch_ = nullptr;
  SafeArrayPtr array_;
  void* byref_ = nullptr;
};

/// Converts from to the plain tag to (or to an identical array tag) in the C locale; the locale
/// argument is accepted for call-site compatibility only. out may be &from. On failure *out is
/// unchanged: DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, DISP_E_BADVARTYPE, E_POINTER.
HRESULT ChangeType(const Variant& from, VarType to, Variant* out, LocaleId locale = LOCALE_USER_DEFAULT);

}  // namespace kv::com

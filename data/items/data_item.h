#pragma once
// Data items: one label property (a constant, a formula of t, x and y, or a curve) as the
// solvers, drivers and readers evaluate it. The interface and the common single-value base
// are shared with the read-write items of the editors; the read-only family here loads itself
// from one stored label item and is then only evaluated. Arguments t (s), x, y (m) and T (the
// curve argument) are doubles; kUnset marks an argument that is not given.
#include <cfloat>
#include <cstdint>
#include <memory>

#include "data/curves/curve_table.h"

#include "core/formula/formula.h"
#include "data/kinds/item_codes.h"
class ItemDataStreamIn;
class LabelItemCursor;

/// The "not given" marker of every data-item argument: the most negative float.
inline constexpr double kUnset = -static_cast<double>(FLT_MAX);

/// True for the codes under which a compound item carries a parts' mode word (and which keep
/// the formula bit of a stored tag).
bool IsPrimaryItemCode(int code);

template <class T>
class IDataItem;
template <class T>
class DataItemSingle;
template <class T>
class DataItemSingleRO;
template <class T>
class DataItemTemperatureRO;

template <>
class IDataItem<float> {
public:
  virtual ~IDataItem() = default;
  virtual float GetValue(double t, double x, double y, double argument) const = 0;
  virtual void SetContext(double t, double x, double y) = 0;
  virtual void GetCurveValueAndSlope(float* value, float* slope, double argument,
                                     bool ratio) const = 0;
  virtual void SetConstant(float value) = 0;
  virtual bool IsZero() const = 0;
  virtual bool IsCurve() const = 0;
  virtual bool IsFormula() const = 0;
  virtual bool IsVector() const = 0;
  virtual bool IsVariable() const = 0;
};

/// The fields common to single-value items: tag word, constant, context and scale.
template <>
class DataItemSingle<float> : public IDataItem<float> {
public:
  explicit DataItemSingle(std::uint16_t code = 0, double scaleFactor = 1.0)
      : tag(code), scale(scaleFactor) {}

  void SetContext(double t, double x, double y) override;
  void GetCurveValueAndSlope(float*, float*, double, bool) const override {}
  void SetConstant(float value) override;
  bool IsZero() const override;
  bool IsCurve() const override { return (tag & ItemTag::kCurve) != 0; }
  bool IsFormula() const override { return (tag & ItemTag::kFormula) != 0; }
  bool IsVector() const override { return false; }
  bool IsVariable() const override { return IsFormula() || IsVector(); }
  virtual bool IsMarked() const { return (tag & ItemTag::kMarker) != 0; }
  virtual void SetMarked(bool marked);
  /// Copies tag, constant, context and scale (no curve, no formula).
  virtual void AssignValue(const DataItemSingle& other);
  /// Same code byte, formula/table/curve bits, constant, context and scale.
  virtual bool EqualsValue(const DataItemSingle& other) const;
  virtual bool IsZeroAll() const { return IsZero(); }
  virtual bool DiffersValue(const DataItemSingle& other) const { return !EqualsValue(other); }
  virtual bool IsNonZero() const { return !IsZero(); }
  /// Formula bit from bit 2i + 1 of the mode word, table bit from bit 2i.
  virtual void SetModeFromMask(std::int16_t mode, int index);
  /// Takes a stored tag word, keeping the bits its code allows; with keepCode an item whose
  /// own code byte is not 0 keeps it.
  virtual void SetTag(std::uint16_t storedTag, bool keepCode);

  int Code() const { return tag & ItemTag::kCodeMask; }
  bool IsTable() const { return (tag & ItemTag::kTable) != 0; }

  // The same operations under the names the results readers use.
  bool HasMark() const { return IsMarked(); }
  void SetMark(bool marked) { SetMarked(marked); }
  void Assign(const DataItemSingle& other) { AssignValue(other); }
  bool IsNull() const { return IsZeroAll(); }
  bool IsSet() const { return IsNonZero(); }
  void SetModesFromMask(std::int16_t mode, int index) { SetModeFromMask(mode, index); }
  void GetCurvePoint(float* value, float* slope, double argument, bool ratio) const {
    GetCurveValueAndSlope(value, slope, argument, ratio);
  }

  std::uint16_t tag = 0;
  float constant = 0;
  double time = 0, x = 0, y = 0;  ///< context: s, m, m
  double scale = 1.0;
};

/// A read-only item: curve table and compiled formula (owned) besides the common fields.
template <>
class DataItemSingleRO<float> : public DataItemSingle<float> {
public:
  explicit DataItemSingleRO(std::uint16_t code = 0, double scaleFactor = 1.0)
      : DataItemSingle(code, scaleFactor) {}
  DataItemSingleRO(const DataItemSingleRO& other);
  DataItemSingleRO& operator=(const DataItemSingleRO& other);
  ~DataItemSingleRO() override;

  /// Curve at the argument (unset: 0) for a table item, the formula at (t, x, y), or the
  /// constant; times the scale, rounded to float.
  float GetValue(double t, double x, double y, double argument) const override;
  void SetContext(double t, double x, double y) override;
  void GetCurveValueAndSlope(float* value, float* slope, double argument,
                             bool ratio) const override;
  /// Also true for a curve item with no segments.
  bool IsZero() const override;
  /// The value at the item's own context, times the scale.
  virtual float DefaultValue() const;
  /// Reads a curve, a formula text (compiled; CParseException reaches the caller) or a float.
  virtual void ReadPayload(ItemDataStreamIn& in);
  /// SetTag (stored tag, keep code), then ReadPayload from the item.
  virtual void LoadFromItem(const LabelItemCursor& cursor);

  float ContextValue() const { return DefaultValue(); }
  void Read(ItemDataStreamIn& in) { ReadPayload(in); }
  bool Equals(const DataItemSingle<float>& other) const { return EqualsValue(other); }
  bool Differs(const DataItemSingle<float>& other) const { return DiffersValue(other); }
  const Formula* GetFormula() const { return formula_.get(); }
  /// Replaces the formula by a compiled one of the text (null when text is null).
  void SetFormulaText(const char* text);

  CurveTable curve;

protected:
  double RawValue(double t, double x, double y, double argument) const;
  std::unique_ptr<Formula> formula_;
};

/// A read-only temperature: a formula text may end in a unit suffix; values in kelvin.
template <>
class DataItemTemperatureRO<float> : public DataItemSingleRO<float> {
public:
  using DataItemSingleRO::DataItemSingleRO;
  float GetValue(double t, double x, double y, double argument) const override;
  void ReadPayload(ItemDataStreamIn& in) override;
  std::int32_t unit = 0;  ///< unit of the formula text: 0 K, 1 C, 2 F, -1 none (as K)
};

/// A value linear over the plane: c0 + c1 x + c2 y (a formula item evaluates its formula).
class DataItemLinearRO : public DataItemSingleRO<float> {
public:
  using DataItemSingleRO::DataItemSingleRO;
  float GetValue(double t, double x, double y, double argument) const override;
  bool IsZeroAll() const override;
  bool IsNonZero() const override { return !IsZeroAll(); }
  void ReadPayload(ItemDataStreamIn& in) override;
  void LoadFromItem(const LabelItemCursor& cursor) override;
  float c0 = 0, c1 = 0, c2 = 0;
};

/// A linear temperature item; a formula text may carry a unit suffix.
template <class T>
class DataItemLinearTemperatureRO;

template <>
class DataItemLinearTemperatureRO<float> : public DataItemLinearRO {
public:
  using DataItemLinearRO::DataItemLinearRO;
  float GetValue(double t, double x, double y, double argument) const override;
  void LoadFromItem(const LabelItemCursor& cursor) override;
  std::int32_t unit = 0;
};

/// The source of a block with its source-flag word (bits 0-2 used).
class DataAreaSourceRO : public DataItemSingleRO<float> {
public:
  using DataItemSingleRO::DataItemSingleRO;
  bool IsValueZero() const { return DataItemSingleRO::IsZero(); }
  /// Zero only when the value is zero and flag bits 0 and 1 are clear.
  bool IsZero() const override;
  /// Values equal (EqualsValue) and flag bits 0-2 equal.
  bool EqualsSource(const DataAreaSourceRO& other) const;
  /// SetTag, the uint16 flag word when asked, then the payload.
  virtual void LoadSource(const LabelItemCursor& cursor, bool withMode);
  void LoadFromItemWithFlags(const LabelItemCursor& cursor, bool withFlags) {
    LoadSource(cursor, withFlags);
  }
  /// The same; mode 1 reads the flag word.
  void LoadFromItemWithMode(const LabelItemCursor& cursor, int mode) {
    LoadSource(cursor, mode != 0);
  }
  std::uint16_t sourceFlags = 0;
};

/// A generic item of two parts; under a primary code its payload starts with a mode word.
template <int N>
class DataItemMultiRO;

template <>
class DataItemMultiRO<2> : public DataItemSingleRO<float> {
public:
  using DataItemSingleRO::DataItemSingleRO;
  void LoadFromItem(const LabelItemCursor& cursor) override;
  DataItemSingleRO<float> parts[2];
};

/// The two-component AC item (amplitude, phase in degrees) of AC edge and vertex loads.
using DataTrigRO = DataItemMultiRO<2>;

/// Applies a parts' mode word to part i; a part marked as a table holds a stored curve, so
/// it takes the curve bit too and reads back as a curve.
void ApplyPartMode(DataItemSingle<float>& part, std::int16_t mode, int index);

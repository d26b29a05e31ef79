#pragma once

// Read-write data items: a label property in editable form (constant, formula text or curve)
// that converts to and from automation values and the display unit of temperatures, loads
// itself from a stored label item and stores itself into a label record. A constant is stored
// under the item's alternate code, a formula or a curve under its primary code.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "data/curves/spline.h"
#include "data/items/data_item.h"
#include "data/kinds/item_codes.h"
#include "platform/com/values/variant.h"

struct LabelData;
class ItemDataStreamOut;

template <class T>
class DataItemSingleRW;
template <class T>
class DataItemTemperatureRW;

template <>
class DataItemSingleRW<float> : public DataItemSingle<float> {
public:
  DataItemSingleRW(std::uint16_t code = 0, std::uint16_t alternateCode = 0, double scale = 1.0)
      : DataItemSingle(code, scale), alternateTag(alternateCode) {}

  /// Curve (cached value when T is unset), a formula compiled and evaluated now (formula
  /// exceptions reach the caller), or the constant; not scaled.
  float GetValue(double t, double x, double y, double argument) const override;
  /// Same code, same mode bits, equal formula texts or constants, no modified curve.
  virtual bool Equals(const DataItemSingleRW& other) const;
  bool Differs(const DataItemSingleRW& other) const { return !Equals(other); }
  /// Sets both tag words (alternate = tag when negative); returns the alternate code byte.
  int SetTags(std::uint16_t primary, int alternate);
  virtual void LoadFromItem(const LabelItemCursor& cursor);
  virtual void StoreToItem(LabelData& record) const;
  /// An empty formula or a curve without knots becomes the constant 0; returns the tag.
  std::uint16_t Normalize();
  /// VT_EMPTY for a table item, the formula text, or the constant as VT_R8.
  void GetVariant(kv::com::Variant* value) const;
  /// A number (C locale) becomes the constant, any other text a formula when it compiles;
  /// false with the formula error in *error otherwise, the item unchanged.
  bool PutVariant(const kv::com::Variant& value, std::string* error);
  /// As PutVariant; a text that does not compile raises CParseException.
  void PutVariantUnchecked(const kv::com::Variant& value);
  void TemperatureToDisplayUnit();
  void TemperatureFromDisplayUnit();
  void TempDeltaToDisplayUnit();
  void TempDeltaFromDisplayUnit();

  /// The value's payload in the form its tag names (curve, formula text, constant).
  virtual void ReadPayload(ItemDataStreamIn& in);
  virtual void WritePayload(ItemDataStreamOut& out) const;
  /// A part that needs a mode word: a formula or a curve.
  bool NeedsMode() const { return IsVariable() || IsTable(); }
  /// The stored tag of a single item: the alternate for a constant.
  std::uint16_t StoredTag() const;

  CSpline curve;
  std::string formula;         ///< formula text, empty when none
  std::uint16_t alternateTag;  ///< the tag word under which a constant is stored

private:
  void PutNumberOrText(const kv::com::Variant& value, bool checked, std::string* error,
                       bool* ok);
  template <class Convert>
  void ConvertConstant(Convert convert);
};

/// A temperature: a formula text names its unit with a suffix ",K", ",C" or ",F".
template <>
class DataItemTemperatureRW<float> : public DataItemSingleRW<float> {
public:
  DataItemTemperatureRW(std::uint16_t code = 0, std::uint16_t alternateCode = 0);
  /// A formula text with a unit suffix is evaluated without it and its value given in the
  /// display unit; otherwise as the base.
  float GetValue(double t, double x, double y, double argument) const override;
  void LoadFromItem(const LabelItemCursor& cursor) override;
  void StoreToItem(LabelData& record) const override;
  void ReadPayload(ItemDataStreamIn& in) override;
  void WritePayload(ItemDataStreamOut& out) const override;
  std::int32_t unit;  ///< unit of the formula text: 0 K, 1 C, 2 F
};

/// c + a x + b y: the constant c while the gradient is zero, else a formula text.
class DataItemLinearRW : public DataItemSingleRW<float> {
public:
  using DataItemSingleRW::DataItemSingleRW;
  void LoadFromItem(const LabelItemCursor& cursor) override;
  void StoreToItem(LabelData& record) const override;
  void ReadPayload(ItemDataStreamIn& in) override;
  void WritePayload(ItemDataStreamOut& out) const override;
  void GetLinear(float& c, float& a, float& b) const;
  void SetLinear(float c, float a, float b);
  void SetGradient(float a, float b);
};

template <class T>
class DataItemLinearTemperatureRW;

template <>
class DataItemLinearTemperatureRW<float> : public DataItemLinearRW {
public:
  DataItemLinearTemperatureRW(std::uint16_t code = 0, std::uint16_t alternateCode = 0);
  /// As DataItemTemperatureRW::GetValue.
  float GetValue(double t, double x, double y, double argument) const override;
  void LoadFromItem(const LabelItemCursor& cursor) override;
  void WritePayload(ItemDataStreamOut& out) const override;
  std::int32_t unit;
};

/// An item of two parts; under its primary code the payload starts with a mode word.
template <int N>
class DataItemMultiRW;

template <>
class DataItemMultiRW<2> : public DataItemSingleRW<float> {
public:
  using DataItemSingleRW::DataItemSingleRW;
  bool IsZeroAll() const override { return !IsNonZero(); }
  bool IsNonZero() const override;
  void LoadFromItem(const LabelItemCursor& cursor) override;
  void StoreToItem(LabelData& record) const override;
  DataItemSingleRW<float> parts[2];
};

/// Coercive force: part 0 the magnitude, part 1 the direction (degrees).
class HcDataItem : public DataItemMultiRW<2> {
public:
  HcDataItem() : DataItemMultiRW<2>(ItemCode::kDirectionVariable, ItemCode::kDirection) {}
};

/// Thermal strain: three components, a temperature difference and a temperature.
class DataStrainRW : public DataItemSingleRW<float> {
public:
  DataStrainRW() : DataItemSingleRW(ItemCode::kThermalStrainVariable, ItemCode::kThermalStrain) {}
  bool IsZeroAll() const override { return c[0] == 0 && c[1] == 0 && c[2] == 0; }
  bool IsNonZero() const override { return !IsZeroAll(); }
  void LoadFromItem(const LabelItemCursor& cursor) override;
  void StoreToItem(LabelData& record) const override;
  float c[3] = {0, 0, 0};
  DataItemTemperatureRW<float> temperatures[2];
};

/// A vector of two linear components (x, y).
class DataVectorLinearRW : public DataItemSingleRW<float> {
public:
  DataVectorLinearRW() : DataItemSingleRW(ItemCode::kBodyForceVariable, ItemCode::kBodyForce) {}
  bool IsZeroAll() const override;
  bool IsNonZero() const override { return !IsZeroAll(); }
  void LoadFromItem(const LabelItemCursor& cursor) override;
  void StoreToItem(LabelData& record) const override;
  DataItemLinearRW parts[2];
};

/// Radiation: emissivity (part 1) and ambient temperature (part 0).
class DataEdgeRadRW : public DataItemSingleRW<float> {
public:
  DataEdgeRadRW() : DataItemSingleRW(ItemCode::kEdgeRadiationVariable, ItemCode::kEdgeRadiation) {}
  void LoadFromItem(const LabelItemCursor& cursor) override;
  void StoreToItem(LabelData& record) const override;
  DataItemSingleRW<float> coefficient;
  DataItemTemperatureRW<float> ambient;
};

/// Convection: film coefficient (part 1) and ambient temperature (part 0).
class DataEdgeThirdRW : public DataItemSingleRW<float> {
public:
  DataEdgeThirdRW() : DataItemSingleRW(ItemCode::kEdgeConvectionVariable, ItemCode::kEdgeConvection) {}
  void LoadFromItem(const LabelItemCursor& cursor) override;
  void StoreToItem(LabelData& record) const override;
  DataItemSingleRW<float> coefficient;
  DataItemTemperatureRW<float> ambient;
};

/// A block source with its mode field (bits 0-2).
class DataAreaSourceRW : public DataItemSingleRW<float> {
public:
  DataAreaSourceRW() : DataItemSingleRW(ItemCode::kAreaSourceVariable, ItemCode::kAreaSource) {}
  bool IsZero() const override;
  virtual bool EqualsSource(const DataAreaSourceRW& other) const;
  virtual void LoadSource(const LabelItemCursor& cursor, bool withMode);
  void StoreToItem(LabelData& record) const override;
  std::int16_t mode = 0;
};

/// A sinusoidal source: mode field and two parts (value and phase).
class DataAreaSourceTrigRW : public DataAreaSourceRW {
public:
  bool IsZero() const override;
  bool EqualsSource(const DataAreaSourceRW& other) const override;
  void LoadSource(const LabelItemCursor& cursor, bool withMode) override;
  void StoreToItem(LabelData& record) const override;
  DataItemSingleRW<float> parts[2];
};

/// A linear part and a second part (AC potentials).
class DataLinearTrigRW : public DataItemSingleRW<float> {
public:
  DataLinearTrigRW() : DataItemSingleRW(ItemCode::kEdgeFixedVariable, ItemCode::kEdgeFixed) {}
  bool IsZeroAll() const override { return linear.IsZeroAll(); }
  bool IsNonZero() const override { return !IsZeroAll(); }
  void LoadFromItem(const LabelItemCursor& cursor) override;
  void StoreToItem(LabelData& record) const override;
  DataItemLinearRW linear;
  DataItemSingleRW<float> second;
};

/// Reads and writes the stored curve payload of an editable curve (count, four limits, knots
/// of five floats); reading is bounded by the payload and sets the cached value to the first y.
void ReadCurvePayload(ItemDataStreamIn& in, CSpline& curve);
void WriteCurvePayload(ItemDataStreamOut& out, const CSpline& curve);

/// Magnitude (codes 41, 40) and angle in degrees; stored as Cartesian floats under 40 when
/// both are constants.
struct DataItemPairRW {
  DataItemSingleRW<float> magnitude{ItemCode::kDirectionVariable, ItemCode::kDirection};
  DataItemSingleRW<float> angle;
  void LoadFromItem(const LabelItemCursor& cursor);
  void StoreToItem(LabelData& record) const;
  /// (m cos a, m sin a); a formula error shows message 30042 and gives (0, 0).
  std::pair<float, float> PolarToCartesian() const;
  /// The same without a message box (for automation clients): a formula error gives none,
  /// with the formula's error text in *error.
  std::optional<std::pair<float, float>> PolarToCartesian(std::string* error) const;
  void SetFromCartesian(float x, float y);
  void SetFromCartesian(double x, double y);
};

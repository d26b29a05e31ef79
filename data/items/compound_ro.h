#pragma once
// Read-only items that combine several values in one stored label item (boundary conditions
// of heat transfer, sinusoidal sources, two-part linear items, value-and-temperature pairs,
// polar vectors) and the raw triple of code 80.
#include <utility>

#include "core/numerics/physical_constants.h"
#include "data/items/data_item.h"
#include "data/kinds/item_codes.h"

/// The Stefan-Boltzmann constant (W/(m^2 K^4)), the scale of the emissivity part.
inline constexpr double kStefanBoltzmann = kv::physics::kStefanBoltzmann;

/// Radiation: emissivity (value times sigma) and ambient temperature; stored code 131 or 130.
class DataEdgeRadRO : public DataItemSingleRO<float> {
public:
  DataEdgeRadRO() : DataItemSingleRO(ItemCode::kEdgeRadiationVariable) {}
  void SetContext(double t, double x, double y) override;
  bool IsZero() const override { return emissivity.IsZero(); }
  void LoadFromItem(const LabelItemCursor& cursor) override;
  DataItemSingleRO<float> emissivity{ItemCode::kNone, kStefanBoltzmann};
  DataItemTemperatureRO<float> ambient;
};

/// Convection: film coefficient and ambient temperature; stored code 122 or 121.
class DataEdgeThirdRO : public DataItemSingleRO<float> {
public:
  DataEdgeThirdRO() : DataItemSingleRO(ItemCode::kEdgeConvectionVariable) {}
  void SetContext(double t, double x, double y) override;
  bool IsZero() const override { return coefficient.IsZero(); }
  void LoadFromItem(const LabelItemCursor& cursor) override;
  DataItemSingleRO<float> coefficient;
  DataItemTemperatureRO<float> ambient;
};

/// A sinusoidal source: flag word, amplitude part and phase part (degrees).
class DataAreaSourceTrigRO : public DataAreaSourceRO {
public:
  DataAreaSourceTrigRO() : DataAreaSourceRO(ItemCode::kAreaSource) {}
  bool IsZero() const override { return false; }
  void LoadSource(const LabelItemCursor& cursor, bool withMode) override;
  DataItemSingleRO<float> amplitude;
  DataItemSingleRO<float> phase;
};

/// A linear part and a second part; stored code 101 or 100.
class DataLinearTrigRO : public DataItemSingleRO<float> {
public:
  DataLinearTrigRO() : DataItemSingleRO(ItemCode::kEdgeFixedVariable) {}
  bool IsZero() const override { return false; }
  void LoadFromItem(const LabelItemCursor& cursor) override;
  DataItemLinearRO linear;
  DataItemSingleRO<float> second;
};

/// Thermal strain of a stress block label; stored code 61 (with a parts' mode word) or 60:
/// three expansion coefficients (1/K along x, y and the third axis), then the temperature
/// difference over the stress-free state and the reference temperature.
class DataStrainRO : public DataItemSingleRO<float> {
public:
  DataStrainRO() : DataItemSingleRO(ItemCode::kThermalStrainVariable) {}
  bool IsZero() const override { return alpha[0] == 0 && alpha[1] == 0 && alpha[2] == 0; }
  void LoadFromItem(const LabelItemCursor& cursor) override;
  /// The temperature difference at a point as a kelvin difference (a Fahrenheit formula
  /// scaled by 5/9).
  double DifferenceAt(double t, double x, double y) const;
  float alpha[3] = {0, 0, 0};
  DataItemTemperatureRO<float> temperatures[2];
};

/// A vector of two linear components (body force of a stress block label); stored code 71
/// (with a parts' mode word) or 70.
class DataVectorLinearRO : public DataItemSingleRO<float> {
public:
  DataVectorLinearRO() : DataItemSingleRO(ItemCode::kBodyForceVariable) {}
  bool IsZero() const override { return parts[0].IsZeroAll() && parts[1].IsZeroAll(); }
  void LoadFromItem(const LabelItemCursor& cursor) override;
  DataItemLinearRO parts[2];
};

/// A value with the temperature at which it is looked up.
struct DataItemPairRO {
  DataItemSingleRO<float> value{ItemCode::kSecondMaterialAlt};
  DataItemTemperatureRO<float> temperature{ItemCode::kTemperature};
  double TemperatureAt(double x, double y, double t) const {
    return temperature.GetValue(t, x, y, kUnset);
  }
  float ValueAtOwnTemperature() const;
};

/// A vector as magnitude and angle (degrees); stored as code 40 (Cartesian floats) or 41.
struct DataItemPolarRO {
  DataItemPolarRO() = default;
  explicit DataItemPolarRO(const float v[2]);
  void LoadFromItem(const LabelItemCursor& cursor);
  std::pair<float, float> CartesianAt(double t, double x, double y) const;
  std::pair<float, float> Cartesian() const { return CartesianAt(0, 0, 0); }
  bool Equals(const DataItemPolarRO& other) const {
    return magnitude.EqualsValue(other.magnitude) && angle.EqualsValue(other.angle);
  }
  DataItemSingleRO<float> magnitude;
  DataItemSingleRO<float> angle;
};

/// Three floats stored raw under code 80.
struct FloatTriple {
  float v[3] = {0, 0, 0};
  void Clear() { v[0] = v[1] = v[2] = 0; }
  bool IsNonzero() const { return v[0] != 0 || v[1] != 0 || v[2] != 0; }
  double First() const { return v[0]; }
  double Second() const { return v[1]; }
  double Third() const { return v[2]; }
  void SetFirst(double a) { v[0] = static_cast<float>(a); }
  void SetSecond(double a) { v[1] = static_cast<float>(a); }
  void SetThird(double a) { v[2] = static_cast<float>(a); }
  /// Copies at most 12 payload bytes from the cursor's item.
  void Load(const LabelItemCursor& cursor);
  /// Appends an item of tag 80 with the three floats.
  void Store(struct LabelData& record) const;
};

float DataItemValueAt(const DataItemSingleRO<float>& item, double T, double x, double y,
                      double t);
float DataItemValueAtArgument(const DataItemSingleRO<float>& item, double T);
/// A curve, a formula or a non-zero default value.
bool DataItemIsNonzero(const DataItemSingleRO<float>& item);

#pragma once
// The data of one label of one kind of analysis as the editors and automation objects work on
// it: fields and read-write items loaded from a label record's items and stored back into it.
// Loading tolerates anything (unknown codes are skipped, a later item of a code replaces an
// earlier one, raw payloads are cut to their field). Temperatures are held in the display unit
// between loading and storing; storing converts the record's own items back to kelvin.
#include <cstdint>

#include "core/numerics/physical_constants.h"
#include "data/curves/spline.h"
#include "data/items/compound_ro.h"
#include "data/items/data_item_rw.h"

struct LabelData;

/// Two floats: x and y components, or the polar components when the polar flag is set.
struct FloatPair {
  float x = 0, y = 0;
  bool operator==(const FloatPair&) const = default;
};
/// True when not nonlinear, x is not 0 and x differs from y.
bool IsAnisotropic(const FloatPair& pair, bool nonlinear);

/// The stored pair of an isotropic material given relative to vacuum: the permittivity (F/m)
/// of a relative permittivity, the reluctivity (m/H) of a relative permeability.
inline FloatPair StoredPermittivityPair(double relative) {
  const float v = kv::physics::StoredPermittivity(relative);
  return {v, v};
}
inline FloatPair StoredReluctivityPair(double relative) {
  const float v = kv::physics::StoredReluctivity(relative);
  return {v, v};
}

struct BlockDataES {
  std::int32_t polar = 0;
  FloatPair permittivity;                          ///< absolute (F/m)
  DataItemSingleRW<float> chargeDensity{21, 20};   ///< C/m^3
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label);
};

struct BlockDataMS {
  struct Extra {
    std::int32_t flag = 0;
    float f[3] = {0, 0, 0};
  };
  std::int32_t nonlinear = 0;
  std::int32_t polar = 0;
  std::int32_t sourceFlag0 = 0, sourceFlag2 = 0, sourceFlag1 = 0;
  FloatPair permeability;  ///< reciprocal absolute permeability of each component (m/H), 0 for none
  DataAreaSourceRW source;
  DataItemPairRW coerciveForce;
  CSpline bhCurve;
  DataItemSingleRW<float> conductivity{51, 50};
  DataItemTemperatureRW<float> temperature{70, 0};
  Extra extra;
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label);
  bool Differs(const BlockDataMS& other) const;
};

struct BlockDataHE {
  FloatPair permeability;  ///< reciprocal absolute permeability of each component (m/H)
  std::int32_t nonlinear = 0;
  std::int32_t polar = 0;
  CSpline effectiveCurve;
  CSpline bhCurve;
  std::int32_t sourceFlag0 = 0, sourceFlag1 = 0;
  DataItemSingleRW<float> conductivity{51, 50};
  DataItemTemperatureRW<float> temperature{70, 0};
  DataAreaSourceTrigRW source;
  FloatTriple lossCoefficients;
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label);
  bool Equals(const BlockDataHE& other) const;
  bool Differs(const BlockDataHE& other) const { return !Equals(other); }
  bool IsEmpty() const { return !nonlinear && permeability.x == 0; }
  bool IsNonlinear() const { return nonlinear != 0; }
  /// The effective curve computed from the B-H curve.
  void UpdateEffectiveCurve(double value);
};

struct BlockDataHT {
  std::int32_t polar = 0;
  std::int32_t nonlinear = 0;
  std::int32_t capacityNonlinear = 0;
  FloatPair conductivity;                       ///< W/(m K)
  DataItemSingleRW<float> heatSource{21, 20};   ///< W/m^3
  float specificHeat = 0;                       ///< J/(kg K)
  float density = 0;                            ///< kg/m^3
  CSpline conductivityCurve;
  CSpline capacityCurve;
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label);
  bool Differs(const BlockDataHT& other) const;
};

struct BlockDataSA {
  std::int32_t polar = 0;
  float elasticity[7] = {};  ///< E[3] (Pa), nu[3], G (Pa)
  DataStrainRW thermalStrain;
  DataVectorLinearRW bodyForce;
  float allowable[6] = {};   ///< allowable stresses (Pa)
  void LoadFromLabel(const LabelData& label, bool temperatureDifference);
  void StoreToLabel(LabelData& label, bool temperatureDifference);
  bool Differs(const BlockDataSA& other) const;
};

struct BlockDataCF {
  FloatPair conductivity;  ///< S/m
  std::int32_t nonlinear = 0;
  std::int32_t polar = 0;  ///< stored as code 1 and read back from it
  DataItemTemperatureRW<float> temperature{70, 0};
  CSpline conductivityCurve;
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label);
  bool Equals(const BlockDataCF& other) const;
  bool IsEmpty() const { return !nonlinear && conductivity.x == 0; }
  bool IsNonlinear() const { return nonlinear != 0; }
};

struct BlockDataEC {
  std::int32_t polar = 0;
  FloatPair first;
  FloatPair second;
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label) const;
};

struct BlockDataTV {
  BlockDataTV() = default;
  /// Copies flags and floats; the copy starts with empty curves (the editor edits the
  /// loaded record's curves in place).
  BlockDataTV(const BlockDataTV& other);
  BlockDataTV& operator=(const BlockDataTV& other);
  std::int32_t polar = 0;
  std::int32_t firstNonlinear = 0;
  std::int32_t secondNonlinear = 0;
  FloatPair permittivity;  ///< absolute (F/m)
  FloatPair conductivity;  ///< S/m
  CSpline permittivityCurve;
  CSpline conductivityCurve;
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label) const;
  bool Equals(const BlockDataTV& other) const;
};

/// Condition codes of edge and vertex records: 0 none, 1 and 2 with values, 3-5 without.
struct EdgeDataES {
  std::int32_t condition = 0;
  DataItemLinearRW potential{101, 100};
  DataItemSingleRW<float> surfaceCharge{111, 110};
  void LoadFromLabel(const LabelData& label);
  /// In a vertex list (list 2) conditions 1 and 2 are written in the vertex form.
  void StoreToLabel(LabelData& label) const;
};

struct VertexDataES {
  std::int32_t condition = 0;
  DataItemSingleRW<float> potential{201, 200};
  DataItemSingleRW<float> pointCharge{211, 210};
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label) const;
};

struct EdgeDataMS {
  std::int32_t condition = 0;
  DataItemLinearRW potential{101, 100};
  DataItemSingleRW<float> unused{111, 110};  ///< neither loaded nor stored
  DataItemSingleRW<float> second{111, 110};
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label) const;
};

using VertexDataMS = VertexDataES;

struct EdgeDataHE {
  std::int32_t condition = 0;
  DataLinearTrigRW potential;
  DataItemMultiRW<2> surfaceCurrent{111, 110};
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label) const;
};

struct VertexDataHE {
  std::int32_t condition = 0;
  DataItemMultiRW<2> potential{201, 200};
  DataItemMultiRW<2> pointCurrent{211, 210};
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label) const;
};

struct EdgeDataHT {
  std::int32_t condition = 0;
  std::int32_t fluxFlags = 0;  ///< bit 0 heat flux, bit 1 convection, bit 2 radiation
  DataItemLinearTemperatureRW<float> temperature{101, 100};
  DataItemSingleRW<float> heatFlux{111, 110};
  DataEdgeThirdRW convection;
  DataEdgeRadRW radiation;
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label);
};

struct VertexDataHT {
  std::int32_t condition = 0;
  DataItemTemperatureRW<float> temperature{201, 200};
  DataItemSingleRW<float> heatSource{211, 210};
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label);
};

struct EdgeDataSA {
  std::int32_t polar = 0;
  std::int32_t fixedX = 0, fixedY = 0;
  float displacementX[3] = {0, 0, 0}, displacementY[3] = {0, 0, 0};
  DataItemLinearRW pressure{171, 170};
  DataItemMultiRW<2> surfaceForce{162, 160};
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label);
};

struct VertexDataSA {
  std::int32_t polar = 0;
  std::int32_t fixedX = 0, fixedY = 0;
  float displacement[2] = {0, 0};  ///< x, y (m)
  float springX[2] = {0, 0}, springY[2] = {0, 0};  ///< {stiffness, displacement}
  DataItemMultiRW<2> pointForce{232, 230};
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label);
};

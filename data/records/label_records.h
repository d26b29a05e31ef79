#pragma once
// The data of one label of one kind of analysis as the editors and automation objects work on
// it: fields and read-write items loaded from a label record's items and stored back into it.
// Loading tolerates anything (unknown codes are skipped, a later item of a code replaces an
// earlier one, raw payloads are cut to their field). Temperatures are held in the display unit
// between loading and storing; storing converts the record's own items back to kelvin.
#include <cstdint>

#include "core/numerics/physical_constants.h"
#include "data/curves/curve_table.h"
#include "data/curves/spline.h"
#include "data/items/compound_ro.h"
#include "data/items/data_item.h"
#include "data/items/data_item_rw.h"
#include "data/kinds/item_codes.h"
#include "common/problem_kind.h"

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
  DataItemSingleRW<float> chargeDensity{ItemCode::kSourceVariable, ItemCode::kSource};   ///< C/m^3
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
  DataItemSingleRW<float> conductivity{ItemCode::kSecondMaterialAlt, ItemCode::kSecondMaterial};
  DataItemTemperatureRW<float> temperature{ItemCode::kTemperature, ItemCode::kNone};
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
  DataItemSingleRW<float> conductivity{ItemCode::kSecondMaterialAlt, ItemCode::kSecondMaterial};
  DataItemTemperatureRW<float> temperature{ItemCode::kTemperature, ItemCode::kNone};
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
  DataItemSingleRW<float> heatSource{ItemCode::kSourceVariable, ItemCode::kSource};   ///< W/m^3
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
  /// True when the members differ along the axes: the elastic constants to 5 digits (G
  /// against the isotropic E / (2 (1 + nu))), expansion and allowable stresses exactly, or a
  /// third allowable stress is set.
  bool IsAnisotropic() const;
};

struct BlockDataCF {
  FloatPair conductivity;  ///< S/m
  std::int32_t nonlinear = 0;
  std::int32_t polar = 0;  ///< stored as the polar material code and read back from it
  DataItemTemperatureRW<float> temperature{ItemCode::kTemperature, ItemCode::kNone};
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
  DataItemLinearRW potential{ItemCode::kEdgeFixedVariable, ItemCode::kEdgeFixed};
  DataItemSingleRW<float> surfaceCharge{ItemCode::kEdgeLoadVariable, ItemCode::kEdgeLoad};
  void LoadFromLabel(const LabelData& label);
  /// In a vertex list (list 2) conditions 1 and 2 are written in the vertex form.
  void StoreToLabel(LabelData& label) const;
};

struct VertexDataES {
  std::int32_t condition = 0;
  DataItemSingleRW<float> potential{ItemCode::kVertexFixedVariable, ItemCode::kVertexFixed};
  DataItemSingleRW<float> pointCharge{ItemCode::kVertexLoadVariable, ItemCode::kVertexLoad};
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label) const;
};

struct EdgeDataMS {
  std::int32_t condition = 0;
  DataItemLinearRW potential{ItemCode::kEdgeFixedVariable, ItemCode::kEdgeFixed};
  /// Neither loaded nor stored.
  DataItemSingleRW<float> unused{ItemCode::kEdgeLoadVariable, ItemCode::kEdgeLoad};
  DataItemSingleRW<float> second{ItemCode::kEdgeLoadVariable, ItemCode::kEdgeLoad};
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label) const;
};

using VertexDataMS = VertexDataES;

struct EdgeDataHE {
  std::int32_t condition = 0;
  DataLinearTrigRW potential;
  DataItemMultiRW<2> surfaceCurrent{ItemCode::kEdgeLoadVariable, ItemCode::kEdgeLoad};
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label) const;
};

struct VertexDataHE {
  std::int32_t condition = 0;
  DataItemMultiRW<2> potential{ItemCode::kVertexFixedVariable, ItemCode::kVertexFixed};
  DataItemMultiRW<2> pointCurrent{ItemCode::kVertexLoadVariable, ItemCode::kVertexLoad};
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label) const;
};

struct EdgeDataHT {
  std::int32_t condition = 0;
  std::int32_t fluxFlags = 0;  ///< bit 0 heat flux, bit 1 convection, bit 2 radiation
  DataItemLinearTemperatureRW<float> temperature{ItemCode::kEdgeFixedVariable, ItemCode::kEdgeFixed};
  DataItemSingleRW<float> heatFlux{ItemCode::kEdgeLoadVariable, ItemCode::kEdgeLoad};
  DataEdgeThirdRW convection;
  DataEdgeRadRW radiation;
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label);
};

struct VertexDataHT {
  std::int32_t condition = 0;
  DataItemTemperatureRW<float> temperature{ItemCode::kVertexFixedVariable, ItemCode::kVertexFixed};
  DataItemSingleRW<float> heatSource{ItemCode::kVertexLoadVariable, ItemCode::kVertexLoad};
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label);
};

struct EdgeDataSA {
  std::int32_t polar = 0;
  std::int32_t fixedX = 0, fixedY = 0;
  float displacementX[3] = {0, 0, 0}, displacementY[3] = {0, 0, 0};
  DataItemLinearRW pressure{ItemCode::kEdgePressureVariable, ItemCode::kEdgePressure};
  DataItemMultiRW<2> surfaceForce{ItemCode::kEdgeForceVariable, ItemCode::kEdgeForce};
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label);
};

struct VertexDataSA {
  std::int32_t polar = 0;
  std::int32_t fixedX = 0, fixedY = 0;
  float displacement[2] = {0, 0};  ///< x, y (m)
  float springX[2] = {0, 0}, springY[2] = {0, 0};  ///< {stiffness, displacement}
  DataItemMultiRW<2> pointForce{ItemCode::kVertexForceVariable, ItemCode::kVertexForce};
  void LoadFromLabel(const LabelData& label);
  void StoreToLabel(LabelData& label);
};

// ---- Labels as the solvers and the post-processing read them
//
// One read of a label's items into the read-only record of its kind of label, with the items in
// the stored units, which are those of the equations (permittivity F/m, reluctivity m/H,
// conductivities S/m, temperatures K; the emissivity item carries the radiation constant as its
// scale). The older combined forms are converted here, into the items of their newer forms.
// A later item of a code replaces what an earlier one set; flags of presence stay set.

/// A block label: material, conductivity and temperature, sources, magnetisation, capacity.
struct StoredBlockLabel {
  char name[17] = {};
  // Material (kMaterial, kMaterialPolar): a pair or a curve table.
  bool material = false;         ///< a material item
  bool polar = false;            ///< a polar material item
  bool anyCurve = false;         ///< some material item has the curve bit
  bool anyCurveTable = false;    ///< some material item has the curve and table bits
  std::uint16_t materialTag = 0; ///< the tag word of the last material item
  std::size_t materialBytes = 0; ///< the payload size of the last material item (a whole pair: 8)
  /// The last material item that is no curve table, at most 8 bytes. DC conduction with a
  /// conductivity depending on temperature: the conductivity at the label's own temperature.
  FloatPair pair;
  CurveTable curve;              ///< the last material curve table (not for DC conduction)
  // Conductivity (kSecondMaterial, kSecondMaterialAlt) with its temperature item. DC
  // conduction: a material curve or formula is the conductivity item (`temperatureConductivity`).
  DataItemPairRO conductivity;
  bool temperatureConductivity = false;
  /// The last temperature item came after the material item read as the conductivity.
  bool temperatureFollowsMaterial = false;
  bool conductivityItem = false;  ///< a second-material item read as the conductivity item
  // AC conduction, transient electric: the second pair (second-material items), transient
  // electric also as a curve table.
  bool second = false;
  bool anySecondCurveTable = false;
  std::uint16_t secondTag = 0;
  FloatPair secondPair;
  CurveTable secondCurve;
  // Sources (kSource, kSourceVariable, kConductorSource without mode field, kAreaSource and
  // kAreaSourceVariable with it): the scalar kinds fill `source`,
  // the AC kinds `acSource`.
  DataAreaSourceRO source{ItemCode::kSourceVariable};
  DataAreaSourceTrigRO acSource;
  bool hasSource = false;
  bool totalCurrent = false;      ///< a conductor source item, or mode bit 0 of a later area source
  bool separate = false;          ///< mode bit 1 of the last area source
  bool inverseRadius = false;     ///< mode bit 2 of the last area source
  bool anyTotalCurrent = false;   ///< a conductor source item or mode bit 0 of some area source
  bool anySeparate = false;       ///< mode bit 1 of some area source
  bool anyInverseRadius = false;  ///< mode bit 2 of some area source
  bool plainSource = false;       ///< a source item without mode field
  bool plainSourceCurve = false;  ///< the last such item has the curve bit
  bool modeSourceZero = false;    ///< the value (AC kinds: the amplitude) of the last area source is zero
  // Coercive force or polarisation.
  bool hasDirection = false;
  DataItemPolarRO direction;
  // Heat transfer: density, specific heat (as float or curve).
  float density = 0;
  bool capacity = false;
  std::uint16_t capacityTag = 0;
  float capacityValue = 0;        ///< the last specific heat as a float; 0 when it is a curve table
  CurveTable capacityCurve;       ///< the last specific heat curve table
  bool conductivityAfterCapacity = false;  ///< a conductivity item came after the last specific heat
  // AC magnetics: loss coefficients.
  FloatTriple lossCoefficients;

  bool LastMaterialIsCurve() const { return (materialTag & ItemTag::kCurve) != 0; }
  bool LastMaterialIsCurveTable() const {
    return (materialTag & ItemTag::kCurve) && (materialTag & ItemTag::kTable);
  }
};

/// An edge label of any kind.
struct StoredEdgeLabel {
  bool fixed = false;               ///< a prescribed potential or temperature
  bool load = false;                ///< a surface load
  DataItemLinearTemperatureRO<float> potential{ItemCode::kEdgeFixedVariable};  ///< scalar kinds
  DataItemSingleRO<float> surfaceLoad{ItemCode::kEdgeLoadVariable};           ///< scalar kinds
  DataLinearTrigRO acPotential;                       ///< AC kinds
  DataTrigRO acSurfaceLoad{ItemCode::kEdgeLoadVariable};  ///< AC kinds: amplitude, phase (degrees)
  // Heat exchange: convection and radiation items. The older combined form (kEdgeExchange)
  // {ambient temperature, film coefficient, third float} fills both items, the third float as
  // the emissivity (scaled by the radiation constant); it is also kept as stored, for the
  // readers that take the third float as the radiation coefficient itself.
  bool convectionGiven = false, radiationGiven = false;
  bool combinedExchange = false;
  float exchange[3] = {0, 0, 0};    ///< the last combined form as stored
  bool heatExchange = false;        ///< some exchange item with a non-zero coefficient
  DataEdgeThirdRO convection;
  DataEdgeRadRO radiation;
  bool tied = false;                ///< one common value on the edge
  bool matched = false;             ///< periodic or antiperiodic
  bool matchedSecond = false;       ///< antiperiodic
};

/// A vertex label of any kind.
struct StoredVertexLabel {
  bool fixed = false;               ///< a prescribed value
  bool load = false;                ///< a point load
  DataItemTemperatureRO<float> fixedValue{ItemCode::kVertexFixedVariable};       ///< scalar kinds
  DataItemSingleRO<float> pointLoad{ItemCode::kVertexLoadVariable};             ///< scalar kinds
  DataTrigRO acFixedValue{ItemCode::kVertexFixedVariable};                       ///< AC kinds
  DataTrigRO acPointLoad{ItemCode::kVertexLoadVariable};                        ///< AC kinds
};

/// Copies an item of a stored record into an item constructed with another code; like loading,
/// an item with a code of its own keeps it (the code selects how a curve is evaluated and
/// takes part in comparisons).
template <class Item>
void CopyItemKeepingCode(Item& target, const Item& stored) {
  const std::uint16_t code = static_cast<std::uint16_t>(target.tag & ItemTag::kCodeMask);
  target = stored;
  if (code != ItemCode::kNone)
    target.tag = static_cast<std::uint16_t>((target.tag & ~ItemTag::kCodeMask) | code);
}

void ReadStoredBlockLabel(StoredBlockLabel& record, const LabelData& label, ProblemKind kind);
void ReadStoredEdgeLabel(StoredEdgeLabel& record, const LabelData& label, ProblemKind kind);
void ReadStoredVertexLabel(StoredVertexLabel& record, const LabelData& label, ProblemKind kind);

/// A stress block label: elasticity, thermal strain, body force, allowable stresses.
struct StoredStressBlockLabel {
  char name[17] = {};
  bool elastic = false;           ///< elasticity given
  bool polar = false;             ///< elasticity along the polar axes
  float elasticity[7] = {};       ///< E[3] (Pa), nu[3], G (Pa), at most 28 bytes
  bool thermal = false;
  DataStrainRO thermalStrain;     ///< expansion coefficients, temperature difference, reference
  bool body = false;
  DataVectorLinearRO bodyForce;
  bool allowableGiven = false;
  float allowable[6] = {};        ///< allowable stresses (Pa); the older pair {a, b} as {a, a, 0, b, b, 0}
};

/// A stress edge label: fixed displacements, surface force, pressure.
struct StoredStressEdgeLabel {
  bool polar = false;             ///< a polar displacement or a polar constant force
  bool forceMarked = false;       ///< the surface force item carries the polar marker
  bool fixedX = false, fixedY = false;
  float displacementX[3] = {}, displacementY[3] = {};
  bool force = false;
  DataItemMultiRO<2> surfaceForce;
  bool pressureGiven = false;
  DataItemLinearRO pressure;
  bool matched = false, matchedSecond = false;
};

/// A stress vertex label: fixed displacements, point force, springs.
struct StoredStressVertexLabel {
  bool polar = false;             ///< a polar displacement, spring or constant force
  bool forceMarked = false;       ///< the point force item carries the polar marker
  bool fixedX = false, fixedY = false;
  float displacement[2] = {};     ///< x, y (m)
  bool force = false;
  DataItemMultiRO<2> pointForce;
  bool springXGiven = false, springYGiven = false;
  float springX[2] = {}, springY[2] = {};  ///< {stiffness, displacement}
};

void ReadStoredStressBlockLabel(StoredStressBlockLabel& record, const LabelData& label);
void ReadStoredStressEdgeLabel(StoredStressEdgeLabel& record, const LabelData& label);
void ReadStoredStressVertexLabel(StoredStressVertexLabel& record, const LabelData& label);

#pragma once
// The fixed numbers of stored label items. A stored item's tag word holds the item code in its
// low byte and the form of the value in its high bits. The codes are fixed by the data, model
// and results files; one code names the same role in every kind that uses it (the permittivity,
// permeability or conductivity of a block is its material item, for instance). Where a property
// has two codes, the constant is stored under the first (alternate) code and a formula or curve
// under the second (primary) one; for the block material and the stress conditions the second
// code marks the polar axes instead.
#include <cstdint>

/// Bits of the tag word of a stored item.
namespace ItemTag {
inline constexpr std::uint16_t kCurve = 0x8000;    ///< a curve: the value is nonlinear
inline constexpr std::uint16_t kTable = 0x4000;    ///< the value comes from the curve table
inline constexpr std::uint16_t kFormula = 0x2000;  ///< the payload is a formula text
inline constexpr std::uint16_t kMarker = 0x1000;   ///< a marker kept for a few codes
inline constexpr std::uint16_t kCodeMask = 0x00FF; ///< the item code
}  // namespace ItemTag

/// Item codes of label data: blocks 0-91, edges 100-181, vertices 200-243.
namespace ItemCode {
inline constexpr int kNone = 0;  ///< the code of an item not yet given one

// ---- Block items
inline constexpr int kMaterial = 0;        ///< main material: pair (x, y) or curve
inline constexpr int kMaterialPolar = 1;   ///< main material along the polar axes
inline constexpr int kEnteredBHCurve = 5;  ///< AC magnetics: the B-H curve as entered
inline constexpr int kSource = 20;         ///< block source (charge, current, heat): constant
inline constexpr int kSourceVariable = 21; ///< block source as formula or curve
inline constexpr int kCapacityOld = 30;    ///< older form of specific heat (density 1)
inline constexpr int kDensity = 31;        ///< heat transfer: density
inline constexpr int kCapacity = 32;       ///< heat transfer: specific heat, float or curve
inline constexpr int kDirection = 40;      ///< coercive force (magnitude and angle): constant
inline constexpr int kDirectionVariable = 41;  ///< coercive force as formula or curve
inline constexpr int kSecondMaterial = 50;     ///< conductivity, elasticity or second pair
/// The second material as formula or curve; for stress elasticity, along the polar axes.
inline constexpr int kSecondMaterialAlt = 51;
inline constexpr int kConductorSource = 60;  ///< older source form; stress: thermal strain
inline constexpr int kConductorSourceVariable = 61;  ///< stress: thermal strain as formula
inline constexpr int kAreaSource = 65;          ///< area source with its mode field
inline constexpr int kAreaSourceVariable = 66;  ///< area source with a mode mask
inline constexpr int kTemperature = 70;         ///< block temperature; stress: body force
inline constexpr int kBodyForceVariable = 71;   ///< stress: body force as formula
inline constexpr int kLossCoefficients = 80;    ///< AC magnetics: three floats
inline constexpr int kAllowableOld = 90;        ///< older form of the allowable stresses
inline constexpr int kAllowable = 91;           ///< stress: six allowable stresses
// Stress names of the shared block codes.
inline constexpr int kThermalStrain = kConductorSource;
inline constexpr int kThermalStrainVariable = kConductorSourceVariable;
inline constexpr int kBodyForce = kTemperature;

// ---- Edge items
inline constexpr int kEdgeFixed = 100;          ///< prescribed potential or temperature
inline constexpr int kEdgeFixedVariable = 101;  ///< prescribed value as formula
inline constexpr int kEdgeLoad = 110;           ///< surface charge, current or heat flux
inline constexpr int kEdgeLoadVariable = 111;   ///< surface load as formula or curve
inline constexpr int kEdgeExchange = 120;       ///< older heat exchange: Ta, alpha, epsilon
inline constexpr int kEdgeConvection = 121;     ///< film coefficient and ambient temperature
inline constexpr int kEdgeConvectionVariable = 122;  ///< the same with a mode mask
inline constexpr int kEdgeRadiation = 130;      ///< emissivity and ambient temperature
inline constexpr int kEdgeRadiationVariable = 131;  ///< the same with a mode mask
inline constexpr int kEdgeTie = 140;            ///< condition without a value (3)
inline constexpr int kEdgeFixedX = 150;         ///< stress: x displacement
inline constexpr int kEdgeFixedY = 151;         ///< stress: y displacement
inline constexpr int kEdgeFixedXPolar = 152;    ///< stress: displacement along the first polar axis
inline constexpr int kEdgeFixedYPolar = 153;    ///< stress: displacement along the second polar axis
inline constexpr int kEdgeForce = 160;          ///< stress: surface force, constant
inline constexpr int kEdgeForcePolar = 161;     ///< stress: surface force along the polar axes
inline constexpr int kEdgeForceVariable = 162;  ///< stress: surface force as formula
inline constexpr int kEdgePressure = 170;       ///< stress: pressure, constant
inline constexpr int kEdgePressureVariable = 171;  ///< stress: pressure as formula
inline constexpr int kEdgePeriodic = 180;       ///< matched edge, first set (condition 4)
inline constexpr int kEdgeAntiperiodic = 181;   ///< matched edge, second set (condition 5)

// ---- Vertex items
inline constexpr int kVertexFixed = 200;          ///< prescribed potential or temperature
inline constexpr int kVertexFixedVariable = 201;  ///< prescribed value as formula
inline constexpr int kVertexLoad = 210;           ///< point charge, current or heat source
inline constexpr int kVertexLoadVariable = 211;   ///< point load as formula
/// Stress: x displacement; magnetostatics: the block's extra item (flag and three floats).
inline constexpr int kVertexFixedX = 220;
/// Stress: y displacement; magnetostatics: the block's extra item with its flag set.
inline constexpr int kVertexFixedY = 221;
inline constexpr int kVertexFixedXPolar = 222;
inline constexpr int kVertexFixedYPolar = 223;
inline constexpr int kVertexForce = 230;          ///< stress: point force, constant
inline constexpr int kVertexForcePolar = 231;     ///< stress: point force along the polar axes
inline constexpr int kVertexForceVariable = 232;  ///< stress: point force as formula
inline constexpr int kVertexSpringX = 240;        ///< stress: spring {stiffness, displacement}
inline constexpr int kVertexSpringY = 241;
inline constexpr int kVertexSpringXPolar = 242;
inline constexpr int kVertexSpringYPolar = 243;
// Magnetostatics names of the shared codes 220 and 221 (a block item).
inline constexpr int kExtra = kVertexFixedX;
inline constexpr int kExtraFlagged = kVertexFixedY;

/// Block codes are below 100, edge codes 100-199, vertex codes from 200.
inline constexpr int kFirstEdgeCode = 100;
inline constexpr int kFirstVertexCode = 200;
}  // namespace ItemCode

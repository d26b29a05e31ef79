#pragma once
// The decisions of the label editors, apart from their windows: the range checks of the label
// pages with their message numbers, the exclusive condition boxes, the conversions between
// stored and shown material values, and for each kind and label type whether an accepted edit
// rewrites the label. All headless.
#include <cstdint>
#include <span>

#include "data/records/label_records.h"

namespace kv::data {

// Message numbers of the label pages.
inline constexpr unsigned kMsgPermittivity = 30000;     ///< below 0, or 0 while anisotropic
inline constexpr unsigned kMsgPermeability = 30006;     ///< below 0, or 0 while anisotropic
inline constexpr unsigned kMsgThermalConductivity = 30007;
inline constexpr unsigned kMsgConductivity = 30009;      ///< negative conductivity
inline constexpr unsigned kMsgFilmCoefficient = 30010;
inline constexpr unsigned kMsgEmissivity = 30011;
inline constexpr unsigned kMsgSpecificHeat = 30012;
inline constexpr unsigned kMsgDensity = 30013;
inline constexpr unsigned kMsgLossCoefficient = 30015;
inline constexpr unsigned kMsgYoung = 30001;
inline constexpr unsigned kMsgPoisson = 30002;
inline constexpr unsigned kMsgShearImplied = 30003;
inline constexpr unsigned kMsgShear = 30004;
inline constexpr unsigned kMsgAllowable = 30005;
inline constexpr unsigned kMsgCancelCurve = 30028;
inline constexpr unsigned kMsgConductivityPair = 30040;

/// A material value that must be at least 0, and non-zero while anisotropic: the message or 0.
unsigned CheckMaterialValue(float value, bool anisotropic, unsigned message);
/// A value that must not be negative: the message or 0.
unsigned CheckNotNegative(float value, unsigned message);
/// An emissivity between 0 and 1.
unsigned CheckEmissivity(float value);
/// Poisson's ratio in [0, 0.5).
unsigned CheckPoisson(float value);

/// Exclusive condition boxes: the first box checked now and not before stays the only one;
/// the result is the condition kind (index of the first checked box + 1, 0 for none).
int ResolveExclusiveBoxes(std::span<int> now, std::span<const int> before);

// Shown and stored material values, against the single-precision vacuum constants.
/// Permittivity F/m to relative and back (the pages' unit choice 0).
float ShownPermittivity(float stored);
float StoredFromShownPermittivity(float shown);
/// The page's f(v): a shown permeability to a reluctivity and back (v = 0 stays 0).
float ReluctivityFromShown(float shown, bool relative);
float ShownFromReluctivity(float reluctivity, bool relative);

// Whether an accepted edit rewrites the label (the copy against the loaded record).
bool BlockESChanged(const BlockDataES& copy, const BlockDataES& loaded);
bool EdgeESChanged(const EdgeDataES& copy, const EdgeDataES& loaded);
bool VertexESChanged(const VertexDataES& copy, const VertexDataES& loaded);
/// Reluctivities compared to 5 significant digits; a modified B-H curve counts.
bool BlockMSChanged(const BlockDataMS& copy, const BlockDataMS& loaded, bool curveModified);
bool EdgeMSChanged(const EdgeDataMS& copy, const EdgeDataMS& loaded);
bool EdgeHTChanged(const EdgeDataHT& copy, const EdgeDataHT& loaded);
bool VertexHTChanged(const VertexDataHT& copy, const VertexDataHT& loaded);
bool BlockECChanged(const BlockDataEC& copy, const BlockDataEC& loaded);
bool BlockCFChanged(const BlockDataCF& copy, const BlockDataCF& loaded);
bool EdgeHEChanged(const EdgeDataHE& copy, const EdgeDataHE& loaded);
bool VertexHEChanged(const VertexDataHE& copy, const VertexDataHE& loaded);

/// The result of an edit: 0 cancelled, 1 unchanged, -1 rewritten. Rewrites the label with
/// store when accepted and changed.
template <class Store>
int FinishLabelEdit(bool accepted, bool changed, Store store) {
  if (!accepted) return 0;
  if (!changed) return 1;
  store();
  return -1;
}

}  // namespace kv::data

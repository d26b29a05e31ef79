/*
 * Checks the values of label records, converts them between shown and stored form, and decides
 * whether an edited copy differs from the record it was loaded from. The checks return 0 or the
 * message number to show. Edge and vertex comparisons look at the condition first, then only at
 * the data that condition uses, so leftovers in unused fields don't count as a change. Block
 * records are compared by rules of their own.
 */
#include "data/editing/label_edits.h"

#include "kit/format/rounding.h"

namespace kv::data {

using kv::physics::kShownEpsilon0;
using kv::physics::kShownInverseEpsilon0;
using kv::physics::kShownInverseMu0;

unsigned CheckMaterialValue(float value, bool anisotropic, unsigned message) {
  // The negated test also catches NaN. Zero is accepted only for an isotropic material.
  if (!(value >= 0) || (value == 0 && anisotropic)) return message;
  return 0;
}

unsigned CheckNotNegative(float value, unsigned message) { return value >= 0 ? 0 : message; }

unsigned CheckEmissivity(float value) { return value >= 0 && value <= 1 ? 0 : kMsgEmissivity; }

// The upper bound is exclusive here, unlike emissivity: 0.5 itself is refused.
unsigned CheckPoisson(float value) { return value >= 0 && value < 0.5f ? 0 : kMsgPoisson; }

int ResolveExclusiveBoxes(std::span<int> now, std::span<const int> before) {
  int chosen = -1;
  // Looks for the first box that is set now but wasn't before; boxes beyond the end of before
  // count as clear. With before {1, 0, 0} and now {1, 1, 0} it finds index 1, now becomes {0, 1,
  // 0} and the result is 2.
  for (std::size_t k = 0; k < now.size(); ++k)
    if (now[k] && !(k < before.size() && before[k])) {
      chosen = static_cast<int>(k);
      break;
    }
  if (chosen >= 0)
    for (std::size_t k = 0; k < now.size(); ++k) now[k] = static_cast<int>(k) == chosen ? 1 : 0;
  // The result is 1-based so that 0 can mean no box is set. Without a newly set box, now stays as
  // it was.
  for (std::size_t k = 0; k < now.size(); ++k)
    if (now[k]) return static_cast<int>(k) + 1;
  return 0;
}

float ShownPermittivity(float stored) { return stored * kShownInverseEpsilon0; }
float StoredFromShownPermittivity(float shown) { return shown * kShownEpsilon0; }

float ReluctivityFromShown(float shown, bool relative) {
  if (shown == 0) return 0;
  const float inverse = 1.0f / shown;
  return relative ? inverse * kShownInverseMu0 : inverse;
}

// The conversion is its own inverse: with k for kShownInverseMu0, a relative 2 is stored as 0.5 k,
// and 1 / (0.5 k) times k gives 2 again, to float rounding.
float ShownFromReluctivity(float reluctivity, bool relative) { return ReluctivityFromShown(reluctivity, relative); }

bool BlockESChanged(const BlockDataES& copy, const BlockDataES& loaded) {
  // Two records with a zero x count as unchanged whatever their other fields hold.
  if (copy.permittivity.x == 0 && loaded.permittivity.x == 0) return false;
  return copy.polar != loaded.polar || !(copy.permittivity == loaded.permittivity) ||
         copy.chargeDensity.Differs(loaded.chargeDensity);
}

bool EdgeESChanged(const EdgeDataES& copy, const EdgeDataES& loaded) {
  if (copy.condition != loaded.condition) return true;
  if (copy.condition == 1) return copy.potential.Differs(loaded.potential);
  if (copy.condition == 2) return copy.surfaceCharge.Differs(loaded.surfaceCharge);
  return false;
}

bool VertexESChanged(const VertexDataES& copy, const VertexDataES& loaded) {
  if (copy.condition != loaded.condition) return true;
  if (copy.condition == 1) return copy.potential.Differs(loaded.potential);
  if (copy.condition == 2) return copy.pointCharge.Differs(loaded.pointCharge);
  return false;
}

bool BlockMSChanged(const BlockDataMS& copy, const BlockDataMS& loaded, bool curveModified) {
  if (curveModified) return true;
  // Compared to 5 digits, so last-place rounding doesn't count as an edit.
  if (!EqualToDigits(copy.permeability.x, loaded.permeability.x, 5) ||
      !EqualToDigits(copy.permeability.y, loaded.permeability.y, 5))
    return true;
  BlockDataMS a = copy, b = loaded;
  // Works on copies: permeability was settled above, and the curve's changed mark would by itself
  // make Differs report a difference.
  a.permeability = b.permeability;
  a.bhCurve.changed = 0;
  b.bhCurve.changed = 0;
  return a.Differs(b);
}

bool EdgeMSChanged(const EdgeDataMS& copy, const EdgeDataMS& loaded) {
  if (copy.condition != loaded.condition) return true;
  if (copy.condition == 1) return copy.potential.Differs(loaded.potential);
  if (copy.condition == 2) return copy.second.Differs(loaded.second);
  return false;
}

bool EdgeHTChanged(const EdgeDataHT& copy, const EdgeDataHT& loaded) {
  if (copy.condition != loaded.condition) return true;
  if (copy.condition == 1) return copy.temperature.Differs(loaded.temperature);
  if (copy.condition != 2) return false;
  // Once the flags are known to be equal, testing the bits of copy alone is enough; parts whose
  // bit is clear are skipped.
  if (copy.fluxFlags != loaded.fluxFlags) return true;
  if ((copy.fluxFlags & 1) && copy.heatFlux.Differs(loaded.heatFlux)) return true;
  if ((copy.fluxFlags & 2) && (copy.convection.Differs(loaded.convection) ||
                               copy.convection.coefficient.Differs(loaded.convection.coefficient) ||
                               copy.convection.ambient.Differs(loaded.convection.ambient)))
    return true;
  if ((copy.fluxFlags & 4) && (copy.radiation.Differs(loaded.radiation) ||
                               copy.radiation.coefficient.Differs(loaded.radiation.coefficient) ||
                               copy.radiation.ambient.Differs(loaded.radiation.ambient)))
    return true;
  return false;
}

bool VertexHTChanged(const VertexDataHT& copy, const VertexDataHT& loaded) {
  if (copy.condition != loaded.condition) return true;
  if (copy.condition == 1) return copy.temperature.Differs(loaded.temperature);
  if (copy.condition == 2) return copy.heatSource.Differs(loaded.heatSource);
  return false;
}

bool BlockECChanged(const BlockDataEC& copy, const BlockDataEC& loaded) {
  if (copy.first.x == 0 && loaded.first.x == 0) return false;
  return copy.polar != loaded.polar || !(copy.first == loaded.first) || !(copy.second == loaded.second);
}

bool BlockCFChanged(const BlockDataCF& copy, const BlockDataCF& loaded) { return !copy.Equals(loaded); }

namespace {
bool PartsDiffer(const DataItemSingleRW<float>& a, const DataItemSingleRW<float>& b) { return a.Differs(b); }
}  // namespace

bool EdgeHEChanged(const EdgeDataHE& copy, const EdgeDataHE& loaded) {
  if (copy.condition != loaded.condition) return true;
  // The parts are compared one by one as well, so the result doesn't rest on the outer Differs
  // covering them.
  if (copy.condition == 1)
    return copy.potential.Differs(loaded.potential) || PartsDiffer(copy.potential.linear, loaded.potential.linear) ||
           PartsDiffer(copy.potential.second, loaded.potential.second);
  if (copy.condition == 2)
    return copy.surfaceCurrent.Differs(loaded.surfaceCurrent) ||
           PartsDiffer(copy.surfaceCurrent.parts[0], loaded.surfaceCurrent.parts[0]) ||
           PartsDiffer(copy.surfaceCurrent.parts[1], loaded.surfaceCurrent.parts[1]);
  return false;
}

bool VertexHEChanged(const VertexDataHE& copy, const VertexDataHE& loaded) {
  if (copy.condition != loaded.condition) return true;
  const DataItemMultiRW<2>* a = copy.condition == 1 ? &copy.potential : copy.condition == 2 ? &copy.pointCurrent : nullptr;
  const DataItemMultiRW<2>* b = copy.condition == 1 ? &loaded.potential : &loaded.pointCurrent;
  // Any condition but 1 and 2 has no data to compare; b is then set but not used.
  if (!a) return false;
  return a->Differs(*b) || PartsDiffer(a->parts[0], b->parts[0]) || PartsDiffer(a->parts[1], b->parts[1]);
}

}  // namespace kv::data

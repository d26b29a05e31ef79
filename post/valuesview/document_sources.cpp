/*
 * Answers the Values window's point and contour queries by passing them to the general or the
 * stress results document.
 */
#include "post/valuesview/document_sources.h"

#include "post/values/stress_integrals.h"

namespace kv::post::valuesview {

double DocumentLocalSource::UnitsPerMetre() const {
  const double metres = LengthUnitFactor(doc_.LengthUnit());
  // A factor that is not positive falls back to 1, which avoids dividing by zero.
  return metres > 0 ? 1 / metres : 1;
}

std::vector<float> DocumentLocalSource::Evaluate(double x, double y) {
  const MeshLocation at = doc_.LocateInMesh(x, y);
  // Outside the mesh the list keeps its full length, filled with kNoValue, so an index by quantity
  // stays valid.
  if (at.block < 0) return std::vector<float>(kLocalQuantityCount, static_cast<float>(kNoValue));
  const LocalValues v = doc_.ComputePointValues(static_cast<std::size_t>(at.block), doc_.RecordAt(at, x, y));
  return std::vector<float>(v.begin(), v.end());
}

std::vector<float> StressLocalSource::Evaluate(double x, double y) {
  // A closed document is answered here and never asked for a point.
  if (!doc_.IsOpen()) return std::vector<float>(DavuZaduzStress::kPointValueCount, static_cast<float>(kNoValue));
  const DavuZaduzStress::LocalValues v = doc_.EvaluateAtPoint(x, y);
  return std::vector<float>(v.begin(), v.end());
}

bool StressIntegralSource::IsApplicable(std::uint16_t flags) const {
  // A stress problem is linear.
  return values::IsIntegralApplicable(flags, contour_, GeometryClass(), false);
}

values::IntegralResult StressIntegralSource::Compute(std::uint32_t code) {
  return values::ComputeStressIntegralValue(doc_, contour_, code);
}

}  // namespace kv::post::valuesview

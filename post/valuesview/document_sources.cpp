#include "post/valuesview/document_sources.h"

namespace kv::post::valuesview {

double DocumentLocalSource::UnitsPerMetre() const {
  const double metres = LengthUnitFactor(doc_.LengthUnit());
  return metres > 0 ? 1 / metres : 1;
}

std::vector<float> DocumentLocalSource::Evaluate(double x, double y) {
  const MeshLocation at = doc_.LocateInMesh(x, y);
  if (at.block < 0) return std::vector<float>(kLocalQuantityCount, static_cast<float>(kNoValue));
  const LocalValues v = doc_.ComputePointValues(static_cast<std::size_t>(at.block), doc_.RecordAt(at, x, y));
  return std::vector<float>(v.begin(), v.end());
}

}  // namespace kv::post::valuesview

#pragma once
// The records of the stress family (kind 4) in their raw and final forms, encoded and decoded
// through the layout description. The raw record holds the block-data marker and the
// displacement (x, y) of every node in use as doubles; the final record the displacement and
// the strain triple (ex, ey, exy; exy the tensor component) of every vector slot as floats,
// then the import flag. Readers refuse records that do not fit (as the general records do).

#include <cstdint>
#include <vector>

#include "platform/base/io/file.h"
#include "results/results_layout.h"
#include "results/results_records.h"

namespace kv::post {

struct StrainTriple {
  double xx = 0, yy = 0, xy = 0;
};

/// A raw stress layer: the marker and one displacement per node of the layout.
struct StressRawLayer {
  std::int32_t marker = 0;
  std::vector<Vec2d> D;

  void Resize(const ResultsLayout& layout) { D.assign(layout.NodeCount(), Vec2d{}); }
};

/// A final stress layer: displacement per node, strain per vector slot, the import flag.
struct StressFinalLayer {
  std::vector<Vec2d> D;
  std::vector<StrainTriple> E;
  std::int32_t flag = 0;

  void Resize(const ResultsLayout& layout) {
    D.assign(layout.NodeCount(), Vec2d{});
    E.assign(layout.VectorCount(), StrainTriple{});
  }
};

void WriteStressRawLayer(kv::base::File& file, const ResultsLayout& layout, const StressRawLayer& layer);
void ReadStressRawLayer(kv::base::File& file, const ResultsLayout& layout, StressRawLayer& layer, std::uint64_t end);

void WriteStressFinalLayer(kv::base::File& file, const ResultsLayout& layout, const StressFinalLayer& layer);
/// The record must end exactly at end.
void ReadStressFinalLayer(kv::base::File& file, const ResultsLayout& layout, StressFinalLayer& layer, std::uint64_t end);

}  // namespace kv::post

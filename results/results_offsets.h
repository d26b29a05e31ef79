#pragma once
// Where each value of a final record of the general family lies: byte offsets, from the start
// of the entity sections (after the circuit section), of every node's U and X and of every
// vector slot's V and W. Derived from the same layout description the writer and reader walk,
// so a reader of single points (time trends) seeks where the writer put them.

#include <cstdint>
#include <vector>

#include "results/results_layout.h"

namespace kv::post {

struct GeneralRecordOffsets {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::vector<std::uint32_t> U, X;  ///< per node of the layout; kNone when not stored
  std::vector<std::uint32_t> V, W;  ///< per vector slot; a second-side slot without its own
                                    ///< vector (no interface) gives the first side's offset
  std::vector<std::uint32_t> Q;     ///< per block; kNone when not stored
  std::uint64_t entityBytes = 0;

  explicit GeneralRecordOffsets(const ResultsLayout& layout);
  GeneralRecordOffsets() = default;
};

/// Bytes of the circuit section of a record with n elements of a kind.
std::uint64_t CircuitSectionBytes(int kind, std::int32_t elements);

}  // namespace kv::post

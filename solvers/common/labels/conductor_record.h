#pragma once
// A conductor of the scalar solvers: a label with a given total current, or one block of a
// label whose blocks are conductors of their own. Its source current is an extra unknown of
// the layer, found by the conductor iteration.

#include <cstdint>

namespace SolverSpace {

struct BlockLabelRecord;

namespace ConductorFlag {
inline constexpr std::uint16_t kTotalCurrent = 0x1;  ///< given total current (label bit 0x200)
inline constexpr std::uint16_t kSeparate = 0x2;      ///< a block conductor of its own (label bit 0x400)
}  // namespace ConductorFlag

struct ConductorRecord {
  std::uint16_t flags = 0;
  BlockLabelRecord* label = nullptr;
  double area = 0;          ///< conductor area (first layer)
  double sourceValue = 0;   ///< the label's source at its current context
  double z = 0;             ///< target, then the iterate: source current
  double previousZ = 0;
  double v = 0;             ///< residual; the source current applied in a solve pass
  double previousV = 0;
  double m = 0;             ///< measured eddy current of the last pass
  void* branch = nullptr;   ///< circuit branch (kinds with a circuit)
  double weight = 0;        ///< W: sum of the node conductor weights

  bool TakesPart() const { return (flags & (ConductorFlag::kTotalCurrent | ConductorFlag::kSeparate)) != 0; }
};

}  // namespace SolverSpace

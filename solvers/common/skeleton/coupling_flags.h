#pragma once
// What the linked problems give the scalar solver, from the tags of the problem's links.

#include <cstdint>

struct ProblemProps;

namespace SolverSpace {

namespace Coupling {
inline constexpr std::uint32_t kInitialValues = 0x10;    ///< one initial value per node
inline constexpr std::uint32_t kSources = 0x08;          ///< one imported source value per node
inline constexpr std::uint32_t kLayered = 0x20;          ///< one linked record per time layer
inline constexpr std::uint32_t kBlockMaterial = 0x40;    ///< per-block material data
inline constexpr std::uint32_t kTemperatures = 0x80;     ///< one imported temperature per node
}  // namespace Coupling

/// The coupling flags of a problem's used links.
std::uint32_t CollectCouplingFlags(const ProblemProps& props);

}  // namespace SolverSpace

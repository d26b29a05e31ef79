/*
 * Turns the tags of a problem's links into one mask by OR-ing, so repeated tags and link order do
 * not matter and other tags add nothing.
 */
#include "solvers/common/skeleton/coupling_flags.h"

#include <algorithm>

#include "common/problem_kind.h"
#include "problem/props/problem_props.h"

namespace SolverSpace {

std::uint32_t CollectCouplingFlags(const ProblemProps& props) {
  std::uint32_t flags = 0;
  // A negative count gives no links, and one above the container's size is cut to it, which keeps
  // the index in range.
  const int count = std::clamp(props.linkCount, 0, static_cast<int>(props.links.size()));
  for (int i = 0; i < count; ++i) {
    const ProblemLink& link = props.links[static_cast<std::size_t>(i)];
    switch (link.tag) {
      case 20: flags |= props.kind == ProblemKind::TransientHeat ? Coupling::kInitialValues : Coupling::kTemperatures; break;
      case 25: flags |= Coupling::kInitialValues; break;
      case 30:
        flags |= Coupling::kSources;
        if (link.linkedKind == ProblemKind::TransientMagnetics) flags |= Coupling::kLayered;
        break;
      case 35: flags |= Coupling::kBlockMaterial; break;
      default: break;
    }
  }
  return flags;
}

}  // namespace SolverSpace

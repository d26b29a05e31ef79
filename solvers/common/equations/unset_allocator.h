#pragma once
// The solvers' large lists: the shared unset allocator under the solvers' names.

#include "platform/base/services/unset_allocator.h"

namespace SolverSpace {

using kv::base::AllocateBlock;
using kv::base::FreeBlock;
using kv::base::kHugePage;
using kv::base::kLargeBlock;
using kv::base::UnsetAllocator;
using kv::base::UnsetVector;

}  // namespace SolverSpace

#pragma once
// Lists of a volume mesh's size (millions of tetrahedra, facets, links) whose every element is
// written before it is read: sized without setting their elements, large ones on huge pages.

#include "platform/base/services/unset_allocator.h"

namespace kv::meshkit {

template <class T>
using LargeList = kv::base::UnsetVector<T>;

}  // namespace kv::meshkit

#pragma once
// Nodal gradients of the field vector: at every node of every meshed block, the symmetric
// gradient (d Fx/dx, d Fy/dy, the mean cross derivative) fitted by weighted least squares to the
// node's mesh neighbours (weight 1/r^3). A node shared by blocks of one label pools the sums of
// all of them; at an interface between labels each side keeps its own fit. Per metre.

#include <vector>

#include "post/document/results_document.h"
#include "post/values/numerics.h"

namespace kv::post::values {

/// Per block (empty for blocks that are not meshed), per node of the block's element table.
std::vector<std::vector<Tensor2f>> RecoverNodalGradients(const ResultsDocument& doc);

}  // namespace kv::post::values

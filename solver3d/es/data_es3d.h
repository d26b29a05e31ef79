#pragma once
// The electrostatic label data of a 3D problem: labels found by name in the list of their
// dimension (regions in the block labels, faces in the edge labels, edges in the vertex
// labels, vertices in the fourth list), decoded once and cached.

#include "solver3d/es/data_supplier.h"

#include <functional>
#include <memory>
#include <string>

class CProblemDoc;
struct LabelData;

namespace kv::solver {

/// Finds a label record by name and list kind (0 to 3); null when there is none.
using LabelFinder = std::function<const LabelData*(const std::string& name, int listKind)>;

/// The supplier over a label finder.
std::shared_ptr<DataSupplier3D> createDataSupplier3D(LabelFinder find);
/// The supplier over a problem's data labels, then its library labels.
std::shared_ptr<DataSupplier3D> createDataSupplier3D(const CProblemDoc& problem);

}  // namespace kv::solver

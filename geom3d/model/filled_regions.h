#pragma once
// Which regions the volume stage fills with tetrahedra. Nothing is solved in a region without
// a label (a cavity inside a conductor), so such a region keeps only the meshes of its faces,
// which bound the labelled regions around it. A model in which no region has a label yet is
// meshed whole, to be looked at.

#include "geom3d/model/model.h"

namespace kv::geom3d {

/// Whether the volume stage fills the user region with tetrahedra: when it has a label, or
/// when no region of the model has one. A hyper volume without a user region is filled.
bool fillsRegion(const Model& model, const UserEntity* region);

}  // namespace kv::geom3d

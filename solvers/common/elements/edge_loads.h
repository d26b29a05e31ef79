#pragma once
// The load contributions of one triangulation edge that the linear and the nonlinear scalar
// assembly share: the block's source density and its permanent magnetisation.

#include "solvers/common/elements/assemble_block.h"
#include "solvers/common/elements/element_geometry.h"

namespace SolverSpace {

/// Which form the source load of an edge takes.
struct EdgeSourceForm {
  bool axisymmetric = false;   ///< axisymmetric problem
  bool magnetic = false;       ///< magnetic kind (its axisymmetric source is weighted by 1/r)
  bool radialScale = false;    ///< axisymmetric source scaled by the edge's inverse mean radius
};

/// Adds the source density's share to the loads of t and u from the edge's one (boundary
/// segment) or two triangles; wSum is the sum of their weights W, wEdge the edge's inverse mean
/// radius (axisymmetric).
void AddEdgeSourceLoad(const BlockCoefficients& coef, SourceMode mode, const EdgeSourceForm& form, NodeCore& t,
                       NodeCore& u, const Triangle* tri, int triangles, double wSum, double wEdge);

/// Adds the magnetisation's share to the loads of t and u (boundary segments always, inner edges
/// in polar axes: the caller decides).
void AddEdgeMagnetisationLoad(const BlockCoefficients& coef, bool polar, NodeCore& t, NodeCore& u, const Triangle* tri,
                              int triangles);

}  // namespace SolverSpace

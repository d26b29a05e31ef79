#pragma once
// The solve step of one layer: reads the used edges' and blocks' mesh from the model file,
// the linked problem's data, assembles every block, condenses and factors the block
// interiors, applies the edge and vertex conditions and factors the edge chains and the
// coarse vertex system; on the first layer of a transient problem it writes the initial layer.

#include <cstddef>
#include <cstdint>

#include "platform/base/io/file.h"

namespace SolverSpace {

struct SolveContext;
struct SolverBlock;
struct NodeCore;
struct BlockCoefficients;

/// One layer's system; the model file stands at the start of the edge mesh data.
void SolveStep(SolveContext& ctx, kv::base::File& model);
/// Reads the inner nodes of every edge (used ones kept, others skipped).
void LoadEdgeNodes(SolveContext& ctx, kv::base::File& model);
/// Copies a block's boundary nodes into its ring; with allocate, every ring entry gets a new
/// boundary segment item as its first half-edge.
void GatherBlockBoundary(SolveContext& ctx, SolverBlock& block, bool allocate);
/// Reads a used block's edge items and inner nodes and links its rings: its bytes read,
/// DecodeBlockMesh, then FillBlockInnerValues.
void LoadBlockMesh(SolveContext& ctx, SolverBlock& block, kv::base::File& model);
/// The bytes of a block's mesh in the model file.
std::size_t BlockMeshBytes(const SolverBlock& block);
/// The block's own part of the gather with allocate: its ring sized, a boundary segment item as
/// every entry's first half-edge. Touches only the block's records.
void AllocateSegmentItems(SolverBlock& block);
/// A used block's edge items and inner nodes from its bytes, rings linked (after
/// AllocateSegmentItems). Touches only the block's records, so blocks decode in parallel.
void DecodeBlockMesh(const SolveContext& ctx, SolverBlock& block, const std::uint8_t* bytes);
/// The inner nodes' initial values and linked input (in block order: the linked input is read
/// in sequence).
void FillBlockInnerValues(SolveContext& ctx, SolverBlock& block);
/// Writes the ring back into the boundary nodes (the inverse of the gather).
void ScatterBlockBoundary(SolveContext& ctx, SolverBlock& block);
/// Positions the linked input and reads the block data and the vertices' values.
void ReadLinkedLayer(SolveContext& ctx);
/// One node's linked values.
void ReadLinkedNodeData(SolveContext& ctx, NodeCore& node);
/// Polls the stop request: throws kv::lib::Exception::Cancelled (silent stop) or
/// StopKeepingLayers.
void CheckSolveCancel(SolveContext& ctx);
/// The conductivity of a block's label at a node (its temperature), per radius in
/// axisymmetric problems; 1 when the label has no conductivity.
/// The coefficients and callbacks of a used block's label at the current time.
BlockCoefficients CoefficientsOf(SolveContext& ctx, SolverBlock& block);
double ConductivityAtNode(const SolveContext& ctx, const SolverBlock& block, const NodeCore& node);

}  // namespace SolverSpace

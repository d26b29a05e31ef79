#pragma once
// Picking in the harmonic results model: the node, edge or block under a point, and whether a
// point lies inside, on or outside a block's boundary. Coordinates in document units.

#include <cstdint>
#include <functional>

#include "post/harmonicdoc/harmonic_document.h"

namespace DavuZaduzEddy {

struct PickResult {
  int kind = 16;    ///< 2 node, 1 edge, 4 block, 16 nothing
  int object = -1;  ///< the vertex, edge or block index
};

/// 1 inside, 0 on the boundary, -1 outside (or the block has no boundary).
int ClassifyPoint(const ShowDoc& doc, int block, double x, double y);

/// True when P lies within t of the segment AB (between its ends); with snap P moves onto AB.
bool PointNearSegment(double& px, double& py, double ax, double ay, double bx, double by, double t, bool snap);

/// Nodes first (within 2 t), then edges (within t), then blocks in use, then unused blocks
/// that have a boundary and no container. t is t2 for nodes and edges marked 0x8, else t1.
PickResult PickModelObject(const ShowDoc& doc, double& x, double& y, double t1, double t2, bool snap);
/// The same over any results model (the stress results' too); inside (block, x, y) tells
/// whether a point lies in a block.
PickResult PickModelObjectIn(const kv::post::hs::ResultsModel& model, double& x, double& y, double t1, double t2,
                             bool snap, const std::function<bool(int block, double x, double y)>& inside);

}  // namespace DavuZaduzEddy

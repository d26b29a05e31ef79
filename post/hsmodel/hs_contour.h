#pragma once
// The walk of a contour part through the model copy of a harmonic or stress results document:
// the part is cut where it crosses a triangle side of a block in use, and each piece between
// two cuts is handed over with the block and triangle its midpoint lies in and the weights of
// its two ends in that triangle, so that both ends take the values the piece's triangle
// interpolates (also where an end lies on a block boundary). Pieces outside every block in
// use are passed over.

#include <functional>

#include "post/generaldoc/contour_geometry.h"
#include "post/hsmodel/hs_model.h"

namespace kv::post::hs {

struct ContourStep {
  int block = -1;
  Location at[2];      ///< the piece's triangle with each end's weights
  PointF point[2];     ///< the two ends
  double position[2];  ///< their positions along the part from its start
  PointF normal[2];    ///< the part's unit normal at each end (on the right of its direction)
};

using kv::post::PartPointAt;
/// Walks one part in order of position.
void WalkContourPart(const ResultsModel& model, const PartGeometry& part, const std::function<void(const ContourStep&)>& step);

}  // namespace kv::post::hs

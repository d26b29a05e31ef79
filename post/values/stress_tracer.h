#pragma once
// The contour tracer of the stress postprocessor: cuts one contour part (segment, arc or model
// edge) at every crossing with the mesh edges and nodes of the meshed blocks, so that every
// piece lies inside one triangle or along one mesh edge, and hands the pieces out block stretch
// by block stretch with the stress solution interpolated at both ends in the triangle the piece
// lies in. Stretches outside every meshed block (holes, unmeshed blocks) are skipped.
//
// Along a mesh edge between two blocks the mode chooses the block: with bit 0 set the block on
// the right of the direction of travel (across the edge) when it is meshed or bit 1 is clear;
// with bit 0 clear the block on the left, unless it is not meshed and bit 1 is set. Mode 3 is
// the sampling mode, 0 the marking mode. A part made from a model edge always uses the block
// across the edge when it is meshed.

#include <vector>

#include "post/stressdoc/stress_document.h"
#include "post/values/contour.h"

namespace kv::post::values {

namespace TracerCodes {
/// Flags of a piece end: on a mesh edge, at a mesh node, inside a triangle; along a mesh edge
/// lying on the part, with the block across the edge.
inline constexpr int kEdge = 0x1, kNode = 0x2, kInside = 0x4, kAlong = 0x20, kAcross = 0x40;
}  // namespace TracerCodes

struct StressTracerPoint {
  DavuZaduzStress::ElementPoint point;
  double position = 0;  ///< along the part from its start
  int code = 0;
};

class StressContourTracer {
public:
  StressContourTracer(const DavuZaduzStress::ShowDoc& doc, const LinePart& part, int mode);

  /// Moves to the next stretch of the part through a meshed block (the first on the first
  /// call): false when the part is finished. With a filter only stretches in that block count.
  bool Begin(int blockFilter = -1);
  int CurrentBlock() const { return block_; }
  /// The next piece of the current stretch; false when the stretch is done.
  bool Advance();
  /// The two ends of the current piece; a null output is skipped.
  void GetEndpoints(StressTracerPoint* first, StressTracerPoint* second) const;
  double DocumentTolerance() const { return tolerance_; }
  std::size_t PieceCount() const { return pieces_.size(); }

private:
  struct Piece {
    double s0 = 0, s1 = 0;
    int block = -1;
    int triangle = -1;
    int along = 0;  ///< 0, or kAlong with kAcross when the block across is used
  };
  struct Pt {
    double x, y;
  };

  Pt At(double s) const;
  void Cut();
  void Classify();
  StressTracerPoint Output(const Piece& p, double s) const;

  const DavuZaduzStress::ShowDoc* doc_;
  LinePart part_;
  int mode_;
  double length_ = 0, tolerance_ = 0;
  double a0_ = 0, turn_ = 1;  ///< arc: start angle and sense
  std::vector<double> cuts_;
  std::vector<Piece> pieces_;
  std::size_t next_ = 0;  ///< first piece not yet handed out
  std::size_t end_ = 0;   ///< end of the current stretch
  std::size_t at_ = 0;    ///< the next piece of the stretch to hand out
  std::size_t cur_ = 0;   ///< the current piece
  int block_ = -1;
};

}  // namespace kv::post::values

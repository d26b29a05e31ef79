#pragma once
// The contour tracer of the general postprocessor: cuts one contour part (segment or arc)
// into pieces that each lie inside one mesh triangle or along one mesh edge, groups them into
// stretches per block and yields the two end samples of every piece with the field values of
// the block in use. Along a model edge between two blocks the side mode chooses the block:
// with A the block on the left of the part's direction and B the one on its right,
// mode 0 A; 1 B; 2 B when A is not meshed, else A; 3 B when B is meshed, else A.

#include <vector>

#include "post/document/contour_geometry.h"
#include "post/document/results_document.h"

namespace kv::post {

struct TracerSample {
  PointF point;
  double position = 0;  ///< along the part from its start
  PointRecord record;   ///< values as the stretch's block sees them
};

class ContourTracer {
public:
  ContourTracer(const ResultsDocument& doc, const PartGeometry& part, int sideMode);

  /// Moves to the next block stretch (true while one remains); with a filter block only a
  /// stretch in that block is prepared for Advance. The stretch's block may be -1 (outside
  /// every meshed block): callers skip such stretches.
  bool Begin(int blockFilter = -1);
  int CurrentBlock() const { return block_; }
  /// The next piece of the stretch (true while one remains).
  bool Advance();
  /// The two ends of the current piece; a null output is skipped.
  void GetEndpoints(TracerSample* first, TracerSample* second) const;

private:
  struct Piece {
    double s0, s1;
    int block;
  };
  PointF PointAt(double s) const;
  TracerSample Sample(double s) const;

  const ResultsDocument* doc_;
  PartGeometry part_;
  int sideMode_;
  double tolerance_;
  std::vector<Piece> pieces_;
  std::size_t next_ = 0;       ///< first piece of the next stretch
  std::size_t stretchEnd_ = 0;
  std::size_t current_ = 0;    ///< piece returned by the last Advance + 1
  bool prepared_ = false;
  int block_ = -1;
};

}  // namespace kv::post

#pragma once
// A bucket grid over the model's nodes, edges and area loops, so that the object lookups at
// a point or in a rectangle look at the records near it instead of every record. The grid
// is a snapshot: whoever edits the model calls Invalidate, and the next lookup builds it
// anew from the pools. Results equal those of the scans over the pools, ties included.

#include <cstdint>
#include <vector>

#include "kit/format/float_rect.h"
#include "model/records/model_records.h"

namespace ModelSpace {

class CModelDocImpl;

class PickIndex {
public:
  /// The records to look at for a box (metres, bounds included), each in its pool's order.
  struct Candidates {
    std::vector<maNode*> nodes;
    std::vector<maEdge*> edges;
    std::vector<maArea*> areas;
  };

  void Invalidate() { built_ = false; }
  bool IsBuilt() const { return built_; }
  /// Builds the grid from the document's pools when it is not built.
  void Update(const CModelDocImpl& doc);
  /// Every record whose box meets the box [x0, x1] x [y0, y1], and every record without a
  /// box (areas without a boundary); more may come, never fewer. Update first.
  void Query(double x0, double y0, double x1, double y1, Candidates& out) const;

private:
  struct Grid {
    double x0 = 0, y0 = 0, cw = 1, ch = 1;
    int cols = 1, rows = 1;
    std::vector<std::uint32_t> start;  ///< cols * rows + 1 offsets into items
    std::vector<std::uint32_t> items;  ///< ordinals, ascending within a cell
    std::vector<std::uint32_t> always; ///< ordinals met by every query
  };
  struct Box {
    double x0, y0, x1, y1;
    bool none;  ///< no box: always a candidate
  };
  void Fill(Grid& g, const std::vector<Box>& boxes) const;
  template <class T>
  void Collect(const Grid& g, const std::vector<T*>& records, double x0, double y0, double x1, double y1,
               std::vector<T*>& out) const;

  bool built_ = false;
  double bx0_ = 0, by0_ = 0, bx1_ = 0, by1_ = 0;
  std::vector<maNode*> nodes_;
  std::vector<maEdge*> edges_;
  std::vector<maArea*> areas_;
  Grid nodeGrid_, edgeGrid_, areaGrid_;
  mutable std::vector<std::uint32_t> seen_;  ///< scratch of Collect
};

}  // namespace ModelSpace

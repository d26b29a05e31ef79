#pragma once
// The XY plot of the general postprocessor, engine half: local quantities along the first
// branch of a field view's contour. The quantities come in groups (a potential; a vector's
// components, magnitude and the contour's normal and tangential parts; ...), one table of
// groups per kind of analysis. The contour is walked once through the mesh (the contour
// tracer): every piece of the walk inside one triangle gives two samples, each with its
// distance along the branch and all local values, and every curve is one straight segment
// per piece between those samples, so the curve follows the element-wise field with its
// jumps at element boundaries. The windows draw what this model lists.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "post/generaldoc/general_document.h"
#include "post/values/contour.h"

namespace kv::post::plots {

/// Local values along a contour: 0-26 the local quantities, 27-30 the contour quantities with
/// the part's normal.
inline constexpr int kContourQuantityCount = 31;
using SampleValues = std::array<float, kContourQuantityCount>;

/// The quantity rows of a kind's XY plot (heat transfer: kinds 2 and 3); each row lists up to
/// six quantity numbers, its leading quantity first. Empty for kinds without a table.
const std::vector<std::vector<int>>& XYQuantityRows(int kind);

struct QuantityGroup {
  const std::vector<int>* row = nullptr;
  float min = 3.402823466e38f, max = -3.402823466e38f;
  std::uint32_t shownMask = 0;  ///< bit q: quantity q is drawn
  int Leading() const { return row != nullptr && !row->empty() ? row->front() : -1; }
};

/// One piece of the walk: the two samples inside one triangle of one block.
struct ContourPiece {
  int block = -1;
  double x1 = 0, x2 = 0;     ///< distances along the branch from its start
  SampleValues a{}, e{};     ///< values at the two samples
  bool stepStart = false;    ///< the first piece of a part that begins an editing step
};

/// The vertical range of a group's values as the axis shows it: an empty range (min > max
/// with the sentinels) becomes -0.001 to 0.001, the ends widen when they are closer than a
/// hundredth of the value's magnitude and are rounded outward to three significant digits.
std::pair<float, float> PlotVerticalRange(float min, float max);

/// The x positions (logical units) of the markers of curve ordinal j of n shown curves on a
/// segment from x1 to x2, starting at ((j + 1) * 72) / n and every 72 units; a position equal
/// to last (the previous marker drawn, updated) is skipped.
std::vector<int> MarkerPositions(int x1, int x2, int ordinal, int shown, int& last);

class XYPlotModel {
public:
  /// The groups of the document's kind; the group holding the quantity the field view shows
  /// becomes current with that quantity alone shown (the first group, leading quantity,
  /// when no row holds it).
  XYPlotModel(const ResultsDocument& doc, int currentQuantity);
  /// A copy of another plot's choice: the same group index and shown mask.
  void CopyChoice(const XYPlotModel& other);

  /// Walks the contour's first branch again; false when the contour does not have exactly
  /// one branch of positive length (the plot closes then).
  bool Rebuild(const values::Contour& contour);

  const ResultsDocument& Document() const { return *doc_; }
  const std::vector<QuantityGroup>& Groups() const { return groups_; }
  int CurrentGroupIndex() const { return current_; }
  const QuantityGroup& CurrentGroup() const { return groups_[static_cast<std::size_t>(current_)]; }
  /// The group whose leading quantity is q (q <= 26) becomes current; a mask other than
  /// 0xFFFF becomes its shown mask. The range is computed again when something changed.
  void SelectGroup(int leading, std::uint32_t mask);
  /// The range of a group's shown quantities along the contour (the sentinels when empty).
  std::pair<float, float> GroupRange(const QuantityGroup& g) const;
  /// The groups as a settings dialog leaves them (rows kept, ranges and masks taken) and the
  /// current one.
  void SetGroups(const std::vector<QuantityGroup>& groups, int current);
  /// Toggles one quantity of the current group (at least one stays shown).
  void ToggleQuantity(int q);
  /// Number of curves shown (bits 0-30 of the current mask).
  int ShownCount() const;
  /// The quantities of the current group drawn, in row order, with their pen index.
  std::vector<std::pair<int, int>> ShownQuantities() const;

  double ContourLength() const { return length_; }
  const std::vector<ContourPiece>& Pieces() const { return pieces_; }
  /// Range along the contour of each quantity (empty: the sentinels).
  const std::pair<float, float>& QuantityRange(int q) const { return ranges_[static_cast<std::size_t>(q)]; }
  /// Whether q is drawn in a block (quantities undefined there leave a gap).
  bool DrawnIn(int q, int block) const;
  /// The current group's vertical range as shown (written back into the group).
  std::pair<float, float> VerticalRange();

  /// The axis titles: x "L (" and the length unit ")", y the leading quantity's name and unit.
  std::string XTitle() const { return "L ("; }
  std::string XUnit() const;
  std::string YTitle() const;
  std::string YUnit() const;
  std::string QuantityLabel(int q) const;  ///< symbol and unit of a quantity, markup stripped

  /// The distances where the parts after the first begin an editing step, with the largest
  /// value of the shown curves there (step marks), and the end of the branch.
  struct StepMark {
    double x = 0, y = 0;
  };
  std::vector<StepMark> StepMarks() const;

private:
  void ComputeGroupRange(QuantityGroup& g) const;

  const ResultsDocument* doc_;
  std::vector<QuantityGroup> groups_;
  int current_ = 0;
  std::vector<ContourPiece> pieces_;
  std::array<std::pair<float, float>, kContourQuantityCount> ranges_{};
  double length_ = 0;
};

/// The part of a contour as the tracer takes it.
PartGeometry TracerPart(const values::LinePart& part);

}  // namespace kv::post::plots

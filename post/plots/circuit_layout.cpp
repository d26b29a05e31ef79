/*
 * Keeps four view slots in a fixed order and assigns the visible ones to grid cells. Load restores
 * flags and cells from the text ViewsText writes, while Arrange deals cells out anew, row by row.
 * SetVisible and EnsureOneVisible change flags only, so Arrange must follow before cells and grid
 * size fit again.
 */
#include "post/plots/circuit_layout.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace kv::post::plots {

// The order must match the View enum, which indexes this array.
CircuitLayout::CircuitLayout()
    : slots_{{{"schematics", 0, 0, true}, {"currentPlot", 1, 0, true}, {"voltagePlot", 1, 1, true}, {"table", 0, 1, true}}} {}

void CircuitLayout::Load(int arrangement, const std::string& views) {
  if (arrangement >= kColumn && arrangement <= kGrid) arrangement_ = arrangement;
  if (views.empty()) return;
  std::istringstream in(views);
  for (int step = 0; step < 4; ++step) {
    std::string word;
    if (!(in >> word)) break;
    for (Slot& s : slots_) {
      if (word != s.name) continue;
      // Text in place of a number fails the stream, so the next word read ends the loop; a cell
      // outside 0 to 3 skips just this record.
      int visible = 0, row = 0, col = 0;
      // A damaged record leaves the slot as it was.
      if (in >> visible >> row >> col && row >= 0 && row < 4 && col >= 0 && col < 4)
        s.visible = visible != 0, s.row = row, s.col = col;
      break;
    }
  }
  rows_ = cols_ = 0;
  for (const Slot& s : slots_)
    if (s.visible) rows_ = std::max(rows_, s.row + 1), cols_ = std::max(cols_, s.col + 1);
}

std::string CircuitLayout::ViewsText() const {
  std::string text;
  for (const Slot& s : slots_)
    text += std::string(s.name) + " " + (s.visible ? "1" : "0") + " " + std::to_string(s.row) + " " + std::to_string(s.col) + " ";
  return text;
}

int CircuitLayout::VisibleCount() const {
  return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.visible; }));
}

bool CircuitLayout::Arrange(int arrangement) {
  if (arrangement >= 0) arrangement_ = arrangement;
  const int c = VisibleCount();
  if (c <= 1) {
    rows_ = cols_ = 1;
    return false;
  }
  // Two columns need four visible views, so the division below leaves no remainder: the third
  // view, k = 2, lands at row 1, column 0.
  cols_ = arrangement_ == kColumn ? 1 : arrangement_ == kRow ? c : c >= 4 ? 2 : 1;
  rows_ = c / cols_;
  bool moved = false;
  int k = 0;
  for (Slot& s : slots_) {
    if (!s.visible) continue;
    const int row = k / cols_, col = k % cols_;
    moved |= s.row != row || s.col != col;
    s.row = row, s.col = col;
    ++k;
  }
  return moved;
}

void CircuitLayout::SetVisible(int view, bool visible) {
  if (view >= 0 && view < 4) slots_[static_cast<std::size_t>(view)].visible = visible;
}

void CircuitLayout::EnsureOneVisible() {
  if (VisibleCount() == 0) slots_[kSchematic].visible = true;
}

}  // namespace kv::post::plots

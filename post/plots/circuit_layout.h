#pragma once
// The layout of the circuit results window: which of its four views (schematic, current plot,
// voltage plot, time table) are shown and where, in a grid of rows and columns, by one of three
// arrangements (one column, one row, a grid of two columns when all four are shown). The
// settings keep the arrangement and a text of the views ("name visible row col " each).

#include <array>
#include <string>

namespace kv::post::plots {

class CircuitLayout {
public:
  enum View { kSchematic = 0, kCurrentPlot = 1, kVoltagePlot = 2, kTable = 3 };
  enum Arrangement { kColumn = 0, kRow = 1, kGrid = 2 };
  struct Slot {
    const char* name;
    int row = 0, col = 0;
    bool visible = true;
  };

  /// The default: a 2 x 2 grid, the schematic top left, the table top right, the current plot
  /// bottom left and the voltage plot bottom right.
  CircuitLayout();

  /// Takes the settings: an arrangement outside 0-2 is ignored; an empty views text keeps the
  /// table; of the text's first four words, one that names a view is followed by its visible
  /// flag, row and column (a damaged record leaves the view as it was).
  void Load(int arrangement, const std::string& views);
  int GetArrangement() const { return arrangement_; }
  std::string ViewsText() const;

  /// Places the visible views by an arrangement (-1 keeps the present one); true when any
  /// visible view moved.
  bool Arrange(int arrangement);
  void SetVisible(int view, bool visible);
  /// With no view visible the schematic is shown.
  void EnsureOneVisible();
  int VisibleCount() const;

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  const Slot& At(int view) const { return slots_[static_cast<std::size_t>(view)]; }

private:
  std::array<Slot, 4> slots_;
  int rows_ = 2, cols_ = 2;
  int arrangement_ = kGrid;
};

}  // namespace kv::post::plots

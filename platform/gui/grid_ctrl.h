#pragma once
// The grid: rows and columns of text cells, the first rows and columns fixed (headings drawn in
// the button face, never selected or edited), a draw-text format per cell (alignment, ending
// ellipsis), read-only or editable cells with an end-edit notice that may refuse, a cell range
// selection that a click on a fixed cell extends over its row or column, the copy text as an
// override, saving as tab-separated text, and drawing into a DC for printing.

#include <QTableView>
#include <functional>
#include <string>

#include "platform/gfx/dc.h"

namespace kv::gui {

/// Draw-text flags of cells beyond the DC's: an ellipsis at the end of a text that does not fit.
constexpr unsigned DT_END_ELLIPSIS = 0x8000;
/// Cell states.
enum GridCellState : unsigned { GVIS_READONLY = 0x40 };

struct CellID {
  int row = -1, col = -1;
  bool IsValid() const { return row >= 0 && col >= 0; }
  friend bool operator==(const CellID&, const CellID&) = default;
};

struct CellRange {
  int minRow = -1, minCol = -1, maxRow = -1, maxCol = -1;
  bool IsValid() const { return minRow >= 0 && minCol >= 0 && maxRow >= minRow && maxCol >= minCol; }
  bool InRange(int row, int col) const { return IsValid() && row >= minRow && row <= maxRow && col >= minCol && col <= maxCol; }
  friend bool operator==(const CellRange&, const CellRange&) = default;
};

class GridCtrl : public QTableView {
public:
  explicit GridCtrl(QWidget* parent = nullptr);
  ~GridCtrl() override;

  // Size. Growing keeps the cells that were there; fixed counts are clamped to the size.
  bool SetRowCount(int rows);
  bool SetColumnCount(int columns);
  bool SetFixedRowCount(int rows);
  bool SetFixedColumnCount(int columns);
  int GetRowCount() const;
  int GetColumnCount() const;
  int GetFixedRowCount() const { return fixedRows_; }
  int GetFixedColumnCount() const { return fixedColumns_; }
  bool IsFixed(int row, int col) const { return row < fixedRows_ || col < fixedColumns_; }

  // Cells.
  bool SetItemText(int row, int col, const QString& text);
  QString GetItemText(int row, int col) const;
  bool SetItemFormat(int row, int col, unsigned format);
  unsigned GetItemFormat(int row, int col) const;
  /// The format of cells that have none of their own: normal cells, fixed-column cells, and
  /// fixed-row cells (the corner counts as fixed row).
  enum class CellKind { Normal, FixedColumn, FixedRow };
  void SetDefaultFormat(CellKind kind, unsigned format);
  bool SetItemState(int row, int col, unsigned state);
  unsigned GetItemState(int row, int col) const;
  bool SetItemData(int row, int col, quintptr data);
  quintptr GetItemData(int row, int col) const;

  // Options.
  void SetEditable(bool on) { editable_ = on; }
  bool IsEditable() const { return editable_; }
  bool IsCellEditable(int row, int col) const;
  /// A click on a fixed-row cell selects its column, on a fixed-column cell its row.
  void SetFixedRowSelection(bool on) { fixedRowSelection_ = on; }
  void SetFixedColumnSelection(bool on) { fixedColumnSelection_ = on; }
  void SetGridLines(bool on) {
    setShowGrid(on);
    UpdateFrozen();
  }
  void SetColumnResize(bool on);
  void SetRowResize(bool on);

  // Sizes.
  bool SetColumnWidth(int col, int width);
  int GetColumnWidth(int col) const;
  bool SetRowHeight(int row, int height);
  int GetRowHeight(int row) const;
  /// Each column as wide as its widest text plus the margins.
  void AutoSizeColumns();
  void AutoSizeColumn(int col);

  // Selection and focus.
  CellRange GetSelectedCellRange() const;
  bool IsCellSelected(int row, int col) const;
  /// Selects the normal cells of a range (fixed cells are never selected).
  void SetSelectedRange(const CellRange& range);
  void SetFocusCell(int row, int col);
  CellID GetFocusCell() const;
  /// Also keeps the cell out from under the frozen rows and columns.
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  /// The text that the copy command puts on the clipboard: the selected range, cells separated
  /// by tabs and rows by line ends. Subclasses choose other rules.
  virtual std::string CopySelectionText() const;
  /// Copies CopySelectionText as plain text (also Ctrl+C).
  void OnEditCopy();
  /// Writes every cell, one line per row, cells separated by separator; the old file is kept
  /// when writing fails. Empty text on success, else the reason.
  std::string Save(const std::string& path, char separator = '\t') const;
  /// Draws the cells, fixed ones on the button face, with their formats and the grid lines,
  /// from origin (printing and tests).
  void DrawCells(gfx::DC& dc, gfx::Point origin) const;

  /// The views that keep the fixed rows, the fixed columns and their corner in place while the
  /// grid scrolls (null while there are none of that kind).
  QTableView* FrozenRowsView() const { return fixedRows_ > 0 ? top_ : nullptr; }
  QTableView* FrozenColumnsView() const { return fixedColumns_ > 0 ? left_ : nullptr; }
  QTableView* FrozenCornerView() const { return fixedRows_ > 0 && fixedColumns_ > 0 ? corner_ : nullptr; }

  // Notices.
  /// An edited text before it is stored; false refuses it (the cell keeps its old text).
  std::function<bool(int row, int col, const QString& text)> endEdit;
  std::function<void(int row, int col, const QPoint& globalPos)> rightClick;

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  /// The caret moves among the normal cells only.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
  class Model;
  class Delegate;
  /// A click on a fixed cell: its column, row or everything as the options say.
  void SelectFromFixed(const QModelIndex& index, Qt::KeyboardModifiers modifiers);
  QTableView* MakeFrozen();
  /// Places the frozen views over the viewport and gives them the grid's sizes.
  void UpdateFrozen();
  Model* model_;
  QTableView* top_ = nullptr;
  QTableView* left_ = nullptr;
  QTableView* corner_ = nullptr;
  int fixedRows_ = 0;
  int fixedColumns_ = 0;
  bool editable_ = true;
  bool fixedRowSelection_ = false;
  bool fixedColumnSelection_ = false;
  unsigned formats_[3];
};

}  // namespace kv::gui

/*
 * Stores a table of text cells in one model and shows it through a scrolling main view with three
 * frozen views laid over its fixed rows, fixed columns and corner. All four views share the model,
 * the selection model and the delegate, so a change to a cell or to the selection reaches each of
 * them. Sizes and scroll positions flow from the grid to the frozen views through UpdateFrozen and
 * the scroll bar connections, while mouse and wheel input on the frozen views comes back through
 * eventFilter. The same cells can also be copied, saved or painted into a DC without the views.
 */
#include "platform/gui/grid_ctrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/base/io/atomic_file.h"
#include "platform/gfx/colours.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/painter_dc.h"
#include "platform/gui/qt_text.h"

namespace kv::gui {

namespace {

// Marks a cell without a format of its own. All bits set is therefore not usable as a real format:
// GetItemFormat answers it with a default.
constexpr unsigned kNoFormat = ~0u;
// AutoSizeColumn adds this on both sides of the widest text, while DrawCells insets its text by
// half of it on each side.
constexpr int kMargin = 6;

// Centre wins over right and vertical centre over bottom when both bits are set; with none of them
// the text goes to the top left.
Qt::Alignment AlignmentOf(unsigned format) {
  Qt::Alignment h = (format & gfx::DT_CENTER) ? Qt::AlignHCenter : (format & gfx::DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  Qt::Alignment v = (format & gfx::DT_VCENTER) ? Qt::AlignVCenter : (format & gfx::DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  return h | v;
}

}  // namespace

class GridCtrl::Model : public QAbstractTableModel {
public:
  struct Cell {
    QString text;
    unsigned format = kNoFormat;
    unsigned state = 0;
    quintptr data = 0;
  };

  explicit Model(GridCtrl* grid) : QAbstractTableModel(grid), grid_(grid) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns_; }

  // The single bounds check for cell access: the grid's getters and setters rely on null for a
  // position outside the table. The pointer holds only until the next Resize.
  Cell* At(int row, int col) {
    if (row < 0 || col < 0 || row >= rows_ || col >= columns_) return nullptr;
    return &cells_[size_t(row)][size_t(col)];
  }
  const Cell* At(int row, int col) const { return const_cast<Model*>(this)->At(row, col); }

  // Cells inside both the old and the new size keep their contents, the rest are dropped or start
  // empty. Going from 2 x 3 to 3 x 2, the first two rows lose their last cell and the third gets
  // two empty ones. Both counts must be non-negative, which the callers check. Being a model
  // reset, it also clears the selection and the current cell, even when the table only grows.
  void Resize(int rows, int columns) {
    beginResetModel();
    rows_ = rows;
    columns_ = columns;
    cells_.resize(size_t(rows));
    for (auto& row : cells_) row.resize(size_t(columns));
    endResetModel();
  }
  void Changed(int row, int col) { emit dataChanged(index(row, col), index(row, col)); }
  void AllChanged() {
    // An empty table has no last cell to name, so nothing is emitted for it.
    if (rows_ && columns_) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
  }

  QVariant data(const QModelIndex& index, int role) const override {
    const Cell* cell = At(index.row(), index.column());
    if (!cell) return {};
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole: return cell->text;
      // Goes through the grid rather than cell->format, so that cells without their own format get
      // the default of their kind.
      case Qt::TextAlignmentRole: return int(AlignmentOf(grid_->GetItemFormat(index.row(), index.column())));
      case Qt::BackgroundRole:
        if (grid_->IsFixed(index.row(), index.column())) return QBrush(ToQColor(gfx::GetSysColor(gfx::COLOR_BTNFACE)));
        return {};
      default: return {};
    }
  }

  // The path of edits made by the user. The notice runs before the text is stored, so a refusal
  // leaves the cell untouched and the view is told that nothing was set. SetItemText does not come
  // through here and so never asks endEdit.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    Cell* cell = At(index.row(), index.column());
    if (!cell || role != Qt::EditRole) return false;
    QString text = value.toString();
    if (grid_->endEdit && !grid_->endEdit(index.row(), index.column(), text)) return false;
    cell->text = text;
    Changed(index.row(), index.column());
    return true;
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Enabled but not selectable: this keeps fixed cells out of selections made by dragging or by
    // select-all.
    if (grid_->IsFixed(index.row(), index.column())) return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (grid_->IsCellEditable(index.row(), index.column())) f |= Qt::ItemIsEditable;
    return f;
  }

private:
  GridCtrl* grid_;
  int rows_ = 0, columns_ = 0;
  std::vector<std::vector<Cell>> cells_;
};

/// Elides per cell: only cells whose format asks for the ending ellipsis.
class GridCtrl::Delegate : public QStyledItemDelegate {
public:
  explicit Delegate(GridCtrl* grid) : QStyledItemDelegate(grid), grid_(grid) {}

protected:
  // A view has one elide mode for all its cells, so the choice per cell has to be made in the
  // style option. The frozen views use this delegate too.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    unsigned format = grid_->GetItemFormat(index.row(), index.column());
    option->textElideMode = (format & DT_END_ELLIPSIS) ? Qt::ElideRight : Qt::ElideNone;
  }

private:
  GridCtrl* grid_;
};

GridCtrl::GridCtrl(QWidget* parent) : QTableView(parent), model_(new Model(this)) {
  // The formats have no initialiser in the class, so they are filled before setModel lets a view
  // ask for cell data.
  const unsigned base = gfx::DT_VCENTER | gfx::DT_SINGLELINE | gfx::DT_NOPREFIX | DT_END_ELLIPSIS;
  formats_[int(CellKind::Normal)] = base | gfx::DT_LEFT;
  formats_[int(CellKind::FixedColumn)] = base | gfx::DT_LEFT;
  formats_[int(CellKind::FixedRow)] = base | gfx::DT_CENTER;
  setModel(model_);
  setItemDelegate(new Delegate(this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  setWordWrap(false);
  horizontalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  // MakeFrozen hands on the grid's model, selection model and delegate, so all three must be in
  // place by now.
  top_ = MakeFrozen();
  left_ = MakeFrozen();
  corner_ = MakeFrozen();
  // The top view follows the grid sideways and the left view follows it up and down; the corner
  // follows neither.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, top_->horizontalScrollBar(), &QScrollBar::setValue);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, left_->verticalScrollBar(), &QScrollBar::setValue);
  // The frozen views move only with the grid: along their own length, never across it.
  auto pin = [](QScrollBar* bar, std::function<int()> wanted) {
    // Setting the bar back fires this handler again; it ends there, because the value now matches,
    // or because a bar already at its limit does not change and emits nothing.
    connect(bar, &QScrollBar::valueChanged, bar, [bar, wanted](int value) {
      if (value != wanted()) bar->setValue(wanted());
    });
  };
  pin(top_->verticalScrollBar(), [] { return 0; });
  pin(left_->horizontalScrollBar(), [] { return 0; });
  pin(corner_->verticalScrollBar(), [] { return 0; });
  pin(corner_->horizontalScrollBar(), [] { return 0; });
  pin(top_->horizontalScrollBar(), [this] { return horizontalScrollBar()->value(); });
  pin(left_->verticalScrollBar(), [this] { return verticalScrollBar()->value(); });
  // Also catches widths set directly on the view, as AutoSizeColumn does, so those need no
  // UpdateFrozen call of their own.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { UpdateFrozen(); });
  connect(verticalHeader(), &QHeaderView::sectionResized, this, [this] { UpdateFrozen(); });
  // Connected after the views took the model: slots run in the order of connection, so on a reset
  // the views have handled it before UpdateFrozen sizes their sections.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { UpdateFrozen(); });
}

QTableView* GridCtrl::MakeFrozen() {
  auto* view = new QTableView(this);
  view->setModel(model_);
  // With a shared selection, cells selected in the grid are also known to the frozen views, and
  // SelectFromFixed needs to act on one selection only.
  view->setSelectionModel(selectionModel());
  view->setItemDelegate(itemDelegate());
  view->horizontalHeader()->hide();
  view->verticalHeader()->hide();
  view->horizontalHeader()->setMinimumSectionSize(1);
  view->verticalHeader()->setMinimumSectionSize(1);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setFrameShape(QFrame::NoFrame);
  // Keyboard focus stays with the grid, which handles the cursor keys and copying.
  view->setFocusPolicy(Qt::NoFocus);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setWordWrap(false);
  // The shared current cell changes in this view as well, and automatic scrolling would make it
  // scroll to that cell by itself.
  view->setAutoScroll(false);
  // Mouse and wheel events arrive at the viewport, not at the view, so the filter has to sit
  // there.
  view->viewport()->installEventFilter(this);
  view->hide();
  return view;
}

void GridCtrl::UpdateFrozen() {
  // The views are null while the constructor is still building them and again during destruction.
  if (!top_) return;
  int height = 0, width = 0;
  // The bound matters during a reset that shrinks the table, when fixedRows_ still holds the old
  // count. Hidden rows count as 0: two fixed rows of 24 give 48, or 24 with one of them hidden.
  for (int row = 0; row < std::min(fixedRows_, GetRowCount()); ++row) height += GetRowHeight(row);
  for (int col = 0; col < std::min(fixedColumns_, GetColumnCount()); ++col) width += GetColumnWidth(col);
  // The frozen views are children of the grid, not of its viewport, so they are placed by the
  // viewport's position inside the grid.
  const QRect vp = viewport()->geometry();
  for (QTableView* view : {top_, left_, corner_}) {
    view->setShowGrid(showGrid());
    view->setFont(font());
    // Every column is sized, not only the fixed ones: the top view scrolls through all of them and
    // must stay in line with the grid below. The same goes for rows and the left view.
    for (int col = 0; col < GetColumnCount(); ++col) {
      view->setColumnHidden(col, isColumnHidden(col));
      if (!isColumnHidden(col)) view->setColumnWidth(col, columnWidth(col));
    }
    for (int row = 0; row < GetRowCount(); ++row) {
      view->setRowHidden(row, isRowHidden(row));
      if (!isRowHidden(row)) view->setRowHeight(row, rowHeight(row));
    }
  }
  top_->setGeometry(vp.x(), vp.y(), vp.width(), std::min(height, vp.height()));
  left_->setGeometry(vp.x(), vp.y(), std::min(width, vp.width()), vp.height());
  corner_->setGeometry(vp.x(), vp.y(), std::min(width, vp.width()), std::min(height, vp.height()));
  // The height is 0 when all the fixed rows are hidden, and then there is nothing to show.
  top_->setVisible(fixedRows_ > 0 && height > 0);
  left_->setVisible(fixedColumns_ > 0 && width > 0);
  corner_->setVisible(fixedRows_ > 0 && fixedColumns_ > 0 && height > 0 && width > 0);
  // New sizes can change the range of a scroll bar and with it the value, so the positions are
  // taken from the grid again.
  top_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
  left_->verticalScrollBar()->setValue(verticalScrollBar()->value());
  // The top and left views both cover the corner area and each scrolls along one axis there, so
  // the corner view must lie above them.
  corner_->raise();
}

void GridCtrl::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  UpdateFrozen();
}

bool GridCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (!top_) return QTableView::eventFilter(watched, event);
  for (QTableView* view : {top_, left_, corner_}) {
    // The filter is installed on each view before its member is assigned, so a later view may
    // still be null here.
    if (!view || watched != view->viewport()) continue;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) SelectFromFixed(view->indexAt(mouse->pos()), mouse->modifiers());
      // Every press is swallowed, whatever the button, so that the frozen view does not start a
      // selection of its own.
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      QModelIndex index = view->indexAt(mouse->pos());
      // Row and column are -1 when the click is past the last cell, as in mouseReleaseEvent.
      if (mouse->button() == Qt::RightButton && rightClick)
        rightClick(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1, mouse->globalPos());
      return true;
    }
    if (event->type() == QEvent::Wheel) {
      QApplication::sendEvent(viewport(), event);  // the grid scrolls under the frozen cells
      return true;
    }
  }
  // Everything else, painting included, carries on to the frozen view as the base class decides.
  return QTableView::eventFilter(watched, event);
}

GridCtrl::~GridCtrl() {
  // The frozen views go first, while this grid can still tell its filter apart from them.
  QTableView* views[] = {corner_, left_, top_};
  // Cleared before the deletes, so that eventFilter and UpdateFrozen, if events or signals still
  // reach them, return early instead of using a view that is going away.
  top_ = left_ = corner_ = nullptr;
  for (QTableView* view : views) {
    view->viewport()->removeEventFilter(this);
    delete view;
  }
}

bool GridCtrl::SetRowCount(int rows) {
  if (rows < 0) return false;
  model_->Resize(rows, GetColumnCount());
  // Clamped after the resize: with 2 fixed rows, shrinking to 1 row leaves 1 fixed row.
  fixedRows_ = std::min(fixedRows_, rows);
  return true;
}

bool GridCtrl::SetColumnCount(int columns) {
  if (columns < 0) return false;
  model_->Resize(GetRowCount(), columns);
  fixedColumns_ = std::min(fixedColumns_, columns);
  return true;
}

bool GridCtrl::SetFixedRowCount(int rows) {
  if (rows < 0) return false;
  // Grows the table when needed, so asking for 2 fixed rows in an empty grid gives it 2 rows. The
  // new count is assigned afterwards, since SetRowCount clamps the old one.
  if (rows > GetRowCount()) SetRowCount(rows);
  fixedRows_ = rows;
  // Background, alignment and flags depend on whether a cell is fixed, so cells must be drawn
  // again although no text changed.
  model_->AllChanged();
  UpdateFrozen();
  return true;
}

bool GridCtrl::SetFixedColumnCount(int columns) {
  if (columns < 0) return false;
  // Works as for rows: grow first, then assign.
  if (columns > GetColumnCount()) SetColumnCount(columns);
  fixedColumns_ = columns;
  model_->AllChanged();
  UpdateFrozen();
  return true;
}

int GridCtrl::GetRowCount() const { return model_->rowCount(); }
int GridCtrl::GetColumnCount() const { return model_->columnCount(); }

// Writes to any cell in the table, fixed and read-only ones included; those limits apply to the
// user's editing only.
bool GridCtrl::SetItemText(int row, int col, const QString& text) {
  auto* cell = model_->At(row, col);
  if (!cell) return false;
  cell->text = text;
  model_->Changed(row, col);
  return true;
}

QString GridCtrl::GetItemText(int row, int col) const {
  const auto* cell = model_->At(row, col);
  return cell ? cell->text : QString();
}

bool GridCtrl::SetItemFormat(int row, int col, unsigned format) {
  auto* cell = model_->At(row, col);
  if (!cell) return false;
  cell->format = format;
  model_->Changed(row, col);
  return true;
}

// The cell's own format comes first, then the default of its kind. Rows are tested before columns,
// so with one fixed row and one fixed column, cell (0, 0) takes the fixed-row format.
unsigned GridCtrl::GetItemFormat(int row, int col) const {
  const auto* cell = model_->At(row, col);
  if (cell && cell->format != kNoFormat) return cell->format;
  if (row < fixedRows_) return formats_[int(CellKind::FixedRow)];
  if (col < fixedColumns_) return formats_[int(CellKind::FixedColumn)];
  return formats_[int(CellKind::Normal)];
}

void GridCtrl::SetDefaultFormat(CellKind kind, unsigned format) {
  formats_[int(kind)] = format;
  model_->AllChanged();
}

bool GridCtrl::SetItemState(int row, int col, unsigned state) {
  auto* cell = model_->At(row, col);
  if (!cell) return false;
  // No change signal is needed: the state affects no drawn role, and the flags read it whenever a
  // view asks.
  cell->state = state;
  return true;
}

unsigned GridCtrl::GetItemState(int row, int col) const {
  const auto* cell = model_->At(row, col);
  return cell ? cell->state : 0;
}

bool GridCtrl::SetItemData(int row, int col, quintptr data) {
  auto* cell = model_->At(row, col);
  if (!cell) return false;
  cell->data = data;
  return true;
}

quintptr GridCtrl::GetItemData(int row, int col) const {
  const auto* cell = model_->At(row, col);
  return cell ? cell->data : 0;
}

// All conditions must hold, so SetEditable(false) overrides the state of single cells.
// Model::flags asks this each time, which is how it reaches the views.
bool GridCtrl::IsCellEditable(int row, int col) const {
  return editable_ && model_->At(row, col) && !IsFixed(row, col) && !(GetItemState(row, col) & GVIS_READONLY);
}

// The fixed mode only stops resizing by the user; widths set from code still apply.
void GridCtrl::SetColumnResize(bool on) { horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed); }
void GridCtrl::SetRowResize(bool on) { verticalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed); }

bool GridCtrl::SetColumnWidth(int col, int width) {
  if (col < 0 || col >= GetColumnCount() || width < 0) return false;
  // Width 0 means hidden, and any positive width shows the column again. GetColumnWidth reports 0
  // for a hidden column, so the value reads back as it was set.
  setColumnHidden(col, width == 0);
  if (width > 0) setColumnWidth(col, width);
  UpdateFrozen();
  return true;
}

int GridCtrl::GetColumnWidth(int col) const {
  if (col < 0 || col >= GetColumnCount() || isColumnHidden(col)) return 0;
  return columnWidth(col);
}

bool GridCtrl::SetRowHeight(int row, int height) {
  if (row < 0 || row >= GetRowCount() || height < 0) return false;
  setRowHidden(row, height == 0);
  if (height > 0) setRowHeight(row, height);
  UpdateFrozen();
  return true;
}

int GridCtrl::GetRowHeight(int row) const {
  if (row < 0 || row >= GetRowCount() || isRowHidden(row)) return 0;
  return rowHeight(row);
}

void GridCtrl::AutoSizeColumn(int col) {
  if (col < 0 || col >= GetColumnCount()) return;
  QFontMetrics metrics(font());
  int widest = 0;
  for (int row = 0; row < GetRowCount(); ++row) widest = std::max(widest, metrics.horizontalAdvance(GetItemText(row, col)));
  // A widest text of 50 gives a column of 62, and an empty column gets 12.
  setColumnWidth(col, widest + 2 * kMargin);
}

void GridCtrl::AutoSizeColumns() {
  for (int col = 0; col < GetColumnCount(); ++col) AutoSizeColumn(col);
}

// Gives the bounding rectangle, which may hold cells that are not selected: with only (1, 1) and
// (3, 2) selected it covers rows 1 to 3 and columns 1 to 2. Callers that care ask IsCellSelected.
// Without a selection the range is invalid.
CellRange GridCtrl::GetSelectedCellRange() const {
  CellRange range;
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  for (const QModelIndex& index : selected) {
    if (!range.IsValid()) {
      // The first cell sets all four bounds, because the initial -1 would otherwise win every
      // minimum.
      range = {index.row(), index.column(), index.row(), index.column()};
      continue;
    }
    range.minRow = std::min(range.minRow, index.row());
    range.maxRow = std::max(range.maxRow, index.row());
    range.minCol = std::min(range.minCol, index.column());
    range.maxCol = std::max(range.maxCol, index.column());
  }
  return range;
}

bool GridCtrl::IsCellSelected(int row, int col) const {
  return model_->At(row, col) && selectionModel()->isSelected(model_->index(row, col));
}

void GridCtrl::SetSelectedRange(const CellRange& range) {
  // Cleared before the range is tested, so passing an invalid range simply deselects everything.
  selectionModel()->clearSelection();
  if (!range.IsValid()) return;
  // Clips to the normal cells: with 1 fixed row and 5 rows in all, rows 0 to 9 become 1 to 4.
  // Nothing stays selected if the range lies wholly in fixed cells or outside the table.
  int top = std::max(range.minRow, fixedRows_), left = std::max(range.minCol, fixedColumns_);
  int bottom = std::min(range.maxRow, GetRowCount() - 1), right = std::min(range.maxCol, GetColumnCount() - 1);
  if (top > bottom || left > right) return;
  selectionModel()->select(QItemSelection(model_->index(top, left), model_->index(bottom, right)), QItemSelectionModel::Select);
}

void GridCtrl::SetFocusCell(int row, int col) {
  // NoUpdate moves the focus without touching the selection.
  if (model_->At(row, col)) selectionModel()->setCurrentIndex(model_->index(row, col), QItemSelectionModel::NoUpdate);
}

CellID GridCtrl::GetFocusCell() const {
  QModelIndex index = currentIndex();
  return index.isValid() ? CellID{index.row(), index.column()} : CellID{};
}

std::string GridCtrl::CopySelectionText() const {
  CellRange range = GetSelectedCellRange();
  if (!range.IsValid()) return {};
  std::string text;
  for (int row = range.minRow; row <= range.maxRow; ++row) {
    for (int col = range.minCol; col <= range.maxCol; ++col) {
      // An unselected cell inside the range adds no text but keeps its tab, so columns stay in
      // line. With "a" at (1, 1) and "b" at (2, 2) selected, the result is "a", tab, line end,
      // tab, "b".
      if (IsCellSelected(row, col)) text += FromQString(GetItemText(row, col));
      if (col != range.maxCol) text += '\t';
    }
    if (row != range.maxRow) text += "\r\n";
  }
  return text;
}

void GridCtrl::OnEditCopy() {
  std::string text = CopySelectionText();
  // Without a selection the clipboard keeps what it had, but a selected cell with empty text still
  // replaces it.
  if (text.empty() && !GetSelectedCellRange().IsValid()) return;
  auto* source = new DataSource;
  source->setText(ToQString(text));
  DataSource::SetClipboard(source);
}

// Fixed cells and hidden rows and columns are written too. Unlike the copied text, every row ends
// with a plain line feed, the last one included.
std::string GridCtrl::Save(const std::string& path, char separator) const {
  std::string out;
  for (int row = 0; row < GetRowCount(); ++row) {
    for (int col = 0; col < GetColumnCount(); ++col) {
      if (col) out += separator;
      out += FromQString(GetItemText(row, col));
    }
    out += '\n';
  }
  return kv::base::WriteFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
}

void GridCtrl::DrawCells(gfx::DC& dc, gfx::Point origin) const {
  const gfx::COLORREF face = gfx::GetSysColor(gfx::COLOR_BTNFACE);
  const gfx::COLORREF window = gfx::GetSysColor(gfx::COLOR_WINDOW);
  const gfx::COLORREF line = gfx::GetSysColor(gfx::COLOR_BTNSHADOW);
  // Transparent, so that text does not paint over the cell's fill; the previous mode is put back
  // at the end.
  int mode = dc.SetBkMode(gfx::TRANSPARENT);
  int y = origin.y;
  for (int row = 0; row < GetRowCount(); ++row) {
    int h = GetRowHeight(row);
    // A hidden row takes no space, so the rows after it move up; hidden columns are skipped the
    // same way.
    if (h <= 0) continue;
    int x = origin.x;
    for (int col = 0; col < GetColumnCount(); ++col) {
      int w = GetColumnWidth(col);
      if (w <= 0) continue;
      gfx::Rect cell{x, y, x + w, y + h};
      dc.FillSolidRect(cell, IsFixed(row, col) ? face : window);
      // The frame reaches one unit past the cell so that neighbours share a line: a cell at 0 with
      // width 10 is framed from 0 to 11, and the next one starts at 10.
      if (showGrid()) dc.FrameRect({x, y, x + w + 1, y + h + 1}, gfx::Brush{gfx::Brush::Solid, line});
      unsigned format = GetItemFormat(row, col);
      std::string text = FromQString(GetItemText(row, col));
      gfx::Rect inner{cell.left + kMargin / 2, cell.top, cell.right - kMargin / 2, cell.bottom};
      if ((format & DT_END_ELLIPSIS) && dc.GetTextExtent(text).cx > inner.Width()) {
        // Whole characters off the end until the rest and the dots fit.
        int dots = dc.GetTextExtent("...").cx;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so they go first and then its
        // lead byte: for C3 A9 the inner loop drops A9 and the next line drops C3. If not even one
        // character fits, only the dots remain.
        while (!text.empty() && dc.GetTextExtent(text).cx + dots > inner.Width()) {
          while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
          if (!text.empty()) text.pop_back();
        }
        text += "...";
      }
      // The ellipsis flag is left out, as the text has already been shortened here.
      if (!text.empty()) dc.DrawText(text, inner, format & (gfx::DT_CENTER | gfx::DT_RIGHT | gfx::DT_VCENTER | gfx::DT_BOTTOM | gfx::DT_SINGLELINE | gfx::DT_NOPREFIX));
      x += w;
    }
    y += h;
  }
  dc.SetBkMode(mode);
}

void GridCtrl::SelectFromFixed(const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
  if (!index.isValid() || !IsFixed(index.row(), index.column())) return;
  // The column below a fixed-row cell, the row beside a fixed-column cell, all for the corner;
  // Ctrl adds to the selection.
  int row = index.row(), col = index.column();
  bool inRow = row < fixedRows_, inColumn = col < fixedColumns_;
  CellRange range;
  // The corner needs both options on; with only one of them the range stays invalid and the click
  // does nothing.
  if (inRow && inColumn && fixedRowSelection_ && fixedColumnSelection_) range = {0, 0, GetRowCount() - 1, GetColumnCount() - 1};
  else if (inRow && !inColumn && fixedRowSelection_) range = {0, col, GetRowCount() - 1, col};
  else if (inColumn && !inRow && fixedColumnSelection_) range = {row, 0, row, GetColumnCount() - 1};
  if (!range.IsValid()) return;
  // Reached only for a click that selects something, so a click on a heading whose option is off
  // leaves the selection alone.
  if (!(modifiers & Qt::ControlModifier)) selectionModel()->clearSelection();
  // Keeps the fixed cells out. In a grid of 5 rows with one fixed row and one fixed column, a
  // click on (0, 2) selects (1, 2) to (4, 2) and puts the focus on (1, 2).
  int top = std::max(range.minRow, fixedRows_), left = std::max(range.minCol, fixedColumns_);
  if (top < GetRowCount() && left < GetColumnCount()) {
    selectionModel()->select(QItemSelection(model_->index(top, left), model_->index(range.maxRow, range.maxCol)), QItemSelectionModel::Select);
    selectionModel()->setCurrentIndex(model_->index(top, left), QItemSelectionModel::NoUpdate);
  }
}

void GridCtrl::mousePressEvent(QMouseEvent* event) {
  QModelIndex index = indexAt(event->pos());
  // Presses on the frozen views arrive through eventFilter; this handles a fixed cell hit on the
  // grid's own viewport. Returning before the base class keeps it from treating the press as a
  // normal selection.
  if (event->button() == Qt::LeftButton && index.isValid() && IsFixed(index.row(), index.column())) {
    SelectFromFixed(index, event->modifiers());
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
}

void GridCtrl::mouseReleaseEvent(QMouseEvent* event) {
  // The base class finishes its own handling of the release before the notice runs.
  QTableView::mouseReleaseEvent(event);
  if (event->button() == Qt::RightButton && rightClick) {
    QModelIndex index = indexAt(event->pos());
    rightClick(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1, event->globalPos());
  }
}

void GridCtrl::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // The base class counts a cell as visible even when a frozen view covers it, so the steps below
  // uncover it.
  QTableView::scrollTo(index, hint);
  if (!index.isValid() || IsFixed(index.row(), index.column())) return;
  const int above = FrozenRowsView() ? top_->height() : 0;
  const int beside = FrozenColumnsView() ? left_->width() : 0;
  // Steps back one unit at a time and measures again, which works whether the bar counts rows or
  // pixels. With frozen rows 24 high and the cell's top at 0, one step over a row of 24 is enough.
  // The minimum ends the loop if the cell cannot be cleared.
  for (QScrollBar* bar = verticalScrollBar(); visualRect(index).top() < above && bar->value() > bar->minimum();)
    bar->setValue(bar->value() - 1);
  for (QScrollBar* bar = horizontalScrollBar(); visualRect(index).left() < beside && bar->value() > bar->minimum();)
    bar->setValue(bar->value() - 1);
}

QModelIndex GridCtrl::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  QModelIndex next = QTableView::moveCursor(action, modifiers);
  // With no normal cells there is nowhere to move the caret to, so the base class's answer stands.
  if (!next.isValid() || GetRowCount() <= fixedRows_ || GetColumnCount() <= fixedColumns_) return next;
  // With one fixed row, moving up from row 1 gives row 0, which is brought back to 1.
  return model_->index(std::max(next.row(), fixedRows_), std::max(next.column(), fixedColumns_));
}

void GridCtrl::keyPressEvent(QKeyEvent* event) {
  // Handled before the base class, whose own copy command takes only the current cell.
  if (event->matches(QKeySequence::Copy)) {
    OnEditCopy();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

}  // namespace kv::gui

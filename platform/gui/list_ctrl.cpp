/*
 * Gives a QTreeView the calls and state bits of a Win32 list view in report mode, over a flat
 * table model that holds texts, images, item data and check states. Selection and focus live in
 * Qt's selection model and the remaining state bits in the model's rows; reading or setting an
 * item's state joins the two. Selection signals lead to a comparison with a per-row snapshot, and
 * each difference goes out through the itemChanged callback, as do changes of the stored bits. The
 * snapshot therefore has to grow and shrink together with the rows. Mouse events become click,
 * drag and right-click callbacks, and painting goes either to Qt or to an overridable row drawer.
 */
#include "platform/gui/list_ctrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "platform/gfx/colours.h"
#include "platform/gui/painter_dc.h"

namespace kv::gui {

namespace {
// These bits are never stored in Row::state: the selection model answers for them. SetItemState
// masks them out of what it stores and GetItemState adds them back.
constexpr unsigned kViewBits = LVIS_SELECTED | LVIS_FOCUSED;
// Width in pixels reserved for the small icon in the item rectangles and in automatic column
// widths, whatever the size of the images in the list.
constexpr int kSmallIcon = 16;
}  // namespace

// ---- the model: rows of cells, flat

class ListCtrl::Model : public QAbstractTableModel {
public:
  struct Column {
    QString title;
    int format = LVCFMT_LEFT;
  };
  struct Row {
    // Both vectors may be shorter than the column count; a cell past the end reads as an empty,
    // stored text.
    std::vector<QString> texts;
    // True where the text comes from getDispInfo at each read instead of from texts.
    std::vector<bool> onDemand;
    quintptr data = 0;
    int image = -1;
    unsigned state = 0;  // all bits but selected and focused
  };

  // The list is also the QObject parent, so the model is freed with it.
  explicit Model(ListCtrl* list) : QAbstractTableModel(list), list_(list) {}

  // A valid parent has no rows, which keeps the tree view from looking for children under an item.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(columns.size()); }

  QString Text(int row, int column) const {
    const Row& r = rows[size_t(row)];
    bool demand = size_t(column) < r.onDemand.size() ? r.onDemand[size_t(column)] : false;
    // Asked anew on each call and never cached, so painting and column measuring both run the
    // callback; without a callback the cell is empty.
    if (demand) return list_->getDispInfo ? list_->getDispInfo(row, column) : QString();
    return size_t(column) < r.texts.size() ? r.texts[size_t(column)] : QString();
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const Row& r = rows[size_t(index.row())];
    switch (role) {
      case Qt::DisplayRole: return Text(index.row(), index.column());
      case Qt::TextAlignmentRole: {
        // Cells of column 0 are left-aligned whatever format the column was given; its title in
        // headerData still follows the format.
        int format = index.column() == 0 ? LVCFMT_LEFT : columns[size_t(index.column())].format & LVCFMT_JUSTIFYMASK;
        Qt::Alignment h = format == LVCFMT_RIGHT ? Qt::AlignRight : format == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
        return int(h | Qt::AlignVCenter);
      }
      case Qt::DecorationRole:
        if (index.column() == 0 && list_->small_ && r.image >= 0) return list_->small_->Image(r.image);
        return {};
      case Qt::CheckStateRole:
        // State image 2 is the checked box; any other index, also none at all, shows as unchecked.
        if (index.column() == 0 && list_->checkBoxes_) return StateImageIndex(r.state) == 2 ? Qt::Checked : Qt::Unchecked;
        return {};
      default: return {};
    }
  }

  // Reached when the view toggles a check box. Going through SetCheck makes a user's click raise
  // itemChanged just as a call from the program does.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::CheckStateRole || !index.isValid()) return false;
    list_->SetCheck(index.row(), value.toInt() == Qt::Checked);
    return true;
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Owner-drawn rows place their check boxes themselves, so the view's own toggle stays out.
    if (index.column() == 0 && list_->checkBoxes_ && !list_->ownerDraw_) f |= Qt::ItemIsUserCheckable;
    return f;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return columns[size_t(section)].title;
    if (role == Qt::TextAlignmentRole) {
      int format = columns[size_t(section)].format & LVCFMT_JUSTIFYMASK;
      return int((format == LVCFMT_RIGHT ? Qt::AlignRight : format == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
  }

  void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1))); }
  void HeaderChanged(int column) { emit headerDataChanged(Qt::Horizontal, column, column); }
  // The begin and end calls of QAbstractItemModel are protected, so these wrappers open them to
  // ListCtrl. It changes rows or columns strictly between a pair; a change outside would leave the
  // view and the selection model with stale indexes.
  void BeginInsertRow(int row) { beginInsertRows({}, row, row); }
  void EndInsertRow() { endInsertRows(); }
  void BeginRemoveRow(int row) { beginRemoveRows({}, row, row); }
  void EndRemoveRow() { endRemoveRows(); }
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  void BeginInsertColumn(int c) { beginInsertColumns({}, c, c); }
  void EndInsertColumn() { endInsertColumns(); }
  void BeginRemoveColumn(int c) { beginRemoveColumns({}, c, c); }
  void EndRemoveColumn() { endRemoveColumns(); }

  std::vector<Column> columns;
  std::vector<Row> rows;

private:
  ListCtrl* list_;
};

// ---- the header: owner drawing of sections, right-click hit test

class ListCtrl::Header : public QHeaderView {
public:
  explicit Header(ListCtrl* list) : QHeaderView(Qt::Horizontal, list), list_(list) {
    // A header made by hand is not clickable by default, and without this sectionClicked, and so
    // columnClick, would never fire.
    setSectionsClickable(true);
    // A stretched last section would override the width set for that column.
    setStretchLastSection(false);
    // Lets SetColumnWidth go down to one pixel instead of stopping at the style's minimum.
    setMinimumSectionSize(1);
  }
  // Opens a protected size calculation to SetColumnWidth, which needs the room the title takes
  // including its margins.
  int TitleWidth(int column) const { return sectionSizeFromContents(column).width(); }

protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!list_->drawHeader) {
      QHeaderView::paintSection(painter, rect, logicalIndex);
      return;
    }
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    // The style paints only the section's background and frame here; the title and everything else
    // inside is left to the drawHeader callback.
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    QtPainterDC dc(painter, CapsOf(*viewport()), false);
    // QRect's right and bottom are inclusive while the callback's rectangle is exclusive, hence
    // the added one: a section 100 wide at 0 has right() 99 and is passed as 0 to 100.
    list_->drawHeader(dc, logicalIndex, {rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1});
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (list_->headerRightClick) list_->headerRightClick(list_->HeaderHitTest(event->pos()), event->globalPos());
    // Accepting stops the event from travelling on to the list as its own context menu request.
    event->accept();
  }

private:
  ListCtrl* list_;
};

// ---- the list

ListCtrl::ListCtrl(QWidget* parent)
    : QTreeView(parent),
      model_(new Model(this)),
      textColour_(gfx::GetSysColor(gfx::COLOR_WINDOWTEXT)),
      textBkColour_(gfx::GetSysColor(gfx::COLOR_WINDOW)),
      bkColour_(gfx::GetSysColor(gfx::COLOR_WINDOW)) {
  setHeader(new Header(this));
  setModel(model_);
  setRootIsDecorated(false);
  setIndentation(0);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
  // Must follow setModel, which gives the view a new selection model; a connection made earlier
  // would hang on the old one. Both signals are needed because focus can move without the
  // selection changing, and the other way round.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SelectionMoved(); });
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectionMoved(); });
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
    // The callback is looked up at the click, so it may be set or replaced at any time after
    // construction.
    if (columnClick) columnClick(column);
  });
}

ListCtrl::~ListCtrl() = default;

int ListCtrl::InsertColumn(int index, const QString& title, int format, int width) {
  // Out-of-range positions are moved to the nearest valid one, so the caller must use the returned
  // index: with 3 columns, 10 becomes 3 and -1 becomes 0.
  index = std::clamp(index, 0, GetColumnCount());
  model_->BeginInsertColumn(index);
  model_->columns.insert(model_->columns.begin() + index, Model::Column{title, format});
  for (auto& row : model_->rows) {
    // Cells at and after the new column shift right with their columns. A row too short to reach
    // the index needs nothing, as its missing cells already read as empty.
    if (size_t(index) < row.texts.size()) row.texts.insert(row.texts.begin() + index, QString());
    if (size_t(index) < row.onDemand.size()) row.onDemand.insert(row.onDemand.begin() + index, false);
  }
  model_->EndInsertColumn();
  // Only after the insertion has ended does the header know the section, so the width cannot be
  // set sooner.
  SetColumnWidth(index, width);
  return index;
}

bool ListCtrl::DeleteColumn(int column) {
  if (column < 0 || column >= GetColumnCount()) return false;
  model_->BeginRemoveColumn(column);
  model_->columns.erase(model_->columns.begin() + column);
  for (auto& row : model_->rows) {
    if (size_t(column) < row.texts.size()) row.texts.erase(row.texts.begin() + column);
    if (size_t(column) < row.onDemand.size()) row.onDemand.erase(row.onDemand.begin() + column);
  }
  model_->EndRemoveColumn();
  return true;
}

int ListCtrl::GetColumnCount() const { return int(model_->columns.size()); }

bool ListCtrl::GetColumn(int column, int* format, int* width, QString* title) const {
  if (column < 0 || column >= GetColumnCount()) return false;
  if (format) *format = model_->columns[size_t(column)].format;
  if (width) *width = GetColumnWidth(column);
  if (title) *title = model_->columns[size_t(column)].title;
  return true;
}

bool ListCtrl::SetColumnTitle(int column, const QString& title) {
  if (column < 0 || column >= GetColumnCount()) return false;
  model_->columns[size_t(column)].title = title;
  model_->HeaderChanged(column);
  return true;
}

bool ListCtrl::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= GetColumnCount()) return false;
  // Fits the column to its widest text, reading every row. With a widest text of 80 in column 0,
  // check boxes without a state image list, and a small image list, the width is 80 + 12 + 16 + 16
  // = 124; the header variant widens that further if the title needs more.
  if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
    int contents = 0;
    QFontMetrics metrics(font());
    for (int row = 0; row < GetItemCount(); ++row) contents = std::max(contents, metrics.horizontalAdvance(GetItemText(row, column)));
    int pad = 12;
    if (column == 0) pad += StateImageWidth() + (small_ ? kSmallIcon : 0);
    int fit = contents + pad;
    if (width == LVSCW_AUTOSIZE_USEHEADER)
      fit = std::max(fit, static_cast<Header*>(header())->TitleWidth(column));
    width = std::max(1, fit);
  }
  // Width 0 hides the section instead of resizing it, and GetColumnWidth reports 0 for a hidden
  // one; a later positive width shows it again.
  header()->setSectionHidden(column, width == 0);
  if (width > 0) header()->resizeSection(column, width);
  return true;
}

int ListCtrl::GetColumnWidth(int column) const {
  if (column < 0 || column >= GetColumnCount() || header()->isSectionHidden(column)) return 0;
  return header()->sectionSize(column);
}

int ListCtrl::InsertItem(int index, const QString& text, int image) {
  index = std::clamp(index, 0, GetItemCount());
  Model::Row row;
  row.texts.push_back(text);
  row.onDemand.push_back(false);
  row.image = image;
  // New rows start with state image 1, the unchecked box.
  if (checkBoxes_) row.state |= IndexToStateImageMask(1);
  model_->BeginInsertRow(index);
  model_->rows.insert(model_->rows.begin() + index, std::move(row));
  // Keeps the snapshot in step with the rows. With row 1 of two selected, inserting at 0 turns {0,
  // selected} into {0, 0, selected}, matching the selection that Qt moves to row 2. Without the
  // shift the next SelectionMoved would announce changes that never happened.
  viewStates_.insert(viewStates_.begin() + std::min<size_t>(size_t(index), viewStates_.size()), 0u);
  model_->EndInsertRow();
  return index;
}

int ListCtrl::InsertCallbackItem(int index, int image) {
  index = InsertItem(index, QString(), image);
  auto& row = model_->rows[size_t(index)];
  // Marks the columns that exist now, and at least column 0. A column inserted later starts as
  // stored text until SetItemTextCallback marks it.
  row.onDemand.assign(size_t(std::max(1, GetColumnCount())), true);
  return index;
}

bool ListCtrl::DeleteItem(int row) {
  if (row < 0 || row >= GetItemCount()) return false;
  // The selection model lets go of the row during this call, so SelectionMoved can run and report
  // it while the row still exists. Row and snapshot entry are therefore erased only afterwards.
  model_->BeginRemoveRow(row);
  model_->rows.erase(model_->rows.begin() + row);
  if (size_t(row) < viewStates_.size()) viewStates_.erase(viewStates_.begin() + row);
  model_->EndRemoveRow();
  return true;
}

void ListCtrl::DeleteAllItems() {
  model_->BeginReset();
  model_->rows.clear();
  // A model reset clears the selection without signals, so itemChanged is not called for rows that
  // were selected.
  viewStates_.clear();
  model_->EndReset();
}

int ListCtrl::GetItemCount() const { return int(model_->rows.size()); }

bool ListCtrl::SetItemText(int row, int column, const QString& text) {
  // Column 0 is accepted even while the list has no columns.
  if (row < 0 || row >= GetItemCount() || column < 0 || column >= std::max(1, GetColumnCount())) return false;
  auto& r = model_->rows[size_t(row)];
  if (r.texts.size() <= size_t(column)) r.texts.resize(size_t(column) + 1);
  if (r.onDemand.size() <= size_t(column)) r.onDemand.resize(size_t(column) + 1, false);
  r.texts[size_t(column)] = text;
  // A stored text ends the callback mode of this cell; the row's other cells keep theirs.
  r.onDemand[size_t(column)] = false;
  model_->RowChanged(row);
  return true;
}

bool ListCtrl::SetItemTextCallback(int row, int column) {
  if (row < 0 || row >= GetItemCount() || column < 0) return false;
  auto& r = model_->rows[size_t(row)];
  if (r.onDemand.size() <= size_t(column)) r.onDemand.resize(size_t(column) + 1, false);
  // The stored text stays in place but is not read while the mark is set.
  r.onDemand[size_t(column)] = true;
  model_->RowChanged(row);
  return true;
}

QString ListCtrl::GetItemText(int row, int column) const {
  if (row < 0 || row >= GetItemCount() || column < 0) return {};
  return model_->Text(row, column);
}

bool ListCtrl::SetItemData(int row, quintptr data) {
  if (row < 0 || row >= GetItemCount()) return false;
  model_->rows[size_t(row)].data = data;
  return true;
}

quintptr ListCtrl::GetItemData(int row) const { return row >= 0 && row < GetItemCount() ? model_->rows[size_t(row)].data : 0; }

bool ListCtrl::SetItemImage(int row, int image) {
  if (row < 0 || row >= GetItemCount()) return false;
  model_->rows[size_t(row)].image = image;
  model_->RowChanged(row);
  return true;
}

int ListCtrl::GetItemImage(int row) const { return row >= 0 && row < GetItemCount() ? model_->rows[size_t(row)].image : -1; }

// Changes only the bits in mask, taking their values from state; row -1 applies the change to
// every row. Stored bits are written before the selection is touched, so a notification raised by
// the selection change already carries the new ones.
bool ListCtrl::SetItemState(int row, unsigned state, unsigned mask) {
  if (row < -1 || row >= GetItemCount()) return false;
  if (row == -1) {  // every row
    for (int r = 0; r < GetItemCount(); ++r) SetItemState(r, state, mask);
    return true;
  }
  unsigned before = GetItemState(row, ~0u);
  auto& r = model_->rows[size_t(row)];
  unsigned own = mask & ~kViewBits;
  r.state = (r.state & ~own) | (state & own);
  QModelIndex index = model_->index(row, 0);
  if (mask & LVIS_SELECTED)
    selectionModel()->select(index, ((state & LVIS_SELECTED) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
  // NoUpdate moves the focus alone; the selection has been dealt with above and must not follow
  // it.
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  else if ((mask & LVIS_FOCUSED) && currentIndex().row() == row) selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  unsigned after = GetItemState(row, ~0u);
  // Selection changes announce themselves; the other bits are announced here.
  if ((before & ~kViewBits) != (after & ~kViewBits)) {
    // A call that changes both kinds of bits, such as selecting and checking a row, notifies
    // twice: once from SelectionMoved during the selection change and once here.
    model_->RowChanged(row);
    Notify(row, before, after);
  }
  return true;
}

unsigned ListCtrl::GetItemState(int row, unsigned mask) const {
  if (row < 0 || row >= GetItemCount()) return 0;
  unsigned state = model_->rows[size_t(row)].state;
  QModelIndex index = model_->index(row, 0);
  // Selection and focus are read live from the view, so they hold even in the middle of a change,
  // before the snapshot has caught up.
  if (selectionModel()->isRowSelected(row, {})) state |= LVIS_SELECTED;
  if (currentIndex().isValid() && currentIndex().row() == index.row()) state |= LVIS_FOCUSED;
  return state & mask;
}

// Searches after start, so -1 begins at row 0 and a found row can be passed back to get the next.
// The flags are item state bits and a row must have all of them; 0 matches every row.
int ListCtrl::GetNextItem(int start, unsigned flags) const {
  for (int row = std::max(0, start + 1); row < GetItemCount(); ++row)
    if ((GetItemState(row, flags) & flags) == flags) return row;
  return -1;
}

int ListCtrl::GetSelectedCount() const { return int(selectionModel()->selectedRows().size()); }

void ListCtrl::SetSingleSelection(bool single) {
  setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

// Resets every row to unchecked, or to no state image when switched off. Existing checks are lost
// even if the boxes were already on, and itemChanged is not called.
void ListCtrl::SetCheckBoxes(bool on) {
  checkBoxes_ = on;
  for (auto& row : model_->rows) {
    row.state &= ~LVIS_STATEIMAGEMASK;
    if (on) row.state |= IndexToStateImageMask(1);
  }
  if (GetItemCount()) model_->RowChanged(0), viewport()->update();
}

// An invalid row has state 0 and so counts as unchecked.
bool ListCtrl::GetCheck(int row) const { return StateImageIndex(GetItemState(row, LVIS_STATEIMAGEMASK)) == 2; }

bool ListCtrl::SetCheck(int row, bool checked) {
  // Row -1 sets or clears the check of every row, as SetItemState does.
  return SetItemState(row, IndexToStateImageMask(checked ? 2 : 1), LVIS_STATEIMAGEMASK);
}

void ListCtrl::SetImageList(const ImageList* images, int kind) {
  // Only the pointer is kept, so the images must outlive their use by the list. Every kind other
  // than the state list is taken as the small one.
  if (kind == LVSIL_STATE) state_ = images;
  else small_ = images;
  viewport()->update();
}

const ImageList* ListCtrl::GetImageList(int kind) const { return kind == LVSIL_STATE ? state_ : small_; }

void ListCtrl::SetTextColor(gfx::COLORREF colour) { textColour_ = colour; viewport()->update(); }
void ListCtrl::SetTextBkColor(gfx::COLORREF colour) { textBkColour_ = colour; viewport()->update(); }
void ListCtrl::SetBkColor(gfx::COLORREF colour) {
  bkColour_ = colour;
  QPalette p = palette();
  // The view fills its background from the palette's Base colour, so the colour has to be put
  // there too.
  p.setColor(QPalette::Base, ToQColor(colour));
  setPalette(p);
}

void ListCtrl::SetOwnerDraw(bool on) {
  ownerDraw_ = on;
  viewport()->update();
}

// Draws nothing by default: with owner drawing on, rows stay blank unless a derived class
// overrides this.
void ListCtrl::DrawItem(const ListDrawItem&) {}

// Runs the row drawer on a DC of the caller's choice. The rectangle is still in viewport
// coordinates, and the focus state is set whether or not the list has the keyboard focus, unlike
// in drawRow.
void ListCtrl::DrawRowInto(gfx::DC& dc, int row) {
  ListDrawItem item;
  item.row = row;
  item.rect = GetItemRect(row, LVIR_BOUNDS);
  item.dc = &dc;
  unsigned state = GetItemState(row, kViewBits);
  if (state & LVIS_SELECTED) item.state |= ODS_SELECTED;
  if (state & LVIS_FOCUSED) item.state |= ODS_FOCUS;
  DrawItem(item);
}

void ListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!ownerDraw_) {
    QTreeView::drawRow(painter, option, index);
    return;
  }
  QtPainterDC dc(painter, CapsOf(*viewport()), false);
  ListDrawItem item;
  item.row = index.row();
  item.rect = GetItemRect(index.row(), LVIR_BOUNDS);
  item.dc = &dc;
  if (GetItemState(index.row(), LVIS_SELECTED)) item.state |= ODS_SELECTED;
  if (currentIndex().row() == index.row() && hasFocus()) item.state |= ODS_FOCUS;
  // Qt's drawRow is const while DrawItem is not, hence the cast; an override runs during painting.
  const_cast<ListCtrl*>(this)->DrawItem(item);
}

int ListCtrl::StateImageWidth() const {
  // A state image list decides the width, even with check boxes off; otherwise a check box takes
  // 16 pixels.
  if (state_ && state_->Count() > 0) return state_->Image(0).width();
  return checkBoxes_ ? 16 : 0;
}

gfx::Rect ListCtrl::GetItemRect(int row, int kind) const {
  if (row < 0 || row >= GetItemCount() || GetColumnCount() == 0) return {};
  QRect cell = visualRect(model_->index(row, 0));
  // Negative when the view is scrolled sideways, so the rectangles move with the columns.
  int left = header()->sectionViewportPosition(0);
  int right = left + header()->length();
  // Turns QRect's inclusive bottom into an exclusive one: a row of height 20 at top 40 has
  // bottom() 59 and yields 60.
  int top = cell.top(), bottom = cell.bottom() + 1;
  if (cell.isEmpty()) {  // a row scrolled out: from the row height
    int h = sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height() + 4;
    // The scroll bar value is taken as a number of rows: at value 10 with h 20, row 3 lies at (3 -
    // 10) * 20 = -140. A hidden column 0 also leads here, since its cell rectangle is empty.
    top = (row - verticalScrollBar()->value()) * h;
    bottom = top + h;
  }
  int iconLeft = left + StateImageWidth();
  int iconRight = iconLeft + (small_ ? kSmallIcon : 0);
  switch (kind) {
    case LVIR_ICON: return {iconLeft, top, iconRight, bottom};
    // The label starts where the icon ends and reaches the end of column 0; in a narrower column
    // it shrinks to zero width rather than turning inside out. With left 0, check boxes and icons,
    // the icon covers 16 to 32 and the label starts at 32.
    case LVIR_LABEL: return {iconRight, top, std::max(iconRight, left + GetColumnWidth(0)), bottom};
    default: return {left, top, right, bottom};
  }
}

int ListCtrl::HitTest(const QPoint& viewportPoint) const {
  QModelIndex index = indexAt(viewportPoint);
  return index.isValid() ? index.row() : -1;
}

int ListCtrl::HeaderHitTest(const QPoint& headerPoint) const {
  // Only the height is tested here; a point to the right of the last section gets -1 from
  // logicalIndexAt.
  if (headerPoint.y() < 0 || headerPoint.y() >= header()->height()) return -1;
  return header()->logicalIndexAt(headerPoint.x());
}

bool ListCtrl::EnsureVisible(int row) {
  if (row < 0 || row >= GetItemCount()) return false;
  scrollTo(model_->index(row, 0));
  return true;
}

// Finds out which rows changed by comparing every row with the snapshot, as neither signal is read
// for its details. A row that gains both selection and focus may be announced twice, once for each
// signal.
void ListCtrl::SelectionMoved() {
  viewStates_.resize(size_t(GetItemCount()), 0u);
  for (int row = 0; row < GetItemCount(); ++row) {
    unsigned now = GetItemState(row, kViewBits);
    unsigned was = viewStates_[size_t(row)];
    if (now == was) continue;
    // Stored before the callback runs, so that a handler which changes the selection, and thereby
    // re-enters this method, does not get the same change again.
    viewStates_[size_t(row)] = now;
    unsigned own = model_->rows[size_t(row)].state;
    Notify(row, own | was, own | now);
  }
  viewport()->update();
}

void ListCtrl::Notify(int row, unsigned oldState, unsigned newState) {
  if (itemChanged) itemChanged(row, oldState, newState);
}

void ListCtrl::mousePressEvent(QMouseEvent* event) {
  int row = HitTest(event->pos());
  pressPos_ = event->pos();
  // Remembered for mouseMoveEvent: a drag belongs to the row pressed, not to the one under the
  // pointer when the threshold is passed.
  pressRow_ = row;
  pressButton_ = event->button();
  dragStarted_ = false;
  // A click on the state image of an owner-drawn row toggles its check box.
  if (row >= 0 && checkBoxes_ && ownerDraw_ && event->button() == Qt::LeftButton) {
    gfx::Rect bounds = GetItemRect(row, LVIR_BOUNDS);
    // The model does not mark owner-drawn rows as checkable, so the view will not toggle them a
    // second time.
    if (event->pos().x() >= bounds.left && event->pos().x() < bounds.left + StateImageWidth()) SetCheck(row, !GetCheck(row));
  }
  // A row that is already selected is left alone, so a right click inside a multiple selection
  // keeps it for the menu or drag that follows.
  if (event->button() == Qt::RightButton && row >= 0 && !GetItemState(row, LVIS_SELECTED)) {
    // A right click selects the row under it, as the system list does.
    selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Right presses are handled entirely above and kept from the view, whose own selection handling
  // would otherwise run as well.
  if (event->button() != Qt::RightButton) QTreeView::mousePressEvent(event);
  // Fires on the press, after the view has handled it, and also for empty space, where row is -1.
  if (event->button() == Qt::LeftButton && click) click(row, columnAt(event->pos().x()));
}

void ListCtrl::mouseMoveEvent(QMouseEvent* event) {
  if (pressRow_ >= 0 && !dragStarted_ && (event->buttons() & (Qt::LeftButton | Qt::RightButton)) &&
      (event->pos() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
    // Set even without a beginDrag handler, so a right-button move past the threshold never ends
    // as a right click.
    dragStarted_ = true;
    if (beginDrag) {
      beginDrag(pressRow_, pressButton_ == Qt::RightButton);
      return;
    }
  }
  // While a drag runs, moves are withheld from the view, which would otherwise extend the
  // selection under the pointer.
  if (dragStarted_ && beginDrag) return;
  QTreeView::mouseMoveEvent(event);
}

void ListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // Reports the position of the release; the row may differ from the pressed one if the pointer
    // moved less than the drag distance.
    if (rightClick && !dragStarted_) rightClick(HitTest(event->pos()), columnAt(event->pos().x()));
  } else {
    QTreeView::mouseReleaseEvent(event);
  }
  pressRow_ = -1;
  dragStarted_ = false;
}

void ListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton && doubleClick) doubleClick(HitTest(event->pos()), columnAt(event->pos().x()));
}

}  // namespace kv::gui

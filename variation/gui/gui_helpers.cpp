/*
 * Connects the model's tree and list sinks to Qt widgets and supplies the windows with message
 * boxes, status texts, clipboard copies and stored placements. A tree handle is the item's own
 * address, and each inserted item carries a number under kDataRole by which the search functions
 * find it again. The status bar, the current text and the busy depth are shared by the whole
 * process through function-local statics. BusyStatus builds on them: it saves the text, counts its
 * nesting and undoes both when it ends.
 */
#include "variation/gui/gui_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <algorithm>
#include <functional>

#include "variation/model/tool_texts.h"
#include "variation/study/application_rules.h"
#include "variation/study/errors.h"

namespace tvl::gui {

namespace {
// The QPointer turns null when Qt destroys the bar, so SetStatusText then keeps the text without
// showing it.
QPointer<QStatusBar>& Bar() {
  static QPointer<QStatusBar> bar;
  return bar;
}
std::string& Status() {
  static std::string text;
  return text;
}
int& BusyDepth() {
  static int depth = 0;
  return depth;
}
}  // namespace

QString Res(int id) { return Q(LoadResString(id)); }
std::string LoadRes(int id) { return LoadResString(id); }

// kRoot is not an item address and must be tested before ItemOf. The returned handle stays valid
// only until the item is deleted, for example by clearing the tree. The image numbers are not
// used.
TreeSink::Item TreeWidgetSink::Insert(Item parent, const std::string& text, int, int, std::int64_t data) {
  auto* item = parent == kRoot ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(ItemOf(parent));
  item->setText(0, Q(text));
  item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(data));
  return HandleOf(item);
}

void TreeWidgetSink::Expand(Item item) {
  if (item != kRoot) ItemOf(item)->setExpanded(true);
}

void TreeWidgetSink::SetText(Item item, const std::string& text) {
  if (item != kRoot) ItemOf(item)->setText(0, Q(text));
}

int TableSink::AppendRow(const std::string& text, int) {
  const int row = table_->rowCount();
  table_->insertRow(row);
  // SetCell ignores a column that does not exist, so the text is lost unless at least one column
  // was inserted before the row.
  SetCell(row, 0, text);
  return row;
}

void TableSink::SetCell(int row, int column, const std::string& text) {
  if (row < 0 || row >= table_->rowCount() || column < 0 || column >= table_->columnCount()) return;
  auto* item = table_->item(row, column);
  if (!item) {
    // A cell gets its item on first use. The flags leave out editing, and the alignment is copied
    // from the header at this moment, so the column's header has to be set up first.
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    const QTableWidgetItem* header = table_->horizontalHeaderItem(column);
    if (header) item->setTextAlignment(header->textAlignment());
    table_->setItem(row, column, item);
  }
  item->setText(Q(text));
}

int TableSink::ColumnCount() const { return table_->columnCount(); }
int TableSink::ColumnWidth(int column) const { return table_->columnWidth(column); }
void TableSink::SetColumnWidth(int column, int pixels) { table_->setColumnWidth(column, pixels); }

void TableSink::InsertColumn(int index, const std::string& title, bool rightAligned, int width, const std::string& tooltip) {
  // An index outside the range goes to the nearest end: with three columns, 7 becomes 3 and
  // appends, and -2 becomes 0.
  index = std::clamp(index, 0, table_->columnCount());
  table_->insertColumn(index);
  auto* header = new QTableWidgetItem(Q(title));
  header->setToolTip(Q(tooltip));
  const Qt::Alignment alignment = (rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  header->setTextAlignment(static_cast<int>(alignment));
  table_->setHorizontalHeaderItem(index, header);
  table_->setColumnWidth(index, width);
}

void TableSink::EnsureVisible(int row) {
  if (row >= 0 && row < table_->rowCount()) table_->scrollToItem(table_->item(row, 0));
}

void SetUpReportList(QTableWidget* table, bool multiSelection) {
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(multiSelection ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setHighlightSections(false);
  table->setWordWrap(false);
}

std::vector<int> SelectedRows(const QTableWidget* table) {
  std::vector<int> rows;
  const QItemSelectionModel* model = table->selectionModel();
  // Walking the rows by number gives ascending order, whatever order they were selected in. A row
  // counts only if it is selected across its columns.
  for (int r = 0; r < table->rowCount(); ++r)
    if (model && model->isRowSelected(r, QModelIndex())) rows.push_back(r);
  return rows;
}

void SelectRows(QTableWidget* table, const std::vector<int>& rows) {
  table->clearSelection();
  // The ranges are gathered first and applied in one step, so the selection model reports them
  // together. Row numbers outside the table are skipped.
  QItemSelection selection;
  const int last = std::max(0, table->columnCount() - 1);
  for (int r : rows)
    if (r >= 0 && r < table->rowCount()) selection.select(table->model()->index(r, 0), table->model()->index(r, last));
  table->selectionModel()->select(selection, QItemSelectionModel::Select);
}

std::int64_t ItemData(const QTreeWidgetItem* item) { return item ? item->data(0, kDataRole).toLongLong() : 0; }

namespace {
QTreeWidgetItem* FindInItem(QTreeWidgetItem* item, std::int64_t data) {
  // The item is tested before its children, so a parent wins over a descendant with the same data.
  if (ItemData(item) == data) return item;
  for (int i = 0; i < item->childCount(); ++i)
    if (QTreeWidgetItem* found = FindInItem(item->child(i), data)) return found;
  return nullptr;
}
}  // namespace

QTreeWidgetItem* FindTreeItemByData(QTreeWidget* tree, std::int64_t data) {
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (QTreeWidgetItem* found = FindInItem(tree->topLevelItem(i), data)) return found;
  return nullptr;
}

bool SelectTreeItemByData(QTreeWidget* tree, std::int64_t data) {
  QTreeWidgetItem* item = FindTreeItemByData(tree, data);
  if (!item) return false;
  tree->setCurrentItem(item);
  // Scrolling to an item also expands the collapsed parents above it.
  tree->scrollToItem(item);
  return true;
}

QTreeWidgetItem* FindTreeItemByText(QTreeWidget* tree, const QString& text) {
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* group = tree->topLevelItem(i);
    // Only the direct children of top-level items are compared; the top-level items themselves and
    // deeper levels are not.
    for (int j = 0; j < group->childCount(); ++j)
      if (group->child(j)->text(0) == text) return group->child(j);
  }
  return nullptr;
}

void ShowTreeMessage(QTreeWidget* tree, const std::string& text) {
  tree->clear();
  auto* item = new QTreeWidgetItem(tree);
  item->setText(0, Q(text));
  // Data 0 keeps the message from being taken for a label or property by code that reads ItemData.
  item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(0));
}

int ShowMessage(const std::string& text, kv::base::Buttons buttons, kv::base::Icon icon) {
  kv::base::Prompt prompt;
  prompt.text = text;
  prompt.title = LoadResString(57344);
  prompt.buttons = buttons;
  prompt.icon = icon;
  return kv::base::CurrentPromptService().Ask(prompt);
}

bool AskYesNo(const std::string& text) {
  return ShowMessage(text, kv::base::Buttons::YesNo, kv::base::Icon::Question) == kv::base::IDYES;
}

void InstallMessageBoxes() {
  SetMessageSink([](const std::string& text, int boxType) {
    const int answer = ShowMessage(text, boxType == kBoxOkCancel ? kv::base::Buttons::OkCancel : kv::base::Buttons::Ok);
    // Any answer other than Cancel is reported as OK, including that of a box with only an OK
    // button.
    return answer == kv::base::IDCANCEL ? kAnswerCancel : kAnswerOk;
  });
}

void SetStatusBar(QStatusBar* bar) { Bar() = bar; }

void SetStatusText(const std::string& text) {
  // Stored even without a bar, because StatusText and BusyStatus read it from here.
  Status() = text;
  if (Bar()) Bar()->showMessage(Q(text));
}

std::string StatusText() { return Status(); }

// previous_ is taken before the new text is set. If "A" is shown, an outer status "B" and an inner
// "C" raise the depth to 2; ending the inner brings back "B" and keeps the wait cursor, and ending
// the outer brings back "A" and the normal cursor. They must therefore end in reverse order.
BusyStatus::BusyStatus(const std::string& text) : previous_(Status()) {
  if (BusyDepth()++ == 0) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  SetStatusText(text);
}

BusyStatus::~BusyStatus() {
  // This overwrites any text set while the status lived, so a result text has to be set after it
  // ends.
  SetStatusText(previous_);
  if (--BusyDepth() == 0) QGuiApplication::restoreOverrideCursor();
}

bool BusyStatus::Active() { return BusyDepth() > 0; }

QString RowsText(const QTableWidget* table, const std::vector<int>& rows, bool header) {
  QString text;
  const auto line = [&](const std::function<QString(int)>& cell) {
    // Each cell is followed by a tab, the last one too: cells a and b give a, tab, b, tab, line
    // end. A cell without an item gives an empty field, so the columns stay in step.
    for (int c = 0; c < table->columnCount(); ++c) text += cell(c) + '\t';
    text += "\r\n";
  };
  if (header) line([&](int c) { return table->horizontalHeaderItem(c) ? table->horizontalHeaderItem(c)->text() : QString(); });
  for (int r : rows) line([&](int c) { return table->item(r, c) ? table->item(r, c)->text() : QString(); });
  return text;
}

int CopyListToClipboard(const QTableWidget* table, const std::vector<int>& rows) {
  // The header line is always copied but not counted. With no rows the clipboard still receives
  // the header, and the result is 0.
  QApplication::clipboard()->setText(RowsText(table, rows, true));
  return static_cast<int>(rows.size());
}

}  // namespace tvl::gui

namespace tvl::gui {

void RestoreWindowPlacement(QWidget* window, const std::string& key, int defaultX, int defaultY) {
  kv::base::Profile& profile = ToolProfile();
  const auto read = [&](const char* part, int fallback) {
    // The fallback passes through unsigned and back: -1 becomes 4294967295 and then -1 again, so a
    // missing size fails the cx > 0 test below.
    return static_cast<int>(profile.GetProfileInt("Settings", key + part, static_cast<unsigned>(fallback)));
  };
  const int x = read("X", defaultX), y = read("Y", defaultY), cx = read("CX", -1), cy = read("CY", -1);
  QRect screen(0, 0, 1280, 1024);
  if (const QScreen* s = QGuiApplication::primaryScreen()) screen = s->availableGeometry();
  QPoint at(x, y);
  // Stored positions are relative to the parent. An offset of 200, 150 lands at 300, 200 for a
  // parent at 100, 50, and moves along with the parent.
  if (window->parentWidget()) at = window->parentWidget()->mapToGlobal(QPoint(x, y));
  // A placement off every screen comes back to the default position.
  if (!screen.contains(at)) at = screen.topLeft() + QPoint(defaultX, defaultY);
  window->move(at);
  // Both sizes must be stored to be used, and neither goes below the minimum: a stored width of
  // 200 with a minimum of 300 gives 300.
  if (cx > 0 && cy > 0) window->resize(std::max(cx, window->minimumWidth()), std::max(cy, window->minimumHeight()));
}

void SaveWindowPlacement(const QWidget* window, const std::string& key) {
  kv::base::Profile& profile = ToolProfile();
  QPoint at = window->pos();
  // The inverse of the mapping in RestoreWindowPlacement; the two must change together, or a
  // window would shift each time it is reopened.
  if (window->parentWidget()) at = window->parentWidget()->mapFromGlobal(window->pos());
  profile.WriteProfileInt("Settings", key + "X", at.x());
  profile.WriteProfileInt("Settings", key + "Y", at.y());
  profile.WriteProfileInt("Settings", key + "CX", window->width());
  profile.WriteProfileInt("Settings", key + "CY", window->height());
}

}  // namespace tvl::gui

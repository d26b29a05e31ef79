#pragma once
// The helpers of the tool's windows: the list and tree widgets as the model's sinks, finding
// tree items by data or text, the busy status with its text, the tool's message boxes and
// questions, and the copy of list rows to the clipboard.

#include <QString>
#include <QTableWidget>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "platform/base/services/prompt.h"
#include "variation/model/list_sink.h"
#include "variation/model/tree_sink.h"

class QStatusBar;

namespace tvl::gui {

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }
/// A string of the tool's table as a Qt text.
QString Res(int id);

/// The item data role of the tool's trees.
inline constexpr int kDataRole = Qt::UserRole + 1;

/// A tree widget as the model's tree sink (items carry their data under kDataRole).
class TreeWidgetSink : public TreeSink {
public:
  explicit TreeWidgetSink(QTreeWidget* tree) : tree_(tree) {}
  Item Insert(Item parent, const std::string& text, int image, int selectedImage, std::int64_t data) override;
  void Expand(Item item) override;
  void SetText(Item item, const std::string& text) override;
  static QTreeWidgetItem* ItemOf(Item item) { return reinterpret_cast<QTreeWidgetItem*>(item); }
  static Item HandleOf(QTreeWidgetItem* item) { return reinterpret_cast<Item>(item); }

private:
  QTreeWidget* tree_;
};

/// A table widget in report style as the model's list sink; rows are appended, columns
/// inserted with their header tooltips.
class TableSink : public ListSink {
public:
  explicit TableSink(QTableWidget* table) : table_(table) {}
  int AppendRow(const std::string& text, int image) override;
  void SetCell(int row, int column, const std::string& text) override;
  int ColumnCount() const override;
  int ColumnWidth(int column) const override;
  void SetColumnWidth(int column, int pixels) override;
  void InsertColumn(int index, const std::string& title, bool rightAligned, int width, const std::string& tooltip) override;
  void EnsureVisible(int row) override;

private:
  QTableWidget* table_;
};

/// A table widget set up as the tool's report lists: full-row selection kept visible, no
/// editing, row headers hidden.
void SetUpReportList(QTableWidget* table, bool multiSelection);
/// The selected rows of a list, in order.
std::vector<int> SelectedRows(const QTableWidget* table);
/// Selects exactly the rows.
void SelectRows(QTableWidget* table, const std::vector<int>& rows);

/// The first item (depth first) whose data equals data; none when there is none.
QTreeWidgetItem* FindTreeItemByData(QTreeWidget* tree, std::int64_t data);
/// Selects and shows the item of that data; false when there is none.
bool SelectTreeItemByData(QTreeWidget* tree, std::int64_t data);
/// The first item of any top-level group whose text equals the text.
QTreeWidgetItem* FindTreeItemByText(QTreeWidget* tree, const QString& text);
std::int64_t ItemData(const QTreeWidgetItem* item);
/// Removes every item and puts the text as the only root item (data 0).
void ShowTreeMessage(QTreeWidget* tree, const std::string& text);

/// A message box of the tool: the text with the program's title; the answer (kv::base::Answer).
int ShowMessage(const std::string& text, kv::base::Buttons buttons = kv::base::Buttons::Ok,
                kv::base::Icon icon = kv::base::Icon::Warning);
std::string LoadRes(int id);
inline int ShowMessageRes(int id) { return ShowMessage(LoadRes(id)); }
/// A Yes/No question; true for Yes.
bool AskYesNo(const std::string& text);
/// Routes the messages that no collector takes to the tool's message boxes.
void InstallMessageBoxes();

/// The status bar that shows the busy status and the status texts (none: nothing shown).
void SetStatusBar(QStatusBar* bar);
/// A status text (the views' "3 values deleted" and the like).
void SetStatusText(const std::string& text);
std::string StatusText();

/// The busy status: a wait cursor and the text in the status bar while it lives; the previous
/// text comes back when it ends. Nestable.
class BusyStatus {
public:
  explicit BusyStatus(const std::string& text);
  ~BusyStatus();
  BusyStatus(const BusyStatus&) = delete;
  BusyStatus& operator=(const BusyStatus&) = delete;
  /// True while at least one busy status lives.
  static bool Active();

private:
  std::string previous_;
};

/// The rows as tab-separated text, one line each ending in "\r\n" (header first when asked).
QString RowsText(const QTableWidget* table, const std::vector<int>& rows, bool header);
/// Copies the rows to the clipboard; the number copied.
int CopyListToClipboard(const QTableWidget* table, const std::vector<int>& rows);

}  // namespace tvl::gui

namespace tvl::gui {

/// The placement of a window under a key of the "Settings" section (keyX, keyY, keyCX,
/// keyCY): restored with the default position when nothing is stored (a size of -1 keeps the
/// window's own size), saved when the window is left.
void RestoreWindowPlacement(QWidget* window, const std::string& key, int defaultX, int defaultY);
void SaveWindowPlacement(const QWidget* window, const std::string& key);

}  // namespace tvl::gui

#pragma once
// The views of field values along a path of a 3D results view: the XY plot (distance along the
// path across, one physical quantity up, a curve per ticked component, a legend that chooses
// them) and the table (one row per sample, the chosen components as columns; copied as text
// and "Csv", saved as a text file). Both follow their source view's changes.

#include "plot3d/context/plot_context.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "platform/doc/view.h"

#include "plot3d/probe/path_probe.h"
#include "plot3d/views/path_tables.h"
#include "ui/gui/plot/axes_view.h"
#include "ui/gui/trees/list_view_ex.h"

namespace kv::plot3d {

class CView3D;
class ColumnsDialog;
class RowsDialog;

class CView1D : public ui::CAxesViewAlone {
public:
  CView1D();
  ~CView1D() override;

  /// Samples the path (without one, the selected model edges or the boundary of the selected
  /// faces) of the 3D view's context and follows the view.
  void attachTo3DView(CView3D& view, const ContourSource* path);
  void refresh();
  /// A component (0-9) shows its group; a mask other than 0xffff replaces the group's.
  void showComponents(int component, int mask);
  /// A component item flips its bit; a group item (1000 + first component) becomes active.
  void toggleLegendItem(int data);
  void setMonochrome(bool on);
  CView3D* source() const { return view3d_; }

  const std::vector<CurveGroup>& groups() const { return groups_; }
  const CurveGroup& activeGroup() const { return groups_[static_cast<std::size_t>(active_)]; }
  PathProbe* probe() const { return probe_.get(); }
  const PlotRange& range() const { return range_; }
  /// The widget pixel of a plot point (distance in display units, value).
  QPoint pixelOf(double x, double y) const;

  void OnDraw(gfx::DC& dc) override;

private:
  void detach();
  std::vector<CurveGroup> groups_ = defaultCurveGroups();
  int active_ = 0;
  std::unique_ptr<PathProbe> probe_;
  QPointer<CView3D> view3d_;
  int observer_ = 0;
  std::unique_ptr<FieldInfo> info_;
  double scale_ = 1.0;
  PlotRange range_;
};

/// The plot's legend: the groups with their components; ticking draws a component, expanding
/// a group makes it the plot's quantity.
class CView1DLegend : public QTreeWidget {
public:
  explicit CView1DLegend(CView1D& plot, QWidget* parent = nullptr);
  void fill();
  void syncGroups();
  /// The colour of the curve a ticked component item draws beside its text; nullopt for an
  /// unticked item, a group or a component of another group.
  std::optional<QColor> curveColour(const QTreeWidgetItem* item) const;
  QTreeWidgetItem* itemOf(const QModelIndex& index) const { return itemFromIndex(index); }

private:
  CView1D& plot_;
  bool filling_ = false;
};

class CViewTable : public ui::CListViewEx, public kv::doc::View {
public:
  explicit CViewTable(QWidget* parent = nullptr);
  ~CViewTable() override;

  // -- as the view of the problem document's table window: its rows come from the 3D view
  // it is attached to, not from the document --
  void OnInitialUpdate() override {}
  void OnUpdate(kv::doc::View*, long, const kv::doc::HintObject&) override {}
  kv::doc::Frame* GetParentFrame() const override;

  void attachTo3DView(CView3D& view, const ContourSource* path);
  void buildColumns();
  void fillRows();
  /// Columns dialog's choices: the columns are built again.
  void setOptions(const TableOptions& options);
  void setSampling(const SamplingSettings& settings);

  /// Header and the selected rows (all with all = true) in a text target.
  std::string text(TableFormat format, bool all) const;
  /// Writes the whole table; false (with the reason) when the file cannot be written.
  bool saveAs(const std::string& path, std::string* why) const;
  void selectAll();
  /// The header and the selected rows as text and "Csv" on the clipboard.
  void copy() const;
  /// The same data for the clipboard or for dragging the rows out.
  QMimeData* rowsData() const;
  /// The columns dialog (shown, not modal).
  ColumnsDialog* openColumnsDialog();
  /// The rows dialog over the probe (shown, not modal); null without a path.
  RowsDialog* openRowsDialog();
  const FieldInfo* fieldInfo() const { return info_.get(); }
  /// Select all 32805, copy 57634, rows 35526, columns 35527; false for another command.
  bool runCommand(unsigned id);
  /// Enabled: the row commands need rows.
  bool commandEnabled(unsigned id) const;
  CView3D* source() const { return view3d_; }

  const std::vector<TableColumn>& columns() const { return columns_; }
  PathProbe* probe() const { return probe_.get(); }
  const TableOptions& options() const { return options_; }
  const SamplingSettings& sampling() const { return sampling_; }
  int segmentCount() const { return segments_; }

protected:
  /// Dragging selected rows out carries them as text and "Csv" (a copy).
  void startDrag(Qt::DropActions supported) override;

private:
  void detach();
  std::unique_ptr<PathProbe> probe_;
  QPointer<CView3D> view3d_;
  int observer_ = 0;
  std::unique_ptr<FieldInfo> info_;
  double scale_ = 1.0;
  std::vector<TableColumn> columns_;
  TableOptions options_;
  SamplingSettings sampling_;
  QPointer<ColumnsDialog> columnsDialog_;
  QPointer<RowsDialog> rowsDialog_;
  int segments_ = 0;
};

/// The table's columns: the components to show (the table's order), the parts of the titles
/// and how wide the columns are; OK builds the columns again.
class ColumnsDialog : public QDialog {
public:
  explicit ColumnsDialog(CViewTable& table, QWidget* parent = nullptr);
  QListWidget* list() const { return list_; }
  QCheckBox* showName() const { return name_; }
  QCheckBox* showSymbol() const { return symbol_; }
  QCheckBox* showUnit() const { return unit_; }
  QRadioButton* fitContents() const { return contents_; }
  QRadioButton* fitHeader() const { return header_; }
  QPushButton* tickAll() const { return tickAll_; }
  QPushButton* untickAll() const { return untickAll_; }
  QPushButton* ok() const { return ok_; }
  /// The choices into the table.
  void apply();

private:
  CViewTable& table_;
  QListWidget* list_;
  QCheckBox *name_, *symbol_, *unit_;
  QRadioButton *contents_, *header_;
  QPushButton *tickAll_, *untickAll_, *ok_;
};

/// How the table samples its path: a number of rows or a step (in the problem's length unit),
/// over the whole path or each part, with the nodes between the parts or not. The field that
/// has the focus drives the other through the path's length; OK takes what was given last and
/// is refused (the text kept, the reason shown) while a number is wrong.
class RowsDialog : public QDialog {
public:
  RowsDialog(CViewTable& table, int lengthUnit, QWidget* parent = nullptr);
  QLineEdit* countEdit() const { return count_; }
  QLineEdit* stepEdit() const { return step_; }
  QRadioButton* wholePath() const { return whole_; }
  QRadioButton* eachPart() const { return each_; }
  QCheckBox* nodesToo() const { return nodes_; }
  QLabel* information() const { return info_; }
  QLabel* error() const { return error_; }
  QPushButton* ok() const { return ok_; }
  /// The settings as given; false (with the reason shown) while a number is wrong.
  bool apply();

private:
  void countEdited();
  void stepEdited();
  void partChanged();
  bool perPart() const { return each_->isChecked(); }

  CViewTable& table_;
  double unit_ = 1;               ///< metres per display unit
  double total_ = 0, first_ = 0;  ///< path and first part lengths in display units
  bool stepMode_ = false;
  QLineEdit *count_, *step_;
  QRadioButton *whole_, *each_;
  QCheckBox* nodes_;
  QLabel *info_, *error_;
  QPushButton *ok_, *cancel_;
};

}  // namespace kv::plot3d

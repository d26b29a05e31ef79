#pragma once
// The table windows of the general postprocessor over the tables' engine: the field table
// (rows along a field view's contour, the geometric and quantity columns in the kind's order,
// rows inserted at a typed distance) and the time table (the time layers of a point's values
// or of the contour integrals, the point typed in the frame's tool bar). Both copy their
// selection as text and "Csv" and export the whole table to a text file, saved atomically.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <memory>

#include "platform/gui/list_ctrl.h"
#include "post/gui/plots/plot_toolbar.h"
#include "post/tables/field_table.h"
#include "post/tables/time_table.h"
#include "ui/gui/float/float_view.h"

namespace kv::post::gui {

class FieldView;

namespace TableCommands {
inline constexpr kv::doc::CommandId kSelectAll = 32805, kCopy = 57634, kCut = 57635, kClear = 57632, kInsertRow = 33101,
                                    kApplyPoint = 32865, kRowsDialog = 35526, kColumnsDialog = 35527,
                                    kNewWindow = 57648, kCopyTitles = 32839, kHideColumn = 35530, kWidthToTitle = 35531,
                                    kWidthToContents = 35532, kExport = 57604, kLegend = 34005;
/// The table's context menu and its header's; the time table's.
inline constexpr unsigned kContextMenu = 177, kHeaderMenu = 178, kTimeTableMenu = 1160;
}

class FieldTableView : public kv::gui::ListCtrl, public kv::doc::View {
public:
  FieldTableView();
  ~FieldTableView() override;

  void SetOwner(FieldView* owner);
  FieldView* Owner() const { return owner_; }
  tables::FieldTable* Table() const { return table_.get(); }
  /// The copy of the owner's contour the rows were made from.
  const values::Contour& Contour() const { return *contour_; }

  void OnInitialUpdate() override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  kv::doc::Frame* GetParentFrame() const override;

  /// Rows again; false (the frame closes) when the owner's contour is empty or of no length.
  bool Rebuild();
  /// A row at a distance along the contour: inserted in order, or the row already there
  /// selected; false with the reason when no meshed block lies there.
  bool InsertRowAt(double distance, std::string* why = nullptr);
  std::vector<std::size_t> SelectedRows() const;
  /// The selection's text in a format (the clipboard's two), and the export file's.
  std::string SelectionText(tables::TextFormat format) const;
  void Copy();
  /// Deletes the selected rows and selects the row now at the first one's place.
  void RemoveSelectedRows() { OnClear(); }
  /// Writes the export file atomically; the reason when it fails (empty on success).
  std::string Export(const std::filesystem::path& path) const;
  /// Titles and widths again (after the column dialog).
  void RefreshColumns();
  /// The title line alone, as text and "Csv", on the clipboard.
  void CopyTitles();
  /// What a drag of the chosen rows carries: their text and "Csv", as the clipboard gets them.
  QMimeData* DragData() const;
  /// The list position the header's context menu was opened on (-1 none).
  int MenuColumn() const { return menuColumn_; }
  /// The context menu at a point of the list (global), or the header's for the column under
  /// a header point (viewport coordinates of the header).
  void ShowContextMenu(QPoint global);
  void ShowHeaderMenu(QPoint headerPoint);
  /// The title of a list position with its markup (" " for an unavailable column).
  std::string HeaderTitle(int column) const;
  /// The title the header drew last at a list position, shortened to its width.
  std::string ShownHeaderTitle(int column) const;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  /// Add-in commands (15000-19000) of a results window.
  void OnAddinCommand(kv::doc::CommandId id);
  void OnSelectAll();
  void OnCopy() { Copy(); }
  void OnCut();
  void OnClear();
  void OnCopyTitles() { CopyTitles(); }
  void OnColumnCommand(kv::doc::CommandId id);
  /// Export: the save dialog of the host, the file written whole or not at all.
  void OnExport();
  /// The owner view's commands (XY plot, time plot) and their states.
  void OnOwnerCommand(kv::doc::CommandId id);
  void OnUpdateOwnerCommand(kv::doc::CmdUI* ui);
  void OnUpdateDisabled(kv::doc::CmdUI* ui) { ui->Enable(false); }
  void OnUpdateSelection(kv::doc::CmdUI* ui) { ui->Enable(GetSelectedCount() > 0); }
  void OnInsertRow();
  void OnRowsDialog();
  void OnColumnsDialog();
  void OnUpdateHasContour(kv::doc::CmdUI* ui) { ui->Enable(contour_ != nullptr && contour_->BranchCount() >= 1); }

  /// A header item: its title in its markup, shortened to the width, left in the first
  /// position and right-aligned in the others, on the button face.
  void DrawHeaderItem(gfx::DC& dc, int column, gfx::Rect rect);

  QPointer<FieldView> owner_;
  std::unique_ptr<tables::FieldTable> table_;
  std::vector<std::string> shownTitles_;
  std::uint64_t available_ = 0;
  std::unique_ptr<values::Contour> contour_;
  mutable int cachedRow_ = -1;
  mutable tables::RowValues cached_{};
  int menuColumn_ = -1;
};

/// The row rule of a field table: a count or a step, over the whole contour or per segment, with
/// or without the segment ends; the value typed last decides. OK is refused (and the line
/// says why) while the count is below 2 or the step not above 0.
class FieldTableRowsDialog : public QDialog {
public:
  explicit FieldTableRowsDialog(FieldTableView* table, QWidget* parent = nullptr);
  QLineEdit* CountEdit() const { return count_; }
  QLineEdit* StepEdit() const { return step_; }
  QRadioButton* PerSegment() const { return perSegment_; }
  QCheckBox* SegmentEnds() const { return ends_; }
  QString Refusal() const;
  /// Applies the rule to the table and regenerates its rows; false (nothing changes) while an
  /// input is refused.
  bool Apply();

private:
  void OnCountChanged();
  void OnStepChanged();
  FieldTableView* table_;
  tables::RowRuleFacts facts_;
  QLineEdit* count_ = nullptr;
  QLineEdit* step_ = nullptr;
  QRadioButton* whole_ = nullptr;
  QRadioButton* perSegment_ = nullptr;
  QCheckBox* ends_ = nullptr;
  QLabel* refusal_ = nullptr;
  bool stepLast_ = false;
  bool setting_ = false;
};

/// The visible columns and the parts of the titles.
class FieldTableColumnsDialog : public QDialog {
public:
  explicit FieldTableColumnsDialog(FieldTableView* table, QWidget* parent = nullptr);
  QListWidget* Columns() const { return list_; }
  QCheckBox* Names() const { return name_; }
  QCheckBox* Symbols() const { return symbol_; }
  QCheckBox* Units() const { return unit_; }
  void Apply();

private:
  FieldTableView* table_;
  QListWidget* list_ = nullptr;
  QCheckBox* name_ = nullptr;
  QCheckBox* symbol_ = nullptr;
  QCheckBox* unit_ = nullptr;
  QCheckBox* widthFromTitle_ = nullptr;
};

/// The distance along the contour at which one row is inserted. A negative distance, one beyond
/// the contour's end or one where no meshed block lies is refused: the typed text stays and the
/// line says why.
class FieldTableInsertDialog : public QDialog {
public:
  explicit FieldTableInsertDialog(FieldTableView* table, QWidget* parent = nullptr);
  QLineEdit* DistanceEdit() const { return distance_; }
  QString Refusal() const;
  /// Inserts the row (or selects the one already there) and keeps the distance for the next
  /// time; false (nothing changes) while the distance is refused.
  bool Apply();

private:
  /// The typed distance, or the reason it is refused.
  bool ReadDistance(double* distance);
  FieldTableView* table_;
  double length_ = 0;
  QLineEdit* distance_ = nullptr;
  QLabel* refusal_ = nullptr;
};

class TimeTableView : public kv::gui::ListCtrl, public kv::doc::View {
public:
  TimeTableView();
  ~TimeTableView() override;

  void Attach(ResultsDocument& doc);
  tables::TimeTable* Table() const { return table_.get(); }
  /// The point (forced) or the contour of a field view, then the rows.
  void Setup(int mode, float x, float y, int integral, FieldView* field);
  /// Rows and columns again from the engine.
  void Rebuild();
  /// Point mode at the table's point (0), or contour mode (1) over the contour of the
  /// document's first field view that has one, with the integral chosen in the list.
  void SetMode(int mode);
  /// One integral (-1: every integral that applies) in contour mode.
  void SelectIntegral(int id);
  int Integral() const { return integral_; }

  void OnInitialUpdate() override {}
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  kv::doc::Frame* GetParentFrame() const override;

  std::vector<std::size_t> SelectedRows() const;
  std::string SelectionText(tables::TextFormat format) const;
  void Copy();
  std::string Export(const std::filesystem::path& path) const;
  /// The context menu at a global point.
  void ShowContextMenu(QPoint global);
  /// What a drag of the chosen rows carries: their text and "Csv", as the clipboard gets them.
  QMimeData* DragData() const;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  /// A right click chooses the row under it and opens the context menu.
  void mousePressEvent(QMouseEvent* event) override;

private:
  /// Add-in commands (15000-19000) of a results window.
  void OnAddinCommand(kv::doc::CommandId id);
  /// Export through the save dialog, the file written whole or not at all.
  void OnExport();
  /// The XY plot and field table of the first field view with a contour.
  void OnFieldCommand(kv::doc::CommandId id);
  void OnUpdateFieldCommand(kv::doc::CmdUI* ui);
  /// The time plot of the same source: the integral's in contour mode with one integral, else
  /// the point's.
  void OnTimePlot();
  void OnUpdateTimePlot(kv::doc::CmdUI* ui);
  void OnSelectAll();
  void OnCopy() { Copy(); }
  void OnUpdateRows(kv::doc::CmdUI* ui) { ui->Enable(GetItemCount() > 0); }

  /// The frame's integral list again from the first field view with a contour.
  void RefillIntegrals();
  FieldView* ContourSource() const;

  ResultsDocument* doc_ = nullptr;
  std::unique_ptr<tables::TimeTable> table_;
  int integral_ = -1;
};

class FieldTableFrame : public kv::ui::CFloatFrame {
public:
  FieldTableFrame() { SetTitlePrefix("Table"); }
  FieldTableView* View() const { return dynamic_cast<FieldTableView*>(GetActiveView()); }
  bool Create(const kv::doc::CreateContext& context) override;
  /// The tool bar: the table's commands and, for results with time layers, the time box.
  PlotToolBar* ToolBar() const { return toolBar_; }
  void OnIdleUpdateCmdUI() override;
  /// New Window: another table of the same field view with this one's columns, title flags,
  /// row count and step.
  FieldTableFrame* OpenNewWindow();

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  void OnNewWindow() { OpenNewWindow(); }
  PlotToolBar* toolBar_ = nullptr;
};

/// The time table's frame: the mode (point or contour), the point typed in X and Y and applied
/// (a refused point keeps the typed text and the line beside the edits says why) and, in
/// contour mode, the integral chosen from the list.
class TimeTableFrame : public kv::ui::CFloatFrame {
public:
  TimeTableFrame();
  bool Create(const kv::doc::CreateContext& context) override;
  TimeTableView* View() const { return dynamic_cast<TimeTableView*>(GetActiveView()); }
  QLineEdit* XEdit() const { return x_; }
  QLineEdit* YEdit() const { return y_; }
  QLabel* Refusal() const { return refusal_; }
  QComboBox* Mode() const { return mode_; }
  QComboBox* Integrals() const { return integrals_; }
  void ShowPoint(float x, float y);
  void ShowMode(int mode);
  /// The list's entries, the one of `id` chosen (the first when none is).
  void ShowIntegrals(const std::vector<tables::IntegralListEntry>& list, int id);
  /// Applies the typed point (command 32865).
  void ApplyPoint();

private:
  QLineEdit* x_ = nullptr;
  QLineEdit* y_ = nullptr;
  QLabel* refusal_ = nullptr;
  QComboBox* mode_ = nullptr;
  QComboBox* integrals_ = nullptr;
  bool filling_ = false;
};

void RegisterTableClasses();
/// The field table of a field view (the one open for it activated); null for an empty contour.
FieldTableFrame* OpenFieldTable(FieldView& owner);
/// The document's time table (opened when it has none), set up with the mode, point and integral.
TimeTableView* OpenTimeTable(ResultsDocument& doc, int mode, float x, float y, int integral, FieldView* field = nullptr);

}  // namespace kv::post::gui

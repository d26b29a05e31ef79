#pragma once
// The table window of the harmonic and stress postprocessors: the rows of a field view's
// contour (one per sampled point, one column per coordinate or quantity, the harmonic values as
// the frame's component), following the document's phase, unit and contour changes; the
// selection copied as text and "Csv", rows inserted at a distance or deleted, columns hidden,
// and the whole table exported to a text file. The frame holds the phase box and the component
// button; the rows dialog sets the sampling rule.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QCheckBox>
#include <QListWidget>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/gui/clipboard.h"
#include "platform/gui/list_ctrl.h"
#include "post/gui/plots/hs_table.h"
#include "ui/gui/float/float_view.h"

namespace kv::post::gui {

class HsFieldView;

namespace HsTableCommands {
inline constexpr kv::doc::CommandId kSelectAll = 32805, kCopy = 57634, kCut = 57635, kClear = 57632, kInsertRow = 33101,
                                    kRowsDialog = 35526, kColumnsDialog = 35527, kHideColumn = 35530, kSaveAs = 57604,
                                    kWidthToTitle = 35531, kWidthToContents = 35532, kCopyHeaders = 32839;
/// The table's context menu and its header's.
inline constexpr unsigned kContextMenu = 177, kHeaderMenu = 178;
}

/// A heading shortened to a width: unchanged when it fits with the margin, else cut (never
/// inside a brace group) and ended by "..."; empty when not even "..." fits. measure gives the
/// drawn width of a formatted text.
std::string FitLabelToWidth(const std::string& text, int width, int margin,
                            const std::function<int(const std::string&)>& measure);

class HsTableView : public kv::gui::ListCtrl, public kv::doc::View {
public:
  HsTableView();
  ~HsTableView() override;

  /// The field view whose contour the table follows; the table's model is made for its document.
  void SetSource(HsFieldView* source);
  HsFieldView* Source() const { return source_; }
  HsTable* Table() const { return table_.get(); }
  const values::Contour& Contour() const { return contour_; }

  void OnInitialUpdate() override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  kv::doc::Frame* GetParentFrame() const override;

  /// Rows again from the source's contour; false (the window closes) without a contour.
  bool Refill();
  /// A row at a distance (or the one there selected); false with the reason.
  bool InsertRowAt(double distance, std::string* why = nullptr);
  void DeleteSelectedRows();
  std::vector<std::size_t> SelectedRows() const;
  std::string SelectionText(HsTextFormat format) const;
  /// The selection as text and "Csv" (the header line first when every row is selected).
  kv::gui::DataSource* CreateDataSource() const;
  void Copy();
  /// The shown columns' header line alone, as text and "Csv", on the clipboard.
  void CopyHeaders();
  /// Copies, then deletes the selected rows.
  void Cut();
  /// Dragging selected rows out hands their data to this (by default a copying drag).
  std::function<void(kv::gui::DataSource* data)> startDrag;
  /// The row menu (177) at a global point; the header menu (178) for the column under a point
  /// of the header (nothing outside every column).
  void ShowContextMenu(QPoint global);
  void ShowHeaderMenu(QPoint headerPoint);
  /// The list position the header menu was opened on.
  int HeaderMenuPosition() const { return headerMenuPosition_; }
  /// Add-in commands (15000-19000) run for a results window.
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;
  /// Writes the export file atomically; the reason when it fails (empty on success).
  std::string Export(const std::filesystem::path& path) const;
  /// The component of the harmonic values (0 at the phase, 1 RMS, 2 amplitude).
  void SetComponent(int component);
  void HideColumnAt(int position);
  /// Headers and widths again; a hidden first column keeps the width of the row images.
  void RefreshColumns();
  /// The columns, header flags and sampling of another table (the component stays until the
  /// source view's is taken).
  void CopySettings(const HsTableView& other);

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  void OnSelectAll();
  void OnCopy() { Copy(); }
  void OnClear() { DeleteSelectedRows(); }
  void OnUpdateSelection(kv::doc::CmdUI* ui) { ui->Enable(GetSelectedCount() > 0); }
  void OnUpdateHasContour(kv::doc::CmdUI* ui) { ui->Enable(contour_.BranchCount() >= 1); }
  void OnRowsDialog();
  void OnInsertDialog();
  /// The integral values of the source view's contour (its command and state).
  void OnIntegrals();
  void OnUpdateIntegrals(kv::doc::CmdUI* ui);
  void OnColumnsDialog();
  void OnSaveAs();
  void OnColumnCommand(kv::doc::CommandId id);
  void OnUpdateAlways(kv::doc::CmdUI* ui) { ui->Enable(true); }
  void OnUpdateDisabled(kv::doc::CmdUI* ui) { ui->Enable(false); }
  void OnXYPlot();
  void OnUpdateXYPlot(kv::doc::CmdUI* ui);
  /// The circuit results (32905): carried out by the source field view; enabled when the
  /// problem has a circuit.
  void OnCircuit();
  void OnUpdateCircuit(kv::doc::CmdUI* ui);
  void DrawHeader(gfx::DC& dc, int column, gfx::Rect rect) const;

  QPointer<HsFieldView> source_;
  int headerMenuPosition_ = 0;
  std::unique_ptr<HsTable> table_;
  values::Contour contour_;
  mutable int cachedRow_ = -1;
  mutable std::vector<float> cached_;
};

/// The sampling rule: a count over the whole contour or per stretch, or a step with or without
/// the stretch ends. The count and the step follow each other as they are typed; the one typed
/// last (the stretch-ends check counts as the step, the radios as the count) is the rule OK
/// stores. OK is refused (the line says why) while the count is below 2 or the step not above
/// 0; the typed text stays.
class HsTableRowsDialog : public QDialog {
public:
  explicit HsTableRowsDialog(HsTableView& table, QWidget* parent = nullptr);
  QLineEdit* CountEdit() const { return count_; }
  QLineEdit* StepEdit() const { return step_; }
  QRadioButton* PerStretch() const { return perStretch_; }
  QRadioButton* WholeContour() const { return whole_; }
  QCheckBox* StretchEnds() const { return ends_; }
  bool StepDriven() const { return stepDriven_; }
  QString Refusal() const { return refusal_->text(); }
  /// Applies the rule and refills; false (nothing changes) while an input is refused.
  bool Apply();
  /// The step of a count and the count of a step under the dialog's mode.
  double StepFromCount(int n) const;
  int CountFromStep(double s) const;

private:
  bool WholeContourMode() const;
  void OnCountEdited();
  void OnStepEdited();
  HsTableView& table_;
  double length_ = 0, firstStretch_ = 0;
  int parts_ = 0;
  bool stepDriven_ = false, setting_ = false;
  QLineEdit* count_ = nullptr;
  QLineEdit* step_ = nullptr;
  QRadioButton* whole_ = nullptr;
  QRadioButton* perStretch_ = nullptr;
  QCheckBox* ends_ = nullptr;
  QLabel* refusal_ = nullptr;
};

/// The distance along the contour of one new row: negative or beyond the contour's length is
/// refused (the typed text stays, the line says why); OK inserts the row or selects the one there.
class HsTableInsertDialog : public QDialog {
public:
  explicit HsTableInsertDialog(HsTableView& table, QWidget* parent = nullptr);
  QLineEdit* DistanceEdit() const { return distance_; }
  QString Refusal() const { return refusal_->text(); }
  bool Apply();

private:
  HsTableView& table_;
  double length_ = 0;
  QLineEdit* distance_ = nullptr;
  QLabel* refusal_ = nullptr;
};

/// The shown columns (the available ones as check rows) and the header's parts and widths.
class HsTableColumnsDialog : public QDialog {
public:
  explicit HsTableColumnsDialog(HsTableView& table, QWidget* parent = nullptr);
  QListWidget* Columns() const { return list_; }
  QCheckBox* Names() const { return name_; }
  QCheckBox* Symbols() const { return symbol_; }
  QCheckBox* Units() const { return unit_; }
  QCheckBox* WidthFromHeader() const { return widthFromHeader_; }
  void CheckAll(bool on);
  void Apply();

private:
  HsTableView& table_;
  QListWidget* list_ = nullptr;
  QCheckBox* name_ = nullptr;
  QCheckBox* symbol_ = nullptr;
  QCheckBox* unit_ = nullptr;
  QCheckBox* widthFromHeader_ = nullptr;
};

class HsTableFrame : public kv::ui::CFloatFrame {
public:
  HsTableFrame();
  bool Create(const kv::doc::CreateContext& context) override;
  HsTableView* View() const { return dynamic_cast<HsTableView*>(GetActiveView()); }
  QComboBox* PhaseBox() const { return phaseBox_; }
  QToolButton* ComponentButton() const { return componentButton_; }
  /// The component commands set the table's component.
  void OnComponentCommand(kv::doc::CommandId id);
  void ShowComponentImage(kv::doc::CommandId id);
  void ShowPhase(double degrees);
  /// The circuit button: shown for the kinds that take a circuit, enabled by the view.
  QAction* CircuitAction() const { return circuitAction_; }
  void OnIdleUpdateCmdUI() override;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  /// New Window (57648): another table of the same field view with this one's columns, header
  /// flags and sampling.
  void OnNewWindow();
  void OnUpdateComponent(kv::doc::CmdUI* ui);
  /// A phase typed or picked in the box goes to the document.
  void OnPhaseTyped();
  QComboBox* phaseBox_ = nullptr;
  std::optional<double> lastTyped_;
  QToolButton* componentButton_ = nullptr;
  QAction* circuitAction_ = nullptr;
};

void RegisterHsTableClasses();
/// The table of a field view's contour (the one open for it activated); null without a contour.
HsTableFrame* OpenHsTable(HsFieldView& source);
/// A new table window of the field view; with copyOf its columns, header flags and sampling.
HsTableFrame* NewHsTable(HsFieldView& source, const HsTableView* copyOf);

}  // namespace kv::post::gui

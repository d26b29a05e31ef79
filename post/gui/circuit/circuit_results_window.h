#pragma once
// The circuit results window of circuit-linked transient results: the schematic of the
// problem's circuit (a click selects an element; selected elements are drawn in the selection
// colour), the element tree (each element with its parameter, current and voltage rows; the
// chosen rows choose the devices plotted, and it doubles as the plots' legend), the time plot of
// the chosen devices' currents and voltages and the time table of every device (the platform's
// grid).

#include <QPointer>
#include <QSplitter>
#include <QTreeWidget>
#include <memory>

#include "platform/gui/grid_ctrl.h"
#include "platform/gui/picture_view.h"
#include "post/gui/plots/plot_toolbar.h"
#include "post/gui/circuit/results_schematic.h"
#include "post/plots/circuit_layout.h"
#include "ui/gui/float/float_view.h"
#include "ui/gui/plot/axes_view.h"
#include "ui/gui/trees/formatted_tree.h"

class CCircuitDoc;

namespace kv::post {
class ResultsDocument;
}

namespace kv::post::gui {

class CircuitResultsFrame;

/// The schematic with the element selection of the results.
class CircuitSchematicView : public ResultsSchematicView {
public:
  CircuitSchematicView();
  ~CircuitSchematicView() override;
  /// Loads the problem's circuit file; false when there is none or it does not read.
  bool Attach(ResultsDocument& doc);
  /// Drawn with the elements the results mark selected.
  void OnDraw(gfx::DC& dc) override;
  /// A general update or a new time: the frame's tree takes the values again.
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  /// A click (left in select mode, or right) at an element, -1 off the elements; toggle with
  /// Ctrl.
  std::function<void(int element, bool toggle)> onElementClicked;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  /// The element's own value (sources and passive elements), its current and its voltage, one
  /// per line.
  QString ElementTip(int element) const override;
  void OnPick(int element, bool toggle) override {
    if (onElementClicked) onElementClicked(element, toggle);
  }
  /// The schematic's context menu.
  void OnContextMenu(QPoint global) override;

private:
  /// Add-in commands (15000-19000) of a results window.
  void OnAddinCommand(kv::doc::CommandId id);
  CircuitResultsFrame* Frame() const;
  /// The tree pane and the layout's views, carried out by the frame.
  void OnFrameCommand(kv::doc::CommandId id);
  void OnUpdateFrameCommand(kv::doc::CmdUI* ui);
  ResultsDocument* doc_ = nullptr;
};

/// The time plot of the chosen devices: their currents (quantity 1), their voltages (2) or
/// both (0), pens in element order.
class CircuitTimePlotView : public kv::ui::CAxesViewAlone {
public:
  explicit CircuitTimePlotView(ResultsDocument& doc, int quantity = 0);
  int Quantity() const { return quantity_; }
  /// Curves and ranges again from the selection of the results.
  void Rebuild();
  void OnDraw(gfx::DC& dc) override;
  QPoint PixelOf(double x, double y) const;
  /// (element, quantity) of curve k in drawing order.
  const std::vector<std::pair<int, int>>& CurveKeys() const { return keys_; }
  void OnPrint(gfx::DC& dc, kv::gui::PrintInfo& info) override;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  /// A right click opens the plot's context menu.
  void mousePressEvent(QMouseEvent* event) override;

private:
  /// Add-in commands (15000-19000) of a results window.
  void OnAddinCommand(kv::doc::CommandId id);
  CircuitResultsFrame* Frame() const;
  void OnMonochrome();
  void OnUpdateMonochrome(kv::doc::CmdUI* ui) { ui->SetCheck(IsMonochrome() ? 1 : 0); }
  /// The ranges fitted to the curves again; no zoom step is left to go back to.
  void OnFit() {
    Rebuild();
    ClearZoomHistory();
  }
  /// The frame's tree pane, and the toggle of this plot's own pane.
  void OnFrameCommand(kv::doc::CommandId id);
  void OnUpdateFrameCommand(kv::doc::CmdUI* ui);
  ResultsDocument* doc_;
  int quantity_;
  std::vector<std::pair<int, int>> keys_;
};

/// Commands of the circuit results window: a view shown or hidden (schematic, current plot,
/// voltage plot, table) and the arrangement (one column, one row, grid).
namespace CircuitCommands {
inline constexpr kv::doc::CommandId kTreePane = 34003, kTreePaneClose = 34004, kRelayout = 32915, kViewFirst = 32916, kViewLast = 32919, kArrangeFirst = 32925,
                                    kArrangeLast = 32927, kNewWindow = 57648;
}

/// The circuit time table: a copy takes the selected cells with the fixed cells that name them;
/// its context menu copies, saves the whole grid as text (one file name shared by every circuit
/// table of the run: the first save asks for it) and toggles the frame's table and tree.
class CircuitTimeTableGrid : public kv::gui::GridCtrl, public kv::doc::CommandTarget {
public:
  explicit CircuitTimeTableGrid(CircuitResultsFrame* frame);
  std::string CopySelectionText() const override;
  /// Saves to the shared name, asking for one when there is none or when asked to; false when
  /// cancelled or refused (a refusal is shown).
  bool SaveTable(bool ask);
  /// The shared file name (empty until the first save).
  static std::string& SharedFileName();
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  void OnCopy() { OnEditCopy(); }
  void OnSave() { SaveTable(false); }
  void OnSaveAs() { SaveTable(true); }
  void OnUpdateEnabled(kv::doc::CmdUI* ui) { ui->Enable(true); }
  CircuitResultsFrame* frame_;
};

/// The element tree. A root row per element that is not a wire, in the order of the labels, bold,
/// its item data the element's index; below it the rows of the element's parameter (passive
/// elements; item data -1), current (-2) and voltage (-3) at the document's time. An element
/// counts as chosen when its row or any row below it is chosen; rows not chosen are drawn in the
/// colour of the element's current curve (the window text colour while it has none).
class CircuitTree : public kv::ui::CTreeViewFormatted, public kv::doc::CommandTarget {
public:
  CircuitTree(CircuitResultsFrame* frame, ResultsDocument& doc);
  ~CircuitTree() override;
  /// The root rows, their value rows, the first row chosen as caret.
  void Fill();
  /// The value rows of every element again from the document's current time.
  void RebuildValueRows();
  /// The rows' chosen states from the elements' selection flags: bit 0 for the element rows,
  /// bits 4-6 for the rows of item data -1 to -3. Mode 1 scrolls the first chosen row into view,
  /// mode 2 every chosen row, 0 none.
  void SyncSelection(int mode);
  /// 1 when the element's row or a row below it is chosen; 0 otherwise and for an element
  /// without a row.
  int GetSelectionState(int element) const;
  bool IsListed(int element) const { return ElementRow(element) != nullptr; }
  QTreeWidgetItem* ElementRow(int element) const;
  /// The element of a row (its root's item data), -1 for none.
  int ElementOf(const QTreeWidgetItem* row) const;
  /// The colour a row's text is drawn in.
  gfx::COLORREF RowTextColour(QTreeWidgetItem* row);
  /// The context menu on the row under a viewport point (kept for its commands); none
  /// elsewhere.
  void ShowMenuAt(QPoint viewportPoint);
  QTreeWidgetItem* MenuRow() const { return menuRow_; }
  /// The chosen rows on the clipboard (TAB-separated columns and "Csv").
  void Copy();
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;
  ResultsDocument& Document() const { return *doc_; }

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  /// Add-in commands (15000-19000) of a results window.
  void OnAddinCommand(kv::doc::CommandId id);
  void InsertValueRows(QTreeWidgetItem* root, std::size_t element);
  /// Collapses (32912) or expands (32913) the menu's row and every row below it, all taking
  /// that row's chosen state.
  void OnBranch(kv::doc::CommandId id);
  void OnClose();
  void OnUpdateEnabled(kv::doc::CmdUI* ui) { ui->Enable(true); }
  CircuitResultsFrame* frame_;
  ResultsDocument* doc_;
  QTreeWidgetItem* menuRow_ = nullptr;
  bool filling_ = false;
};

/// The frame: the element tree at the left, the views in the grid of the layout (kept in the
/// settings between sessions, section "ShowCircuitWindow").
class CircuitResultsFrame : public kv::ui::CFloatFrame {
public:
  CircuitResultsFrame();
  bool Create(const kv::doc::CreateContext& context) override;
  CircuitSchematicView* Schematic() const;
  CircuitTree* Tree() const { return tree_; }
  CircuitTimePlotView* CurrentPlot() const { return currentPlot_; }
  CircuitTimePlotView* VoltagePlot() const { return voltagePlot_; }
  CircuitTimeTableGrid* TimeTable() const { return table_; }
  /// The tool bar: the tree, the views and their arrangement, and the time box.
  PlotToolBar* ToolBar() const { return toolBar_; }
  void OnIdleUpdateCmdUI() override;
  const kv::post::plots::CircuitLayout& Layout() const { return layout_; }
  /// The widget of a layout view.
  QWidget* ViewWidget(int view) const;
  /// Selects or clears a device of the results (tree, schematic and plots follow).
  void SelectElement(int index, bool on);
  /// Selects one device alone (none for -1).
  void SelectOnly(int index);
  /// A command of the frame's own table (not offered to its views first).
  bool OwnCommand(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui) { return DispatchFromMap(id, code, ui, nullptr); }
  /// The document takes the tree's selection; the schematic and the plots follow.
  void TakeTreeSelection();
  /// The document's time changed: the tree's value rows again.
  void TimeChanged();
  /// The views placed again by the layout.
  void Relayout();
  /// The chosen tree rows on the clipboard: as TAB-separated columns (symbol, name, value,
  /// unit) and as "Csv" with the list separator (also Ctrl+C in the tree).
  void CopyTreeRows();
  /// The tree's context menu on a row (the row is kept for its commands); none elsewhere.
  void ShowTreeMenu(QPoint treePoint);
  /// The plots and the schematic drawn again from the document's selection.
  void RefreshSelectionViews();
  /// Where help is asked for: the tree while it has the focus, else the schematic, else the
  /// focused widget.
  QWidget* HelpTarget() const;
  /// The help topic of a request (CircuitWindowHelpId): F1 on a highlighted menu item gives
  /// its command's topic, elsewhere the window's.
  unsigned long CommandHelpId(unsigned long id) const { return CircuitWindowHelpId(id, HelpTarget()); }
  /// Opens that topic in the program's help (F1); true.
  bool OnCommandHelp(unsigned long id);

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  void closeEvent(QCloseEvent* event) override;

private:
  void FillTree();
  void FillTable();
  void OnToggleView(kv::doc::CommandId id);
  void OnUpdateView(kv::doc::CmdUI* ui);
  void OnArrange(kv::doc::CommandId id);
  void OnUpdateArrange(kv::doc::CmdUI* ui);
  void OnTreePane() { tree_->setVisible(tree_->isHidden()); }
  void OnTreePaneClose() { tree_->hide(); }
  void OnUpdateTreePane(kv::doc::CmdUI* ui) { ui->SetCheck(tree_->isHidden() ? 0 : 1); }
  /// New Window: another circuit results window of the document, laid out as kept.
  void OnNewWindow();
  ResultsDocument* doc_ = nullptr;
  CircuitTree* tree_ = nullptr;
  PlotToolBar* toolBar_ = nullptr;
  QSplitter* outer_ = nullptr;
  QPointer<QSplitter> grid_;
  CircuitTimePlotView* currentPlot_ = nullptr;
  CircuitTimePlotView* voltagePlot_ = nullptr;
  CircuitTimeTableGrid* table_ = nullptr;
  QWidget* schematic_ = nullptr;
  kv::post::plots::CircuitLayout layout_;
};

void RegisterCircuitResultsClasses();
/// Opens the circuit results of a document whose problem has a circuit (null otherwise).
CircuitResultsFrame* OpenCircuitResults(ResultsDocument& doc);

}  // namespace kv::post::gui

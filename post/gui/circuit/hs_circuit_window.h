#pragma once
// The circuit results window of the harmonic postprocessor: the schematic of the problem's
// circuit with the selected elements in the highlight colour and tool tips of each element's
// parameter, current and voltage; a docked tree of the elements (sorted by name) with their
// RMS values and, below them, the value at the document's phase, real and imaginary parts,
// magnitude and angle. The selection is held by the results document and every view follows it
// (hint 6). The frame carries the phase box, hands the XY plot and table commands to the
// document's first field view with a contour and keeps its pane layout in the settings.

#include <QComboBox>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/gui/frames.h"
#include "platform/gui/picture_view.h"
#include "post/gui/circuit/results_schematic.h"
#include "ui/gui/float/float_view.h"
#include "ui/gui/trees/formatted_tree.h"

class CCircuitDoc;

namespace DavuZaduzEddy {
class ShowDoc;
class CShowCircuitDoc;
}  // namespace DavuZaduzEddy

namespace kv::post::gui {

class HsCircuitFrame;

namespace HsCircuitCommands {
inline constexpr kv::doc::CommandId kTreePane = 34003, kTreeClose = 34004, kRebuild = 32915, kPaneFirst = 32916,
                                    kPaneLast = 32919, kArrangeFirst = 32925, kArrangeLast = 32927, kZoomExtents = 32837,
                                    kCollapseAll = 32912, kExpandAll = 32913, kTimeBox = 35515, kPhaseBox = 35534,
                                    kXYPlot = 35520, kTable = 35523, kNewWindow = 57648, kCopy = 57634, kCut = 57635,
                                    kRefreshPanes = 32959;
}

/// The pane layout of the window: four named panes of which only the first, the schematic, has
/// a view; the arrangement (0 one under the other, 1 side by side, 2 a grid of two columns from
/// four panes on) and the settings text "name visible row column " per pane.
class HsCircuitLayout {
public:
  struct Pane {
    std::string name;
    int row = 0, column = 0;
    bool visible = false;
  };
  HsCircuitLayout();
  /// Places the visible panes (a mode of 0 or more replaces the stored one); true when a pane
  /// moved.
  bool Arrange(int mode);
  /// Takes the settings: a mode outside 0-2 is ignored; of the views text's first four words, one
  /// naming a pane is followed by its visible flag, row and column. Panes 1 to 3 stay hidden.
  void Load(int mode, const std::string& views);
  std::string ViewsText() const;
  int Mode() const { return mode_; }
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  const Pane& At(int i) const { return panes_[static_cast<std::size_t>(i)]; }
  void SetVisible(int i, bool visible) { panes_[static_cast<std::size_t>(i)].visible = visible; }

private:
  std::array<Pane, 4> panes_;
  int rows_ = 2, columns_ = 2, mode_ = 2;
};

/// Splits an item text "name symbol = value unit" for copying: mode 0 separates by blanks with
/// "= " before the value, 1 by tabs, any other by the list separator; the symbol and the unit
/// keep the blank before them.
std::string CircuitItemCopyText(const std::string& text, int mode);

/// The schematic with the results.
class HsCircuitView : public ResultsSchematicView {
public:
  HsCircuitView();
  ~HsCircuitView() override;

  void OnInitialUpdate() override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;

  DavuZaduzEddy::ShowDoc* Doc() const;
  /// Selects at a client point: with toggle the element's state flips, else it alone is selected
  /// (none off the elements); the document takes the selection and the views follow.
  void SelectAt(QPoint client, bool toggle);
  /// The frame's phase box shows the document's phase.
  void ShowPhase();
  /// Add-in commands (15000-19000) run for a results window.
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  /// Up to three lines (parameter of a passive element, current, voltage); empty over a wire.
  QString ElementTip(int element) const override;
  void OnPick(int element, bool toggle) override;
  void OnContextMenu(QPoint global) override;

private:
  HsCircuitFrame* Frame() const;
  void LoadCircuit();
  void OnToggleTree();
  void OnUpdateToggleTree(kv::doc::CmdUI* ui);
  void OnCloseTree();
  void OnPaneCommand(kv::doc::CommandId id);
  void OnUpdatePaneCommand(kv::doc::CmdUI* ui);
  void OnFieldCommand(kv::doc::CommandId id);
  void OnUpdateFieldCommand(kv::doc::CmdUI* ui);
};

/// The element tree in its dockable pane.
class HsCircuitTree : public kv::ui::CTreeViewFormatted, public kv::doc::View {
public:
  HsCircuitTree();
  ~HsCircuitTree() override;

  void OnInitialUpdate() override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  kv::doc::Frame* GetParentFrame() const override;
  void SetFrame(HsCircuitFrame* frame) { frame_ = frame; }

  DavuZaduzEddy::ShowDoc* Doc() const;
  /// The element nodes' children again from the string sets.
  void FillElements();
  /// Whether a root item carries the element; whether it or an item below it is selected.
  bool Contains(int element) const;
  int IsSelected(int element) const;
  /// The item of an element (its root), null when it has none.
  QTreeWidgetItem* ElementItem(int element) const;
  /// The item's copy text (the first character of the mode as in CircuitItemCopyText).
  std::string CopyText(QTreeWidgetItem* item, int mode) const;
  /// The item the context commands act on (the right-clicked one).
  void SetContextItem(QTreeWidgetItem* item) { context_ = item; }
  void Copy();
  /// Add-in commands (15000-19000) run for a results window.
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  void OnTreeSelection();
  void FollowDocumentSelection();
  void OnExpandCollapseAll(kv::doc::CommandId id);
  void OnCloseTree();
  HsCircuitFrame* frame_ = nullptr;
  QTreeWidgetItem* context_ = nullptr;
  bool initialised_ = false;
  bool filling_ = false;
};

class HsCircuitFrame : public kv::ui::CFloatFrame {
public:
  HsCircuitFrame();
  ~HsCircuitFrame() override;
  bool Create(const kv::doc::CreateContext& context) override;

  HsCircuitView* CircuitView() const;
  HsCircuitTree* TreePane() const { return tree_; }
  QComboBox* PhaseBox() const { return phaseBox_; }
  QComboBox* TimeBox() const { return timeBox_; }
  const HsCircuitLayout& Layout() const { return layout_; }
  bool ControlShown(kv::doc::CommandId id) const;

  /// Opens the tree pane (made when missing) or closes it; the schematic fits itself again.
  void ToggleTreePane();
  void OpenTreePane();
  void CloseTreePane();
  void ClearTreePane() { tree_ = nullptr; }

  void OnPaneCommand(kv::doc::CommandId id);
  void OnUpdatePaneCommand(kv::doc::CmdUI* ui);
  /// The XY plot and table commands: carried out by the document's first field view with a
  /// contour, disabled without one.
  void OnFieldCommand(kv::doc::CommandId id);
  void OnUpdateFieldCommand(kv::doc::CmdUI* ui);

  /// Where help is asked for: the tree while it has the focus, else the schematic, else the
  /// focused widget.
  QWidget* HelpTarget() const;
  /// The help topic of a request: a given id as it stands; for none, while a menu is open the
  /// highlighted item's command (0x10000 + id), else the target's own help id (its "helpId"
  /// property) when it has one, else the window's (0x20000 + 146).
  unsigned long CommandHelpId(unsigned long id) const;
  /// Opens that topic in the program's help (F1); true.
  bool OnCommandHelp(unsigned long id);
  /// The program's help follows the active window: its id goes to the help context.
  void ActivateFrame(bool show = true) override;

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  void closeEvent(QCloseEvent* event) override;

private:
  DavuZaduzEddy::ShowDoc* Doc() const;
  void OnArrange(kv::doc::CommandId id);
  void OnUpdateArrange(kv::doc::CmdUI* ui);
  void OnNewWindow();
  void OnPhaseTyped();
  void SaveLayout() const;

  HsCircuitLayout layout_;
  HsCircuitTree* tree_ = nullptr;
  QPointer<kv::gui::DockPane> dock_;
  QComboBox* phaseBox_ = nullptr;
  QComboBox* timeBox_ = nullptr;
  QAction* phaseAction_ = nullptr;
  QAction* timeAction_ = nullptr;
  std::optional<double> lastTyped_;  ///< as the field frame's box: a repeated report is passed over
  bool filling_ = false;
};

void RegisterHsCircuitClasses();
/// Command 32905 of the harmonic document: its open circuit window brought forward, else a new
/// one (null without circuit results).
HsCircuitFrame* ShowHsCircuitWindow(DavuZaduzEddy::ShowDoc& doc);
/// A new circuit window of the document with its tree open and the phase of the field frame.
HsCircuitFrame* OpenHsCircuitWindow(DavuZaduzEddy::ShowDoc& doc);

}  // namespace kv::post::gui

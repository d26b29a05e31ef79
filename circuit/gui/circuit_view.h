#pragma once
// CCircuitView: the view in which the user draws and edits a circuit: placing devices, drawing
// wires, selecting, dragging, rotating, deleting, cut, copy and paste, device properties, undo
// and redo, and the Properties pane of a selected device. Every change is one undo entry of the
// document's history (snapshot, change, named entry, commit).

#include <memory>
#include <string>

#include "circuit/gui/circuit_common_view.h"
#include "ui/gui/panes/properties_pane.h"

namespace kv::circuit_gui {

class CCircTracker;

/// The MIME type of the circuit clipboard format.
QString CircuitClipboardMime();

class CCircuitView : public CCommonCircuitView, public kv::ui::PropertyPaneController {
public:
  CCircuitView();
  ~CCircuitView() override;

  // CCommonCircuitView
  const CircuitTools& DrawingTools() const override { return tools_; }
  void OnSelectionChanged() override;
  bool HasToolTip(std::int32_t index, const CCircElement& element) const override;
  bool GetToolTipText(std::string& text, std::int32_t index, const CCircElement& element,
                      CCircuitDoc& document) const override;
  void OnDraw(kv::gfx::DC& dc) override;
  /// Add-in commands run for the circuit editor (4).
  int AddinViewKind() const override { return 4; }

  // PropertyPaneController: the pane shows the selected device, read only.
  void FillPane(kv::ui::CPropertiesPane& pane, std::uint16_t reason) override;
  void ApplyProperty(kv::ui::CPropertiesPane&, kv::ui::PropertyItem&) override {}
  unsigned GetHelpId() override { return 1405; }

  /// A client point in circuit units, snapped to the grid (a half goes up).
  CircPoint ToSnappedCircuitPoint(QPoint device);
  const CircuitGrid& Grid() const { return grid_; }
  /// The tracker of the drag in progress, or null.
  CCircTracker* Tracker() const { return tracker_.get(); }
  /// The device alone in the selection, or null.
  CCircDevice* GetSelectedDevice() const;
  /// The reason the last paste refused its record (empty when it pasted).
  const std::string& LastPasteError() const { return pasteError_; }
  /// The cursor of the mode over a client point.
  Qt::CursorShape CursorShapeAt(QPoint device);
  /// The block label a dragged payload carries for the linked problem, or "" (no problem, no
  /// label data, not a block label).
  std::string GetDroppedBlockLabel(const QMimeData* data) const;

  // Commands.
  void OnSelectAll();
  void OnClearSelection();
  void OnRotate(kv::doc::CommandId id);
  void OnTool(kv::doc::CommandId id);
  void OnLeaveTool();
  void OnPasteHere();
  void OnProperties();
  void OnDelete();
  void OnCopy();
  void OnCut();
  void OnPaste();
  void OnUndo();
  void OnRedo();
  void OnUpdateHasSelection(kv::doc::CmdUI* ui);
  void OnUpdateSelectAll(kv::doc::CmdUI* ui);
  void OnUpdateRotate(kv::doc::CmdUI* ui);
  void OnUpdateTool(kv::doc::CmdUI* ui);
  void OnUpdateLeaveTool(kv::doc::CmdUI* ui);
  void OnUpdatePaste(kv::doc::CmdUI* ui);
  void OnUpdateUndo(kv::doc::CmdUI* ui);
  void OnUpdateRedo(kv::doc::CmdUI* ui);

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  friend class CCircTracker;
  void OnLeftPress(QPoint device, unsigned flags);
  /// What a press starts once the mouse moved far enough to be a drag.
  void OnDragDetected();
  void OnClickWithoutDrag();
  void StartTracker(std::unique_ptr<CCircTracker> tracker);
  void NotifyBlockSelection();
  void PasteFrom(bool toTheRight);
  void AfterEdit();

  CircuitGrid grid_;
  std::unique_ptr<CCircTracker> tracker_;
  std::string pasteError_;
  float contextX_ = 0, contextY_ = 0;
  bool dropAccepted_ = false;

  // A left press waiting to know whether it becomes a drag.
  struct Pending {
    bool active = false;
    QPoint device;
    unsigned flags = 0;
    bool wasSelected = false;  // a selected element lay under the point (select mode)
    bool onDevice = false;     // a device lay under the point (place and wire modes)
  } pending_;
};

}  // namespace kv::circuit_gui

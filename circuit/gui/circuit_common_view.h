#pragma once
// CCommonCircuitView: the drawing base of every view that shows a circuit (the editing view and
// the circuit result views of the postprocessors): the selection, the zoom-window mode and the
// zoom commands, conversions between device points and circuit units, hit tests, the grid, the
// label font and tool tips on elements. It never changes the document.

#include <QPoint>
#include <memory>
#include <set>
#include <string>

#include "circuit/document/circuit_doc.h"
#include "circuit/view/circuit_drawing.h"
#include "circuit/view/circuit_mapping.h"
#include "ui/gui/float/float_view.h"
#include "ui/gui/float/rubber_band.h"

namespace kv::circuit_gui {

/// Mouse modes; the editing view adds its own after kZoomWindow.
inline constexpr int kModeSelect = 0, kModeZoomWindow = 1, kModePlaceDevice = 2, kModeDrawWire = 3;

class CCommonCircuitView : public kv::ui::CFloatView, public CircuitEditTarget {
public:
  CCommonCircuitView();
  ~CCommonCircuitView() override;

  virtual CCircuitDoc* GetCircuitDocument() const;
  /// Pens, brushes and text colours of the element's state.
  virtual const CircuitTools& DrawingTools() const { return tools_; }
  virtual void OnSelectionChanged() {}
  virtual bool HasToolTip(std::int32_t /*index*/, const CCircElement& /*element*/) const { return true; }
  virtual bool GetToolTipText(std::string& /*text*/, std::int32_t /*index*/, const CCircElement& /*element*/,
                              CCircuitDoc& /*document*/) const {
    return false;
  }

  kv::ui::ModelRect GetExtents() const override;
  void OnInitialUpdate() override;
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;

  // Coordinates.
  CircuitMapping Mapping() const;
  /// Client pixels to circuit units, truncated; DeviceToCircuit without truncation.
  CircPoint DeviceToGrid(QPoint device);
  void DeviceToCircuit(QPoint device, float& x, float& y);
  QPoint CircuitToDevice(float x, float y);

  // Selection.
  bool IsElementSelected(std::int32_t index) const { return selection.count(index) != 0; }
  std::int32_t GetSelectedCount() const;
  void SelectElement(std::int32_t index);
  void DeselectElement(std::int32_t index);
  void ClearSelection();
  void SelectAtPoint(unsigned flags, float x, float y);
  void SelectInRect(unsigned flags, const CircRectF& rect);

  int Mode() const { return mode_; }
  int SavedMode() const { return savedMode_; }
  void SetMode(int mode) { mode_ = mode; }
  bool ShowTerminals() const { return showTerminals_; }
  void SetShowTerminals(bool on) { showTerminals_ = on; }
  /// The tip of the element under a client point ("" when none), as the tool-tip event shows it.
  std::string ToolTipAt(QPoint device);
  /// The rubber band of the zoom window or of the selection, while one is dragged.
  kv::ui::CRubberBand* Band() const { return band_.get(); }

  void OnZoomCommand(kv::doc::CommandId id);
  void OnUpdateZoomWindow(kv::doc::CmdUI* ui);

protected:
  const kv::doc::CommandMap& GetCommandMap() const override;
  /// The grid of the editing view and every element, laid out on this DC.
  void DrawCircuitContents(kv::gfx::DC& dc, bool withGrid, const CircuitGrid& grid);
  /// Starts a rubber band at the client point; done(finished, circuit rectangle) when it ends.
  bool StartBand(QPoint device, std::function<void(bool, const CircRectF&)> done);

  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  int mode_ = kModeSelect;
  int savedMode_ = kModeSelect;
  bool showTerminals_ = true;
  CircuitTools tools_;
  std::unique_ptr<kv::ui::CRubberBand> band_;
};

}  // namespace kv::circuit_gui

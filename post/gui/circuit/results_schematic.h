#pragma once
// The schematic of the circuit results windows: the circuit editor's common view (its drawing,
// zoom window, zoom in, back and to extents, tool tips) over the problem's circuit file, read
// for the results and never changed. The results number the circuit's live elements in the
// file's order; the view maps between those numbers and the drawing's slots. A left click in
// select mode and a right click pick the element under the pointer (the window decides what a
// pick does); the zoom window takes the left button while it is on.

#include <QPoint>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "circuit/gui/circuit_common_view.h"

class CCircuitDoc;

namespace kv::post::gui {

class ResultsSchematicView : public kv::circuit_gui::CCommonCircuitView {
public:
  ResultsSchematicView();
  ~ResultsSchematicView() override;

  /// Reads the drawing from a circuit file; false (no drawing) when it does not read. The whole
  /// circuit is fitted to the window, and stays fitted as the window is sized, until the user
  /// zooms in (a zoom back to the first view, or to extents, fits it again).
  bool LoadCircuit(const std::filesystem::path& path);
  void DropCircuit();
  CCircuitDoc* Circuit() const { return circuit_.get(); }
  CCircuitDoc* GetCircuitDocument() const override { return circuit_.get(); }
  /// The number of results elements the drawing has.
  std::size_t ElementCount() const { return slotOf_.size(); }

  /// The results index of the element under a client point, -1 for none.
  int ElementAt(QPoint client);
  /// The client pixel of a circuit point.
  QPoint PixelOf(float x, float y);
  /// The tip over a client point (lines separated by CR LF), empty off the elements.
  QString TipAt(QPoint client) { return QString::fromStdString(ToolTipAt(client)); }

  bool IsSelected(int element) const;
  void SetSelected(int element, bool on);
  /// The selection set from the results' own flags (per results element), without a redraw.
  void MirrorSelection(const std::function<bool(std::size_t element)>& selected);

  void OnDraw(gfx::DC& dc) override;
  bool GetToolTipText(std::string& text, std::int32_t index, const CCircElement& element,
                      CCircuitDoc& document) const override;

protected:
  /// The tip lines of a results element (empty for none).
  virtual QString ElementTip(int element) const = 0;
  /// A pick: the element under the pointer (-1 for none), with Ctrl held; a right click also
  /// opens the menu at the global point.
  virtual void OnPick(int element, bool toggle) = 0;
  virtual void OnContextMenu(QPoint global) = 0;

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void FitWhenShown();
  std::unique_ptr<CCircuitDoc> circuit_;
  std::vector<std::int32_t> slotOf_;  ///< per results element: its slot in the drawing
};

/// The help of the circuit results windows: their topic is that of template 146.
inline constexpr unsigned kCircuitWindowHelpId = 146;
/// The help id F1 asks for in a circuit results window, for a given id (0: none given): a
/// given id stands; while a menu is open, its highlighted item's command (0x10000 + id); else
/// the target's own help id (its "helpId" property) when it has one; else the window's
/// (0x20000 + 146).
unsigned long CircuitWindowHelpId(unsigned long id, const QWidget* target);
/// Opens that topic in the program's help; a menu open for it closes, so that the help shows.
void OpenCircuitWindowHelp(unsigned long id, const QWidget* target);
/// Sets a circuit results frame up for the help: the desktop's F1 finds its topic, and the
/// command of a highlighted item of its menus; its own F1 key runs onHelp.
void SetUpCircuitWindowHelp(QWidget& frame, std::function<void()> onHelp);

}  // namespace kv::post::gui

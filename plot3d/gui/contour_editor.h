#pragma once
// The contour of a plane results view: a polyline of nodes placed with the mouse on the plane,
// open or closed, that the XY plot and the table sample. The editor owns the view's contour
// widget, styles it from the presentation styles, carries out the contour commands (draw,
// close, edit nodes, move the whole contour, delete a node or the contour) with their menu
// states, and hands out the nodes' positions.

#include <functional>

#include <vtkCommand.h>
#include <vtkContourWidget.h>
#include <vtkOrientedGlyphContourRepresentation.h>
#include <vtkSmartPointer.h>

#include "model/sketch/style_settings.h"
#include "plot3d/probe/path_probe.h"

namespace kv::visual {
class VtkCanvas;
}

/// Tells the plane view what the contour widget did: code 0 while the contour changes
/// (InteractionEvent), 1 when an edit ends (EndInteractionEvent), 2 for another event.
class WidgetListener : public vtkCommand {
public:
  static WidgetListener* New();
  vtkTypeMacro(WidgetListener, vtkCommand);
  void setView(std::function<void(int code)> view) { view_ = std::move(view); }
  void Execute(vtkObject* caller, unsigned long event, void* data) override;

private:
  WidgetListener() = default;
  std::function<void(int code)> view_;
};

namespace kv::plot3d {

/// The contour commands of the plane view and its contour menu.
namespace cmdcontour {
inline constexpr unsigned kReverse = 35506, kDelete = 35507, kClose = 35508, kDraw = 35509, kUndo = 35511,
                          kPoints = 35512, kEdit = 35513, kDeleteNode = 35514, kMoveWhole = 35515;
inline constexpr unsigned kMenu = 1637;
inline constexpr unsigned kDrawText = 3092, kContinueText = 3093;
}  // namespace cmdcontour

/// The contour widget: a left press in move mode drags the whole contour; a click within the
/// pixel tolerance of the last node adds none; a right press finishes the contour (dropping
/// the node that followed the cursor when it lies on the one before), or on a finished
/// contour asks for its menu.
class MyContourWidget : public vtkContourWidget {
public:
  static MyContourWidget* New();
  vtkTypeMacro(MyContourWidget, vtkContourWidget);
  bool moveWhole = false;
  /// Asked for the contour menu at a display point (pixels, y up).
  std::function<void(int, int)> menuAt;

protected:
  MyContourWidget();
  static void selectAction(vtkAbstractWidget* widget);
  static void finishAction(vtkAbstractWidget* widget);
  static void endSelectAction(vtkAbstractWidget* widget);
};

/// The contour's look: node glyphs kept at a fixed size on the screen (scaled by the world
/// size of a pixel of the viewport, whatever its aspect), drawn in the scene's depth.
class MyContourReperesentation : public vtkOrientedGlyphContourRepresentation {
public:
  static MyContourReperesentation* New();
  vtkTypeMacro(MyContourReperesentation, vtkOrientedGlyphContourRepresentation);
  void BuildRepresentation() override;
  /// The glyph scale of the last building.
  double glyphScale() const { return scale_; }

protected:
  MyContourReperesentation() = default;
  ~MyContourReperesentation() override = default;

private:
  double scale_ = 0;
};

/// What a contour edit tells: 0 while the contour changes, 1 when an edit ended.
using ContourChanged = std::function<void(int code)>;

class ContourEditor : public ContourSource {
public:
  ContourEditor();
  ~ContourEditor() override;
  ContourEditor(const ContourEditor&) = delete;
  ContourEditor& operator=(const ContourEditor&) = delete;

  /// Takes the canvas's interactor; styled, empty and inert until drawing starts (35509).
  void attach(visual::VtkCanvas& canvas, const visual::StyleSettings& styles, ContourChanged changed);
  /// The plane moved: restyled, each node kept at its place on the screen and placed on the
  /// new plane.
  void reattach(const visual::StyleSettings& styles);
  /// The contour commands; false for another id.
  bool onCommand(unsigned id);
  struct CommandState {
    bool enabled = false, checked = false;
    unsigned text = 0;  ///< a string for the item's text, 0 to keep it
  };
  /// The state of a contour command; nullopt-like (enabled false, handled false) for others.
  bool commandState(unsigned id, CommandState& state) const;

  /// The node positions in order; a closed contour repeats its first node at the end.
  std::vector<Point3> contourPoints() const override;
  int nodeCount() const;
  bool isClosed() const;
  bool isDrawing() const;
  bool isEditing() const;
  bool isEmpty() const { return nodeCount() == 0; }
  int activeNode() const;
  bool movesWhole() const { return widget_->moveWhole; }
  /// 0 nothing, 1 a node, 2 a line of the contour at the display point.
  int hitTest(int x, int y) const;
  /// The cursor while drawing or editing: 0 leave it to the view, 1 cross, 2 four arrows,
  /// 3 up arrow (a line), 4 west-east (a node).
  int cursorAt(int x, int y) const;
  MyContourWidget* widget() const { return widget_; }
  vtkContourRepresentation* representation() const;
  /// Places nodes at display points and finishes the contour (for a contour set by program).
  void setNodes(const std::vector<std::array<int, 2>>& display, bool closed);

private:
  void applyStyle(const visual::StyleSettings& styles);
  void setStateFromNodes();

  vtkSmartPointer<MyContourWidget> widget_;
  vtkSmartPointer<MyContourReperesentation> rep_;
  vtkSmartPointer<vtkCommand> listener_;
  visual::VtkCanvas* canvas_ = nullptr;
};

}  // namespace kv::plot3d

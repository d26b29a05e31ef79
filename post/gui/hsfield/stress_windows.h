#pragma once
// The windows of the stress postprocessor: the field frame (a tool bar with the contour
// commands and the legend, the field view, the legend pane at the right), the field view (the
// colour map of one local quantity, the model's edges and the contour, drawn by clicks in
// contour mode or made of the blocks picked by Ctrl-clicks), the legend (colour bands, boundary values, a dragged interval becomes the
// colour range, a double click the range of the visible values) and the template that opens
// a stress problem's results.

#include <QAction>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/doc/doc_template.h"
#include "platform/gui/frames.h"
#include "post/gui/values/values_wnd.h"
#include "post/values/contour.h"
#include "post/valuesview/stress_contour_commands.h"
#include "post/valuesview/stress_legend.h"
#include "ui/gui/float/float_view.h"

namespace DavuZaduzStress {
class ShowDoc;
}

namespace kv::post::gui {

class StressFieldFrame;

namespace StressCommands {
inline constexpr kv::doc::CommandId kLegendMenu = 1078, kCopy = 57634;
inline constexpr kv::doc::CommandId kValuesPane = 34003, kValuesClose = 34004, kPickValues = 34010,
                                    kIntegralValues = 35522;
inline constexpr kv::doc::CommandId kReverseContour = 35506, kDeleteContour = 35507, kCloseContour = 35508,
                                    kContourMode = 35509, kUndoContour = 35511, kLegend = 34005,
                                    kLegendClose = 34006, kResetRange = 32840, kMonochrome = 35535;
/// Field values on a grid, or the mesh, to a file (the grid export wizard).
inline constexpr kv::doc::CommandId kExportGrid = 32712;
}

/// What the stress picture shows of its colour map.
struct StressPicture {
  bool colourMap = true, monochrome = false;
  int quantity = 2;  ///< von Mises
  int colourCount = 20;
  std::array<std::array<float, 2>, 21> ranges{};
};

class StressFieldView : public kv::ui::CFloatView {
public:
  StressFieldView();
  ~StressFieldView() override;

  DavuZaduzStress::ShowDoc* Results() const;
  StressFieldFrame* Frame() const;
  StressPicture& Picture() { return picture_; }
  const StressPicture& Picture() const { return picture_; }
  /// A new colour range of the shown quantity; redraws the picture and the legend.
  void SetColourRange(float minimum, float maximum);
  /// The range of the values in the visible part of the picture.
  void ResetRange();
  void SetColourMap(bool on);
  void SetColourQuantity(int quantity);
  void ToggleMonochrome();
  values::Contour& ContourOf() { return contour_; }
  valuesview::StressContourCommands& Commands() { return *commands_; }
  /// Called after every change of the contour, once the view and its Values window follow it.
  std::function<void()> contourFollowers;
  /// The block under a point (-1 outside the meshed blocks).
  int BlockAt(float x, float y) const;
  values::ContourModel ContourModel() const;
  /// Adds the point to the contour drawn in contour mode (model units); in contour mode a
  /// click adds a point, a Ctrl-click picks the block under it.
  void AddContourPoint(float x, float y);
  void RedrawNow();
  /// The client pixel of a model point.
  QPoint PixelOf(float x, float y) const;
  /// Point picking for the Values window: on opens the Values pane and leaves contour mode;
  /// a click then shows the local values at the point.
  bool PickMode() const { return commands_->pointMode; }
  void TogglePointPicking();
  /// The integral chapter of the Values window filled (or collapsed), the pane opened first.
  void ToggleIntegralValues();

  kv::ui::ModelRect GetExtents() const override;
  /// Document hints reach the Values window (the time, the units).
  void OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) override;
  void OnInitialUpdate() override;
  void OnDraw(gfx::DC& dc) override;
  /// With the colour map and its legend open, the legend prints beside the picture, in the
  /// page's right fifth.
  void OnPrint(gfx::DC& dc, kv::gui::PrintInfo& info) override;
  /// Saved and copied pictures carry the legend at the right, as wide beside the picture as on
  /// the screen, while its pane shows the colour map's legend.
  int ExportSideWidth() const override;
  void DrawExportSide(gfx::DC& dc, const gfx::Rect& area) override;
  void FitModelRect(const kv::ui::ModelRect& rect, bool invalidate, bool notify) override;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  /// A picture that shows the whole model keeps showing it at the new size.
  void resizeEvent(QResizeEvent* event) override;
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  void OnCommand(kv::doc::CommandId id);
  void OnUpdateCommand(kv::doc::CmdUI* ui);
  void OnContourChanged();
  void DrawColourMap(gfx::DC& dc) const;
  void DrawEdges(gfx::DC& dc) const;
  void DrawContour(gfx::DC& dc) const;
  gfx::Point Logical(float x, float y) const;

  StressPicture picture_;
  bool atExtents_ = false;
  values::Contour contour_;
  std::unique_ptr<valuesview::StressContourCommands> commands_;
};

class StressLegendWnd : public QWidget {
public:
  StressLegendWnd(StressFieldFrame& frame, QWidget* parent);

  /// Recomputes the scale and texts from the view; closes the pane when the colour map is off.
  void Recalculate();
  int PreferredWidth() const;
  /// The legend as a picture on the clipboard.
  void CopyToClipboard();
  /// Runs a command of the legend's context menu (menu 1078).
  void RunCommand(kv::doc::CommandId id);
  const valuesview::LegendScale& Scale() const { return scale_; }
  const std::vector<std::string>& ValueTexts() const { return texts_; }
  const std::string& Title() const { return title_; }
  const std::string& UnitLine() const { return unitLine_; }
  /// The layout of the last painting.
  const valuesview::LegendLayout& Layout() const { return layout_; }
  valuesview::LegendLayout ComputeLayout() const;
  /// Draws the legend into a rectangle of a DC (a printer page beside the picture), measured
  /// with the DC's font; false when there is nothing to draw.
  bool DrawInto(gfx::DC& dc, const gfx::Rect& area);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  bool DrawLayout(gfx::DC& dc, const valuesview::LegendLayout& layout);
  StressFieldView* View() const;
  void ShowTrackedValues();
  StressFieldFrame& frame_;
  valuesview::LegendScale scale_;
  std::vector<std::string> texts_;
  std::string title_, unitLine_;
  int levels_ = 0;
  valuesview::LegendLayout layout_;
  bool tracking_ = false;
  int trackStart_ = 0, trackEnd_ = 0;
};

/// What a stress Values window asks of the field view it serves; a missing function leaves
/// that request unanswered (false, nothing done).
struct StressValuesHost {
  std::function<bool()> pointPicking;
  std::function<void()> togglePointPicking;
  /// The view's picture as the Values commands see it (false without a view).
  std::function<bool(valuesview::PictureState&)> pictureOf;
  std::function<void(const valuesview::PictureState&)> applyPicture;
  /// The layers the view draws besides its colour map.
  std::function<bool(kv::doc::CommandId)> showsLayer;
  std::function<void(int quantity)> showColourMap;
  /// A typed point was taken (length units).
  std::function<void(double x, double y)> pointTyped;
  /// The view's own commands (closing the pane, the legend).
  std::function<bool(kv::doc::CommandId, int, kv::doc::CmdUI*, void*)> forwardToView;
};

/// The Values window of a stress field frame: the local values at a picked or typed point and
/// the integrals over the view's contour.
class StressValuesWnd : public ValuesTreePane {
public:
  /// In the stress colour-map frame.
  StressValuesWnd(StressFieldFrame& frame, QWidget* parent);
  /// Beside any view of the document: contour is the view's contour when the window opens.
  StressValuesWnd(const DavuZaduzStress::ShowDoc& doc, const values::Contour& contour, StressValuesHost host,
                  QWidget* parent);
  /// The pane's first width (GetInitialPaneWidth of the window it lies in).
  QSize sizeHint() const override;

protected:
  void TogglePointPicking() override;
  bool PointPicking() const override;
  void ShowColourMap(int quantity) override;
  void PointTyped(double x, double y) override;
  bool IsStress() const override { return true; }
  bool PictureOf(valuesview::PictureState& picture) const override;
  bool ShowsLayer(kv::doc::CommandId id) const override;
  void ApplyPicture(const valuesview::PictureState& picture) override;
  bool ForwardToView(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;

private:
  StressValuesHost host_;
};

class StressFieldFrame : public kv::ui::CFloatFrame {
public:
  StressFieldFrame();
  ~StressFieldFrame() override;

  bool Create(const kv::doc::CreateContext& context) override;
  kv::doc::View* GetActiveView() const override;
  void OnIdleUpdateCmdUI() override;

  DavuZaduzStress::ShowDoc* Results() const { return document_; }
  StressFieldView* View() const { return view_; }
  /// The tool bar's command buttons.
  QList<QAction*> CommandActions() const { return commands_; }
  QAction* Action(kv::doc::CommandId id) const;
  /// The legend pane: made when missing / closed.
  StressLegendWnd* CreateLegend();
  void CloseLegend();
  StressLegendWnd* Legend() const { return legend_; }
  /// The Values pane at the left: made when missing / closed.
  StressValuesWnd* CreateValues();
  void CloseValues();
  StressValuesWnd* Values() const { return values_; }
  /// The colour map changed: the legend follows (or closes).
  void PictureChanged();

private:
  DavuZaduzStress::ShowDoc* document_ = nullptr;
  StressFieldView* view_ = nullptr;
  QPointer<kv::gui::DockPane> legendDock_;
  StressLegendWnd* legend_ = nullptr;
  QPointer<kv::gui::DockPane> valuesDock_;
  StressValuesWnd* values_ = nullptr;
  QList<QAction*> commands_;
};

inline constexpr unsigned kStressTemplateId = 139;

/// Opens a stress problem's results (its problem's path) in a stress field frame.
class StressResultsTemplate : public kv::doc::DocTemplate {
public:
  StressResultsTemplate();
};

/// Registers the runtime classes ("CStressShowDoc", "StressFieldFrame", "StressFieldView").
void RegisterStressPictureClasses();
/// Makes the problem's stress results opener open through this template (null: none).
void InstallStressResultsOpener(StressResultsTemplate* docTemplate);

}  // namespace kv::post::gui

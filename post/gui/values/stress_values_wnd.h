#pragma once
// The Values window of stress results beside a field view of the harmonic and stress
// postprocessors: the local values at a picked or typed point and the integrals over the view's
// contour, asking the view it serves through a host of functions.

#include <functional>

#include "post/gui/values/values_wnd.h"
#include "post/values/contour.h"

namespace DavuZaduzStress {
class ShowDoc;
}

namespace kv::post::gui {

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

}  // namespace kv::post::gui

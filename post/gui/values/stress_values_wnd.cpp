/*
 * Serves the base pane by passing its requests on to the functions in host_, so the pane holds no
 * pointer to the view beside it. The constructor makes the local and the integral source from the
 * document and hands both to Start. Each request tests its function before calling it: an unset
 * one answers false or does nothing.
 */
#include "post/gui/values/stress_values_wnd.h"

#include "post/stressdoc/stress_document.h"
#include "post/valuesview/document_sources.h"

namespace kv::post::gui {

namespace vv = kv::post::valuesview;

StressValuesWnd::StressValuesWnd(const DavuZaduzStress::ShowDoc& doc, const values::Contour& contour, StressValuesHost host,
                                 QWidget* parent)
    : ValuesTreePane(parent), host_(std::move(host)) {
  setObjectName(QStringLiteral("stress-values-window"));
  // The integral source is made from contour_, not from the parameter, so this copy has to come
  // before Start.
  contour_ = contour;
  // Made only while the document is open.
  Start(std::make_unique<vv::StressLocalSource>(doc), std::make_unique<vv::StressIntegralSource>(doc, contour_));
}

QSize StressValuesWnd::sizeHint() const {
  // window() is the top-level ancestor, so the width follows the whole frame; the height stays the
  // base pane's.
  const QWidget* frame = window();
  return {GetInitialPaneWidth(frame != nullptr ? frame->width() : 0), ValuesTreePane::sizeHint().height()};
}

void StressValuesWnd::TogglePointPicking() {
  if (host_.togglePointPicking) host_.togglePointPicking();
}

bool StressValuesWnd::PointPicking() const { return host_.pointPicking && host_.pointPicking(); }

bool StressValuesWnd::PictureOf(vv::PictureState& picture) const { return host_.pictureOf && host_.pictureOf(picture); }

bool StressValuesWnd::ShowsLayer(kv::doc::CommandId id) const { return host_.showsLayer && host_.showsLayer(id); }

void StressValuesWnd::ApplyPicture(const vv::PictureState& picture) {
  if (host_.applyPicture) host_.applyPicture(picture);
}

bool StressValuesWnd::ForwardToView(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  return host_.forwardToView && host_.forwardToView(id, code, ui, extra);
}

void StressValuesWnd::PointTyped(double x, double y) {
  if (host_.pointTyped) host_.pointTyped(x, y);
}

void StressValuesWnd::ShowColourMap(int quantity) {
  if (host_.showColourMap) host_.showColourMap(quantity);
}

}  // namespace kv::post::gui

#pragma once
// The legend of a field picture: a vertical colour bar with one band per colour, value labels
// at the band boundaries, the quantity's name and its symbol with the unit (and the power of
// ten) above. A drag over the bar picks a new colour range, a double click restores the
// automatic one; it closes itself when the picture has no colour map.

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/picture_view.h"
#include "post/picture/picture_defaults.h"

namespace kv::post::gui {

class FieldFrame;
class FieldView;

class LegendWnd : public kv::gui::PictureView {
public:
  explicit LegendWnd(FieldFrame& frame, QWidget* parent = nullptr);

  /// Recomputes the scale from the main view's picture and redraws.
  void Recalculate();
  const picture::LegendScale& Scale() const { return scale_; }
  const std::string& Title() const { return title_; }
  const std::string& Subtitle() const { return subtitle_; }
  /// The bar's label span in client pixels (top: the highest label, bottom: the lowest).
  int ScaleTop() const { return scaleTop_; }
  int ScaleBottom() const { return scaleBottom_; }
  /// Draws the legend into the rectangle of a DC in MM_TEXT mapping.
  void DrawInto(gfx::DC& dc, const gfx::Rect& r);
  /// Where the last painting of the window wrote its value labels and its title lines (client
  /// pixels).
  const std::vector<gfx::Rect>& LabelRects() const { return drawn_.labels; }
  const std::vector<gfx::Rect>& TitleRects() const { return drawn_.titles; }
  /// The lines a text takes in a width, measured by `measure`: the text when it fits, else its
  /// words (blanks inside marks' braces do not break) as they fit, at most `most` lines, and a
  /// line still too wide cut with an ellipsis.
  static std::vector<std::string> FitLines(const std::string& text, int width, int most,
                                           const std::function<int(const std::string&)>& measure);
  void OnDraw(gfx::DC& dc) override;
  int PreferredWidth() const;
  /// Black and white (35535) is the picture's: the field view carries it out and checks it.
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  FieldView* View() const;
  void OnAutoRange();
  void OnClose();
  void OnCopy();
  /// Add-in commands (15000-19000) run for a results window (3).
  void OnAddinCommand(kv::doc::CommandId id);
  void DrawPickLines(bool show);
  struct Drawn {
    int scaleTop = 0, scaleBottom = 0;
    std::vector<gfx::Rect> labels, titles;
  };
  Drawn Paint(gfx::DC& dc, const gfx::Rect& area);

  FieldFrame& frame_;
  picture::LegendScale scale_;
  std::string title_, subtitle_;
  int scaleTop_ = 0, scaleBottom_ = 0;
  Drawn drawn_;
  bool picking_ = false, linesShown_ = false;
  int pickStart_ = 0, pickEnd_ = 0;
};

}  // namespace kv::post::gui

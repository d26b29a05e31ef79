#pragma once
// The legend of a harmonic field picture: the colour-map quantity's name, its symbol with the
// power of ten of the labels and the unit, the shown component (the instantaneous value with
// the phase), a bar of the picture's colours and evenly spaced values from the maximum at the
// top to the minimum at the bottom. A band dragged over the bar asks for that range; a double
// click asks for the range of the visible values again. The scale, the layout and the tracked
// values are the stress legend's.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/doc/command.h"
#include "platform/gfx/dc.h"
#include "post/gui/hsfield/hs_painting.h"
#include "post/valuesview/stress_legend.h"

namespace DavuZaduzEddy {
class ShowDoc;
}
namespace DavuZaduzStress {
class ShowDoc;
}

namespace kv::post::gui {

/// The legend's context menu and its commands.
namespace AcLegendCommands {
inline constexpr unsigned kMenu = 1078;
inline constexpr kv::doc::CommandId kResetRange = 32840, kMonochrome = 35535, kCopy = 57634, kClose = 34006;
}  // namespace AcLegendCommands

class AcLegendWnd : public QWidget, public kv::doc::CommandTarget {
public:
  /// picture: the field view's picture (null while there is none).
  AcLegendWnd(const DavuZaduzEddy::ShowDoc& doc, std::function<const HsPicture*()> picture, QWidget* parent = nullptr);
  /// The legend of a stress picture: the quantity's name and its unit line, no component line.
  AcLegendWnd(const DavuZaduzStress::ShowDoc& doc, std::function<const HsPicture*()> picture, QWidget* parent = nullptr);

  /// Recomputes the scale and the texts; asks to be closed when the picture shows no colour map.
  void Recalculate();
  int PreferredWidth(int frameWidth) const;
  const valuesview::LegendScale& Scale() const { return scale_; }
  const std::vector<std::string>& ValueTexts() const { return texts_; }
  /// The three title lines (markup as the renderer draws it).
  const std::array<std::string, 3>& Titles() const { return titles_; }
  valuesview::LegendLayout ComputeLayout() const;
  /// The layout in a rectangle of a DC, measured with the DC's font.
  valuesview::LegendLayout ComputeLayoutIn(const gfx::DC& dc, const gfx::Rect& area) const;
  /// Draws the legend into a rectangle of a DC (the screen, a printer page beside the picture);
  /// false when there is nothing to draw.
  bool DrawInto(gfx::DC& dc, const gfx::Rect& area);
  void CopyToClipboard();
  /// The field view's target: the black-and-white command of the menu goes there.
  std::function<kv::doc::CommandTarget*()> viewTarget;

  /// The range picked on the bar (ascending); the reset by double click; the colour map went.
  std::function<void(float, float)> onRange;
  std::function<void()> onReset;
  std::function<void()> onClose;
  /// The values of the band being dragged, for the status line ("" when it ends).
  std::function<void(const QString&)> onTrack;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  const kv::doc::CommandMap& GetCommandMap() const override;

public:
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;

private:
  bool DrawLayout(gfx::DC& dc, const valuesview::LegendLayout& layout, int titleLine);
  void OnMenuCommand(kv::doc::CommandId id);
  void OnUpdateMenuCommand(kv::doc::CmdUI* ui) { ui->Enable(true); }
  std::pair<float, float> Range() const;
  void ShowTrackedValues();
  /// The height of the component line above the shared layout (none for stress).
  int ExtraLine(int lineHeight) const { return eddy_ != nullptr ? lineHeight + 3 : 0; }
  const DavuZaduzEddy::ShowDoc* eddy_ = nullptr;
  const DavuZaduzStress::ShowDoc* stress_ = nullptr;
  std::function<const HsPicture*()> picture_;
  valuesview::LegendScale scale_;
  std::vector<std::string> texts_;
  std::array<std::string, 3> titles_;
  valuesview::LegendLayout layout_;
  bool tracking_ = false;
  int trackStart_ = 0, trackEnd_ = 0;
};

}  // namespace kv::post::gui

#pragma once
// Formatted captions: every static, check box, radio button and push button of a dialog whose
// caption holds "{" draws the caption's markup instead of plain text, and keeps the caption as
// its text so the rest of the program reads and writes it as usual.

#include <QPixmap>
#include <string>

#include "platform/gui/dialog.h"

namespace kv::ui {

/// The markup drawn in a colour on a transparent picture (one pixel wider and higher than the
/// text, as the formatted controls size themselves).
QPixmap RenderMarkup(const std::string& text, QColor colour);

struct FormattedControlPools {
  int statics = 0, checkBoxes = 0, radioButtons = 0, pushButtons = 0;
  /// Makes every such child of the dialog formatted; answers how many.
  int SubclassFormattedChildren(kv::gui::Dialog& dialog);
};

}  // namespace kv::ui

#pragma once
// Formatted captions: every static, check box, radio button and push button of a dialog whose
// caption holds "{" draws the caption's markup instead of plain text, and keeps the caption as
// its text so the rest of the program reads and writes it as usual.

#include <QPixmap>
#include <string>

#include "platform/gui/dialog.h"

namespace kv::ui {

/// The markup drawn in a colour on a transparent picture (one pixel wider and higher than the
/// text, as the formatted controls size themselves); disabled draws it etched.
QPixmap RenderMarkup(const std::string& text, QColor colour, bool disabled = false);

/// Shows a caption's markup on a static, check box, radio button or push button and sizes it:
/// a static to the picture, a check box or radio button to its box, 5 pixels and the picture
/// (never narrower than before), a push button to the picture with 14 and 5 pixels to spare. A
/// default push button stops being the default. Disabling redraws the caption etched.
void ShowFormattedCaption(QWidget* widget, const QString& caption);

struct FormattedControlPools {
  int statics = 0, checkBoxes = 0, radioButtons = 0, pushButtons = 0;
  /// Makes every such child of the dialog formatted; answers how many.
  int SubclassFormattedChildren(kv::gui::Dialog& dialog);
};

}  // namespace kv::ui

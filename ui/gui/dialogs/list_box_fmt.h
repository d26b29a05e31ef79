#pragma once
// A list box whose entries are texts in the brace markup: each entry is as high as its drawn
// text and drawn with the markup renderer, selected entries in the highlight colours, disabled
// ones etched, the focused one framed. The entries keep their marks as their texts.

#include <QListWidget>

#include "platform/gfx/dc.h"
#include "platform/gui/list_ctrl.h"

namespace kv::ui {

class CListBoxFmt : public QListWidget {
public:
  explicit CListBoxFmt(QWidget* parent = nullptr);
  int AddString(const QString& text);
  /// The entry's text with its marks.
  QString GetText(int index) const;
  /// The height of the entry's drawn text.
  int MeasureItem(int index) const;
  /// Draws an entry for an owner-draw action (ODA_*) in a state (ODS_*).
  void DrawItem(gfx::DC& dc, int index, gfx::Rect rect, unsigned action, unsigned state) const;

private:
  class Delegate;
  void DrawEntry(gfx::DC& dc, int index, gfx::Rect rect, bool selected, bool disabled) const;
};

}  // namespace kv::ui

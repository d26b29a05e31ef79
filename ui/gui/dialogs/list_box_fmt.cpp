/*
 * Draws list entries as rendered markup and sizes each row to its rendered text. Qt calls the
 * delegate, which turns its style option into a rectangle and ODS_ flags and forwards to the list.
 * DrawItem then sets font and colours, and DrawEntry fills the row and renders the text. Both put
 * back the context state they changed. Nothing is cached: measuring and drawing each render the
 * entry's text afresh.
 */
#include "ui/gui/dialogs/list_box_fmt.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/gfx/colours.h"
#include "platform/gui/painter_dc.h"
#include "platform/gui/qt_text.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::ui {

using namespace kv::gui;

class CListBoxFmt::Delegate : public QStyledItemDelegate {
public:
  explicit Delegate(CListBoxFmt* list) : QStyledItemDelegate(list), list_(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QtPainterDC dc(painter, CapsOf(*list_->viewport()), false);
    unsigned state = 0;
    if (option.state & QStyle::State_Selected) state |= ODS_SELECTED;
    if (option.state & QStyle::State_HasFocus) state |= ODS_FOCUS;
    if (!(option.state & QStyle::State_Enabled)) state |= ODS_DISABLED;
    const QRect& r = option.rect;
    // QRect's right() and bottom() name the last pixel inside, while this rectangle ends one past
    // it: a row at left 0 and 100 wide has right() 99 and is passed as 100.
    list_->DrawItem(dc, index.row(), {r.left(), r.top(), r.right() + 1, r.bottom() + 1}, ODA_DRAWENTIRE, state);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {option.rect.width(), list_->MeasureItem(index.row())};
  }

private:
  CListBoxFmt* list_;
};

// setItemDelegate does not take ownership; the list as QObject parent deletes the delegate, so
// list_ stays valid for the delegate's whole use.
CListBoxFmt::CListBoxFmt(QWidget* parent) : QListWidget(parent) { setItemDelegate(new Delegate(this)); }

int CListBoxFmt::AddString(const QString& text) {
  addItem(text);
  return count() - 1;
}

QString CListBoxFmt::GetText(int index) const {
  // item() returns null for a row out of range, which gives an empty text.
  const QListWidgetItem* entry = item(index);
  return entry ? entry->text() : QString();
}

int CListBoxFmt::MeasureItem(int index) const {
  CBitmapControl renderer;
  gfx::Rect r = renderer.Render(FromQString(GetText(index)));
  return r.Height();
}

void CListBoxFmt::DrawEntry(gfx::DC& dc, int index, gfx::Rect rect, bool selected, bool disabled) const {
  gfx::COLORREF oldText = dc.GetTextColor(), oldBack = dc.GetBkColor();
  if (selected) {
    dc.SetTextColor(gfx::GetSysColor(gfx::COLOR_HIGHLIGHTTEXT));
    dc.SetBkColor(gfx::GetSysColor(gfx::COLOR_HIGHLIGHT));
  }
  int mode = dc.SetBkMode(gfx::TRANSPARENT);
  dc.FillSolidRect(rect, gfx::GetSysColor(selected ? gfx::COLOR_HIGHLIGHT : gfx::COLOR_WINDOW));
  CBitmapControl renderer;
  renderer.Render(FromQString(GetText(index)), &dc, &dc);
  if (disabled) renderer.DrawDisabled(dc, rect.left, rect.top);
  else renderer.Draw(dc, rect.left, rect.top);
  dc.SetBkMode(mode);
  dc.SetTextColor(oldText);
  dc.SetBkColor(oldBack);
}

void CListBoxFmt::DrawItem(gfx::DC& dc, int index, gfx::Rect rect, unsigned action, unsigned state) const {
  gfx::Font font;
  QFont qf = this->font();
  font.face = qf.family().toStdString();
  // pixelSize() is -1 for a font set in points, so points are converted at 96 dpi: 10 pt gives
  // 13.33, rounded to 13 and stored as -13.
  font.height = -(qf.pixelSize() > 0 ? qf.pixelSize() : int(qf.pointSizeF() * 96.0 / 72.0 + 0.5));
  gfx::Font oldFont = dc.SelectFont(font);
  gfx::COLORREF oldBack = dc.SetBkColor(gfx::GetSysColor(gfx::COLOR_WINDOW));
  gfx::COLORREF oldText = dc.SetTextColor(gfx::GetSysColor(gfx::COLOR_WINDOWTEXT));
  if (action == ODA_FOCUS) {
    dc.DrawFocusRect(rect);
  } else if (action & ODA_DRAWENTIRE) {
    DrawEntry(dc, index, rect, state & ODS_SELECTED, state & ODS_DISABLED);
    if (state & ODS_FOCUS) dc.DrawFocusRect(rect);
  } else if (action & ODA_SELECT) {
    DrawEntry(dc, index, rect, state & ODS_SELECTED, false);
  }
  dc.SetTextColor(oldText);
  dc.SetBkColor(oldBack);
  dc.SelectFont(oldFont);
}

}  // namespace kv::ui

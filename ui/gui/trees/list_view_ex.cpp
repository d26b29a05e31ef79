/*
 * Paints the rows of a report list itself: background, state image, icon with overlay, first
 * column, further columns and focus frame, in that order so that later parts lie on top. The
 * setters pass their values to the base control and keep copies, because DrawItem reads its
 * colours from these members. Owner drawing and fullRowSelect change together; without them the
 * base control paints. The highlight depends on the keyboard focus, so focus changes lead through
 * RepaintSelection to a repaint of the affected rows.
 */
#include "ui/gui/trees/list_view_ex.h"

#include <QFocusEvent>
#include <QImage>
#include <QResizeEvent>

#include "platform/gfx/colours.h"
#include "platform/gui/painter_dc.h"
#include "ui/gui/trees/tree_view_ex.h"

namespace kv::ui {

using namespace kv::gui;

namespace {

// DT_VCENTER takes effect only together with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand in
// a cell text from turning into an underline.
constexpr unsigned kTextFormat = gfx::DT_SINGLELINE | gfx::DT_NOPREFIX | gfx::DT_NOCLIP | gfx::DT_VCENTER;

/// An image blended half with a colour (alpha kept), or as it is when blend is false.
gfx::Bitmap IconBitmap(const QPixmap& pixmap, bool blend, gfx::COLORREF colour) {
  QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  if (blend) {
    QColor c = ToQColor(colour);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        QRgb p = image.pixel(x, y);
        // Fully transparent pixels stay untouched. Elsewhere each channel is averaged with the
        // colour, so a red of 200 blended with 0 becomes 100.
        if (qAlpha(p) == 0) continue;
        image.setPixel(x, y, qRgba((qRed(p) + c.red()) / 2, (qGreen(p) + c.green()) / 2, (qBlue(p) + c.blue()) / 2, qAlpha(p)));
      }
  }
  return FromQImage(image);
}

void DrawImage(gfx::DC& dc, const ImageList* list, int index, gfx::Point at, bool blend, gfx::COLORREF colour) {
  // Callers rely on this check: an item without an image or an index past the end of the list
  // draws nothing.
  if (!list || index < 0 || index >= list->Count()) return;
  QPixmap pixmap = list->Image(index);
  gfx::Bitmap bitmap = IconBitmap(pixmap, blend, colour);
  dc.BitBlt(at, {bitmap.width, bitmap.height}, bitmap, {0, 0}, gfx::SRCOVER);
}

/// A check box where no state image list draws one: a framed square, ticked for image 2.
void DrawCheckBox(gfx::DC& dc, gfx::Rect cell, bool checked, gfx::COLORREF text) {
  int size = 12;
  // Centred vertically in the cell: with top 0 and bottom 18 the square starts at 3 and ends at
  // 15.
  int left = cell.left + 2, top = (cell.top + cell.bottom - size) / 2;
  dc.FrameRect({left, top, left + size, top + size}, gfx::Brush{gfx::Brush::Solid, text});
  if (!checked) return;
  gfx::Pen old = dc.SelectPen(gfx::Pen{gfx::Pen::Solid, 2, text});
  dc.MoveTo({left + 3, top + 6});
  dc.LineTo({left + 5, top + 9});
  dc.LineTo({left + 9, top + 3});
  dc.SelectPen(old);
}

}  // namespace

std::string AbbreviateCell(gfx::DC& dc, const std::string& text, int width, int margin) {
  // The dots are measured with one character more than they have, as the rows always did.
  auto measure = [&dc](const std::string& s) { return s == "..." ? dc.GetTextExtent("....").cx : dc.GetTextExtent(s).cx; };
  return AbbreviateText(text, width, margin, measure);
}

CListViewEx::CListViewEx(QWidget* parent)
    : ListCtrl(parent),
      textColour(gfx::GetSysColor(gfx::COLOR_WINDOWTEXT)),
      textBackColour(gfx::GetSysColor(gfx::COLOR_WINDOW)),
      backColour(gfx::GetSysColor(gfx::COLOR_WINDOW)) {
  // Agrees with the initial value of fullRowSelect; SetFullRowSelect keeps the two equal from here
  // on.
  SetOwnerDraw(true);
}

bool CListViewEx::SetFullRowSelect(bool on) {
  setUpdatesEnabled(false);
  // Must be read before SetOwnerDraw, which replaces the mode it compares with.
  bool changed = IsOwnerDraw() != on;
  fullRowSelect = on;
  SetOwnerDraw(on);
  setUpdatesEnabled(true);
  if (changed) viewport()->update();
  return changed;
}

void CListViewEx::SetImageList(const ImageList* images, int kind) {
  // The first image stands for the width of the whole list. A null or empty list resets the width
  // to 0, so no room stays reserved for it.
  if (kind == LVSIL_STATE) stateImageWidth = images && images->Count() > 0 ? images->Image(0).width() : 0;
  ListCtrl::SetImageList(images, kind);
}

void CListViewEx::SetTextColor(gfx::COLORREF colour) {
  textColour = colour;
  ListCtrl::SetTextColor(colour);
}
void CListViewEx::SetTextBkColor(gfx::COLORREF colour) {
  textBackColour = colour;
  ListCtrl::SetTextBkColor(colour);
}
void CListViewEx::SetBkColor(gfx::COLORREF colour) {
  backColour = colour;
  ListCtrl::SetBkColor(colour);
}

void CListViewEx::DrawItem(const ListDrawItem& item) {
  gfx::DC& dc = *item.dc;
  const int row = item.row;
  const unsigned state = GetItemState(row, ~0u);
  const bool focusedView = hasFocus();
  // A drop target is highlighted regardless of focus; a selected row needs the focus or the
  // show-always setting.
  const bool highlighted = (state & LVIS_DROPHILITED) || ((state & LVIS_SELECTED) && (focusedView || ShowSelectionAlways()));

  gfx::Rect bounds = GetItemRect(row, LVIR_BOUNDS);
  gfx::Rect label = GetItemRect(row, LVIR_LABEL);
  gfx::Rect icon = GetItemRect(row, LVIR_ICON);
  gfx::Rect all = bounds;
  // The fill starts at the label, so the state image and icon keep the background behind them. To
  // the right it reaches the client edge even when the columns end earlier.
  all.left = label.left;
  if (clientWidthSelect && all.right < clientWidth) all.right = clientWidth;

  const gfx::COLORREF highlight = gfx::GetSysColor(gfx::COLOR_HIGHLIGHT);
  const gfx::COLORREF textNow = highlighted ? gfx::GetSysColor(gfx::COLOR_HIGHLIGHTTEXT) : textColour;
  const gfx::COLORREF backNow = highlighted ? highlight : textBackColour;
  gfx::COLORREF oldText = dc.SetTextColor(textNow);
  gfx::COLORREF oldBack = dc.SetBkColor(backNow);
  dc.FillSolidRect(all, backNow);

  // State image, then the small icon with its overlay.
  const bool cut = state & LVIS_CUT;
  const bool blend = cut || highlighted;
  // Cut takes precedence over highlighted: a row that is both fades its icon towards the list
  // background, not towards the highlight colour.
  const gfx::COLORREF blendWith = cut ? backColour : highlight;
  const int stateImage = StateImageIndex(state);
  if (stateImage >= 1) {
    // State images count from 1, with 0 for none, hence the list index one lower. The drawn check
    // box stands in only when no state list is set.
    if (GetImageList(LVSIL_STATE)) DrawImage(dc, GetImageList(LVSIL_STATE), stateImage - 1, {bounds.left, bounds.top}, false, 0);
    else if (HasCheckBoxes()) DrawCheckBox(dc, {bounds.left, bounds.top, bounds.left + StateImageWidth(), bounds.bottom}, stateImage == 2, textNow);
  }
  if (const ImageList* small = GetImageList(LVSIL_SMALL)) {
    // The icon is taken to be 16 pixels high: in a cell of 20 it is moved down by 2.
    int top = icon.top + (icon.Height() - 16) / 2;
    DrawImage(dc, small, GetItemImage(row), {icon.left, top}, blend, blendWith);
    if (int overlay = OverlayIndex(state)) DrawImage(dc, small, overlay - 1, {icon.left, top}, blend, blendWith);
  }

  // First column.
  gfx::Rect first = label;
  first.right -= stateImageWidth;
  // The margin of 4 is twice the inset of 2, so a text that passes the abbreviation also fits the
  // rectangle drawn below.
  std::string text = AbbreviateCell(dc, GetItemText(row, 0).toStdString(), first.Width(), kFirstMargin);
  if (!text.empty()) {
    gfx::Rect r{first.left + kFirstInset, first.top, first.right - kFirstInset, first.bottom};
    dc.DrawText(text, r, kTextFormat | gfx::DT_LEFT);
  }

  // Further columns, each from the previous one's right edge.
  gfx::Rect column = bounds;
  // Starts as column 0, so the loop can begin each column at the right edge of the one before.
  // With bounds.left 0 and widths 100, 60 and 80, column 1 spans 100 to 160 and column 2 spans 160
  // to 240.
  column.right = bounds.left + GetColumnWidth(0);
  for (int c = 1; c < GetColumnCount(); ++c) {
    int format = 0, width = 0;
    if (!GetColumn(c, &format, &width, nullptr)) break;
    // The edges move on before the empty-text checks; otherwise an empty cell would shift the
    // columns after it to the left.
    column.left = column.right;
    column.right += width;
    std::string full = GetItemText(row, c).toStdString();
    if (full.empty()) continue;
    std::string shown = AbbreviateCell(dc, full, column.Width(), kOtherMargin);
    if (shown.empty()) continue;
    unsigned align = gfx::DT_LEFT;
    // The column's own alignment applies only to complete texts. An abbreviated one is drawn from
    // the left, so its beginning stays at the column's left inset.
    if (shown == full) {
      int justify = format & LVCFMT_JUSTIFYMASK;
      align = justify == LVCFMT_RIGHT ? gfx::DT_RIGHT : justify == LVCFMT_CENTER ? gfx::DT_CENTER : gfx::DT_LEFT;
    }
    gfx::Rect r{column.left + kOtherInset, column.top, column.right - kOtherInset, column.bottom};
    dc.DrawText(shown, r, kTextFormat | align);
  }

  if ((state & LVIS_FOCUSED) && focusedView) dc.DrawFocusRect(all);
  // The DC belongs to the caller, so its colours are put back as they were found.
  dc.SetTextColor(oldText);
  dc.SetBkColor(oldBack);
}

void CListViewEx::resizeEvent(QResizeEvent* event) {
  ListCtrl::resizeEvent(event);
  // DrawItem and RepaintSelection use this width; it is 0 until the first resize, and then rows
  // end at their last column.
  clientWidth = viewport()->width();
}

void CListViewEx::RepaintSelection() {
  // The focused row and, unless the selection shows always, the selected rows change colour.
  if (!fullRowSelect) return;
  // Drop-highlighted rows are not looked for, since their colour does not depend on the focus. The
  // focused row is included even when unselected, because its focus frame appears and disappears.
  for (int row = 0; row < GetItemCount(); ++row) {
    unsigned state = GetItemState(row, LVIS_FOCUSED | LVIS_SELECTED);
    if ((state & LVIS_FOCUSED) || ((state & LVIS_SELECTED) && !ShowSelectionAlways())) {
      gfx::Rect r = GetItemRect(row, LVIR_BOUNDS);
      // Covers the wider of client area and row, matching the extended highlight that DrawItem
      // fills.
      viewport()->update(QRect(0, r.top, std::max(clientWidth, r.right), r.Height()));
    }
  }
}

void CListViewEx::focusInEvent(QFocusEvent* event) {
  ListCtrl::focusInEvent(event);
  RepaintSelection();
}

void CListViewEx::focusOutEvent(QFocusEvent* event) {
  ListCtrl::focusOutEvent(event);
  RepaintSelection();
}

}  // namespace kv::ui

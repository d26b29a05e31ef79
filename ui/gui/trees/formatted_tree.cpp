/*
 * Draws, selects, copies and drags the rows of a tree whose texts carry label markup; texts,
 * images and colours come from an item info provider. The wrapped Qt delegate paints a row first,
 * then PaintItemText lays the markup over it, and the same method fills the drag picture. Mouse
 * and key presses store their modifiers in keys_ before the base class acts on them; the selection
 * callbacks combine these with extraInfo_ and anchor_ to make a range, a toggle or a single
 * selection. OnInitialUpdate creates the fonts and the row height that painting and layout use.
 */
#include "ui/gui/trees/formatted_tree.h"

#include <QApplication>
#include <QDrag>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidgetItemIterator>
#include <clocale>
#include <langinfo.h>

#include "common/resource_texts.h"
#include "platform/gfx/colours.h"
#include "platform/gui/frames.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/painter_dc.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::ui {

using kv::gui::SelectCause;
using kv::gui::TVIS_BOLD;
using kv::gui::TVIS_SELECTED;

namespace {
constexpr unsigned kDT_VCENTER = 0x4;
constexpr unsigned kSelected = TVIS_SELECTED;

// pixelSize is -1 for a font set in points, so points are converted at 96 dpi: 9 pt gives 12.5,
// cut to 12. The height is negative as in Windows fonts, where the minus asks for character
// height, and at least 1 in size because 0 would mean a default height there.
gfx::Font FontFromWidget(const QFont& font, int weight) {
  gfx::Font f;
  f.face = font.family().toStdString();
  int px = font.pixelSize() > 0 ? font.pixelSize() : int(font.pointSizeF() * 96.0 / 72.0 + 0.5);
  f.height = -std::max(1, px);
  f.weight = weight;
  return f;
}

QColor Q(gfx::COLORREF c) { return kv::gui::ToQColor(c); }
}  // namespace

// -1 stands for the system window colour; a real 0x00BBGGRR value is never -1.
ItemColors::ItemColors(int flags, long text, long background)
    : text(text == -1 ? gfx::GetSysColor(gfx::COLOR_WINDOWTEXT) : gfx::COLORREF(text)),
      background(background == -1 ? gfx::GetSysColor(gfx::COLOR_WINDOW) : gfx::COLORREF(background)),
      flags(flags) {}

// The answer follows the C locale in force at the call; in the plain "C" locale the decimal point
// is a dot and the result is a comma.
char ListSeparator() {
  // The C library has no list separator; a comma-decimal locale separates lists with ';'.
  const char* point = nl_langinfo(RADIXCHAR);
  if (point && point[0] == ',') return ';';
  return ',';
}

// ---- rows

CTreeItemFormatted::CTreeItemFormatted(int kind, std::string name, int image, int selectedImage)
    : kind(kind), name(std::move(name)), image(image), selectedImage(selectedImage < 0 ? image : selectedImage) {}

// Joins the parts that are present. With kCopyBlank, name Length, symbol L, a value printed as 5,
// unit m and remark net give "Length L = 5 m (net)"; the tab and list formats leave out the equals
// sign.
std::string CTreeItemFormatted::GetText(bool plain, unsigned format) const {
  std::string sep = format == kCopyBlank ? " " : format == kCopyText ? "\t" : std::string(1, ListSeparator());
  std::string text = name;
  // A row without name, symbol and remark yields an empty text even if it has a value.
  if (!name.empty() || !symbol.empty() || !remark.empty()) {
    if (!symbol.empty()) text += sep + symbol;
    // FLT_MAX marks a row without a value, and its unit is then left out too.
    if (value != FLT_MAX) {
      text += sep;
      if (sep == " ") text += "= ";
      text += kv::common::FormatNumberOfKind(value, kind, true, false);
      if (!unit.empty()) text += sep + unit;
    }
    if (!remark.empty()) text += sep + "(" + remark + ")";
  }
  // Stripping comes last so that markup in the symbol, unit and remark goes as well as that in the
  // name.
  if (plain) kv::common::StripLabelMarkup(text);
  return text;
}

// ---- the intrinsic provider

void CItemInfoProviderIntrinsic::GetCopyText(QString& out, QTreeWidgetItem* item, bool, unsigned) { GetItemText(out, item); }
void CItemInfoProviderIntrinsic::GetItemText(QString& out, QTreeWidgetItem* item) { out = item ? item->text(0) : QString(); }
// The qualified call takes the TreeCtrl version directly, past any override in a derived tree.
int CItemInfoProviderIntrinsic::GetItemImage(QTreeWidgetItem* item, bool, int& selectedImage) {
  return tree->TreeCtrl::GetItemImage(item, selectedImage);
}
void CItemInfoProviderIntrinsic::GetItemColors(ItemColors& out, QTreeWidgetItem* item) {
  QPalette p = tree->palette();
  out.text = kv::gui::FromQColor(p.color(QPalette::Text));
  out.background = kv::gui::FromQColor(p.color(QPalette::Base));
  if (tree->GetItemState(item, TVIS_SELECTED)) out.text = gfx::GetSysColor(gfx::COLOR_HIGHLIGHTTEXT);
  out.flags = TVIS_BOLD;
}

// ---- drawing

class CTreeViewFormatted::Delegate : public QStyledItemDelegate {
public:
  // Wraps the delegate that was in place before, so sizing and label editing keep working through
  // it. It is not owned here and has to stay alive; Qt's setItemDelegate does not delete the old
  // one.
  Delegate(CTreeViewFormatted* tree, QAbstractItemDelegate* base) : QStyledItemDelegate(tree), tree_(tree), base_(base) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The control paints the item (icon, focus, its own plain text), then the markup goes over it.
    base_->paint(painter, option, index);
    QTreeWidgetItem* item = tree_->itemFromIndex(index);
    if (!item) return;
    QRect text = tree_->visualItemRect(item);
    // The decoration's place needs the item's own options (its icon among them).
    QStyleOptionViewItem itemOption = option;
    initStyleOption(&itemOption, index);
    QRect icon = tree_->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &itemOption, tree_);
    int left = item->icon(0).isNull() ? option.rect.left() : std::max(option.rect.left(), icon.right() + 1);
    // QRect's right and bottom are inclusive, while this rectangle ends one past the last pixel: a
    // row with top 0 and height 20 has bottom() 19 and ends at 20 here.
    gfx::Rect r{left, text.top(), option.rect.right() + 1, text.bottom() + 1};
    painter->save();
    kv::gui::QtPainterDC dc(painter, kv::gui::CapsOf(*painter->device()), false);
    tree_->PaintItemText(dc, item, r);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = base_->sizeHint(option, index);
    return {s.width(), std::max(s.height(), tree_->itemHeight_)};
  }
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return base_->createEditor(parent, option, index);
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override { base_->setEditorData(editor, index); }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    base_->setModelData(editor, model, index);
  }
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override { base_->destroyEditor(editor, index); }

private:
  CTreeViewFormatted* tree_;
  QAbstractItemDelegate* base_;
};

CTreeViewFormatted::CTreeViewFormatted(QWidget* parent) : CTreeViewEx(parent) {
  // Three colour pairs for selected rows: with focus, without focus but still shown, and without
  // focus in the window's own colours, which makes the selection invisible.
  selectionFocused_ = {gfx::GetSysColor(gfx::COLOR_HIGHLIGHTTEXT), gfx::GetSysColor(gfx::COLOR_HIGHLIGHT)};
  selectionShowAlways_ = {gfx::GetSysColor(gfx::COLOR_WINDOWTEXT), gfx::GetSysColor(gfx::COLOR_SCROLLBAR)};
  selectionPlain_ = {gfx::GetSysColor(gfx::COLOR_WINDOWTEXT), gfx::GetSysColor(gfx::COLOR_WINDOW)};
  selectionColours_ = &selectionShowAlways_;
  editorFactory = [](QWidget* parent) -> QLineEdit* { return new CLabelEdit(parent); };
  setItemDelegate(new Delegate(this, itemDelegate()));
  // Notes the selected state of both rows before the change, the new one in 0x10000 and the old
  // one in 1. SelectWithKeys needs it for Ctrl, because the control has altered the states by
  // then.
  selChanging = [this](QTreeWidgetItem* old, QTreeWidgetItem* now, SelectCause) {
    extraInfo_ = (GetItemState(now, TVIS_SELECTED) ? 0x10000 : 0) | (GetItemState(old, TVIS_SELECTED) ? 1 : 0);
    return true;
  };
  selChanged = [this](QTreeWidgetItem* old, QTreeWidgetItem* now, SelectCause cause, int extra) { OnSelChanged(old, now, cause, extra); };
  itemExpanding = [this](QTreeWidgetItem* item, bool expand) {
    int selected = -1;
    // The provider names the image for the state being entered; a negative answer keeps the
    // present one.
    int image = Provider().GetItemImage(item, expand, selected);
    if (image >= 0) SetItemImage(item, image, image);
    return true;
  };
  beginDrag = [this](QTreeWidgetItem* item, bool) {
    // Dragging an unselected row selects it first; otherwise the drag would carry the previous
    // selection.
    if (item && !GetItemState(item, TVIS_SELECTED)) SelectItem(item, SelectCause::Mouse);
    QPixmap image = CreateDragImage();
    if (image.isNull()) return;
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the data source, and Qt deletes the drag object itself afterwards.
    drag->setMimeData(CreateDataSource());
    drag->setPixmap(image);
    drag->setHotSpot({0, 0});
    // The picture follows the cursor over every window; the main window takes no such drop.
    dragging_ = true;
    // exec returns only when the drag has ended, so dragging_ stays set throughout it.
    drag->exec(Qt::CopyAction);
    dragging_ = false;
  };
}

CLabelEdit::CLabelEdit(QWidget* parent) : QLineEdit(parent) {
  // Tells the accelerator filter to pass these keys by. The same four keys are listed in event and
  // keyPressEvent, and the three lists have to agree.
  setProperty(kv::gui::kKeepsKeysProperty, QVariant::fromValue(QList<int>{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Delete}));
}

bool CLabelEdit::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape: case Qt::Key_Delete:
        event->accept();  // no shortcut takes these from the edit
        return true;
      default: break;
    }
  }
  return QLineEdit::event(event);
}

void CLabelEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape: case Qt::Key_Delete:
      // QLineEdit leaves Return and Escape ignored, so the accept has to follow the base call, not
      // precede it.
      QLineEdit::keyPressEvent(event);
      event->accept();  // handled here: the dialog's default button does not see it
      return;
    case Qt::Key_Up: case Qt::Key_Down: {
      // Sent as an event and not by a direct call, so that event filters on the edit, such as the
      // item delegate's, see the Return and commit the label.
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(this, &enter);
      QLineEdit::keyPressEvent(event);  // then as usual (the tree moves)
      return;
    }
    default: QLineEdit::keyPressEvent(event);
  }
}

// Works through sub-menus recursively. An update handler that calls Enable decides; otherwise an
// item is enabled exactly if the target has a command handler for it, except for system ids, which
// stay as they are.
void CTreeViewFormatted::UpdateMenuUI(kv::doc::CommandTarget& target, QMenu& menu) {
  for (QAction* action : menu.actions()) {
    if (QMenu* sub = action->menu()) {
      UpdateMenuUI(target, *sub);
      continue;
    }
    const kv::doc::CommandId id = kv::gui::CommandOf(action);
    if (id == 0 || action->isSeparator()) continue;
    kv::gui::ActionCmdUI ui(action, true);
    const bool handled = target.OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr);
    if (handled && ui.EnableWasSet()) continue;
    if (id >= kv::doc::kFirstSystemCommand) continue;
    // The query only asks whether a handler exists and passes no CmdUI. An item whose update
    // handler merely sets a check mark also gets here and is enabled by its command handler.
    const bool hasHandler = target.OnCmdMsg(id, kv::doc::kHandlerQueryCode, nullptr, nullptr);
    if (!handled || !ui.EnableWasSet()) ui.Enable(hasHandler);
  }
}

CTreeViewFormatted::~CTreeViewFormatted() {
  if (provider_ && deleter_) deleter_(provider_);
}

// With a deleter the tree owns the provider and frees it on replacement and destruction; with null
// the caller keeps it. The old one is freed before the new one is stored, so an owned provider
// must not be passed in again.
void CTreeViewFormatted::SetProvider(ItemInfoProvider* provider, void (*deleter)(ItemInfoProvider*)) {
  if (provider_ && deleter_) deleter_(provider_);
  provider_ = provider;
  deleter_ = deleter;
}

QString CTreeViewFormatted::CsvMime() { return QString::fromStdString(kv::gui::MimeTypeForFormatName("Csv")); }

// PaintItemText picks index 1 for bold rows and 0 for the others.
void CTreeViewFormatted::CreateFonts() {
  QFont f = font();
  fonts_[0] = FontFromWidget(f, 400);
  fonts_[1] = FontFromWidget(f, 700);
}

void CTreeViewFormatted::OnSettingChange() {
  CreateFonts();
  viewport()->update();
}

void CTreeViewFormatted::OnInitialUpdate() {
  if (initialised_) return;
  initialised_ = true;
  // Has to come before the measuring below, which selects fonts_[0].
  OnSettingChange();
  // One pixel is enough: the image only provides a device context to measure with.
  QImage probe(1, 1, QImage::Format_ARGB32);
  kv::gui::ImageDC dc(probe);
  gfx::Font old = dc.SelectFont(fonts_[0]);
  gfx::Size s = CBitmapControl::MeasureFormatted(dc, "H{-y}{+2}", 0);
  dc.SelectFont(old);
  // An empty tree has no row to ask and gives -1, so the font height stands in.
  int current = sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height();
  // The sample's markup makes rows tall enough for such parts: a measured 18 gives 23, which wins
  // over a current height of 20.
  itemHeight_ = std::max(s.cy + 5, current);
  // The delegate's sizeHint now returns the new height, but rows already laid out keep the old one
  // until this call.
  doItemsLayout();
}

bool CTreeViewFormatted::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    if (initialised_) OnSettingChange();
  }
  if (event->type() == QEvent::ToolTip) {
    // The full text of an item that does not fit, in its markup.
    auto* help = static_cast<QHelpEvent*>(event);
    if (QTreeWidgetItem* item = itemAt(help->pos())) {
      QString text;
      Provider().GetItemText(text, item);
      std::string plain = text.toStdString();
      kv::common::StripLabelMarkup(plain);
      // Both values are in viewport coordinates, so a row scrolled or running past the right edge
      // gets the tip.
      if (visualItemRect(item).right() > viewport()->width()) QToolTip::showText(help->globalPos(), QString::fromStdString(plain), this);
      else QToolTip::hideText();
      return true;
    }
  }
  return CTreeViewEx::viewportEvent(event);
}

void CTreeViewFormatted::GetItemColors(ItemColors& out, QTreeWidgetItem* item) {
  out = ItemColors(int(GetItemState(item, TVIS_BOLD)), -1, -1);
}

void CTreeViewFormatted::SetItemBold(QTreeWidgetItem* item) { SetItemState(item, TVIS_BOLD, TVIS_BOLD); }

// Puts font, text colour and background mode back at the end, because CreateDragImage paints
// several rows through one device context.
void CTreeViewFormatted::PaintItemText(gfx::DC& dc, QTreeWidgetItem* item, gfx::Rect r) {
  bool selected = GetItemState(item, TVIS_SELECTED) != 0;
  gfx::Rect fill{r.left, r.top + 1, r.right, r.bottom - 1};
  // The fill also covers the plain text the control has already painted; without it both texts
  // would show. The drag picture uses the window colour even for selected rows.
  dc.FillSolidRect(fill, selected && !buildingDragImage_ ? selectionColours_->background : gfx::GetSysColor(gfx::COLOR_WINDOW));
  gfx::COLORREF oldText = dc.GetTextColor();
  if (!buildingDragImage_) {
    ItemColors colours;
    Provider().GetItemColors(colours, item);
    dc.SetTextColor(selected ? selectionColours_->text : colours.text);
  }
  gfx::Font oldFont = dc.SelectFont(fonts_[GetItemState(item, TVIS_BOLD) ? 1 : 0]);
  int oldMode = dc.SetBkMode(gfx::TRANSPARENT);
  QString text;
  Provider().GetItemText(text, item);
  // The vertical position is the middle of the row, to go with the centring flag: a row from 0 to
  // 20 draws at 10.
  CBitmapControl::DrawFormatted(dc, text.toStdString(), {r.left, (r.top + r.bottom) / 2}, kDT_VCENTER);
  dc.SetBkMode(oldMode);
  dc.SelectFont(oldFont);
  dc.SetTextColor(oldText);
}

void CTreeViewFormatted::mousePressEvent(QMouseEvent* event) {
  // Stored before the base call, because the selection change happens inside it and OnSelChanged
  // reads keys_.
  keys_ = event->modifiers();
  CTreeViewEx::mousePressEvent(event);
}

void CTreeViewFormatted::keyPressEvent(QKeyEvent* event) {
  keys_ = event->modifiers();
  CTreeViewEx::keyPressEvent(event);
}

// ---- focus

void CTreeViewFormatted::focusInEvent(QFocusEvent* event) {
  CTreeViewEx::focusInEvent(event);
  selectionColours_ = &selectionFocused_;
  RedrawSelected();
}

void CTreeViewFormatted::focusOutEvent(QFocusEvent* event) {
  CTreeViewEx::focusOutEvent(event);
  // Without focus the selection stays visible only if showSelectionAlways is set.
  selectionColours_ = showSelectionAlways ? &selectionShowAlways_ : &selectionPlain_;
  RedrawSelected();
}

void CTreeViewFormatted::RedrawSelected() {
  // Rows in collapsed branches have an empty rectangle, and updating that does nothing.
  for (QTreeWidgetItem* item : SelectedInOrder(true)) viewport()->update(visualItemRect(item));
}

// ---- selection

void CTreeViewFormatted::OnSelChanged(QTreeWidgetItem* old, QTreeWidgetItem* now, SelectCause cause, int) {
  // A selection made by code only moves the anchor, so the next Shift selection starts there.
  if (cause != SelectCause::Mouse && cause != SelectCause::Keyboard) {
    anchor_ = now;
    return;
  }
  SelectWithKeys(old, now, keys_);
}

void CTreeViewFormatted::SelectWithKeys(QTreeWidgetItem* old, QTreeWidgetItem* now, Qt::KeyboardModifiers keys) {
  if (!now) return;
  if (keys & Qt::ShiftModifier) {
    // Shift leaves the anchor alone, so repeated Shift clicks stretch or shrink the range from the
    // same row. It is tested first and wins over Ctrl.
    SelectRange(anchor_ ? anchor_ : now, now);
  } else if (keys & Qt::ControlModifier) {
    if (old == now) anchor_ = now;
    else if (old) SetItemState(old, (extraInfo_ & 1) ? kSelected : 0u, TVIS_SELECTED);
    // Toggles from the noted state: a row that was selected (0x10000 set) ends unselected, while
    // the old row above gets back what it had.
    SetItemState(now, (extraInfo_ & 0x10000) ? 0u : kSelected, TVIS_SELECTED);
  } else {
    anchor_ = now;
    // A range of one row also clears the selection of every other row.
    SelectRange(now, now);
  }
  viewport()->update();
}

QTreeWidgetItem* CTreeViewFormatted::GetNextItemInOrder(QTreeWidgetItem* item, bool includeCollapsed) const {
  if (!item) return nullptr;
  if (item->childCount() && (item->isExpanded() || includeCollapsed)) return item->child(0);
  // Climbs until a row has a next sibling: after the last child of the last branch under a, it
  // returns the row following a. Null means the end of the tree.
  for (QTreeWidgetItem* i = item; i; i = i->parent()) {
    QTreeWidgetItem* parent = i->parent();
    int index = parent ? parent->indexOfChild(i) : indexOfTopLevelItem(i);
    int count = parent ? parent->childCount() : topLevelItemCount();
    if (index + 1 < count) return parent ? parent->child(index + 1) : topLevelItem(index + 1);
  }
  return nullptr;
}

// Gives 1 if to comes after from and -1 otherwise, the opposite sign of the usual compare
// functions. It walks the tree from the first row, collapsed branches included.
int CTreeViewFormatted::CompareOrder(QTreeWidgetItem* from, QTreeWidgetItem* to) const {
  if (from == to) return 0;
  for (QTreeWidgetItem* i = GetNextItemInOrder(from, true); i; i = GetNextItemInOrder(i, true))
    if (i == to) return 1;
  return -1;
}

void CTreeViewFormatted::SelectRange(QTreeWidgetItem* a, QTreeWidgetItem* b) {
  // From row 5 to row 2 the compare gives -1 and the ends change places, so the walk meets a
  // first.
  if (CompareOrder(a, b) < 0) std::swap(a, b);
  bool inside = false;
  for (QTreeWidgetItem* i = topLevelItemCount() ? topLevelItem(0) : nullptr; i; i = GetNextItemInOrder(i, true)) {
    // Set before the state is written and cleared after it, so both ends belong to the range, and
    // a equal to b selects just that row.
    if (i == a) inside = true;
    SetItemState(i, inside ? kSelected : 0u, TVIS_SELECTED);
    if (i == b) inside = false;
  }
}

std::vector<QTreeWidgetItem*> CTreeViewFormatted::SelectedInOrder(bool includeCollapsed) const {
  std::vector<QTreeWidgetItem*> out;
  for (QTreeWidgetItem* i = topLevelItemCount() ? topLevelItem(0) : nullptr; i; i = GetNextItemInOrder(i, includeCollapsed))
    if (GetItemState(i, TVIS_SELECTED)) out.push_back(i);
  return out;
}

// ---- copy and drag

kv::gui::DataSource* CTreeViewFormatted::CreateDataSource() {
  auto* source = new kv::gui::DataSource;
  // Selected rows inside collapsed branches are not copied.
  std::vector<QTreeWidgetItem*> items = SelectedInOrder(false);
  const std::pair<unsigned, QString> formats[] = {{kCopyText, QStringLiteral("text/plain")}, {kCopyCsv, CsvMime()}};
  for (const auto& [format, mime] : formats) {
    QByteArray bytes;
    for (size_t k = 0; k < items.size(); ++k) {
      QString text;
      Provider().GetCopyText(text, items[k], true, format);
      // The break goes only between rows: texts a and b give a, CR, LF, b and the closing zero,
      // five bytes.
      if (k) bytes += "\r\n";
      bytes += text.toUtf8();
    }
    bytes += '\0';
    source->CacheData(mime, bytes);
  }
  return source;
}

QPixmap CTreeViewFormatted::CreateDragImage() {
  std::vector<QTreeWidgetItem*> items = SelectedInOrder(true);
  if (items.empty()) return {};
  // Makes PaintItemText leave out selection and provider colours until it is cleared below.
  buildingDragImage_ = true;
  int width = 0, height = 0;
  for (QTreeWidgetItem* i : items) {
    QRect r = visualItemRect(i);
    // Rows in collapsed branches have no rectangle, so they get a fallback height. The drawing
    // loop repeats this rule, and the two must match or rows would fall outside the image.
    int h = r.height() > 0 ? r.height() : std::max(itemHeight_, fontMetrics().height());
    int w = r.width() > 0 ? r.width() : fontMetrics().horizontalAdvance(i->text(0));
    width = std::max(width, w);
    height += h;
  }
  if (items.size() > 1) width += indentation();
  // The extra pixel makes room for the left offset of 1 used when drawing, and the minimum of 1
  // avoids an empty image.
  QImage image(std::max(1, width + 1), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
  image.fill(Q(gfx::GetSysColor(gfx::COLOR_WINDOW)));
  {
    // The inner block ends the device context before the image is converted to a pixmap.
    kv::gui::ImageDC dc(image);
    int y = 0;
    for (QTreeWidgetItem* i : items) {
      QRect r = visualItemRect(i);
      int h = r.height() > 0 ? r.height() : std::max(itemHeight_, fontMetrics().height());
      PaintItemText(dc, i, {1, y, width + 1, y + h});
      y += h;
    }
  }
  buildingDragImage_ = false;
  return QPixmap::fromImage(image);
}

}  // namespace kv::ui

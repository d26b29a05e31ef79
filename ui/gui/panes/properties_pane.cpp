/*
 * Shows a controller's properties in a two-column grid and carries edits back to it. A refresh
 * empties the grid, asks the installed source for the controller unless one is pinned, lets it
 * fill the grid and then selects the remembered item again. An edit runs from the grid's change
 * handler through the pane to the controller. Posted refreshes, messages and questions are queued
 * and return through OnCommand. Controllers are held as plain pointers, so a dying one has to be
 * announced to the panes. The builder at the end turns nested begin and end calls into groups of
 * the pane's grid.
 */
#include "ui/gui/panes/properties_pane.h"

#include <QAction>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QMetaObject>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "common/resource_texts.h"
#include "platform/base/services/prompt.h"
#include "platform/gfx/recording_dc.h"
#include "platform/gui/painter_dc.h"
#include "platform/gui/qt_text.h"
#include "ui/gui/dialogs/kv_dialog.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::ui {

namespace {

// One source shared by every pane. As a function-local static it is built on first use, whatever
// the order of static initialisation, and it stays empty until SetActiveControllerSource fills it.
std::function<PropertyPaneController*()>& ControllerSource() {
  static std::function<PropertyPaneController*()> source;
  return source;
}

// The live panes, for the controllers' death notices.
std::vector<CPropertiesPane*>& LivePanes() {
  // Panes enter this list at the end of their constructor and leave it in their destructor, so a
  // pointer found here belongs to a pane that still exists.
  static std::vector<CPropertiesPane*> panes;
  return panes;
}

// Strips spaces alone, not tabs or line ends; a text of nothing but spaces gives an empty one. For
// "  12 " the first kept index is 2 and the last 3, so two characters are copied.
std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Shown values and number options both take their text from here, so equal numbers read the same
// in the cell and in its option list.
std::string NumberText(double v) { return Trim(kv::common::TrimNumberText(kv::common::FormatNumberString(v, -14, 6), 4)); }

// Data 0 stands for no selection. The sub index counts only when the item has sub items and the
// index is not negative, otherwise the item itself is the answer; an index that is used must be
// below the number of sub items.
PropertyItem* FindWithSub(kv::props::PropertyModel& model, std::uint32_t data, int sub) {
  if (data == 0) return nullptr;
  PropertyItem* item = model.FindItemByData(data);
  if (item && item->SubItemCount() && sub >= 0) return item->SubItem(std::size_t(sub));
  return item;
}

}  // namespace

// Installed as the grid model's formatter. Integers print with all their digits, without the
// rounding applied to floats and doubles, and a value of any other kind shows as empty text.
std::string FormatPropertyValue(const PropValue& value) {
  if (auto* f = std::get_if<float>(&value)) return NumberText(*f);
  if (auto* d = std::get_if<double>(&value)) return NumberText(*d);
  if (auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  return {};
}

// Doubles and integers are narrowed to float first, so every numeric kind gives a single-precision
// result: a stored integer 16777217 comes back as 16777216. Text and empty values count as 0.
double GetPropertyFloat(const PropertyItem& p) {
  if (auto* f = std::get_if<float>(&p.Value())) return *f;
  if (auto* d = std::get_if<double>(&p.Value())) return double(float(*d));
  if (auto* i = std::get_if<std::int64_t>(&p.Value())) return double(float(*i));
  return 0;
}

// Goes through the float reading and then cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
int GetPropertyInt(const PropertyItem& p) { return int(GetPropertyFloat(p)); }

int GetPropertyOptionIndex(const PropertyItem& p) { return p.OptionIndex(); }

// ---- grid --------------------------------------------------------------------------------

// ---- header and names in the markup

namespace {

gfx::Font DeviceFontOf(const QWidget& widget) {
  gfx::Font font;
  QFont qf = widget.font();
  font.face = qf.family().toStdString();
  // Qt reports a pixel size of -1 for a font set in points, so the size is then worked out at 96
  // dots per inch and rounded: 10 points give 13.33, plus 0.5 and cut to 13, stored as -13.
  font.height = -(qf.pixelSize() > 0 ? qf.pixelSize() : int(qf.pointSizeF() * 96.0 / 72.0 + 0.5));
  font.weight = qf.bold() ? 700 : 400;
  return font;
}

constexpr unsigned kDT_VCENTER = 0x4, kDT_CENTER = 0x1;

// The drawn width of an item's name in the grid's font (bold for groups).
int NameWidth(const QWidget& grid, const PropertyItem& item) {
  // Measuring on a recording DC needs no painter, so widths can also be asked for outside a paint
  // event, as the column fit does on a resize.
  gfx::RecordingDC measure({96, 96, 1000, 1000}, false, kv::gui::SharedQtFontMetrics());
  gfx::Font font = DeviceFontOf(grid);
  // Has to match the weight NameDelegate paints with, or the fitted column and the decision to cut
  // a name would rest on the wrong width.
  if (item.IsGroup()) font.weight = 700;
  measure.SelectFont(font);
  return CBitmapControl::MeasureFormatted(measure, item.Name(), kDT_VCENTER).cx;
}

}  // namespace

CKVHeaderCtrl::CKVHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

QString CKVHeaderCtrl::GetColumnText(int index) const {
  if ((index != 0 && index != 1) || !model()) return {};
  return model()->headerData(index, Qt::Horizontal, Qt::DisplayRole).toString();
}

void CKVHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (logicalIndex != 0) {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    return;
  }
  // Background and frame as the header draws them, then the title in the markup.
  QStyleOptionHeader option;
  // This fills in the widget's general state but knows nothing of the section being painted, so
  // the rectangle and section are set after it.
  initStyleOption(&option);
  option.rect = rect;
  option.section = logicalIndex;
  style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
  QString text = GetColumnText(0).left(259);
  if (text.isEmpty()) return;
  const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
  QRect r = rect.adjusted(margin, 1, -margin, -1);
  painter->save();
  kv::gui::QtPainterDC dc(painter, kv::gui::CapsOf(*viewport()), false);
  gfx::Font old = dc.SelectFont(DeviceFontOf(*this));
  dc.SetBkMode(gfx::TRANSPARENT);
  dc.SetTextColor(kv::gui::FromQColor(palette().color(QPalette::ButtonText)));
  // QRect's right and bottom are the last pixels inside, hence the 1 added before halving: a left
  // of 4 and a right of 95 give the centre 50.
  CBitmapControl::DrawFormatted(dc, kv::gui::FromQString(text), {(r.left() + r.right() + 1) / 2, (r.top() + r.bottom() + 1) / 2},
                                kDT_CENTER | kDT_VCENTER);
  dc.SelectFont(old);
  painter->restore();
}

/// Names drawn in the markup, 3 pixels in from both sides.
class CKVPropertyGridCtrl::NameDelegate : public QStyledItemDelegate {
public:
  // The grid is also the Qt parent and deletes the delegate, so the plain pointer kept here does
  // not outlive it.
  explicit NameDelegate(CKVPropertyGridCtrl* grid) : QStyledItemDelegate(grid), grid_(grid) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QString name = o.text;
    // With the text removed the style draws just the background and selection; otherwise the raw
    // name, markup included, would show beneath the formatted one. The name is copied out first
    // for that reason.
    o.text.clear();
    grid_->style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, grid_);
    PropertyItem* item = grid_->ItemOfRow(grid_->itemFromIndex(index));
    if (!item) return;
    painter->save();
    kv::gui::QtPainterDC dc(painter, kv::gui::CapsOf(*grid_->viewport()), false);
    gfx::Font font = DeviceFontOf(*grid_);
    if (item->IsGroup()) font.weight = 700;
    gfx::Font old = dc.SelectFont(font);
    const bool selected = o.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(o.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (o.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    QColor colour = o.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    dc.SetTextColor(kv::gui::FromQColor(colour));
    dc.SetBkMode(gfx::TRANSPARENT);
    // The same 3 pixel margins are used by NameRect and NameColumnFit and must change together. A
    // cell 100 pixels wide at x 0 becomes 3 to 96 inclusive, which is 94 pixels; the gfx rectangle
    // then ends at 97, since its right edge is exclusive.
    QRect cell = o.rect.adjusted(3, 0, -3, 0);
    // A group's name may run across the value column (it has no value).
    gfx::Rect r{cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1};
    // A name wider than its cell is cut before an ellipsis, never drawn into the value.
    const bool cut = NameWidth(*grid_, *item) > cell.width();
    const QString ellipsis(QChar(0x2026));
    const int ellipsisWidth = cut ? grid_->fontMetrics().horizontalAdvance(ellipsis) : 0;
    // Leaves room for the ellipsis at the right end: with a cell from 3 to 96 and an ellipsis 10
    // wide, the name is clipped at 87 and the ellipsis fills 87 to 97. The max keeps the clip from
    // turning inside out when the cell is narrower than the ellipsis.
    if (cut) dc.IntersectClipRect({cell.left(), cell.top(), std::max(cell.left(), cell.right() + 1 - ellipsisWidth), cell.bottom() + 1});
    int width = DrawTextAtLeft(dc, r, kv::gui::FromQString(name));
    if (cut) {
      // The ellipsis lies outside the clip set for the name, so the clip has to be lifted on both
      // the DC and the painter before it is drawn.
      dc.SelectClipRect(nullptr);
      painter->setClipping(false);
      painter->setPen(colour);
      QFont f = grid_->font();
      f.setBold(item->IsGroup());
      painter->setFont(f);
      painter->drawText(QRect(cell.right() + 1 - ellipsisWidth, cell.top(), ellipsisWidth, cell.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, ellipsis);
      // DrawTextAtLeft answered the full width of the name; the frame below must end with the cell
      // instead.
      width = cell.width();
    }
    if (selected && item->IsGroup() && !item->IsValueList()) {
      // The frame is no taller than the row and is centred on it, one pixel wider than the name on
      // both sides.
      int h = std::min(r.Height(), grid_->visualItemRect(grid_->RowOf(item)).height());
      int top = (r.top + r.bottom - h) / 2;
      dc.FrameRect({r.left - 1, top, r.left + width + 1, top + h}, gfx::Brush{gfx::Brush::Solid, kv::gui::FromQColor(colour)});
    }
    dc.SelectFont(old);
    painter->restore();
  }

private:
  CKVPropertyGridCtrl* grid_;
};

int CKVPropertyGridCtrl::DrawTextAtLeft(gfx::DC& dc, gfx::Rect rect, const std::string& text) {
  if (text.empty()) return 0;
  gfx::Size size = CBitmapControl::DrawFormatted(dc, text, {rect.left, (rect.top + rect.bottom) / 2}, kDT_VCENTER);
  return size.cx;
}

QRect CKVPropertyGridCtrl::NameRect(const PropertyItem* item) const {
  QTreeWidgetItem* row = RowOf(item);
  if (!row) return {};
  QRect r = visualItemRect(row);
  // A spanned row has no value, so its name may run to the viewport's right edge. In other rows it
  // ends at the column's edge: a row starting at 20 with the edge at 120 gives 23 to 116, again 6
  // pixels less than the space.
  int left = r.left(), right = row->isFirstColumnSpanned() ? viewport()->width() : columnViewportPosition(0) + columnWidth(0);
  return QRect(QPoint(left + 3, r.top()), QPoint(right - 1 - 3, r.bottom()));
}

QString CKVPropertyGridCtrl::PlainName(const PropertyItem* item) const {
  return item ? kv::gui::ToQString(CBitmapControl::GetPlainText(item->Name(), 0)) : QString();
}

void CKVPropertyGridCtrl::OnDrawDescription(QPainter& painter, const QRect& rect) {
  QColor colour = DescriptionColor();
  if (!colour.isValid()) colour = TextColor();
  if (!colour.isValid()) colour = palette().color(QPalette::WindowText);
  SetDescriptionColor(colour);
  PropertyGridCtrl::OnDrawDescription(painter, rect);
}

bool CKVPropertyGridCtrl::IsNameTruncated(const PropertyItem* item) const {
  QRect cell = NameRect(item);
  // An item without a row has a null rectangle and counts as not truncated.
  if (cell.isNull()) return false;
  return NameWidth(*this, *item) > cell.width();
}

CKVPropertyGridCtrl::CKVPropertyGridCtrl(CPropertiesPane* pane, QWidget* parent)
    : PropertyGridCtrl(parent), pane_(pane), header_(new CKVHeaderCtrl(this)) {
  Model().SetFormatter(FormatPropertyValue);
  header_->setStretchLastSection(true);
  setHeader(header_);
  // Hidden, the header still governs the column widths: FitNameColumn resizes its sections, and
  // the divider drag in viewportEvent replaces the handles the user cannot reach.
  setHeaderHidden(true);
  setItemDelegateForColumn(0, new NameDelegate(this));
  connect(header_, &QHeaderView::sectionResized, this, [this](int section, int, int) { HeaderResized(section); });
}

int CKVPropertyGridCtrl::NameColumnFit() const {
  int fit = 0;
  std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* row, int depth) {
    const PropertyItem* item = ItemOfRow(row);
    // Spanned rows are left out because their names may cross the value column; counting them
    // would widen the name column for nothing. Their children are still visited.
    if (item != nullptr && !row->isFirstColumnSpanned()) {
      const int text = NameWidth(*this, *item);
      const int indent = indentation() * (depth + (rootIsDecorated() ? 1 : 0));
      // Indentation, the two 3 pixel margins of the delegate and 2 spare pixels. With an
      // indentation of 20, a decorated root, depth 1 and a name 50 wide this is 40 + 3 + 50 + 3 +
      // 2 = 98.
      fit = std::max(fit, indent + 3 + text + 3 + 2);
    }
    for (int k = 0; k < row->childCount(); ++k) walk(row->child(k), depth + 1);
  };
  for (int k = 0; k < topLevelItemCount(); ++k) walk(topLevelItem(k), 0);
  // Stays 0 when no row has a name beside a value, which FitNameColumn takes as nothing to fit.
  return fit;
}

int CKVPropertyGridCtrl::NameColumnLimit() const {
  // The values keep at least a third of the width, and never less than 60 pixels; beyond
  // that they keep the room their widest text needs, since a value is what the pane is read
  // for: the names then give way down to a third of the width (cut before an ellipsis, whole
  // in their tool tips).
  const int width = viewport()->width();
  int values = 0;
  // Collapsed rows count too, so opening a group does not call for a new limit.
  std::function<void(const QTreeWidgetItem*)> walk = [&](const QTreeWidgetItem* row) {
    const PropertyItem* item = ItemOfRow(row);
    if (item != nullptr && !row->isFirstColumnSpanned())
      values = std::max(values, fontMetrics().horizontalAdvance(row->text(1)) + 6 + ButtonRect(item).width() + 2);
    for (int k = 0; k < row->childCount(); ++k) walk(row->child(k));
  };
  for (int k = 0; k < topLevelItemCount(); ++k) walk(topLevelItem(k));
  // For a viewport of 300 and values needing 150 the terms are 240, 200 and 150, so names get 150.
  // Values needing 250 leave 50, which is raised to a third, 100; values needing 50 leave 250,
  // which the two thirds cut to 200.
  const int limit = std::min({width - 60, width * 2 / 3, std::max(width / 3, width - values)});
  // In a very narrow viewport the limit can be negative, such as -10 for a width of 50, so the
  // header's minimum takes over.
  return std::max(header_->minimumSectionSize(), limit);
}

void CKVPropertyGridCtrl::FitNameColumn() {
  // The dragged width is capped below but not overwritten. A column dragged to 180 shrinks to 120
  // while the limit is 120 and returns to 180 once the pane is wide enough.
  const int wanted = userNameWidth_ > 0 ? userNameWidth_ : NameColumnFit();
  if (wanted <= 0) return;
  const int width = std::max(header_->minimumSectionSize(), std::min(wanted, NameColumnLimit()));
  // Resizing only on a real change avoids needless sectionResized signals, which lead to
  // HeaderResized.
  if (header_->sectionSize(0) != width) header_->resizeSection(0, width);
}

int CKVPropertyGridCtrl::ColumnDivider() const { return columnViewportPosition(0) + columnWidth(0); }

void CKVPropertyGridCtrl::ModelReset() {
  // The base goes first, so the names are measured on the rows of the refilled model.
  PropertyGridCtrl::ModelReset();
  FitNameColumn();
}

void CKVPropertyGridCtrl::resizeEvent(QResizeEvent* event) {
  PropertyGridCtrl::resizeEvent(event);
  FitNameColumn();
}

bool CKVPropertyGridCtrl::viewportEvent(QEvent* event) {
  // The line between the names and the values can be dragged, as the header would be.
  constexpr int kGrip = 3;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() == Qt::LeftButton && std::abs(press->pos().x() - ColumnDivider()) <= kGrip) {
        draggingDivider_ = true;
        // Taking the press here keeps the base from treating it as a click on the row under the
        // line.
        return true;
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* move = static_cast<QMouseEvent*>(event);
      if (draggingDivider_) {
        // Measured from the column's own left edge, which differs from the viewport's when the
        // grid is scrolled sideways. The result is held between the header's minimum and the room
        // the values leave.
        userNameWidth_ = std::max(header_->minimumSectionSize(),
                                  std::min(move->pos().x() - columnViewportPosition(0), NameColumnLimit()));
        FitNameColumn();
        viewport()->update();
        return true;
      }
      const bool near = std::abs(move->pos().x() - ColumnDivider()) <= kGrip;
      if (near) viewport()->setCursor(Qt::SplitHCursor);
      else viewport()->unsetCursor();
      break;
    }
    case QEvent::MouseButtonRelease:
      if (draggingDivider_) {
        draggingDivider_ = false;
        // The base did not see the press that began the drag, so it is not given the release
        // either.
        return true;
      }
      break;
    case QEvent::MouseButtonDblClick: {
      // A double click on the line fits the names again.
      auto* click = static_cast<QMouseEvent*>(event);
      if (click->button() == Qt::LeftButton && std::abs(click->pos().x() - ColumnDivider()) <= kGrip) {
        // Zero gives the width back to NameColumnFit until the line is dragged again.
        userNameWidth_ = 0;
        FitNameColumn();
        viewport()->update();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return PropertyGridCtrl::viewportEvent(event);
}

void CKVPropertyGridCtrl::HeaderResized(int section) {
  // The resize of section 1 further down emits the same signal; this test ends that second call at
  // once.
  if (section != 0) return;
  // The value column gives way when the columns no longer fit; the name column never does.
  const int room = viewport()->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int w0 = header_->sectionSize(0), w1 = header_->sectionSize(1);
  if (room < w0 + w1) {
    const bool stretch = header_->stretchLastSection();
    // A stretched last section takes its width from the space left over, so stretching is off
    // while an explicit width is set, then put back as it was.
    header_->setStretchLastSection(false);
    header_->resizeSection(1, std::max(header_->minimumSectionSize(), std::min(w1, room - w0)));
    header_->setStretchLastSection(stretch);
    viewport()->update();
  }
}

void CKVPropertyGridCtrl::focusInEvent(QFocusEvent* event) {
  if (HelpContext* help = HelpContext::Current()) help->Notify(pane_ ? pane_->ContextHelpTopic() : 0x20000 + DEFAULT_PROPERTIES_HELP);
  PropertyGridCtrl::focusInEvent(event);
}

void CKVPropertyGridCtrl::OnPropertyChanged(PropertyItem* item) {
  PropertyGridCtrl::OnPropertyChanged(item);
  // The pane is told last, because a controller may refill the grid in answer and so delete the
  // item; nothing here touches it afterwards.
  if (pane_ && item) pane_->ApplyProperty(*item);
}

void CKVPropertyGridCtrl::OnChangeSelection(PropertyItem* now, PropertyItem* old) {
  PropertyGridCtrl::OnChangeSelection(now, old);
  // Clearing the selection passes a null item, which the controller does not hear of.
  if (pane_ && now) pane_->NotifySelected(*now);
}

void CKVPropertyGridCtrl::OnClickButton(PropertyItem* item) {
  PropertyGridCtrl::OnClickButton(item);
  if (pane_ && item) pane_->NotifyButton(*item);
}

// ---- pane --------------------------------------------------------------------------------

CPropertiesPane::CPropertiesPane(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  toolBar_ = new QToolBar(this);
  toolBar_->setMovable(false);
  QAction* expand = toolBar_->addAction(QStringLiteral("Expand all"));
  expand->setData(ID_PROPERTIES_EXPAND_ALL);
  connect(expand, &QAction::triggered, this, [this] { OnCommand(ID_PROPERTIES_EXPAND_ALL, 0); });
  // The pane is given twice: as the receiver of edits, selections and button clicks, and as the Qt
  // parent that deletes the grid.
  grid_ = new CKVPropertyGridCtrl(this, this);
  grid_->setObjectName(QStringLiteral("grid"));
  grid_->SetHeaderTexts(QStringLiteral("Property"), QStringLiteral("Value"));
  grid_->EnableDescriptionArea(false);
  layout->addWidget(toolBar_);
  layout->addWidget(grid_, 1);
  LivePanes().push_back(this);
}

CPropertiesPane::~CPropertiesPane() { std::erase(LivePanes(), this); }

void CPropertiesPane::ControllerGone(PropertyPaneController* controller) {
  if (controller == nullptr) return;
  for (CPropertiesPane* pane : LivePanes()) {
    // Pointers are compared and nothing is called on the controller, since it is already being
    // destroyed.
    if (pane->controller_ != controller) continue;
    pane->controller_ = nullptr;
    // Unpinned, the pane asks the source for a controller again at the posted refresh.
    pane->pinned_ = false;
    pane->grid_->SetCurSel(nullptr, false);
    pane->grid_->RemoveAll();
    // Posted rather than run now, because the source might still hand out the dying controller at
    // this moment.
    pane->PostRefresh(false, 0);
  }
}

void CPropertiesPane::SetActiveControllerSource(std::function<PropertyPaneController*()> source) {
  ControllerSource() = std::move(source);
}

PropertyPaneController* CPropertiesPane::ActiveController() const {
  // An uninstalled source would throw when called, so it counts as having no controller.
  return ControllerSource() ? ControllerSource()() : nullptr;
}

void CPropertiesPane::Post(unsigned id, std::uint16_t reason) {
  // The pane is the context object, so Qt drops a command still waiting when the pane is
  // destroyed. Id and reason are copied into the call, and commands posted from the GUI thread
  // arrive in the order they were posted.
  QMetaObject::invokeMethod(this, [this, id, reason] { OnCommand(id, reason); }, Qt::QueuedConnection);
}

void CPropertiesPane::PostRefresh(bool keep, std::uint16_t reason) {
  Post(keep ? ID_PROPERTIES_REFRESH_KEEP : ID_PROPERTIES_REFRESH, reason);
}

void CPropertiesPane::SetCaption(const std::string& caption) {
  caption_ = caption;
  setWindowTitle(kv::gui::ToQString(caption));
}

void CPropertiesPane::RefreshGrid(bool keep, std::uint16_t reason) {
  auto& model = grid_->Model();
  // Has to come before RemoveAll, while the groups are still there to read; the matching restore
  // waits until the controller has filled the grid.
  if (keep) model.SaveAllExpansion();
  grid_->SetCurSel(nullptr, false);
  // An in-place refresh keeps the items and the present controller, which learns from the reason
  // that it should update what is there. Any other reason starts from an empty grid.
  if (reason != REFRESH_IN_PLACE) {
    grid_->RemoveAll();
    if (!pinned_) controller_ = ActiveController();
  }
  if (controller_) controller_->FillPane(*this, reason);
  else SetCaption(kv::common::LoadResString(IDS_PROPERTIES_CAPTION));
  if (keep) model.RestoreAllExpansion();
  Reselect();
}

void CPropertiesPane::Reselect() {
  auto& model = grid_->Model();
  PropertyItem* found = nullptr;
  // The selection is remembered as a data id and sub index, not as a pointer, because a refill
  // replaces the items.
  if (selectedData_ != 0) {
    PropertyItem* item = model.FindItemByData(selectedData_);
    if (item && item->SubItemCount() && selectedSub_ >= 0) item = item->SubItem(std::size_t(selectedSub_));
    found = item;
    // An item under a collapsed parent has no visible row to select, so the parent is opened and
    // the model reset before the selection is set.
    if (found && found->Parent() && !found->Parent()->IsExpanded()) {
      found->Parent()->Expand(true);
      model.Reset();
    }
  }
  // A null result, when nothing is remembered or the id is gone, clears the selection.
  grid_->SetCurSel(found, false);
}

void CPropertiesPane::PostMessageBox(unsigned stringId) {
  message_ = kv::common::LoadResString(stringId);
  Post(ID_PROPERTIES_MESSAGE, 0);
}

void CPropertiesPane::PostMessageBoxText(const std::string& text) {
  message_ = text;
  Post(ID_PROPERTIES_MESSAGE, 0);
}

void CPropertiesPane::PostConfirmation(unsigned questionId, const std::vector<std::uint32_t>& dataIds) {
  // Values are kept by data id, so they can be put back even if the grid is refilled before the
  // answer; ids not in the grid are passed over.
  for (std::uint32_t id : dataIds)
    if (PropertyItem* item = grid_->FindItemByData(id)) saved_[id] = item->Value();
  message_ = kv::common::LoadResString(questionId);
  Post(ID_PROPERTIES_CONFIRM, 0);
}

void CPropertiesPane::SetController(PropertyPaneController* controller) {
  controller_ = controller;
  // From here RefreshGrid and UpdateController no longer ask the source, until ControllerGone
  // lifts the pin. A null controller is pinned as well and leaves the pane with none.
  pinned_ = true;
  if (controller_) controller_->FillPane(*this, 0);
}

// Answers whether the active controller changed. The grid is not refilled here, so a caller that
// gets true has to refresh it. A pinned pane reports no change.
bool CPropertiesPane::UpdateController() {
  if (pinned_) return false;
  PropertyPaneController* now = ActiveController();
  if (now == controller_) return false;
  controller_ = now;
  return true;
}

void CPropertiesPane::ApplyProperty(PropertyItem& property) {
  // Recorded before the controller is called, so a refresh made in answer selects the edited item
  // again.
  selectedData_ = property.Data();
  if (controller_) controller_->ApplyProperty(*this, property);
}

void CPropertiesPane::NotifySelected(PropertyItem& property) {
  if (controller_) controller_->OnPropertySelected(*this, property);
}

void CPropertiesPane::NotifyButton(PropertyItem& property) {
  if (controller_) controller_->OnPropertyButton(*this, property);
}

unsigned CPropertiesPane::GetHelpId() const { return controller_ ? controller_->GetHelpId() : 0; }

unsigned CPropertiesPane::ContextHelpTopic() const {
  unsigned id = GetHelpId();
  return 0x20000 + (id ? id : DEFAULT_PROPERTIES_HELP);
}

PropertyItem* CPropertiesPane::GetSelectedProperty() const {
  return FindWithSub(grid_->Model(), selectedData_, selectedSub_);
}

void CPropertiesPane::OnCommand(unsigned id, std::uint16_t reason) {
  switch (id) {
    case ID_PROPERTIES_EXPAND_ALL:
      grid_->ExpandAll(true);
      break;
    case ID_PROPERTIES_REFRESH_KEEP:
    case ID_PROPERTIES_REFRESH:
      RefreshGrid(id == ID_PROPERTIES_REFRESH_KEEP, reason);
      break;
    case ID_PROPERTIES_MESSAGE:
      kv::base::AskPrompt({message_, {}, kv::base::Buttons::Ok, kv::base::Icon::None});
      break;
    case ID_PROPERTIES_CONFIRM: {
      int answer = kv::base::AskPrompt({message_, {}, kv::base::Buttons::YesNo, kv::base::Icon::Question});
      confirmed = answer == kv::base::IDYES;
      // The saved values are taken out before anything else runs, so the next question starts with
      // none; the clear is there because a moved-from map has no guaranteed content.
      auto saved = std::move(saved_);
      saved_.clear();
      if (!confirmed) {
        RefreshGrid(true, 0);  // discards what the user typed
        break;
      }
      // On yes the values noted when the question was posted are written back to whichever items
      // now carry their ids, since a refresh may have replaced them meanwhile. Then the selected
      // property alone goes to the controller.
      for (auto& [data, value] : saved)
        if (PropertyItem* item = grid_->FindItemByData(data)) item->SetValue(value);
      if (PropertyItem* item = grid_->FindItemByData(selectedData_)) {
        selectedData_ = item->Data();
        if (controller_) controller_->ApplyProperty(*this, *item);
      }
      break;
    }
    default: break;
  }
}

// ---- builder -----------------------------------------------------------------------------

std::unique_ptr<PropertyItem> MakeChoiceItem(std::string name, std::uint32_t data, const std::string& options,
                                             int selectedIndex, const std::string& selectedText) {
  auto item = std::make_unique<PropertyItem>(std::move(name), std::string(), data);
  std::size_t start = 0;
  // For "A;;B" the parts start at 0, 2 and 3: the first gives A, the second is empty and skipped,
  // the third gives B, and a start of 5 ends the loop. An empty list makes one pass and adds
  // nothing.
  while (start <= options.size()) {
    std::size_t end = options.find(';', start);
    if (end == std::string::npos) end = options.size();
    if (end > start) item->AddOption(options.substr(start, end - start));
    start = end + 1;
  }
  item->AllowEdit(false);
  std::string value = selectedText;
  // An index past the last option gives an empty value, not the selected text; that text counts
  // only for a negative index.
  if (selectedIndex >= 0)
    value = std::size_t(selectedIndex) < item->Options().size() ? item->Options()[std::size_t(selectedIndex)] : std::string();
  item->SetValue(value);
  item->SetOriginalValue(value);
  return item;
}

// A step below 1 becomes 1, because LabelId divides by it. With step 10 and base 3, label 1400
// becomes item 14003, and 14003 / 10 gives 1400 again; this needs a base from 0 up to step - 1.
PropertyGridBuilder::PropertyGridBuilder(CPropertiesPane& pane, int step) : pane_(pane), step_(step > 0 ? step : 1) {}
PropertyGridBuilder::~PropertyGridBuilder() = default;

PropertyItem* PropertyGridBuilder::LastItem() const {
  PropertyItem* top = Top();
  return top && top->SubItemCount() ? top->SubItem(top->SubItemCount() - 1) : nullptr;
}

void PropertyGridBuilder::Push(std::unique_ptr<PropertyItem> group) {
  // Read before the move, which leaves the group pointer null. While the group is open, raw and
  // owned name the same item.
  PropertyItem* raw = group.get();
  stack_.push_back({raw, std::move(group)});
}

// Groups carry the label id itself as data, without the step and base that ItemId applies to
// items. ReopenGroup relies on this when it searches by label id.
void PropertyGridBuilder::BeginGroup(unsigned labelId) { BeginGroupWithData(labelId, labelId); }
void PropertyGridBuilder::BeginGroupWithData(unsigned labelId, std::uint32_t data) {
  Push(PropertyItem::Group(kv::common::LoadResString(labelId), data));
}
void PropertyGridBuilder::BeginGroupByName(const std::string& name, std::uint32_t data) { Push(PropertyItem::Group(name, data)); }
void PropertyGridBuilder::BeginGroupEx(unsigned labelId, bool valueList) {
  Push(PropertyItem::Group(kv::common::LoadResString(labelId), labelId, valueList));
}
void PropertyGridBuilder::BeginGroupByNameEx(const std::string& name, std::uint32_t data, bool valueList) {
  Push(PropertyItem::Group(name, data, valueList));
}
void PropertyGridBuilder::BeginButtonGroup(unsigned labelId, std::uint32_t data) {
  BeginButtonGroupByName(kv::common::LoadResString(labelId), data);
}
void PropertyGridBuilder::BeginButtonGroupByName(const std::string& name, std::uint32_t data) {
  // A button group is also made as a value list, which keeps the delegate from framing its name
  // when selected.
  auto g = PropertyItem::Group(name, data, true);
  g->SetHasButton(true);
  Push(std::move(g));
}

void PropertyGridBuilder::ReopenGroup(unsigned labelId) {
  if (PropertyItem* item = GetGrid().FindItemByData(labelId)) {
    item->RemoveAllSubItems();  // it keeps its place among the grid's items
    // The null owner marks a group that still belongs to the grid, so EndGroup must not add it a
    // second time.
    stack_.push_back({item, nullptr});
    return;
  }
  BeginGroup(labelId);
}

// Closes an outermost group and hands it to the grid; a nested one is closed with EndSubGroup.
// With no open group the call does nothing.
void PropertyGridBuilder::EndGroup() {
  if (stack_.empty()) return;
  Open top = std::move(stack_.back());
  stack_.pop_back();
  if (!top.owned) {  // reopened: bound to the grid again
    GetGrid().Model().Reset();
    return;
  }
  // Data 0 is exempt from this test, so several groups without an id can stand side by side.
  if (top.raw->Data() != 0 && GetGrid().FindItemByData(top.raw->Data())) {
    // A new group may not take the data id of an item already in the grid; it is not added.
    return;
  }
  GetGrid().AddProperty(std::move(top.owned));
}

void PropertyGridBuilder::EndSubGroup() {
  if (stack_.empty()) return;
  Open top = std::move(stack_.back());
  stack_.pop_back();
  // The group takes the builder's editable state as it is at closing time, not at opening.
  top.raw->AllowEdit(editable_);
  if (stack_.empty() || !top.owned) return;
  // The stack top is now the enclosing group, which takes ownership; a subgroup therefore needs
  // its parent still open.
  stack_.back().raw->AddSubItem(std::move(top.owned));
}

void PropertyGridBuilder::ExpandCurrent(bool expand) {
  if (PropertyItem* top = Top()) top->Expand(expand);
}

PropertyItem* PropertyGridBuilder::Add(std::unique_ptr<PropertyItem> item) {
  PropertyItem* top = Top();
  // Without an open group the item is destroyed and null returned, so callers of the Add methods
  // must check the result before using it.
  if (!top) return nullptr;
  PropertyItem* raw = top->AddSubItem(std::move(item));
  raw->AllowEdit(editable_);
  // Editable outranks disabled: an item is disabled only when both flags are off. Later calls to
  // the setters do not change items already added.
  raw->Enable(enabled_ || editable_);
  return raw;
}

namespace {
std::string WithSuffix(std::string name, const std::string& suffix) {
  // "Length" with the suffix "mm" becomes "Length, mm"; an empty suffix leaves the name alone.
  if (!suffix.empty()) name += ", " + suffix;
  return name;
}
}  // namespace

PropertyItem* PropertyGridBuilder::AddFloat(unsigned labelId, float value, const std::string& unit) {
  return AddFloatByName(kv::common::LoadResString(labelId), labelId, value, unit);
}
PropertyItem* PropertyGridBuilder::AddFloatByName(const std::string& name, unsigned labelId, float value, const std::string& unit) {
  return Add(std::make_unique<PropertyItem>(WithSuffix(name, unit), value, ItemId(int(labelId))));
}
// Integers are stored as float and so share the number formatting of AddFloat; whole numbers are
// exact up to 16777216.
PropertyItem* PropertyGridBuilder::AddInt(unsigned labelId, int value) { return AddFloat(labelId, float(value)); }
PropertyItem* PropertyGridBuilder::AddUInt64(unsigned labelId, std::uint64_t value) { return AddFloat(labelId, float(value)); }
PropertyItem* PropertyGridBuilder::AddText(unsigned labelId, const std::string& text, const std::string& suffix) {
  return AddTextByName(kv::common::LoadResString(labelId), labelId, text, suffix);
}
PropertyItem* PropertyGridBuilder::AddTextByName(const std::string& name, unsigned labelId, const std::string& text,
                                                 const std::string& suffix) {
  return Add(std::make_unique<PropertyItem>(WithSuffix(name, suffix), text, ItemId(int(labelId))));
}
PropertyItem* PropertyGridBuilder::AddChoice(unsigned labelId, const std::string& suffix, const std::string& options,
                                             int selectedIndex, const std::string& selectedText) {
  // Add sets the edit flag from the builder afterwards, which replaces the false that
  // MakeChoiceItem gave the item.
  return Add(MakeChoiceItem(WithSuffix(kv::common::LoadResString(labelId), suffix), ItemId(int(labelId)), options, selectedIndex,
                            selectedText));
}
PropertyItem* PropertyGridBuilder::AddChoiceText(unsigned labelId, const std::string& options, int selectedIndex,
                                                 const std::string& selectedText) {
  return AddChoice(labelId, {}, options, selectedIndex, selectedText);
}
// With no options and index -1 the value is simply the given text.
PropertyItem* PropertyGridBuilder::AddString(unsigned labelId, const std::string& text) { return AddChoice(labelId, {}, {}, -1, text); }
PropertyItem* PropertyGridBuilder::AddStringWithSuffix(unsigned labelId, const std::string& text, const std::string& suffix) {
  return AddChoice(labelId, suffix, {}, -1, text);
}

// Works on the last item of the open group, so it has to follow the call that added that item.
// Duplicates are found by their text: two numbers that format alike give one option.
void PropertyGridBuilder::AddNumberOption(double value) {
  PropertyItem* last = LastItem();
  if (!last) return;
  std::string text = NumberText(value);
  for (auto& o : last->Options())
    if (o == text) return;
  last->AddOption(text);
}

// The divisor converts units and must not be zero: 500 and 1000 with divisor 1000 are offered as
// 0.5 and 1.
void PropertyGridBuilder::AddNumberOptions(const std::vector<double>& values, double divisor) {
  double reciprocal = 1.0 / divisor;
  for (double v : values) AddNumberOption(v * reciprocal);
}

}  // namespace kv::ui

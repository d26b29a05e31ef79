/*
 * Shows field values along a contour drawn in a field view as a table of rows and columns, with
 * its own floating frame and three dialogs. NewHsTable builds frame and view, gives the view its
 * source, may copy settings from another table, and then fills the list. HsTable holds rows,
 * column order, flags and the mask of shown columns; the view turns them into list items and
 * computes cell text on demand. The dialogs write to the same HsTable and then ask the view to
 * refill or to refresh its columns. Document hints and menu commands end in the same Refill, so
 * list rows and table rows keep the same numbers.
 */
#include "post/gui/plots/hs_table_window.h"

#include <QApplication>
#include <QDrag>
#include <QFileDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "common/program_settings.h"
#include "kit/format/rounding.h"
#include "common/resource_texts.h"
#include "platform/base/io/atomic_file.h"
#include "platform/doc/runtime_class.h"
#include "platform/doc/strings.h"
#include "platform/gui/clipboard.h"
#include "platform/gfx/colours.h"
#include "platform/gui/frames.h"
#include "post/gui/values/ac_values_wnd.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::post::gui {

namespace {

// The view class is registered and looked up under this one name, so RegisterHsTableClasses and
// NewHsTable have to share it.
constexpr const char* kHsTableClass = "HsTableView";

// Takes the text by value because the markup is stripped in place; the caller's label keeps its
// markup.
QString Stripped(std::string text) {
  kv::common::StripLabelMarkup(text);
  return QString::fromStdString(text);
}

// The search begins at the parent, so a widget that is itself a frame is not returned. Null means
// no frame encloses it.
kv::doc::Frame* FrameAbove(const QWidget* w) {
  for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(p)) return frame;
  return nullptr;
}

// The row images: an ordinary row, a branch's first row, the end of a branch, the end of a
// stretch inside a branch, a row added by the user.
const kv::gui::ImageList& RowImages() {
  // Built on the first call and kept for the life of the program. A pixmap needs a running
  // application object, so this can't be a namespace-level constant, and the list view is handed a
  // pointer to it.
  static const kv::gui::ImageList images = [] {
    kv::gui::ImageList list;
    // The position in the list is the number a row's image field refers to, so the drawing order
    // has to match the values of HsRowImage.
    for (int i = 0; i < 5; ++i) {
      QPixmap p(16, 16);
      p.fill(Qt::transparent);
      QPainter g(&p);
      g.setRenderHint(QPainter::Antialiasing);
      g.setPen(Qt::NoPen);
      switch (i) {
        case 0: g.setBrush(QColor(128, 128, 128)); g.drawEllipse(QRectF(6, 6, 4, 4)); break;
        case 1: g.setBrush(QColor(0, 150, 0)); g.drawPolygon(QPolygonF({QPointF(4, 3), QPointF(13, 8), QPointF(4, 13)})); break;
        case 2: g.setBrush(QColor(200, 0, 0)); g.drawRect(QRectF(4, 4, 8, 8)); break;
        case 3: g.setBrush(QColor(0, 0, 200)); g.drawRect(QRectF(6, 3, 4, 10)); break;
        default: g.setBrush(QColor(230, 140, 0)); g.drawPolygon(QPolygonF({QPointF(8, 2), QPointF(14, 8), QPointF(8, 14), QPointF(2, 8)})); break;
      }
      list.Add(p);
    }
    return list;
  }();
  return images;
}

}  // namespace

// Shortens a label until it, the dots and the margin fit in the width. With 8 pixels a character,
// a margin of 12 and a width of 80, "Temperature" needs 100, so it is cut: ten characters with
// dots need 116, six need 84, five need 76, and the result is "Tempe...". The result is empty when
// not even the dots fit.
std::string FitLabelToWidth(const std::string& text, int width, int margin,
                            const std::function<int(const std::string&)>& measure) {
  if (text.empty() || measure(text) + margin <= width) return text;
  const int e = measure("...");
  std::string rest = text;
  // The full text has already failed the test above, so the first trial drops at least one
  // character.
  int k = static_cast<int>(rest.size()) - 1;
  while (true) {
    // A cut never leaves a brace group open: the whole group goes.
    std::vector<int> open;
    // Finds the braces still open in the first k characters. For "B_{max}" and k = 6 the brace at
    // 2 is open, so k falls to 2 and "B_" is left. Taking the first open brace also removes any
    // group nested inside it.
    for (int i = 0; i < k; ++i) {
      if (rest[static_cast<std::size_t>(i)] == '{') open.push_back(i);
      else if (rest[static_cast<std::size_t>(i)] == '}' && !open.empty()) open.pop_back();
    }
    if (!open.empty()) k = open.front();
    // Nothing of the text is left, which also happens when the label begins with an open group.
    // The dots may still stand alone.
    if (k <= 0) {
      rest.clear();
      break;
    }
    rest.resize(static_cast<std::size_t>(k));
    if (measure(rest) + e + margin <= width) break;
    --k;
  }
  // Matters when the text was used up: the loop leaves at k <= 0 without having checked that the
  // dots themselves fit.
  if (e + margin > width) return {};
  return rest + "...";
}

// Hooks the list control's callbacks to the table. They may run before SetSource has made a table,
// hence the null tests inside them.
HsTableView::HsTableView() {
  setObjectName(QStringLiteral("hs-table"));
  // Supplies cell text when the list asks for it; the items themselves hold none. Hidden columns
  // give an empty text, which matters for column 0, as it keeps some width for the row images.
  getDispInfo = [this](int row, int column) -> QString {
    if (table_ == nullptr || contour_.BranchCount() == 0 || row < 0 || static_cast<std::size_t>(row) >= table_->Rows().size())
      return {};
    // A column's position and its id differ: the list counts positions, while the mask and the row
    // values go by id. The mask has 64 bits, so ids must stay below 64, and the shifted 1 must be
    // 64 bits wide.
    const int id = table_->IdAt(column);
    if (!(table_->shownMask & (std::uint64_t{1} << id))) return {};
    // The values of a whole row are computed at once and kept, so neighbouring cells of that row
    // cost nothing more. Whatever changes the contour, the component or the row numbering must set
    // cachedRow_ back to -1, or old values are shown.
    if (cachedRow_ != row) {
      cached_ = table_->ComputeRowValues(contour_, table_->Rows()[static_cast<std::size_t>(row)]);
      cachedRow_ = row;
    }
    return QString::fromStdString(HsTable::CellText(cached_[static_cast<std::size_t>(id)]));
  };
  SetImageList(&RowImages(), kv::gui::LVSIL_SMALL);
  rightClick = [this](int, int) { ShowContextMenu(QCursor::pos()); };
  // A click beside the columns is passed on as (-1, -1), which ShowHeaderMenu turns away because
  // of its negative x.
  headerRightClick = [this](int column, const QPoint& global) {
    ShowHeaderMenu(column >= 0 ? header()->viewport()->mapFromGlobal(global) : QPoint(-1, -1));
  };
  drawHeader = [this](gfx::DC& dc, int column, gfx::Rect rect) { DrawHeader(dc, column, rect); };
  // Rows dragged out carry the selection as the clipboard would.
  beginDrag = [this](int, bool) {
    // Tested before the data source is created, since without a receiver nobody would take over
    // the new object.
    if (table_ == nullptr || SelectedRows().empty() || !startDrag) return;
    startDrag(CreateDataSource());
  };
  // Kept as a replaceable function, so the drag can be started in another way. QDrag takes
  // ownership of the data, and exec returns once the drag has ended. Just copying is offered, so
  // the rows stay in the table.
  startDrag = [this](kv::gui::DataSource* data) {
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  };
}

// Draws a heading with its markup, which the plain column title set in RefreshColumns lacks.
void HsTableView::DrawHeader(gfx::DC& dc, int column, gfx::Rect rect) const {
  // The background comes before the early returns, so a hidden column or the area past the last
  // one is still painted.
  dc.FillSolidRect(rect, gfx::GetSysColor(gfx::COLOR_BTNFACE));
  if (table_ == nullptr || column < 0 || column >= table_->ColumnCount()) return;
  const int id = table_->IdAt(column);
  if (!(table_->shownMask & (std::uint64_t{1} << id))) return;
  // The trial texts are rendered in an object of their own; label below renders just the final
  // text, which is the one Draw puts out.
  kv::ui::CBitmapControl measurer;
  const auto measure = [&](const std::string& t) { return measurer.Render(t, &dc).Width(); };
  // The 12 pixels are the 6 left free on either side when the label is placed below.
  const std::string text = FitLabelToWidth(table_->ColumnHeader(id), rect.Width(), 12, measure);
  if (text.empty()) return;
  kv::ui::CBitmapControl label;
  const int w = label.Render(text, &dc).Width();
  // The device context belongs to the caller, so its background mode and text colour are put back
  // after drawing.
  const int oldMode = dc.SetBkMode(gfx::TRANSPARENT);
  const gfx::COLORREF oldText = dc.SetTextColor(gfx::GetSysColor(gfx::COLOR_WINDOWTEXT));
  // The first heading is set left and the others right, like the cells under them. With a right
  // edge of 180 and a label 50 wide, the text starts at 124.
  label.Draw(dc, column == 0 ? rect.left + 6 : rect.right - 6 - w, rect.top + 1);
  dc.SetTextColor(oldText);
  dc.SetBkMode(oldMode);
}

HsTableView::~HsTableView() = default;

kv::doc::Frame* HsTableView::GetParentFrame() const { return FrameAbove(this); }

// Chooses the kind of table by the results the view holds. If it holds neither kind, table_ stays
// null and the other methods return early. Any earlier table goes with its settings, so this has
// to come before CopySettings and OnInitialUpdate.
void HsTableView::SetSource(HsFieldView* source) {
  source_ = source;
  table_.reset();
  if (source == nullptr) return;
  if (const auto* e = source->Eddy()) {
    table_ = std::make_unique<HsTable>(*e);
    table_->component = source->GetDisplayedComponent();
  } else if (const auto* s = source->Stress()) {
    table_ = std::make_unique<HsTable>(*s);
  }
}

// Inserts the columns, which Refill does not do, so it must run once and before the first use of
// the list. They start with width 0; RefreshColumns gives them their widths at the end of Refill.
void HsTableView::OnInitialUpdate() {
  if (table_ == nullptr) return;
  if (source_ != nullptr) contour_.CopyFrom(source_->ContourOf());
  for (int p = 0; p < table_->ColumnCount(); ++p)
    InsertColumn(p, Stripped(table_->ColumnHeader(table_->IdAt(p))), p == 0 ? kv::gui::LVCFMT_LEFT : kv::gui::LVCFMT_RIGHT, 0);
  Refill();
}

// Rebuilds all rows from the source's current contour. False means there is no table or no rows
// could be made, and in the second case the frame is about to close.
bool HsTableView::Refill() {
  if (table_ == nullptr) return false;
  // Starts from an empty contour, so when the source is gone no parts of the previous one remain.
  contour_ = values::Contour();
  if (source_ != nullptr) contour_.CopyFrom(source_->ContourOf());
  DeleteAllItems();
  // Row numbers now stand for other points, so the cached values no longer belong to them.
  cachedRow_ = -1;
  // Closing is queued because this runs inside calls on the view, such as OnUpdate; destroying the
  // frame here could remove the view under its callers. Qt drops the queued call if the view goes
  // first.
  if (!table_->Refill(contour_)) {
    // No contour to follow: the window closes.
    if (auto* frame = GetParentFrame()) QMetaObject::invokeMethod(this, [frame] { frame->DestroyFrame(); }, Qt::QueuedConnection);
    return false;
  }
  // List item r stands for Rows()[r]. The cell callback, selection and deletion all rely on this.
  for (std::size_t r = 0; r < table_->Rows().size(); ++r)
    InsertCallbackItem(static_cast<int>(r), static_cast<int>(table_->Rows()[r].image));
  // Comes after the rows, because automatic widths are measured from the contents.
  RefreshColumns();
  return true;
}

// Applies the mask, the heading flags and the width rule to the existing columns. It leaves the
// rows alone, so it is enough after a change that touches columns alone.
void HsTableView::RefreshColumns() {
  if (table_ == nullptr) return;
  // The flag decides whether a heading may widen its column or the cell contents alone count.
  const int automatic = (table_->flags & HsTableFlags::kWidthFromHeader) ? int{kv::gui::LVSCW_AUTOSIZE_USEHEADER}
                                                                          : int{kv::gui::LVSCW_AUTOSIZE};
  for (int p = 0; p < table_->ColumnCount(); ++p) {
    const int id = table_->IdAt(p);
    SetColumnTitle(p, Stripped(table_->ColumnHeader(id)));
    const bool shown = (table_->shownMask & (std::uint64_t{1} << id)) != 0;
    // Hidden, the first column still shows the row images.
    const int images = GetItemCount() > 0 ? GetItemRect(0, kv::gui::LVIR_ICON).Width() + 1 : 17;
    SetColumnWidth(p, shown ? automatic : p == 0 ? images : 0);
  }
  // The formatted headings need room for their indices: the header is 5 pixels higher.
  if (const int h = header()->sizeHint().height(); h > 0) header()->setFixedHeight(h + 5);
  viewport()->update();
}

// Adds a row at a distance along the contour and makes it the sole selected row. On failure the
// list and the selection stay as they were, and why, if given, gets the reason.
bool HsTableView::InsertRowAt(double distance, std::string* why) {
  if (table_ == nullptr) return false;
  const auto placed = table_->InsertRow(contour_, distance);
  if (!placed) {
    if (why != nullptr) *why = "No block of the results lies at that distance along the contour.";
    return false;
  }
  const int index = static_cast<int>(placed->first);
  // An inserted row moves the ones below it by one, so the cached row number may now mean another
  // row.
  cachedRow_ = -1;
  for (int r = 0; r < GetItemCount(); ++r) SetItemState(r, 0, kv::gui::LVIS_SELECTED);
  // The second value tells whether a row was really added. If one already stood at that place it
  // is just selected; inserting an item anyway would leave the list one longer than the table.
  if (placed->second) InsertCallbackItem(index, static_cast<int>(HsRowImage::kInserted));
  SetItemState(index, kv::gui::LVIS_SELECTED | kv::gui::LVIS_FOCUSED, kv::gui::LVIS_SELECTED | kv::gui::LVIS_FOCUSED);
  EnsureVisible(index);
  return true;
}

// Searches forward from -1, so the numbers come out in rising order. DeleteSelectedRows depends on
// that order.
std::vector<std::size_t> HsTableView::SelectedRows() const {
  std::vector<std::size_t> rows;
  for (int r = GetNextItem(-1, kv::gui::LVNI_SELECTED); r >= 0; r = GetNextItem(r, kv::gui::LVNI_SELECTED))
    rows.push_back(static_cast<std::size_t>(r));
  return rows;
}

// Removes the selected rows from the list and from the table together, so that both keep the same
// numbering.
void HsTableView::DeleteSelectedRows() {
  if (table_ == nullptr) return;
  const std::vector<std::size_t> rows = SelectedRows();
  const int first = rows.empty() ? 0 : static_cast<int>(rows.front());
  // Goes from the last row to the first. With rows 2 and 5 selected, deleting 2 first would turn
  // row 5 into row 4 and the wrong row would go.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) DeleteItem(static_cast<int>(*it));
  // The table gets the numbers as they were before the deletion, all in one call.
  table_->DeleteRows(rows);
  cachedRow_ = -1;
  // Selects the row that moved into the first gap, or the last row if the gap was at the end: from
  // 10 rows without 8 and 9, first is 8 and the count is 8, so row 7 is chosen. When nothing was
  // selected this selects row 0.
  if (GetItemCount() > 0) SetItemState(std::min(first, GetItemCount() - 1), kv::gui::LVIS_SELECTED, kv::gui::LVIS_SELECTED);
}

std::string HsTableView::SelectionText(HsTextFormat format) const {
  return table_ != nullptr ? table_->SelectionText(contour_, SelectedRows(), format) : std::string();
}

// Offers the selection as plain text and as Csv, so the receiving program can take either. The
// caller gets a new object and has to pass it on, as Copy and the drag do.
kv::gui::DataSource* HsTableView::CreateDataSource() const {
  auto* source = new kv::gui::DataSource;
  source->CacheData(QStringLiteral("text/plain"), QByteArray::fromStdString(SelectionText(HsTextFormat::kText)));
  source->CacheData(QString::fromStdString(kv::gui::MimeTypeForFormatName("Csv")),
                    QByteArray::fromStdString(SelectionText(HsTextFormat::kCsv)));
  return source;
}

void HsTableView::Copy() { kv::gui::DataSource::SetClipboard(CreateDataSource()); }

// Puts the headings on the clipboard without any rows, in the same two formats as the selection.
void HsTableView::CopyHeaders() {
  if (table_ == nullptr) return;
  auto* source = new kv::gui::DataSource;
  source->CacheData(QStringLiteral("text/plain"), QByteArray::fromStdString(table_->Header(HsTextFormat::kText)));
  source->CacheData(QString::fromStdString(kv::gui::MimeTypeForFormatName("Csv")),
                    QByteArray::fromStdString(table_->Header(HsTextFormat::kCsv)));
  kv::gui::DataSource::SetClipboard(source);
}

// The copy has to come first: after the deletion the selected rows are gone.
void HsTableView::Cut() {
  Copy();
  DeleteSelectedRows();
}

// Takes over the row, step and column settings of another table. The component is left out, as
// SetSource has already read it from the source. Nothing is redrawn here, so it belongs before the
// first fill.
void HsTableView::CopySettings(const HsTableView& other) {
  if (table_ == nullptr || other.table_ == nullptr) return;
  table_->flags = other.table_->flags;
  table_->rowCount = other.table_->rowCount;
  table_->step = other.table_->step;
  table_->insertDistance = other.table_->insertDistance;
  table_->shownMask = other.table_->shownMask;
}

void HsTableView::ShowContextMenu(QPoint global) {
  kv::gui::PopupMenu menu(HsTableCommands::kContextMenu, this, "Table");
  if (menu.Loaded()) menu.Track(global);
}

// Opens the heading menu for the column under a point given in header coordinates. With widths 50,
// 0 and 70, x = 60 falls in column 2; a column of width 0 can't be hit.
void HsTableView::ShowHeaderMenu(QPoint headerPoint) {
  // The column whose span holds the click, walking the sections in order.
  int column = -1, left = 0;
  for (int p = 0; p < header()->count() && column < 0 && headerPoint.x() >= 0; ++p) {
    const int w = header()->sectionSize(p);
    if (headerPoint.x() >= left && headerPoint.x() < left + w) column = p;
    left += w;
  }
  if (column < 0) return;
  // The menu command arrives later and carries just its id, so OnColumnCommand reads the column
  // from here.
  headerMenuPosition_ = column;
  kv::gui::PopupMenu menu(HsTableCommands::kHeaderMenu, this, "Table");
  if (menu.Loaded()) menu.Track(header()->viewport()->mapToGlobal(headerPoint));
}

// Serves the whole range of heading commands. The stored position is checked again, as a command
// can come without a menu having set it.
void HsTableView::OnColumnCommand(kv::doc::CommandId id) {
  if (table_ == nullptr || headerMenuPosition_ < 0 || headerMenuPosition_ >= table_->ColumnCount()) return;
  if (id == HsTableCommands::kHideColumn) return HideColumnAt(headerMenuPosition_);
  // A hidden column stays hidden whatever its width rule.
  if (!(table_->shownMask & (std::uint64_t{1} << table_->IdAt(headerMenuPosition_)))) return;
  // What is neither hiding nor fitting to the title falls through to fitting the contents.
  SetColumnWidth(headerMenuPosition_, id == HsTableCommands::kWidthToTitle ? int{kv::gui::LVSCW_AUTOSIZE_USEHEADER}
                                                                           : int{kv::gui::LVSCW_AUTOSIZE});
}

// The plot is made by the field view that owns the contour, so the command is passed on to it.
void HsTableView::OnXYPlot() {
  if (source_ != nullptr) source_->OnCmdMsg(HsCommands::kXYPlot, kv::doc::kCommandCode, nullptr, nullptr);
}

// The source decides the state of the menu item. Without a source, or if it does not handle the
// command, the item is disabled.
void HsTableView::OnUpdateXYPlot(kv::doc::CmdUI* ui) {
  if (source_ == nullptr || !source_->OnCmdMsg(HsCommands::kXYPlot, kv::doc::kUpdateCode, ui, nullptr)) ui->Enable(false);
}

void HsTableView::OnCircuit() {
  if (source_ != nullptr) source_->OnCmdMsg(HsCommands::kCircuit, kv::doc::kCommandCode, nullptr, nullptr);
}

// Decides here instead of asking the source: the command needs eddy results whose problem has a
// circuit.
void HsTableView::OnUpdateCircuit(kv::doc::CmdUI* ui) {
  const auto* eddy = source_ != nullptr ? source_->Eddy() : nullptr;
  ui->Enable(eddy != nullptr && eddy->Problem() != nullptr && eddy->Problem()->HasCircuit());
}

// Add-in commands get their turn just when the view's own command handling has not taken the id.
bool HsTableView::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  return kv::doc::View::OnCmdMsg(id, code, ui, extra) || AcValuesWnd::RunAddinCommand(id, code);
}

// Writes the table to a file. The result is an error text, and empty means success, which is how
// OnSaveAs reads it.
std::string HsTableView::Export(const std::filesystem::path& path) const {
  if (table_ == nullptr) return "no table";
  const std::string text = table_->FileText(contour_);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return kv::base::WriteFileAtomically(path, {bytes, text.size()});
}

// Ignores tables without harmonic results and a component that is already set, which spares a
// needless refill. The frame's button is changed as well, so a change that comes from the source
// view shows there too.
void HsTableView::SetComponent(int component) {
  if (table_ == nullptr || !table_->Harmonic() || table_->component == component) return;
  table_->component = component;
  if (auto* frame = dynamic_cast<HsTableFrame*>(GetParentFrame())) frame->ShowComponentImage(ComponentCommandId(component));
  Refill();
}

// Clears the column's bit by id. The position is not checked here, so the caller must pass a valid
// one, as OnColumnCommand does.
void HsTableView::HideColumnAt(int position) {
  if (table_ == nullptr) return;
  table_->shownMask &= ~(std::uint64_t{1} << table_->IdAt(position));
  RefreshColumns();
}

void HsTableView::OnSelectAll() {
  for (int r = 0; r < GetItemCount(); ++r) SetItemState(r, kv::gui::LVIS_SELECTED, kv::gui::LVIS_SELECTED);
}

// The dialogs read the table as soon as they are constructed, so the null test has to come first
// here and in the two methods below.
void HsTableView::OnRowsDialog() {
  if (table_ == nullptr) return;
  HsTableRowsDialog dialog(*this, this);
  dialog.exec();
}

void HsTableView::OnInsertDialog() {
  if (table_ == nullptr) return;
  HsTableInsertDialog dialog(*this, this);
  dialog.exec();
}

void HsTableView::OnColumnsDialog() {
  if (table_ == nullptr) return;
  HsTableColumnsDialog dialog(*this, this);
  dialog.exec();
}

void HsTableView::OnSaveAs() {
  if (table_ == nullptr || GetDocument() == nullptr) return;
  std::filesystem::path proposed = GetDocument()->GetPathName();
  // Proposes the document's own path with a new extension: "work/coil.dat" gives "work/coil.txt".
  proposed.replace_extension(".txt");
  const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Export the table"), QString::fromStdString(proposed.string()),
                                                    QStringLiteral("Text files (*.txt)"));
  // An empty name means the user cancelled.
  if (file.isEmpty()) return;
  const std::string failed = Export(file.toStdString());
  if (!failed.empty()) kv::doc::ReportFailure("The table could not be written to " + file.toStdString() + ": " + failed);
}

// Turns document hints into refills. Hints of another kind fall to the default and leave the table
// as it is.
void HsTableView::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) {
  // The table acts on the second pass of the documents' hints.
  if (HsHints::Pass(hint) == HsHints::kFirstPass) return;
  switch (HsHints::Code(hint)) {
    case HsHints::kContour:
      // Other views of the document can have contours of their own, so just a change in this
      // table's source counts.
      if (sender == static_cast<kv::doc::View*>(source_.data())) Refill();
      break;
    case HsHints::kCoordinates:
    case HsHints::kTemperatureUnit:
    case HsHints::kTime: Refill(); break;
    case HsHints::kLengthUnit:
      // The step is a length and must follow the unit before the rows are rebuilt: with a factor
      // of 1000, 0.5 becomes 500. The row count is a plain number and needs no change.
      if (const double* factor = object.As<double>(); factor != nullptr && table_ != nullptr) table_->step *= *factor;
      Refill();
      break;
    case HsHints::kPhase:
      // The frame's phase box is brought in line with the document before the values are computed
      // again.
      if (auto* frame = dynamic_cast<HsTableFrame*>(GetParentFrame()); frame != nullptr && source_ != nullptr && source_->Eddy())
        frame->ShowPhase(source_->Eddy()->GetPhase());
      Refill();
      break;
    case HsHints::kComponent:
      // The component follows the source view; SetComponent does the refill and skips it when
      // nothing changed.
      if (sender == static_cast<kv::doc::View*>(source_.data()) && source_ != nullptr) SetComponent(source_->GetDisplayedComponent());
      break;
    default: break;
  }
}

// Built on the first call and shared by all tables, so it may hold nothing that belongs to a
// single window. Commands not listed go on to the base view's map.
const kv::doc::CommandMap& HsTableView::GetCommandMap() const {
  namespace C = HsTableCommands;
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<HsTableView>(kv::doc::View::GetCommandMap())
                                             .On(C::kSelectAll, &HsTableView::OnSelectAll)
                                             .On(C::kCopy, &HsTableView::OnCopy)
                                             .On(C::kClear, &HsTableView::OnClear)
                                             .On(C::kCut, &HsTableView::Cut)
                                             .On(C::kCopyHeaders, &HsTableView::CopyHeaders)
                                             .OnUpdate(C::kCopy, &HsTableView::OnUpdateSelection)
                                             .OnUpdate(C::kCut, &HsTableView::OnUpdateSelection)
                                             .OnUpdate(C::kClear, &HsTableView::OnUpdateSelection)
                                             .OnUpdate(C::kColumnsDialog, &HsTableView::OnUpdateAlways)
                                             .OnRange(C::kHideColumn, C::kWidthToContents, &HsTableView::OnColumnCommand)
                                             .On(HsCommands::kCircuit, &HsTableView::OnCircuit)
                                             .OnUpdate(HsCommands::kCircuit, &HsTableView::OnUpdateCircuit)
                                             .On(HsCommands::kXYPlot, &HsTableView::OnXYPlot)
                                             .OnUpdate(HsCommands::kXYPlot, &HsTableView::OnUpdateXYPlot)
                                             .OnUpdate(HsCommands::kLegend, &HsTableView::OnUpdateDisabled)
                                             .On(C::kRowsDialog, &HsTableView::OnRowsDialog)
                                             .OnUpdate(C::kRowsDialog, &HsTableView::OnUpdateHasContour)
                                             .On(C::kInsertRow, &HsTableView::OnInsertDialog)
                                             .OnUpdate(C::kInsertRow, &HsTableView::OnUpdateHasContour)
                                             .On(C::kColumnsDialog, &HsTableView::OnColumnsDialog)
                                             .On(C::kSaveAs, &HsTableView::OnSaveAs)
                                             .On(HsCommands::kIntegrals, &HsTableView::OnIntegrals)
                                             .OnUpdate(HsCommands::kIntegrals, &HsTableView::OnUpdateIntegrals);
  return map;
}

void HsTableView::OnIntegrals() {
  if (source_ != nullptr) source_->OnCmdMsg(HsCommands::kIntegrals, 0, nullptr, nullptr);
}

void HsTableView::OnUpdateIntegrals(kv::doc::CmdUI* ui) {
  if (source_ == nullptr || !source_->OnCmdMsg(HsCommands::kIntegrals, kv::doc::kUpdateCode, ui, nullptr)) ui->Enable(false);
}

// ---------------------------------------------------------------------------------------------
// The dialogs

namespace {
// Adds up the parts of all branches. An empty contour gives 0.
double ContourLength(const values::Contour& c) {
  double l = 0;
  for (const values::Branch& b : c.Branches())
    for (const values::LinePart& p : b.parts) l += p.Length();
  return l;
}
QString Res(unsigned id) { return QString::fromStdString(kv::common::LoadResString(id)); }
}  // namespace

// Lets the user give the rows by count or by step and derives the other value. The view must have
// a table, since it is read at once. stepDriven_ remembers which of the two is in charge.
HsTableRowsDialog::HsTableRowsDialog(HsTableView& table, QWidget* parent) : QDialog(parent), table_(table) {
  setObjectName(QStringLiteral("hs-table-rows-dialog"));
  setWindowTitle(QStringLiteral("Rows"));
  HsTable& t = *table.Table();
  const values::Contour& c = table.Contour();
  length_ = ContourLength(c);
  // The first stretch of the first branch (the whole length when its first part starts none).
  firstStretch_ = length_;
  // The number of parts over all branches; WholeContourMode uses it.
  for (const values::Branch& b : c.Branches()) parts_ += static_cast<int>(b.parts.size());
  if (c.BranchCount() > 0 && !c.Branches()[0].parts.empty()) {
    const values::Branch& b = c.Branches()[0];
    // A drawn part is a stretch by itself, while other parts form a chain between a first and a
    // last flag. Chained parts of lengths 2 and 3 give a first stretch of 5, but a drawn first
    // part of length 2 gives 2.
    if (b.parts[0].IsDrawn() || (b.parts[0].flags & values::PartFlags::kChainFirst)) {
      firstStretch_ = 0;
      for (const values::LinePart& p : b.parts) {
        firstStretch_ += p.Length();
        if (p.IsDrawn() || (p.flags & values::PartFlags::kChainLast)) break;
      }
    }
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Contour length %1").arg(length_), this));
  auto* form = new QFormLayout;
  count_ = new QLineEdit(QString::number(t.rowCount), this);
  count_->setObjectName(QStringLiteral("count"));
  step_ = new QLineEdit(QString::number(t.step), this);
  step_->setObjectName(QStringLiteral("step"));
  form->addRow(QStringLiteral("Count"), count_);
  form->addRow(QStringLiteral("Step"), step_);
  layout->addLayout(form);
  whole_ = new QRadioButton(QStringLiteral("Count over the whole contour"), this);
  perStretch_ = new QRadioButton(QStringLiteral("Count per stretch"), this);
  (t.flags & HsTableFlags::kCountPerStretch ? perStretch_ : whole_)->setChecked(true);
  ends_ = new QCheckBox(QStringLiteral("Step rows also at stretch ends"), this);
  ends_->setChecked(t.flags & HsTableFlags::kStepAtStretchEnds);
  layout->addWidget(whole_);
  layout->addWidget(perStretch_);
  layout->addWidget(ends_);
  refusal_ = new QLabel(this);
  refusal_->setObjectName(QStringLiteral("refusal"));
  layout->addWidget(refusal_);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  layout->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, [this] {
    if (Apply()) accept();
  });
  // The value in charge is shown as stored, and the other is worked out again, because the contour
  // may have changed since it was saved.
  stepDriven_ = t.flags & HsTableFlags::kByStep;
  setting_ = true;
  if (!stepDriven_) step_->setText(QString::number(StepFromCount(t.rowCount)));
  else count_->setText(QString::number(std::max(2, CountFromStep(t.step))));
  setting_ = false;
  // The signals are connected after the fields and buttons are filled. A toggled signal also comes
  // from setChecked, and would otherwise overwrite stepDriven_ while the dialog is being built.
  connect(count_, &QLineEdit::textEdited, this, [this] { OnCountEdited(); });
  connect(step_, &QLineEdit::textEdited, this, [this] { OnStepEdited(); });
  // The radios belong to the count, the stretch-ends check to the step.
  connect(perStretch_, &QRadioButton::toggled, this, [this](bool) {
    stepDriven_ = false;
    OnCountEdited();
  });
  connect(ends_, &QCheckBox::toggled, this, [this](bool) { stepDriven_ = true; });
}

// With at most one part there is nothing to divide, so the contour is treated as a whole whichever
// button is set.
bool HsTableRowsDialog::WholeContourMode() const { return !perStretch_->isChecked() || parts_ <= 1; }

// Over the whole contour n rows include both ends and leave n - 1 gaps: length 10 with 11 rows
// gives step 1. Per stretch the length is divided by n itself: 3 with 6 rows gives 0.5. The max
// keeps the divisor from reaching 0.
double HsTableRowsDialog::StepFromCount(int n) const {
  return WholeContourMode() ? length_ / std::max(1, n - 1) : firstStretch_ / std::max(1, n);
}

// The reverse of StepFromCount, cut to a whole number: length 10 with step 3 gives 4.33 and so 4.
// The negated test also catches a step that is not a number. A long step can give less than 2, so
// callers raise the result.
int HsTableRowsDialog::CountFromStep(double s) const {
  if (!(s > 0)) return 2;
  return WholeContourMode() ? static_cast<int>(length_ / s + 1) : static_cast<int>(firstStretch_ * (1 / s));
}

// Derives the step from a typed count. A value that can't be used shows a message and leaves the
// step field alone, so half-typed input does no harm to it.
void HsTableRowsDialog::OnCountEdited() {
  if (setting_) return;
  bool ok = false;
  const double n = count_->text().toDouble(&ok);
  if (!ok || n < 2) {
    refusal_->setText(Res(35412));
    return;
  }
  refusal_->clear();
  stepDriven_ = false;
  // While setting_ is true the edit handlers return at once, so a field filled by the code does
  // not start a calculation back.
  setting_ = true;
  step_->setText(QString::number(StepFromCount(static_cast<int>(n))));
  setting_ = false;
}

void HsTableRowsDialog::OnStepEdited() {
  if (setting_) return;
  bool ok = false;
  const double x = step_->text().toDouble(&ok);
  if (!ok || !(x > 0)) {
    refusal_->setText(Res(35411));
    return;
  }
  refusal_->clear();
  stepDriven_ = true;
  setting_ = true;
  // A table needs at least two rows here, the same limit that Apply demands of the count.
  count_->setText(QString::number(std::max(2, CountFromStep(x))));
  setting_ = false;
}

// Checks both fields before it writes anything, so a refusal leaves the table's settings as they
// were and puts the focus on the field at fault.
bool HsTableRowsDialog::Apply() {
  bool okCount = false, okStep = false;
  const double n = count_->text().toDouble(&okCount), x = step_->text().toDouble(&okStep);
  if (!okCount || n < 2) {
    refusal_->setText(Res(35412));
    count_->setFocus();
    return false;
  }
  if (!okStep || !(x > 0)) {
    refusal_->setText(Res(35411));
    step_->setFocus();
    return false;
  }
  refusal_->clear();
  HsTable& t = *table_.Table();
  // Just the three row flags are cleared and set again; the heading and width flags share the same
  // word and must survive.
  t.flags &= ~(HsTableFlags::kByStep | HsTableFlags::kCountPerStretch | HsTableFlags::kStepAtStretchEnds);
  if (stepDriven_) t.flags |= HsTableFlags::kByStep;
  if (perStretch_->isChecked()) t.flags |= HsTableFlags::kCountPerStretch;
  if (ends_->isChecked()) t.flags |= HsTableFlags::kStepAtStretchEnds;
  t.step = x;
  t.rowCount = static_cast<int>(n);  // a fraction is cut off
  // Has to come last, as the refill reads the flags, step and count stored above.
  table_.Refill();
  return true;
}

// Asks for a distance along the contour. The length is taken once here and serves as the upper
// limit in Apply.
HsTableInsertDialog::HsTableInsertDialog(HsTableView& table, QWidget* parent) : QDialog(parent), table_(table) {
  setObjectName(QStringLiteral("hs-table-insert-dialog"));
  setWindowTitle(QStringLiteral("Insert row"));
  length_ = ContourLength(table.Contour());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Contour length %1").arg(length_), this));
  distance_ = new QLineEdit(QString::number(table.Table()->insertDistance), this);
  distance_->setObjectName(QStringLiteral("distance"));
  layout->addWidget(distance_);
  refusal_ = new QLabel(this);
  refusal_->setObjectName(QStringLiteral("refusal"));
  layout->addWidget(refusal_);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  layout->addWidget(ok);
  // The dialog closes just when the row could be placed; otherwise it stays open with the reason
  // shown.
  connect(ok, &QPushButton::clicked, this, [this] {
    if (Apply()) accept();
  });
}

// Checks the number first, then the range, and leaves the last decision to the view, whose reason
// is shown as it comes. Both ends of the contour, 0 and the full length, are allowed.
bool HsTableInsertDialog::Apply() {
  bool ok = false;
  const double d = distance_->text().toDouble(&ok);
  if (!ok) {
    refusal_->setText(Res(32775));
    return false;
  }
  if (d < 0 || d > length_) {
    refusal_->setText(Res(d < 0 ? 35413 : 35414));
    return false;
  }
  std::string why;
  if (!table_.InsertRowAt(d, &why)) {
    refusal_->setText(QString::fromStdString(why));
    return false;
  }
  refusal_->clear();
  return true;
}

// Lists the columns the contour can supply, with a check mark for those shown, and the choices for
// the headings.
HsTableColumnsDialog::HsTableColumnsDialog(HsTableView& table, QWidget* parent) : QDialog(parent), table_(table) {
  setObjectName(QStringLiteral("hs-table-columns-dialog"));
  setWindowTitle(QStringLiteral("Columns"));
  const HsTable& t = *table.Table();
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  const std::uint64_t available = t.AvailableColumns(table.Contour());
  for (int p = 0; p < t.ColumnCount(); ++p) {
    const int id = t.IdAt(p);
    if (!(available & (std::uint64_t{1} << id))) continue;
    // Name and symbol are asked for whatever the table's own flags say, so an entry can be
    // recognised even when the headings show units alone.
    auto* item = new QListWidgetItem(Stripped(t.ColumnHeader(id, HsTableFlags::kName | HsTableFlags::kSymbol)), list_);
    // Unavailable columns are skipped, so a list row is not a column position: positions 0, 1 and
    // 3 fill rows 0, 1 and 2. The id kept in the item lets Apply find the right bit.
    item->setData(Qt::UserRole, id);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState((t.shownMask & (std::uint64_t{1} << id)) ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(list_);
  auto* all = new QPushButton(QStringLiteral("Check all"), this);
  auto* none = new QPushButton(QStringLiteral("Uncheck all"), this);
  connect(all, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { CheckAll(false); });
  layout->addWidget(all);
  layout->addWidget(none);
  name_ = new QCheckBox(QStringLiteral("Name"), this);
  symbol_ = new QCheckBox(QStringLiteral("Symbol"), this);
  unit_ = new QCheckBox(QStringLiteral("Unit"), this);
  widthFromHeader_ = new QCheckBox(QStringLiteral("Widths fit the header too"), this);
  name_->setChecked(t.flags & HsTableFlags::kName);
  symbol_->setChecked(t.flags & HsTableFlags::kSymbol);
  unit_->setChecked(t.flags & HsTableFlags::kUnit);
  widthFromHeader_->setChecked(t.flags & HsTableFlags::kWidthFromHeader);
  for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(symbol_), static_cast<QWidget*>(unit_),
                     static_cast<QWidget*>(widthFromHeader_)})
    layout->addWidget(w);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  layout->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, [this] {
    Apply();
    accept();
  });
}

// Changes the check marks alone; the table's mask follows when Apply runs.
void HsTableColumnsDialog::CheckAll(bool on) {
  for (int i = 0; i < list_->count(); ++i) list_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void HsTableColumnsDialog::Apply() {
  HsTable& t = *table_.Table();
  // Columns that are not listed (not available) keep their bits.
  for (int i = 0; i < list_->count(); ++i) {
    const std::uint64_t bit = std::uint64_t{1} << list_->item(i)->data(Qt::UserRole).toInt();
    if (list_->item(i)->checkState() == Qt::Checked) t.shownMask |= bit;
    else t.shownMask &= ~bit;
  }
  // Clears the four flags of this dialog and no others, so the row settings stay.
  t.flags &= ~(HsTableFlags::kName | HsTableFlags::kSymbol | HsTableFlags::kUnit | HsTableFlags::kWidthFromHeader);
  if (name_->isChecked()) t.flags |= HsTableFlags::kName;
  if (symbol_->isChecked()) t.flags |= HsTableFlags::kSymbol;
  if (unit_->isChecked()) t.flags |= HsTableFlags::kUnit;
  if (widthFromHeader_->isChecked()) t.flags |= HsTableFlags::kWidthFromHeader;
  // The rows are the same as before, so new titles and widths are enough and no refill is needed.
  table_.RefreshColumns();
}

// ---------------------------------------------------------------------------------------------
// The frame

HsTableFrame::HsTableFrame() { SetTitlePrefix("Table"); }

// Builds the toolbar after the base frame exists. Phase and component controls are made for any
// document, so the methods that use them find them, but they are shown just for harmonic results.
bool HsTableFrame::Create(const kv::doc::CreateContext& context) {
  if (!CFloatFrame::Create(context)) return false;
  const bool harmonic = dynamic_cast<DavuZaduzEddy::ShowDoc*>(context.document) != nullptr;
  auto* bar = new QToolBar(QStringLiteral("Table"), this);
  bar->setObjectName(QStringLiteral("hs-table-toolbar"));
  bar->setMovable(false);
  for (const auto& [text, id] : {std::pair{"Rows", HsTableCommands::kRowsDialog}, std::pair{"Columns", HsTableCommands::kColumnsDialog},
                                 std::pair{"Insert row", HsTableCommands::kInsertRow}, std::pair{"Copy", HsTableCommands::kCopy},
                                 std::pair{"Delete rows", HsTableCommands::kClear}}) {
    QAction* a = bar->addAction(QString::fromLatin1(text));
    a->setData(id);
    // The id is copied into a new variable because older C++ standards don't let a lambda capture
    // a structured binding. The click goes through the frame's command path, like a menu command.
    QObject::connect(a, &QAction::triggered, this, [this, id = id] { OnCommand(id, 0); });
  }
  // The circuit results of the problems that take a circuit.
  circuitAction_ = bar->addAction(QStringLiteral("Circuit"));
  circuitAction_->setData(HsCommands::kCircuit);
  QObject::connect(circuitAction_, &QAction::triggered, this, [this] { OnCommand(HsCommands::kCircuit, 0); });
  const auto* eddyDoc = dynamic_cast<DavuZaduzEddy::ShowDoc*>(context.document);
  // Whether the button is there depends on the kind of problem and is settled here; whether it is
  // enabled is decided again in OnIdleUpdateCmdUI.
  circuitAction_->setVisible(eddyDoc != nullptr && ProblemProps::IsCircuitKind(eddyDoc->Kind()));
  phaseBox_ = new QComboBox(bar);
  phaseBox_->setObjectName(QStringLiteral("table-phase-box"));
  phaseBox_->setEditable(true);
  componentButton_ = new QToolButton(bar);
  componentButton_->setObjectName(QStringLiteral("table-component-button"));
  componentButton_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(componentButton_);
  for (const auto& [text, id] : {std::pair{"At the phase", HsCommands::kComponent0}, std::pair{"RMS", HsCommands::kComponent1},
                                 std::pair{"Amplitude", HsCommands::kComponent2}}) {
    QAction* a = menu->addAction(QString::fromLatin1(text));
    a->setData(id);
    QObject::connect(a, &QAction::triggered, this, [this, id = id] { OnComponentCommand(id); });
  }
  componentButton_->setMenu(menu);
  componentButton_->setText(QStringLiteral("RMS"));
  // In a toolbar, visibility has to be set on the action that addWidget returns; hiding the widget
  // itself does not work.
  bar->addWidget(phaseBox_)->setVisible(harmonic);
  bar->addWidget(componentButton_)->setVisible(harmonic);
  addToolBar(Qt::TopToolBarArea, bar);
  if (auto* eddy = dynamic_cast<DavuZaduzEddy::ShowDoc*>(context.document)) {
    const double step = kv::common::AppSettings().GetAnimationPhaseStep();
    for (float v : FloatSequence(0, static_cast<float>(step), 360)) phaseBox_->addItem(QString::number(v), v);
    // The current phase is shown before the signals are connected, so filling the box does not
    // count as an entry.
    ShowPhase(eddy->GetPhase());
    QObject::connect(phaseBox_, qOverload<int>(&QComboBox::activated), this, [this](int) { OnPhaseTyped(); });
    // Covers typed values, including those left by moving the focus away; the signal above covers
    // a choice from the list.
    QObject::connect(phaseBox_->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnPhaseTyped(); });
  }
  return true;
}

// Takes the phase from the box, whether typed or picked. Text that is not a number is ignored, and
// so is a call when there is no view or its document is of another kind.
void HsTableFrame::OnPhaseTyped() {
  // The document through the view: a closing frame may outlive it.
  HsTableView* view = View();
  auto* doc = view != nullptr ? dynamic_cast<DavuZaduzEddy::ShowDoc*>(view->GetDocument()) : nullptr;
  bool ok = false;
  const double x = phaseBox_->currentText().trimmed().toDouble(&ok);
  if (!ok || doc == nullptr) return;
  // One Enter reports the value more than once (the edit and the list): repeats in the same
  // turn of the event loop are passed over, a later Enter of the same phase repaints again.
  if (lastTyped_ && *lastTyped_ == x && EqualToDigits(NormalizePhase(x), doc->GetPhase(), 5)) return;
  lastTyped_ = x;
  // A timer of 0 fires when control is back in the event loop, which marks the end of the turn.
  // With the frame as its context it does not fire once the frame is gone.
  QTimer::singleShot(0, this, [this] { lastTyped_.reset(); });
  ChangePhase(*doc, x);
}

// Keeps the Circuit button in step with the view's answer for the same command. The action is null
// until Create has run, hence the first test.
void HsTableFrame::OnIdleUpdateCmdUI() {
  CFloatFrame::OnIdleUpdateCmdUI();
  if (circuitAction_ == nullptr || !circuitAction_->isVisible()) return;
  kv::doc::CmdUI ui(HsCommands::kCircuit);
  HsTableView* view = View();
  // The answer is collected in a local CmdUI. If there is no view or nobody handles the command,
  // the button is disabled.
  if (view == nullptr || !view->OnCmdMsg(HsCommands::kCircuit, kv::doc::kUpdateCode, &ui, nullptr)) ui.Enable(false);
  circuitAction_->setEnabled(ui.Enabled());
}

// Opens a second table on the same source with this one's settings. OpenHsTable would not do, as
// it brings an existing table forward.
void HsTableFrame::OnNewWindow() {
  HsTableView* view = View();
  if (view != nullptr && view->Source() != nullptr) NewHsTable(*view->Source(), view);
}

void HsTableFrame::OnUpdateComponent(kv::doc::CmdUI* ui) {
  const HsTableView* view = View();
  const bool harmonic = view != nullptr && view->Table() != nullptr && view->Table()->Harmonic();
  ui->Enable(harmonic);
  // When harmonic is false the rest is not evaluated, so a missing view or table is not touched
  // here.
  ui->SetCheck(harmonic && ComponentFromCommandId(ui->Id()) == view->Table()->component ? 1 : 0);
}

const kv::doc::CommandMap& HsTableFrame::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<HsTableFrame>(CFloatFrame::GetCommandMap())
                                             .On(HsFrameCommands::kNewWindow, &HsTableFrame::OnNewWindow)
                                             .OnRange(HsCommands::kComponent0, HsCommands::kComponent2, &HsTableFrame::OnComponentCommand)
                                             .OnUpdateRange(HsCommands::kComponent0, HsCommands::kComponent2,
                                                            &HsTableFrame::OnUpdateComponent);
  return map;
}

// SetComponent returns early when the component is already set, so the button text is set here in
// any case.
void HsTableFrame::OnComponentCommand(kv::doc::CommandId id) {
  if (HsTableView* v = View()) v->SetComponent(ComponentFromCommandId(id));
  ShowComponentImage(id);
}

// The button reads RMS for any component other than 0 and 2.
void HsTableFrame::ShowComponentImage(kv::doc::CommandId id) {
  const int c = ComponentFromCommandId(id);
  componentButton_->setText(c == 0 ? QStringLiteral("At phase") : c == 2 ? QStringLiteral("Amplitude") : QStringLiteral("RMS"));
}

// Setting the edit text does not send the box's activated signal, so showing a phase does not lead
// back to OnPhaseTyped. The box is null until Create has made it.
void HsTableFrame::ShowPhase(double degrees) {
  if (phaseBox_ != nullptr) phaseBox_->setEditText(QString::number(degrees));
}

// May be called any number of times; the class is registered just once.
void RegisterHsTableClasses() {
  if (kv::doc::RuntimeClass::Find(kHsTableClass) == nullptr) kv::doc::RuntimeClass::Register<HsTableView>(kHsTableClass);
}

// Brings forward the table that already follows this source, or makes a new one. Null means the
// source has no document or no contour, or that the window could not be made.
HsTableFrame* OpenHsTable(HsFieldView& source) {
  kv::doc::Document* doc = source.GetDocument();
  if (doc == nullptr || source.ContourOf().BranchCount() == 0) return nullptr;
  for (kv::doc::View* v : doc->Views())
    if (auto* table = dynamic_cast<HsTableView*>(v))
      if (table->Source() == &source)
        if (auto* frame = dynamic_cast<HsTableFrame*>(table->GetParentFrame())) {
          frame->ActivateFrame();
          return frame;
        }
  return NewHsTable(source, nullptr);
}

// Builds a table window for the source; copyOf may be null. The order matters: the source creates
// the table, the settings need that table, and the first fill needs both.
HsTableFrame* NewHsTable(HsFieldView& source, const HsTableView* copyOf) {
  kv::doc::Document* doc = source.GetDocument();
  if (doc == nullptr || source.ContourOf().BranchCount() == 0) return nullptr;
  RegisterHsTableClasses();
  auto* frame = new HsTableFrame;
  kv::doc::CreateContext context;
  context.document = doc;
  context.viewClass = kv::doc::RuntimeClass::Find(kHsTableClass);
  // The frame is deleted here on failure, since nobody else has received it yet.
  if (!frame->Create(context) || frame->View() == nullptr) {
    delete frame;
    return nullptr;
  }
  // CopySettings does nothing while either view has no table, so it must follow this call.
  frame->View()->SetSource(&source);
  if (copyOf != nullptr) frame->View()->CopySettings(*copyOf);
  frame->ShowComponentImage(ComponentCommandId(source.GetDisplayedComponent()));
  // Inserts the columns and rows by the settings now in place, so no second refill is needed.
  frame->View()->OnInitialUpdate();
  frame->OnUpdateFrameTitle(true);
  frame->ActivateFrame();
  return frame;
}

}  // namespace kv::post::gui

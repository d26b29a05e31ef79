/*
 * Shows results in two kinds of list window: values at rows along a field view's contour, and a
 * point's or a contour integral's values in time. Each view owns a table object that does the
 * computing and mirrors its rows into a list control. The field list asks for cell texts when it
 * needs them, while the time list is filled with finished texts. A change goes into the table
 * object first, and Rebuild or RefreshColumns then brings the list into line. The field table's
 * dialogs write to its table object on OK, and the Open functions look for a window to reuse
 * before they create one.
 */
#include "post/gui/plots/table_window.h"

#include <QDrag>
#include <QFormLayout>
#include <QMimeData>
#include <QHeaderView>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QToolBar>
#include <cmath>
#include <cstdio>
#include <functional>

#include "common/resource_texts.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/res/format.h"
#include "platform/base/services/prompt.h"
#include "platform/doc/host.h"
#include "platform/gui/frames.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/clipboard.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_view.h"
#include "post/gui/plots/timeplot_window.h"
#include "post/gui/values/values_wnd.h"
#include "platform/gfx/colours.h"
#include "ui/gui/markup/bitmap_control.h"

namespace kv::post::gui {

namespace {

constexpr const char* kFieldTableClass = "FieldTableView";
constexpr const char* kTimeTableClass = "TimeTableView";

// The text comes by value because the markup is removed in place. The list control gets these
// plain titles, while DrawHeaderItem draws the header from the marked-up ones.
QString Stripped(std::string text) {
  kv::common::StripLabelMarkup(text);
  return QString::fromStdString(text);
}

// The search starts at the parent, so a widget that is a frame itself does not find itself. The
// dynamic_cast is needed to get from the widget to the frame class beside it. The result is null
// while the view lies in no frame, and the callers test for that.
kv::doc::Frame* FrameAbove(const QWidget* w) {
  for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(p)) return frame;
  return nullptr;
}

// Each search resumes after the row found last, so the row numbers come out ascending. OnCut and
// OnClear rely on that order when they delete from the back, and OnClear takes the front one as
// the topmost.
std::vector<std::size_t> Selected(const kv::gui::ListCtrl& list) {
  std::vector<std::size_t> rows;
  for (int r = list.GetNextItem(-1, kv::gui::LVNI_SELECTED); r >= 0; r = list.GetNextItem(r, kv::gui::LVNI_SELECTED))
    rows.push_back(static_cast<std::size_t>(r));
  return rows;
}

/// Text and "Csv" of the selection on the clipboard.
QMimeData* DragMimeData(const std::string& text, const std::string& csv) {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/plain"), QByteArray::fromStdString(text));
  data->setData(QString::fromStdString(kv::gui::MimeTypeForFormatName("Csv")), QByteArray::fromStdString(csv));
  return data;
}

// A copying drag of the chosen rows out of a table.
void DragRows(QWidget* source, QMimeData* data) {
  auto* drag = new QDrag(source);
  // The drag object takes ownership of the data here. exec returns when the drop or the cancel is
  // done, so the dragged texts are those of the selection at the start of the drag.
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction);
}

// Both texts are stored as bytes at once, so a paste gives the rows as they were when copied, even
// after the table has been rebuilt or its window closed.
void ToClipboard(const std::string& text, const std::string& csv) {
  auto* source = new kv::gui::DataSource;
  source->CacheData(QStringLiteral("text/plain"), QByteArray::fromStdString(text));
  source->CacheData(QString::fromStdString(kv::gui::MimeTypeForFormatName("Csv")), QByteArray::fromStdString(csv));
  kv::gui::DataSource::SetClipboard(source);
}

std::string SaveText(const std::filesystem::path& path, const std::string& text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return kv::base::WriteFileAtomically(path, {bytes, text.size()});
}

// The save dialog of the host, then the export; a refusal is shown.
void ExportThroughDialog(const kv::doc::Document* doc, const std::function<std::string(const std::filesystem::path&)>& write) {
  kv::doc::Host* host = kv::doc::CurrentHost();
  if (host == nullptr) return;
  // The filter's text names the extension: the three characters after its first '.'.
  const std::string filter = kv::common::LoadResString(31460);
  // For a filter such as "Table (*.csv)|*.csv" the first dot is at index 8 and the three
  // characters from index 9 give "csv". A filter without a dot gives an empty default extension.
  const std::size_t dot = filter.find('.');
  kv::doc::FileDialogRequest request;
  request.open = false;
  request.title = kv::common::LoadResString(31461);
  request.filter = filter;
  request.defaultExtension = dot == std::string::npos ? std::string() : filter.substr(dot + 1, 3);
  request.flags = kv::doc::kOfnHideReadOnly | kv::doc::kOfnOverwritePrompt;
  if (doc != nullptr) {
    // The path is a local copy of the document's, and its extension is taken off so that the
    // proposed name can get the one of the export.
    std::filesystem::path initial = doc->GetPathName();
    request.initialPath = initial.replace_extension();
  }
  const auto chosen = host->PromptFileName(request);
  // A cancelled dialog ends here without a message. The writer reports through its return value:
  // an empty text means success, anything else is put into the warning below.
  if (!chosen) return;
  const std::string error = write(*chosen);
  if (error.empty()) return;
  kv::base::Prompt prompt;
  prompt.text = kv::base::FormatResString(31462, error);
  prompt.title = request.title;
  prompt.icon = kv::base::Icon::Warning;
  kv::base::AskPrompt(prompt);
}

void SelectAllRows(kv::gui::ListCtrl& list) {
  for (int r = 0; r < list.GetItemCount(); ++r) list.SetItemState(r, kv::gui::LVIS_SELECTED, kv::gui::LVIS_SELECTED);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The field table

FieldTableView::FieldTableView() {
  setObjectName(QStringLiteral("field-table"));
  // Mouse presses on the titles go to the header's viewport, not to this view, so the filter is
  // what lets eventFilter open the column menu.
  header()->viewport()->installEventFilter(this);
  // These callbacks run later, when the list paints or a drag starts, and possibly before SetOwner
  // has made a table; that is why the ones that need the table or the contour test for null.
  drawHeader = [this](gfx::DC& dc, int column, gfx::Rect rect) { DrawHeaderItem(dc, column, rect); };
  beginDrag = [this](int, bool) {
    if (GetSelectedCount() > 0) DragRows(this, DragData());
  };
  getDispInfo = [this](int row, int column) -> QString {
    if (table_ == nullptr || contour_ == nullptr || row < 0 || static_cast<std::size_t>(row) >= table_->Rows().size())
      return {};
    // A list column is a position, and Order() turns it into a column id. The id picks the bit in
    // visibleColumns and also indexes the computed values: id 7 tests bit 0x80 and reads
    // cached_[7]. The shift is done in 64 bits so that ids above 31 work too.
    const int id = table_->Order().At(column);
    if (!(table_->visibleColumns & (std::uint64_t{1} << id))) return {};
    // The values of a whole row are computed together and kept until another row is asked for, so
    // painting ten cells of one row computes once. Code that changes or renumbers the table's rows
    // must set cachedRow_ to -1, or the list would show the values of a former row.
    if (cachedRow_ != row) {
      cached_ = table_->ComputeRowValues(*contour_, table_->Rows()[static_cast<std::size_t>(row)]);
      cachedRow_ = row;
    }
    return QString::fromStdString(tables::FieldTable::CellText(cached_[static_cast<std::size_t>(id)]));
  };
}

FieldTableView::~FieldTableView() = default;

kv::doc::Frame* FieldTableView::GetParentFrame() const { return FrameAbove(this); }

// Must run before OnInitialUpdate, which does nothing without a table. An owner with results gets
// a fresh table object, so settings made in an earlier one are lost; without results the present
// table stays.
void FieldTableView::SetOwner(FieldView* owner) {
  owner_ = owner;
  if (owner != nullptr && owner->Results() != nullptr) table_ = std::make_unique<tables::FieldTable>(*owner->Results());
}

// Creates the columns once, one per position of the order and with width 0; Rebuild at the end
// fills in rows and widths. Rebuild does not add columns, so a second call of this method would
// insert them all again.
void FieldTableView::OnInitialUpdate() {
  if (table_ == nullptr) return;
  contour_ = std::make_unique<values::Contour>();
  // The view works on its own copy of the contour, so edits in the field view reach the table only
  // at the next Rebuild.
  if (owner_ != nullptr) contour_->CopyFrom(owner_->ContourOf());
  const std::uint64_t available = table_->AvailableColumns(*contour_);
  available_ = available;
  for (int p = 0; p < table_->Order().Count(); ++p) {
    // A column without data for this contour keeps its place with a blank title, so that list
    // positions and the positions in Order() stay the same.
    const int id = table_->Order().At(p);
    const QString title = (available & (std::uint64_t{1} << id)) ? Stripped(table_->ColumnTitle(id)) : QStringLiteral(" ");
    InsertColumn(p, title, p == 0 ? kv::gui::LVCFMT_LEFT : kv::gui::LVCFMT_RIGHT, 0);
  }
  // An empty mask means that no choice has been made yet and turns on what the contour offers. A
  // mask taken over from another window is set before this call and therefore stays.
  if (table_->visibleColumns == 0) table_->visibleColumns = available;
  // Room for the titles' sub- and superscripts.
  header()->setMinimumHeight(header()->sizeHint().height() + 5);
  Rebuild();
}

// Gives the title with its markup, which DrawHeaderItem needs for sub- and superscripts.
// Availability is the one OnInitialUpdate stored; a column outside it gives a single blank, a
// position outside the order an empty text.
std::string FieldTableView::HeaderTitle(int column) const {
  if (table_ == nullptr || column < 0 || column >= table_->Order().Count()) return {};
  const int id = table_->Order().At(column);
  return (available_ & (std::uint64_t{1} << id)) ? table_->ColumnTitle(id) : std::string(" ");
}

// Answers with the text the last painting put there, after fitting, so a column that has not been
// painted yet gives an empty text.
std::string FieldTableView::ShownHeaderTitle(int column) const {
  return column >= 0 && static_cast<std::size_t>(column) < shownTitles_.size() ? shownTitles_[static_cast<std::size_t>(column)] : std::string();
}

void FieldTableView::DrawHeaderItem(gfx::DC& dc, int column, gfx::Rect rect) {
  // The button face inside the item's edges.
  dc.FillSolidRect({rect.left, rect.top, rect.right - 1, rect.bottom - 1}, gfx::GetSysColor(gfx::COLOR_BTNFACE));
  const gfx::COLORREF oldText = dc.SetTextColor(gfx::GetSysColor(gfx::COLOR_WINDOWTEXT));
  const int oldMode = dc.SetBkMode(gfx::TRANSPARENT);
  // The fitting measures with the same formatter that draws the title, because markup characters
  // take no room of their own and a plain text width would come out wrong.
  const std::string title = tables::FitText(HeaderTitle(column), rect.right - rect.left, 12, [&dc](const std::string& text) {
    return kv::ui::CBitmapControl::MeasureFormatted(dc, text, 0).cx;
  });
  if (column >= 0) {
    // Columns can be painted in any order and only in part, so the list of shown titles grows up
    // to the column at hand; those skipped stay empty.
    if (shownTitles_.size() <= static_cast<std::size_t>(column)) shownTitles_.resize(static_cast<std::size_t>(column) + 1);
    shownTitles_[static_cast<std::size_t>(column)] = title;
  }
  // The first title starts six pixels from the left edge and the others end six pixels before the
  // right one, matching the left and right alignment the columns were inserted with.
  if (column == 0) kv::ui::CBitmapControl::DrawFormatted(dc, title, {rect.left + 6, rect.top + 1}, 0);
  else kv::ui::CBitmapControl::DrawFormatted(dc, title, {rect.right - 6, rect.top + 1}, gfx::DT_RIGHT);
  dc.SetBkMode(oldMode);
  dc.SetTextColor(oldText);
}

// Takes the owner's contour again, lets the table compute its rows and fills the list from them.
// False means there is no table or that the contour gives no rows; in the second case the window
// closes.
bool FieldTableView::Rebuild() {
  if (table_ == nullptr) return false;
  contour_ = std::make_unique<values::Contour>();
  if (owner_ != nullptr) contour_->CopyFrom(owner_->ContourOf());
  // The list and the cached row go before the table changes its rows, since the list's cells read
  // straight from those rows and would otherwise mix old positions with new data.
  DeleteAllItems();
  cachedRow_ = -1;
  if (!table_->Rebuild(*contour_)) {
    // The frame contains this view, so destroying it here would delete the object whose method is
    // still running. The queued call waits for the event loop, and with this view as its context
    // it is dropped if the view goes first.
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(GetParentFrame()))
      QMetaObject::invokeMethod(this, [frame] { frame->DestroyFrame(); }, Qt::QueuedConnection);
    return false;
  }
  for (int p = 0; p < table_->Order().Count(); ++p) SetColumnTitle(p, Stripped(table_->ColumnTitle(table_->Order().At(p))));
  // The rows carry only their kind; their texts come through getDispInfo when a cell is shown or
  // measured. List row r must therefore stay row r of the table.
  for (std::size_t r = 0; r < table_->Rows().size(); ++r) InsertCallbackItem(static_cast<int>(r), static_cast<int>(table_->Rows()[r].kind));
  // Widths come last because the automatic ones are measured from the titles and the rows. A
  // hidden column gets width 0 instead of being removed, which keeps the positions intact.
  for (int p = 0; p < table_->Order().Count(); ++p) {
    const bool visible = table_->visibleColumns & (std::uint64_t{1} << table_->Order().At(p));
    const int automatic =
        (table_->flags & tables::TableFlags::kWidthFromTitle) ? int{kv::gui::LVSCW_AUTOSIZE_USEHEADER} : int{kv::gui::LVSCW_AUTOSIZE};
    SetColumnWidth(p, visible ? automatic : 0);
  }
  return true;
}

// Brings titles and widths up to date without computing the rows again, so the rows, their
// selection and the scroll position stay as they are. It serves changes of the column mask and the
// title flags; a change of the row rule needs Rebuild.
void FieldTableView::RefreshColumns() {
  if (table_ == nullptr) return;
  for (int p = 0; p < table_->Order().Count(); ++p) {
    const int id = table_->Order().At(p);
    SetColumnTitle(p, Stripped(table_->ColumnTitle(id)));
    const bool visible = table_->visibleColumns & (std::uint64_t{1} << id);
    const int automatic =
        (table_->flags & tables::TableFlags::kWidthFromTitle) ? int{kv::gui::LVSCW_AUTOSIZE_USEHEADER} : int{kv::gui::LVSCW_AUTOSIZE};
    SetColumnWidth(p, visible ? automatic : 0);
  }
  viewport()->update();
}

// Adds a row at a distance along the contour or finds the one already there, then makes it the
// only selected row. On refusal the list stays unchanged and the reason goes to why, which may be
// null.
bool FieldTableView::InsertRowAt(double distance, std::string* why) {
  if (table_ == nullptr || contour_ == nullptr) return false;
  const auto result = table_->InsertRow(*contour_, distance);
  if (!result) {
    if (why != nullptr) *why = kv::common::LoadResString(35415);
    return false;
  }
  // The rows behind the new one move down by one. With a new row at index 2 the former row 2
  // becomes row 3, so values cached under an old number would show up in the wrong place.
  cachedRow_ = -1;
  const int row = static_cast<int>(result->first);
  // The second member tells whether the table gained a row. If it only found one, adding a list
  // item would leave the list one row longer than the table.
  if (result->second) InsertCallbackItem(row, static_cast<int>(tables::RowKind::kInserted));
  for (int r = 0; r < GetItemCount(); ++r) SetItemState(r, r == row ? unsigned{kv::gui::LVIS_SELECTED} : 0u, kv::gui::LVIS_SELECTED);
  EnsureVisible(row);
  return true;
}

std::vector<std::size_t> FieldTableView::SelectedRows() const { return Selected(*this); }

std::string FieldTableView::SelectionText(tables::TextFormat format) const {
  if (table_ == nullptr || contour_ == nullptr) return {};
  return table_->SelectionText(*contour_, SelectedRows(), format);
}

void FieldTableView::Copy() { ToClipboard(SelectionText(tables::TextFormat::kText), SelectionText(tables::TextFormat::kCsv)); }

// The returned text is an error, empty when the file was written. OnExport tests for a table and
// contour before it opens the dialog, so "no table" is an answer for direct callers.
std::string FieldTableView::Export(const std::filesystem::path& path) const {
  if (table_ == nullptr || contour_ == nullptr) return "no table";
  return SaveText(path, table_->FileText(*contour_));
}

void FieldTableView::OnSelectAll() { SelectAllRows(*this); }

void FieldTableView::OnCut() {
  // The copy comes first because it reads the selection, which the deletions below remove.
  Copy();
  if (table_ == nullptr) return;
  const std::vector<std::size_t> rows = SelectedRows();
  // Deleting from the last row up keeps the remaining numbers valid: with rows 2 and 5 chosen,
  // removing 2 first would turn row 5 into row 4. The table then gets the same untouched numbers,
  // so both lose the same rows.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) DeleteItem(static_cast<int>(*it));
  table_->DeleteRows(rows);
  cachedRow_ = -1;
}

// Puts the titles alone on the clipboard, in the same two formats as the rows, so they can be
// pasted above a copied selection.
void FieldTableView::CopyTitles() {
  if (table_ == nullptr) return;
  ToClipboard(table_->Header(tables::TextFormat::kText), table_->Header(tables::TextFormat::kCsv));
}

// Acts on the column whose header menu was opened last, as ShowHeaderMenu stored it. Hiding clears
// the bit of the column's id, not of its position, since visibleColumns is kept by id.
void FieldTableView::OnColumnCommand(kv::doc::CommandId id) {
  if (table_ == nullptr || menuColumn_ < 0 || menuColumn_ >= table_->Order().Count()) return;
  if (id == TableCommands::kHideColumn) {
    table_->visibleColumns &= ~(std::uint64_t{1} << table_->Order().At(menuColumn_));
    RefreshColumns();
    return;
  }
  // A hidden column stays hidden whatever its width rule.
  if (!(table_->visibleColumns & (std::uint64_t{1} << table_->Order().At(menuColumn_)))) return;
  SetColumnWidth(menuColumn_, id == TableCommands::kWidthToTitle ? int{kv::gui::LVSCW_AUTOSIZE_USEHEADER}
                                                                 : int{kv::gui::LVSCW_AUTOSIZE});
}

// Each call makes a new data object, which the caller must take over; the constructor's drag
// callback passes it to DragRows, where the drag gets it.
QMimeData* FieldTableView::DragData() const {
  return DragMimeData(SelectionText(tables::TextFormat::kText), SelectionText(tables::TextFormat::kCsv));
}

void FieldTableView::OnExport() {
  if (table_ == nullptr || contour_ == nullptr) return;
  ExportThroughDialog(GetDocument(), [this](const std::filesystem::path& path) { return Export(path); });
}

void FieldTableView::OnOwnerCommand(kv::doc::CommandId id) {
  // The plot commands belong to the field view, so they are handed to it with their own id. owner_
  // becomes null when that view closes, and the command then does nothing.
  if (owner_ != nullptr) owner_->OnCmdMsg(id, kv::doc::kCommandCode, nullptr, nullptr);
}

void FieldTableView::OnUpdateOwnerCommand(kv::doc::CmdUI* ui) {
  // The field view decides about the item's state. When it is gone or does not handle the command,
  // the item is disabled here, as nothing would answer a click.
  if (owner_ == nullptr || !owner_->OnCmdMsg(ui->Id(), kv::doc::kUpdateCode, ui, nullptr)) ui->Enable(false);
}

void FieldTableView::ShowContextMenu(QPoint global) {
  // The items are enabled by the view's update handlers.
  kv::gui::PopupMenu menu(TableCommands::kContextMenu, this, "Table");
  if (menu.Loaded()) menu.Track(global);
}

void FieldTableView::ShowHeaderMenu(QPoint headerPoint) {
  // The column whose span holds the pointer, both ends included.
  const int at = header()->logicalIndexAt(headerPoint);
  int column = at;
  // The header reports no column beyond its last section, so the spans are searched by hand with
  // both ends included. With widths 100 and 80, x = 180 still belongs to the second column, and x
  // = 181 opens no menu.
  if (column < 0) {
    int left = 0;
    for (int p = 0; p < header()->count() && column < 0; ++p) {
      const int w = header()->sectionSize(p);
      if (headerPoint.x() >= left && headerPoint.x() <= left + w) column = p;
      left += w;
    }
  }
  if (column < 0) return;
  // The menu's commands read this position in OnColumnCommand, so it has to be set before the menu
  // opens.
  menuColumn_ = column;
  kv::gui::PopupMenu menu(TableCommands::kHeaderMenu, this, "Table");
  if (menu.Loaded()) menu.Track(header()->viewport()->mapToGlobal(headerPoint));
}

void FieldTableView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // A right click on a row chooses it first, as a left click does.
    const int row = indexAt(event->pos()).row();
    // A click on a row that is already selected leaves a selection of several rows alone, so that
    // the menu's commands work on all of them. Only a click on an unselected row replaces the
    // selection.
    if (row >= 0 && GetItemState(row, kv::gui::LVIS_SELECTED) == 0) {
      for (int r = 0; r < GetItemCount(); ++r) SetItemState(r, r == row ? unsigned{kv::gui::LVIS_SELECTED} : 0u, kv::gui::LVIS_SELECTED);
    }
    ShowContextMenu(event->globalPos());
    return;
  }
  ListCtrl::mousePressEvent(event);
}

// Takes right presses on the header for the column menu and reports them as handled. Other events
// go on to the base class, so sizing columns with the left button still works.
bool FieldTableView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == header()->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      ShowHeaderMenu(mouse->pos());
      return true;
    }
  }
  return ListCtrl::eventFilter(watched, event);
}

// Deletes the chosen rows without touching the clipboard. Afterwards the row that moved into the
// first gap is selected, so that the command can be repeated.
void FieldTableView::OnClear() {
  if (table_ == nullptr) return;
  const std::vector<std::size_t> rows = SelectedRows();
  const int first = rows.empty() ? 0 : static_cast<int>(rows.front());
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) DeleteItem(static_cast<int>(*it));
  table_->DeleteRows(rows);
  cachedRow_ = -1;
  // The limit is for deletions at the end: when rows 8 and 9 of ten go, eight remain and min(8, 7)
  // selects row 7. A table left empty has nothing to select.
  if (GetItemCount() > 0) SetItemState(std::min(first, GetItemCount() - 1), kv::gui::LVIS_SELECTED, kv::gui::LVIS_SELECTED);
}

void FieldTableView::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) {
  // Hints flagged as a first pass are passed over, so the table is not computed for them; the rest
  // are told apart by their low byte.
  if (ResultsHints::Flags(hint) == ResultsHints::kFirstPass) return;
  switch (hint & 0xFF) {
    case 2:
      // Another field view of the same document can send this code too, but only the owner's
      // contour is shown here. The cast brings both sides to the same base class for the
      // comparison.
      if (sender == static_cast<kv::doc::View*>(owner_.data())) Rebuild();
      break;
    case 4:
      // The step is a length and is multiplied by the factor before the rows are taken again: a
      // step of 2 with factor 10 becomes 20. The factor may come as a const or a plain double, and
      // without one the step stays.
      if (table_ != nullptr)
        if (const double* factor = object.As<double>() != nullptr ? object.As<double>() : object.As<const double>())
          table_->rowStep *= *factor;
      Rebuild();
      break;
    case 5:
      // The time box is set to the document's current time here, and the rebuild after it computes
      // the values anew.
      if (auto* frame = dynamic_cast<FieldTableFrame*>(GetParentFrame()); frame != nullptr && frame->ToolBar() != nullptr)
        frame->ToolBar()->ShowTime();
      Rebuild();
      break;
    case 3:
    case 7:
    case 9: Rebuild(); break;
    default: break;
  }
}

void FieldTableView::OnAddinCommand(kv::doc::CommandId id) { RunResultsAddinCommand(id, ValuesCommands::kAddinViewKind); }

const kv::doc::CommandMap& FieldTableView::GetCommandMap() const {
  namespace C = TableCommands;
  // The map is built at the first call and shared by the views of this class; unhandled commands
  // fall through to the base map. Commands passed on to the field view use OnRange even for a
  // single id, because a range handler is given the id it has to forward.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<FieldTableView>(kv::doc::View::GetCommandMap())
                                             .On(C::kSelectAll, &FieldTableView::OnSelectAll)
                                             .On(C::kCopy, &FieldTableView::OnCopy)
                                             .On(C::kClear, &FieldTableView::OnClear)
                                             .OnUpdate(C::kCopy, &FieldTableView::OnUpdateSelection)
                                             .OnUpdate(C::kClear, &FieldTableView::OnUpdateSelection)
                                             .On(C::kInsertRow, &FieldTableView::OnInsertRow)
                                             .OnUpdate(C::kInsertRow, &FieldTableView::OnUpdateHasContour)
                                             .On(C::kRowsDialog, &FieldTableView::OnRowsDialog)
                                             .OnUpdate(C::kRowsDialog, &FieldTableView::OnUpdateHasContour)
                                             .On(C::kColumnsDialog, &FieldTableView::OnColumnsDialog)
                                             .OnUpdate(C::kColumnsDialog, &FieldTableView::OnUpdateHasContour)
                                             .On(C::kCut, &FieldTableView::OnCut)
                                             .OnUpdate(C::kCut, &FieldTableView::OnUpdateSelection)
                                             .On(C::kCopyTitles, &FieldTableView::OnCopyTitles)
                                             .OnRange(C::kHideColumn, C::kWidthToContents, &FieldTableView::OnColumnCommand)
                                             .On(C::kExport, &FieldTableView::OnExport)
                                             .OnUpdate(C::kExport, &FieldTableView::OnUpdateHasContour)
                                             .OnUpdate(C::kLegend, &FieldTableView::OnUpdateDisabled)
                                             .OnRange(FieldCommands::kXYPlot, FieldCommands::kXYPlot, &FieldTableView::OnOwnerCommand)
                                             .OnUpdate(FieldCommands::kXYPlot, &FieldTableView::OnUpdateOwnerCommand)
                                             .OnRange(FieldCommands::kTimePlot, FieldCommands::kTimePlotAll, &FieldTableView::OnOwnerCommand)
                                             .OnUpdateRange(FieldCommands::kTimePlot, FieldCommands::kTimePlotAll,
                                                            &FieldTableView::OnUpdateOwnerCommand)
                                             .OnRange(ValuesCommands::kAddinFirst, ValuesCommands::kAddinLast, &FieldTableView::OnAddinCommand);
  return map;
}

// The dialogs apply themselves on OK; Cancel leaves the table as it was.
void FieldTableView::OnInsertRow() {
  // The dialogs read the table and the contour in their constructors, so none is opened while
  // there is no table.
  if (table_ == nullptr) return;
  FieldTableInsertDialog dialog(this, this);
  dialog.exec();
}

void FieldTableView::OnRowsDialog() {
  if (table_ == nullptr) return;
  FieldTableRowsDialog dialog(this, this);
  dialog.exec();
}

void FieldTableView::OnColumnsDialog() {
  if (table_ == nullptr) return;
  FieldTableColumnsDialog dialog(this, this);
  dialog.exec();
}

// ---------------------------------------------------------------------------------------------
// The field table's dialogs

FieldTableRowsDialog::FieldTableRowsDialog(FieldTableView* table, QWidget* parent) : QDialog(parent), table_(table) {
  setObjectName(QStringLiteral("table-rows-dialog"));
  setWindowTitle(QStringLiteral("Rows"));
  tables::FieldTable& t = *table->Table();
  // The contour's length and segment count are taken once, as the dialog is modal; the conversions
  // between count and step use them for as long as it is open.
  facts_ = tables::RowRuleFactsOf(table->Contour());
  auto* layout = new QVBoxLayout(this);
  char line[256];
  const std::string length = kv::common::FormatNumberOfKind(facts_.length, 0, true, false);
  // The three values are passed as strings, the segment count included, so the resource text needs
  // a %s for each, in this order. A line longer than the buffer is cut.
  std::snprintf(line, sizeof line, kv::common::LoadResString(35410).c_str(), length.c_str(),
                kv::common::GetLengthUnitName(t.Document().LengthUnit()).c_str(), std::to_string(facts_.segments).c_str());
  layout->addWidget(new QLabel(QString::fromStdString(line), this));
  auto* form = new QFormLayout;
  count_ = new QLineEdit(QString::number(t.rowCount), this);
  step_ = new QLineEdit(QString::number(t.rowStep), this);
  form->addRow(QStringLiteral("Count"), count_);
  form->addRow(QStringLiteral("Step"), step_);
  layout->addLayout(form);
  whole_ = new QRadioButton(QStringLiteral("Over the whole contour"), this);
  perSegment_ = new QRadioButton(QStringLiteral("Per segment"), this);
  (t.flags & tables::TableFlags::kCountPerSegment ? perSegment_ : whole_)->setChecked(true);
  ends_ = new QCheckBox(QStringLiteral("Points at segment ends"), this);
  ends_->setChecked(t.flags & tables::TableFlags::kStepAtSegmentEnds);
  layout->addWidget(whole_);
  layout->addWidget(perSegment_);
  layout->addWidget(ends_);
  refusal_ = new QLabel(this);
  layout->addWidget(refusal_);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  layout->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, [this] {
    if (Apply()) accept();
  });
  // stepLast_ tells which of the two rules leads; the other edit only shows the value derived from
  // it. The count shown for a step is at least 2, the smallest that Apply accepts.
  stepLast_ = t.flags & tables::TableFlags::kByStep;
  setting_ = true;
  if (!stepLast_)
    step_->setText(QString::number(tables::StepFromCount(facts_, t.rowCount, perSegment_->isChecked())));
  else
    count_->setText(QString::number(std::max(2u, tables::CountFromStep(facts_, t.rowStep, perSegment_->isChecked()))));
  setting_ = false;
  connect(count_, &QLineEdit::textEdited, this, [this] { OnCountChanged(); });
  connect(step_, &QLineEdit::textEdited, this, [this] { OnStepChanged(); });
  // One connection is enough, because the two radio buttons exclude each other and this one
  // toggles whichever is clicked. The count then leads again and the step is worked out for the
  // new meaning.
  connect(perSegment_, &QRadioButton::toggled, this, [this](bool) {
    stepLast_ = false;
    OnCountChanged();
  });
  // Points at segment ends belong to the rule by step, so touching this box makes the step lead,
  // whether it is checked or cleared.
  connect(ends_, &QCheckBox::toggled, this, [this](bool) { stepLast_ = true; });
}

QString FieldTableRowsDialog::Refusal() const { return refusal_->text(); }

void FieldTableRowsDialog::OnCountChanged() {
  if (setting_) return;
  bool ok = false;
  // The text is read as a real number and cut to a whole one, so "10.7" counts as 10 and "1e2" as
  // 100. Text that is no number gives 0 and is refused through ok.
  const int n = static_cast<int>(count_->text().toDouble(&ok));
  // A refused count leaves the step edit and the leading rule as they were, so half-typed input
  // does not spoil the other value.
  if (!ok || n < 2) {
    refusal_->setText(QString::fromStdString(kv::common::LoadResString(35412)));
    return;
  }
  refusal_->clear();
  stepLast_ = false;
  setting_ = true;
  step_->setText(QString::number(tables::StepFromCount(facts_, n, perSegment_->isChecked())));
  setting_ = false;
}

void FieldTableRowsDialog::OnStepChanged() {
  if (setting_) return;
  bool ok = false;
  const double x = step_->text().toDouble(&ok);
  // Written as a negated comparison so that "nan" is refused along with zero and negative steps,
  // since comparing it with anything is false.
  if (!ok || !(x > 0)) {
    refusal_->setText(QString::fromStdString(kv::common::LoadResString(35411)));
    return;
  }
  refusal_->clear();
  stepLast_ = true;
  setting_ = true;
  count_->setText(QString::number(std::max(2u, tables::CountFromStep(facts_, x, perSegment_->isChecked()))));
  setting_ = false;
}

// Checks both edits before it changes the table, so a refusal leaves the table untouched and the
// dialog open with the focus on the wrong edit. Both must be valid although one rule leads,
// because both values are stored.
bool FieldTableRowsDialog::Apply() {
  bool okCount = false, okStep = false;
  const double n = count_->text().toDouble(&okCount), x = step_->text().toDouble(&okStep);
  if (!okCount || n < 2) {
    refusal_->setText(QString::fromStdString(kv::common::LoadResString(35412)));
    count_->setFocus();
    return false;
  }
  if (!okStep || !(x > 0)) {
    refusal_->setText(QString::fromStdString(kv::common::LoadResString(35411)));
    step_->setFocus();
    return false;
  }
  tables::FieldTable& t = *table_->Table();
  // Only the three bits of the row rule are cleared and set again; the title and width flags,
  // which the columns dialog owns, share the same word and must survive.
  t.flags &= ~(tables::TableFlags::kByStep | tables::TableFlags::kCountPerSegment | tables::TableFlags::kStepAtSegmentEnds);
  if (stepLast_) t.flags |= tables::TableFlags::kByStep;
  if (perSegment_->isChecked()) t.flags |= tables::TableFlags::kCountPerSegment;
  if (ends_->isChecked()) t.flags |= tables::TableFlags::kStepAtSegmentEnds;
  t.rowStep = x;
  t.rowCount = static_cast<int>(n);
  table_->Rebuild();
  return true;
}

// Lists the columns the contour offers, in the table's order, with a check mark for each visible
// one. Nothing reaches the table until Apply.
FieldTableColumnsDialog::FieldTableColumnsDialog(FieldTableView* table, QWidget* parent) : QDialog(parent), table_(table) {
  setObjectName(QStringLiteral("table-columns-dialog"));
  setWindowTitle(QStringLiteral("Columns"));
  tables::FieldTable& t = *table->Table();
  const ResultsDocument& doc = t.Document();
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  const std::uint64_t available = t.AvailableColumns(table->Contour());
  for (int p = 0; p < t.Order().Count(); ++p) {
    const int id = t.Order().At(p);
    // Columns without data are left out, and Apply walks only the listed ones, so the visibility
    // bits of the others keep their values.
    if (!(available & (std::uint64_t{1} << id))) continue;
    std::string text;
    // Ids from 5 on are quantities, numbered from zero: id 12 is quantity 7. The smaller ids take
    // name and symbol from the resource line of their number, with the coordinate markers filled
    // in for the document's geometry and unit.
    if (id >= 5) {
      text = doc.GetQuantityName(id - 5) + " " + doc.GetQuantitySymbol(id - 5);
    } else {
      text = kv::common::GetLine(kv::common::LoadResString(35058), id) + " " +
             kv::common::ExpandCoordinateMarkersFor(kv::common::GetLine(kv::common::LoadResString(35059), id),
                                                    static_cast<int>(doc.Descriptor().geometryClass), doc.DisplayPolar(),
                                                    doc.LengthUnit());
    }
    auto* item = new QListWidgetItem(Stripped(text), list_);
    // The id travels with the item, since left-out columns make the list index differ from both
    // the id and the position.
    item->setData(Qt::UserRole, id);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState((t.visibleColumns & (std::uint64_t{1} << id)) ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(list_);
  name_ = new QCheckBox(QStringLiteral("Names"), this);
  symbol_ = new QCheckBox(QStringLiteral("Symbols"), this);
  unit_ = new QCheckBox(QStringLiteral("Units"), this);
  widthFromTitle_ = new QCheckBox(QStringLiteral("Width from the titles"), this);
  name_->setChecked(t.flags & tables::TableFlags::kName);
  symbol_->setChecked(t.flags & tables::TableFlags::kSymbol);
  unit_->setChecked(t.flags & tables::TableFlags::kUnit);
  widthFromTitle_->setChecked(t.flags & tables::TableFlags::kWidthFromTitle);
  for (QCheckBox* c : {name_, symbol_, unit_, widthFromTitle_}) layout->addWidget(c);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  layout->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, [this] {
    Apply();
    accept();
  });
}

// Turns check marks into mask bits one at a time. With a mask of binary 1011, clearing the item of
// id 1 leaves 1001. The flags outside the four handled here are kept, and RefreshColumns is enough
// because the rows do not change.
void FieldTableColumnsDialog::Apply() {
  tables::FieldTable& t = *table_->Table();
  for (int i = 0; i < list_->count(); ++i) {
    const std::uint64_t bit = std::uint64_t{1} << list_->item(i)->data(Qt::UserRole).toInt();
    if (list_->item(i)->checkState() == Qt::Checked)
      t.visibleColumns |= bit;
    else
      t.visibleColumns &= ~bit;
  }
  t.flags &= ~(tables::TableFlags::kName | tables::TableFlags::kSymbol | tables::TableFlags::kUnit | tables::TableFlags::kWidthFromTitle);
  if (name_->isChecked()) t.flags |= tables::TableFlags::kName;
  if (symbol_->isChecked()) t.flags |= tables::TableFlags::kSymbol;
  if (unit_->isChecked()) t.flags |= tables::TableFlags::kUnit;
  if (widthFromTitle_->isChecked()) t.flags |= tables::TableFlags::kWidthFromTitle;
  table_->RefreshColumns();
}

// Asks for a distance along the contour and offers the one inserted last. The dialog closes on OK
// only if the table took the row.
FieldTableInsertDialog::FieldTableInsertDialog(FieldTableView* table, QWidget* parent) : QDialog(parent), table_(table) {
  setObjectName(QStringLiteral("table-insert-dialog"));
  setWindowTitle(QStringLiteral("Insert Row"));
  tables::FieldTable& t = *table->Table();
  length_ = tables::RowRuleFactsOf(table->Contour()).length;
  auto* layout = new QVBoxLayout(this);
  char line[256];
  const std::string length = kv::common::FormatNumberOfKind(length_, 0, true, false);
  std::snprintf(line, sizeof line, kv::common::LoadResString(35409).c_str(), length.c_str(),
                kv::common::GetLengthUnitName(t.Document().LengthUnit()).c_str());
  layout->addWidget(new QLabel(QString::fromStdString(line), this));
  auto* form = new QFormLayout;
  distance_ = new QLineEdit(QString::number(t.insertDistance), this);
  distance_->setObjectName(QStringLiteral("distance"));
  form->addRow(QStringLiteral("Distance"), distance_);
  layout->addLayout(form);
  refusal_ = new QLabel(this);
  refusal_->setObjectName(QStringLiteral("refusal"));
  layout->addWidget(refusal_);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancel"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] {
    if (Apply()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // ReadDistance writes its own refusal, so typing only has to clear the text once the input is
  // good. The value read is dropped here; Apply reads it again.
  connect(distance_, &QLineEdit::textEdited, this, [this] {
    double d = 0;
    if (ReadDistance(&d)) refusal_->clear();
  });
  distance_->selectAll();
  distance_->setFocus();
}

QString FieldTableInsertDialog::Refusal() const { return refusal_->text(); }

// Reads the typed distance and shows why it is refused. The output is written only on success, so
// a caller must look at the result before using it.
bool FieldTableInsertDialog::ReadDistance(double* distance) {
  bool ok = false;
  const double d = distance_->text().trimmed().toDouble(&ok);
  // Holds the resource number of the first check that fails, 0 when none does. Infinite values and
  // "nan" count as no number. For a length of 10 the upper limit is 10.00001: 10.000005 passes and
  // is cut back to 10, 10.1 is refused.
  unsigned refused = 0;
  if (!ok || !std::isfinite(d)) refused = 61713;
  else if (d < 0) refused = 35413;
  // The length as shown (rounded) counts as the end of the contour.
  else if (d > length_ * (1 + 1e-6)) refused = 35414;
  if (refused != 0) {
    refusal_->setText(QString::fromStdString(kv::common::LoadResString(refused)));
    return false;
  }
  *distance = std::min(d, length_);
  return true;
}

bool FieldTableInsertDialog::Apply() {
  double d = 0;
  if (!ReadDistance(&d)) {
    distance_->setFocus();
    return false;
  }
  std::string why;
  // The table can still refuse a distance that lies within the contour; its reason is shown and
  // the dialog stays open.
  if (!table_->InsertRowAt(d, &why)) {
    refusal_->setText(QString::fromStdString(why));
    distance_->setFocus();
    return false;
  }
  // Stored only after the row is in, so a refused value is not offered the next time.
  table_->Table()->insertDistance = d;
  refusal_->clear();
  return true;
}

// ---------------------------------------------------------------------------------------------
// The time table

TimeTableView::TimeTableView() {
  setObjectName(QStringLiteral("time-table"));
  beginDrag = [this](int, bool) {
    if (GetSelectedCount() > 0) DragRows(this, DragData());
  };
}
TimeTableView::~TimeTableView() = default;

kv::doc::Frame* TimeTableView::GetParentFrame() const { return FrameAbove(this); }

// Has to come before Setup, because the methods that fill the list return at once without a table.
// The document is only pointed to, not owned.
void TimeTableView::Attach(ResultsDocument& doc) {
  doc_ = &doc;
  table_ = std::make_unique<tables::TimeTable>(doc);
}

// Brings table, tool bar and list to a given state. The point is set in contour mode too, so that
// it is there when the user goes back to points. Contour mode without a field view that has a
// contour falls back to point mode.
void TimeTableView::Setup(int mode, float x, float y, int integral, FieldView* field) {
  if (table_ == nullptr) return;
  table_->SetPoint(x, y, true);
  integral_ = integral;
  if (field == nullptr) field = ContourSource();
  if (mode == tables::TimeTable::kContour && field != nullptr)
    table_->SetContour(field->ContourOf(), integral);
  else
    table_->SetPointMode();
  // The frame is told the mode the table really took, which can differ from the one asked for
  // after the fallback above.
  if (auto* frame = dynamic_cast<TimeTableFrame*>(GetParentFrame())) {
    frame->ShowPoint(x, y);
    frame->ShowMode(table_->TableMode());
  }
  RefillIntegrals();
  Rebuild();
}

// Finds the first field view of the document whose contour has a branch, or null. It is searched
// at each use and not remembered, since field views can close and contours can be cleared while
// this window stays open.
FieldView* TimeTableView::ContourSource() const {
  if (doc_ == nullptr) return nullptr;
  for (kv::doc::View* v : doc_->Views())
    if (auto* f = dynamic_cast<FieldView*>(v))
      if (f->ContourOf().BranchCount() > 0) return f;
  return nullptr;
}

void TimeTableView::RefillIntegrals() {
  auto* frame = dynamic_cast<TimeTableFrame*>(GetParentFrame());
  if (frame == nullptr || doc_ == nullptr) return;
  FieldView* field = ContourSource();
  // The list is made for the contour of the moment, or with a null contour when there is none.
  // Passing integral_ lets the frame choose the same entry again.
  frame->ShowIntegrals(tables::MakeIntegralList(*doc_, field != nullptr ? &field->ContourOf() : nullptr), integral_);
}

// Unlike Setup, this stays in contour mode when no contour exists and hands the table an empty
// one. Calling it again with the mode unchanged takes the contour afresh, which OnUpdate and
// SelectIntegral make use of.
void TimeTableView::SetMode(int mode) {
  if (table_ == nullptr) return;
  if (mode == tables::TimeTable::kContour) {
    // Without a contour the table says so in its one row.
    FieldView* field = ContourSource();
    table_->SetContour(field != nullptr ? field->ContourOf() : values::Contour{}, integral_);
  } else {
    table_->SetPointMode();
  }
  Rebuild();
}

void TimeTableView::SelectIntegral(int id) {
  // The choice is remembered in point mode as well and takes effect when contour mode is turned
  // on; only in contour mode does the table have to be computed now.
  integral_ = id;
  if (table_ != nullptr && table_->TableMode() == tables::TimeTable::kContour) SetMode(tables::TimeTable::kContour);
}

void TimeTableView::Rebuild() {
  if (table_ == nullptr) return;
  table_->Rebuild();
  // The columns depend on the mode and the integral, so they are removed along with the rows and
  // made again from the table's own list.
  DeleteAllItems();
  while (GetColumnCount() > 0) DeleteColumn(0);
  const auto& columns = table_->Columns();
  for (std::size_t j = 0; j < columns.size(); ++j)
    InsertColumn(static_cast<int>(j), QString::fromStdString(columns[j].title), j == 0 ? kv::gui::LVCFMT_LEFT : kv::gui::LVCFMT_RIGHT,
                 columns.size() == 1 ? 300 : 100);
  // The texts are copied into the list, unlike in the field table, so a change in the table object
  // shows only after another Rebuild. Each row needs at least one cell, as the first one creates
  // the list item.
  const auto& cells = table_->Cells();
  for (std::size_t r = 0; r < cells.size(); ++r) {
    InsertItem(static_cast<int>(r), QString::fromStdString(cells[r][0]));
    for (std::size_t j = 1; j < cells[r].size(); ++j) SetItemText(static_cast<int>(r), static_cast<int>(j), QString::fromStdString(cells[r][j]));
  }
  for (int j = 0; j < GetColumnCount(); ++j) SetColumnWidth(j, kv::gui::LVSCW_AUTOSIZE_USEHEADER);
}

void TimeTableView::OnUpdate(kv::doc::View*, long hint, const kv::doc::HintObject&) {
  if (table_ == nullptr || ResultsHints::Flags(hint) == ResultsHints::kFirstPass) return;
  const long code = hint & 0xFF;
  // Code 5, on which the field table moves its time box, leaves this table alone: its rows run
  // over the times and do not depend on the current one.
  if (code == 0 || code == 5) return;
  if (code == 6 && table_->TableMode() == tables::TimeTable::kContour) return;
  // The list follows the field view's contour; so do the integrals in contour mode.
  RefillIntegrals();
  // Going through SetMode copies the field view's contour again; Rebuild alone would compute with
  // the copy the table already holds.
  if (table_->TableMode() == tables::TimeTable::kContour) return SetMode(tables::TimeTable::kContour);
  Rebuild();
}

std::vector<std::size_t> TimeTableView::SelectedRows() const { return Selected(*this); }

std::string TimeTableView::SelectionText(tables::TextFormat format) const {
  return table_ != nullptr ? table_->SelectionText(SelectedRows(), format) : std::string();
}

void TimeTableView::ShowContextMenu(QPoint global) {
  // The items are enabled by the view's update handlers.
  kv::gui::PopupMenu menu(TableCommands::kTimeTableMenu, this, "TimeTable");
  if (menu.Loaded()) menu.Track(global);
}

void TimeTableView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    const int row = indexAt(event->pos()).row();
    if (row >= 0 && GetItemState(row, kv::gui::LVIS_SELECTED) == 0) {
      for (int r = 0; r < GetItemCount(); ++r) SetItemState(r, r == row ? unsigned{kv::gui::LVIS_SELECTED} : 0u, kv::gui::LVIS_SELECTED);
    }
    ShowContextMenu(event->globalPos());
    return;
  }
  ListCtrl::mousePressEvent(event);
}

QMimeData* TimeTableView::DragData() const {
  return DragMimeData(SelectionText(tables::TextFormat::kText), SelectionText(tables::TextFormat::kCsv));
}

void TimeTableView::OnExport() {
  if (table_ == nullptr) return;
  ExportThroughDialog(GetDocument(), [this](const std::filesystem::path& path) { return Export(path); });
}

void TimeTableView::OnFieldCommand(kv::doc::CommandId id) {
  // This window has no field view of its own, so the command goes to the first one with a contour.
  // Without one it has no effect, and OnUpdateFieldCommand has disabled the item.
  if (FieldView* field = ContourSource()) field->OnCmdMsg(id, kv::doc::kCommandCode, nullptr, nullptr);
}

void TimeTableView::OnUpdateFieldCommand(kv::doc::CmdUI* ui) {
  FieldView* field = ContourSource();
  if (field == nullptr || !field->OnCmdMsg(ui->Id(), kv::doc::kUpdateCode, ui, nullptr)) ui->Enable(false);
}

void TimeTableView::OnTimePlot() {
  if (table_ == nullptr || doc_ == nullptr) return;
  // In contour mode with an integral chosen the plot gets that integral and the field view that
  // supplies the contour. Otherwise it is opened for the table's point, with -1 in place of an
  // integral.
  if (table_->TableMode() == tables::TimeTable::kContour && integral_ >= 0)
    OpenTimePlot(*doc_, 1, table_->X(), table_->Y(), integral_, ContourSource());
  else
    OpenTimePlot(*doc_, 0, table_->X(), table_->Y(), -1);
}

void TimeTableView::OnUpdateTimePlot(kv::doc::CmdUI* ui) { ui->Enable(doc_ != nullptr && doc_->HasTimeLayers()); }

void TimeTableView::Copy() { ToClipboard(SelectionText(tables::TextFormat::kText), SelectionText(tables::TextFormat::kCsv)); }

std::string TimeTableView::Export(const std::filesystem::path& path) const {
  if (table_ == nullptr) return "no table";
  return SaveText(path, table_->FileText());
}

void TimeTableView::OnSelectAll() { SelectAllRows(*this); }

void TimeTableView::OnAddinCommand(kv::doc::CommandId id) { RunResultsAddinCommand(id, ValuesCommands::kAddinViewKind); }

const kv::doc::CommandMap& TimeTableView::GetCommandMap() const {
  namespace C = TableCommands;
  // Cut runs the copy handler, since the rows here are computed and cannot be taken out. The two
  // time plot commands share one handler, which decides by the table's mode.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<TimeTableView>(kv::doc::View::GetCommandMap())
                                             .On(C::kSelectAll, &TimeTableView::OnSelectAll)
                                             .On(C::kCopy, &TimeTableView::OnCopy)
                                             .On(C::kCut, &TimeTableView::OnCopy)
                                             .OnUpdate(C::kCopy, &TimeTableView::OnUpdateRows)
                                             .OnUpdate(C::kCut, &TimeTableView::OnUpdateRows)
                                             .OnUpdate(C::kSelectAll, &TimeTableView::OnUpdateRows)
                                             .On(C::kExport, &TimeTableView::OnExport)
                                             .OnUpdate(C::kExport, &TimeTableView::OnUpdateRows)
                                             .OnRange(FieldCommands::kXYPlot, FieldCommands::kXYPlot, &TimeTableView::OnFieldCommand)
                                             .OnUpdate(FieldCommands::kXYPlot, &TimeTableView::OnUpdateFieldCommand)
                                             .OnRange(FieldCommands::kFieldTable, FieldCommands::kFieldTable, &TimeTableView::OnFieldCommand)
                                             .OnUpdate(FieldCommands::kFieldTable, &TimeTableView::OnUpdateFieldCommand)
                                             .On(FieldCommands::kTimePlot, &TimeTableView::OnTimePlot)
                                             .On(FieldCommands::kTimePlotAll, &TimeTableView::OnTimePlot)
                                             .OnUpdateRange(FieldCommands::kTimePlot, FieldCommands::kTimePlotAll, &TimeTableView::OnUpdateTimePlot)
                                             .OnRange(ValuesCommands::kAddinFirst, ValuesCommands::kAddinLast, &TimeTableView::OnAddinCommand);
  return map;
}

// ---------------------------------------------------------------------------------------------
// The time table's frame

TimeTableFrame::TimeTableFrame() { SetTitlePrefix("Time Table"); }

// The base class makes the view first; the tool bar is added only when that has worked. The edits
// and boxes are null until then, which is why ShowMode, ShowIntegrals and ShowPoint test for it.
bool TimeTableFrame::Create(const kv::doc::CreateContext& context) {
  if (!CFloatFrame::Create(context)) return false;
  auto* bar = new QToolBar(QStringLiteral("Time table"), this);
  bar->setObjectName(QStringLiteral("time-table-toolbar"));
  bar->setMovable(false);
  mode_ = new QComboBox(bar);
  mode_->setObjectName(QStringLiteral("time-table-mode"));
  // The index of an entry is used directly as the table's mode and compared with kPoint and
  // kContour, so the order of these entries must follow those constants.
  mode_->addItems({QStringLiteral("Point"), QStringLiteral("Contour")});
  bar->addWidget(mode_);
  bar->addWidget(new QLabel(QStringLiteral("X = "), bar));
  x_ = new QLineEdit(bar);
  x_->setObjectName(QStringLiteral("time-table-x"));
  bar->addWidget(x_);
  bar->addWidget(new QLabel(QStringLiteral("Y = "), bar));
  y_ = new QLineEdit(bar);
  y_->setObjectName(QStringLiteral("time-table-y"));
  bar->addWidget(y_);
  QAction* apply = bar->addAction(QStringLiteral("Apply"));
  QObject::connect(apply, &QAction::triggered, this, [this] { ApplyPoint(); });
  QObject::connect(x_, &QLineEdit::returnPressed, this, [this] { ApplyPoint(); });
  QObject::connect(y_, &QLineEdit::returnPressed, this, [this] { ApplyPoint(); });
  integrals_ = new QComboBox(bar);
  integrals_->setObjectName(QStringLiteral("time-table-integrals"));
  integrals_->setMaxVisibleItems(10);
  integrals_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  bar->addWidget(integrals_);
  refusal_ = new QLabel(bar);
  refusal_->setObjectName(QStringLiteral("time-table-refusal"));
  bar->addWidget(refusal_);
  addToolBar(Qt::TopToolBarArea, bar);
  // This signal also comes when code sets the index, so filling_ marks such changes. Without that
  // test ShowMode, called from Setup, would lead back into SetMode and compute the table an extra
  // time.
  QObject::connect(mode_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int mode) {
    if (filling_ || View() == nullptr) return;
    integrals_->setEnabled(mode == tables::TimeTable::kContour);
    View()->SetMode(mode);
    // Back to points: the typed point, when it is one.
    if (mode == tables::TimeTable::kPoint) ApplyPoint();
  });
  QObject::connect(integrals_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
    if (filling_ || View() == nullptr || i < 0) return;
    View()->SelectIntegral(integrals_->itemData(i).toInt());
  });
  return true;
}

void TimeTableFrame::ShowMode(int mode) {
  if (mode_ == nullptr) return;
  filling_ = true;
  mode_->setCurrentIndex(mode);
  integrals_->setEnabled(mode == tables::TimeTable::kContour);
  filling_ = false;
}

// Fills the box anew and chooses the entry with the given id. For ids 3, 7 and 9 and the id 7, one
// entry is present when the match is found, so index 1 is chosen. An id that is not listed shows
// the first entry.
void TimeTableFrame::ShowIntegrals(const std::vector<tables::IntegralListEntry>& list, int id) {
  if (integrals_ == nullptr) return;
  // Clearing and refilling change the current index several times; the flag keeps those changes
  // from reaching SelectIntegral as if the user had chosen.
  filling_ = true;
  integrals_->clear();
  int chosen = 0;
  for (const tables::IntegralListEntry& e : list) {
    if (e.id == id) chosen = integrals_->count();
    integrals_->addItem(QString::fromStdString(e.text), e.id);
  }
  integrals_->setCurrentIndex(chosen);
  filling_ = false;
}

void TimeTableFrame::ShowPoint(float x, float y) {
  if (x_ == nullptr) return;
  x_->setText(QString::fromStdString(kv::common::FormatNumberOfKind(x, 0, true, false)));
  y_->setText(QString::fromStdString(kv::common::FormatNumberOfKind(y, 0, true, false)));
}

// Takes the typed point into the table, in three steps: both texts must be numbers, the table must
// accept the point, and only then is the list rebuilt in point mode. On failure the label says why
// and the list keeps its contents.
void TimeTableFrame::ApplyPoint() {
  TimeTableView* view = View();
  if (view == nullptr || view->Table() == nullptr) return;
  bool okX = false, okY = false;
  const float x = x_->text().toFloat(&okX), y = y_->text().toFloat(&okY);
  if (!okX || !okY) {
    // The typed text stays, the wrong edit gets the focus with its text selected.
    QLineEdit* wrong = okX ? y_ : x_;
    refusal_->setText(QStringLiteral("Type a number."));
    wrong->setFocus();
    wrong->selectAll();
    return;
  }
  // A point the table refuses is reported with the texts as typed, not as rounded numbers, so the
  // user recognises the input.
  if (!view->Table()->SetPoint(x, y, false)) {
    char line[512];
    std::snprintf(line, sizeof line, kv::common::LoadResString(35493).c_str(), x_->text().toStdString().c_str(),
                  y_->text().toStdString().c_str());
    refusal_->setText(QString::fromUtf8(line));
    return;
  }
  refusal_->clear();
  view->Table()->SetPointMode();
  view->Rebuild();
}

// ---------------------------------------------------------------------------------------------
// Opening

void RegisterTableClasses() {
  // The static makes the registration run once, however many windows are opened. It has to happen
  // before RuntimeClass::Find is asked for a view class, so both opening paths call it first.
  static const bool once = [] {
    kv::doc::RuntimeClass::Register<FieldTableView>(kFieldTableClass);
    kv::doc::RuntimeClass::Register<TimeTableView>(kTimeTableClass);
    return true;
  }();
  (void)once;
}

namespace {

// A table frame of its own on a field view's contour, shown and active; the columns, title
// flags and row rules taken from another table when given.
FieldTableFrame* NewFieldTableWindow(FieldView& owner, const tables::FieldTable* from) {
  RegisterTableClasses();
  auto* frame = new FieldTableFrame;
  kv::doc::CreateContext context;
  context.document = owner.Results();
  context.viewClass = kv::doc::RuntimeClass::Find(kFieldTableClass);
  // A frame that could not be created, or that got no view of the right class, is deleted here
  // because nobody else holds it yet.
  if (!frame->Create(context) || frame->View() == nullptr) {
    delete frame;
    return nullptr;
  }
  FieldTableView* view = frame->View();
  // The order matters: SetOwner makes the table object, the settings go into it, and
  // OnInitialUpdate then builds the columns and rows from them. Settings copied after that would
  // stay without effect until the next rebuild.
  view->SetOwner(&owner);
  if (from != nullptr && view->Table() != nullptr) {
    view->Table()->flags = from->flags;
    view->Table()->rowCount = from->rowCount;
    view->Table()->rowStep = from->rowStep;
    view->Table()->visibleColumns = from->visibleColumns;
  }
  view->OnInitialUpdate();
  frame->OnUpdateFrameTitle(true);
  frame->ActivateFrame();
  return frame;
}

}  // namespace

// Keeps to one window per field view: an open one is brought to the front as it is, without being
// rebuilt. Returns null when the view has no results or its contour no branch.
FieldTableFrame* OpenFieldTable(FieldView& owner) {
  ResultsDocument* doc = owner.Results();
  if (doc == nullptr || owner.ContourOf().BranchCount() == 0) return nullptr;
  for (kv::doc::View* v : doc->Views())
    if (auto* table = dynamic_cast<FieldTableView*>(v))
      if (table->Owner() == &owner)
        if (auto* frame = dynamic_cast<FieldTableFrame*>(table->GetParentFrame())) {
          frame->ActivateFrame();
          return frame;
        }
  return NewFieldTableWindow(owner, nullptr);
}

bool FieldTableFrame::Create(const kv::doc::CreateContext& context) {
  if (!CFloatFrame::Create(context)) return false;
  namespace C = TableCommands;
  // The cast gives null for a document of another class; the tool bar accepts that and then leaves
  // its time box hidden.
  toolBar_ = new PlotToolBar(*this, dynamic_cast<ResultsDocument*>(context.document),
                             {{"Insert row", C::kInsertRow, false},
                              {"Rows", C::kRowsDialog, false},
                              {"Columns", C::kColumnsDialog, false},
                              {"Copy", C::kCopy, false},
                              {"Export", C::kExport, false},
                              {"XY plot", FieldCommands::kXYPlot, false}});
  addToolBar(Qt::TopToolBarArea, toolBar_);
  return true;
}

void FieldTableFrame::OnIdleUpdateCmdUI() {
  // The base class updates its own items first, then the buttons follow, so that they change with
  // the selection without a click on them.
  CFloatFrame::OnIdleUpdateCmdUI();
  if (toolBar_ != nullptr) toolBar_->UpdateButtons();
}

// Opens a second table on the same field view with this one's columns, flags and row rule. It goes
// straight to the creating function, as OpenFieldTable would only activate the window already
// open. Rows inserted or deleted by hand are not carried over.
FieldTableFrame* FieldTableFrame::OpenNewWindow() {
  FieldTableView* from = View();
  if (from == nullptr || from->Owner() == nullptr || from->Table() == nullptr) return nullptr;
  return NewFieldTableWindow(*from->Owner(), from->Table());
}

const kv::doc::CommandMap& FieldTableFrame::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<FieldTableFrame>(CFloatFrame::GetCommandMap())
                                             .On(TableCommands::kNewWindow, &FieldTableFrame::OnNewWindow);
  return map;
}

// Uses the document's first time table when there is one and creates it otherwise. Setup runs in
// both cases, so a window already open loses its point, mode and integral to the ones given here.
TimeTableView* OpenTimeTable(ResultsDocument& doc, int mode, float x, float y, int integral, FieldView* field) {
  TimeTableView* view = nullptr;
  // The cast result is assigned on each turn, so view is null after the loop unless the break was
  // reached.
  for (kv::doc::View* v : doc.Views())
    if ((view = dynamic_cast<TimeTableView*>(v)) != nullptr) break;
  if (view == nullptr) {
    RegisterTableClasses();
    auto* frame = new TimeTableFrame;
    kv::doc::CreateContext context;
    context.document = &doc;
    context.viewClass = kv::doc::RuntimeClass::Find(kTimeTableClass);
    if (!frame->Create(context) || frame->View() == nullptr) {
      delete frame;
      return nullptr;
    }
    view = frame->View();
    // The table object must exist before Setup below, which would otherwise return without doing
    // anything.
    view->Attach(doc);
    frame->OnUpdateFrameTitle(true);
  }
  if (auto* frame = dynamic_cast<TimeTableFrame*>(view->GetParentFrame())) frame->ActivateFrame();
  view->Setup(mode, x, y, integral, field);
  return view;
}

}  // namespace kv::post::gui

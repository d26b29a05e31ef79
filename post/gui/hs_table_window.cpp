/*
 * Shows the values along a field picture's contour as a table in a frame of its own, and lets the
 * user change, copy and export the rows. OpenHsTable ties a table to one field view: it creates
 * the frame, sets the source and only then fills the columns and rows, because these come from the
 * source's results. The view keeps its own copy of the contour and an HsTable; the list items ask
 * a callback for their text. Changes reach it as hints in OnUpdate and mostly end in Refill, which
 * rebuilds contour, rows and items together. Item r of the list must stay row r of the HsTable.
 */
#include "post/gui/hs_table_window.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "common/resource_texts.h"
#include "platform/base/io/atomic_file.h"
#include "platform/doc/runtime_class.h"
#include "platform/doc/strings.h"
#include "platform/gui/clipboard.h"
#include "post/gui/hs_field_frame.h"
#include "post/gui/hs_field_view.h"

namespace kv::post::gui {

namespace {

// The key that RegisterHsTableClasses registers the view under and OpenHsTable looks it up by.
constexpr const char* kHsTableClass = "HsTableView";

// Takes its text by value because the markup is stripped in place.
QString Stripped(std::string text) {
  kv::common::StripLabelMarkup(text);
  return QString::fromStdString(text);
}

// Starts at the parent, so a widget is never its own answer. Returns null when no frame lies
// above, which callers have to check.
kv::doc::Frame* FrameAbove(const QWidget* w) {
  for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(p)) return frame;
  return nullptr;
}

}  // namespace

HsTableView::HsTableView() {
  setObjectName(QStringLiteral("hs-table"));
  // Gives a cell's text when the list asks for it. No table, an empty contour, a row out of range
  // or a hidden column gives an empty text.
  getDispInfo = [this](int row, int column) -> QString {
    if (table_ == nullptr || contour_.BranchCount() == 0 || row < 0 || static_cast<std::size_t>(row) >= table_->Rows().size())
      return {};
    // The list counts columns by position, while the mask and the computed values go by id; IdAt
    // turns one into the other.
    const int id = table_->IdAt(column);
    // Bit id of the mask says whether the column is shown: id 3 tests the value 8. The 64-bit one
    // is needed for ids from 32 up.
    if (!(table_->shownMask & (std::uint64_t{1} << id))) return {};
    // A row's values are computed all at once and kept, so drawing its cells one after another
    // computes them once. Whatever changes the rows must set cachedRow_ back to -1, or old values
    // would show under the new row.
    if (cachedRow_ != row) {
      cached_ = table_->ComputeRowValues(contour_, table_->Rows()[static_cast<std::size_t>(row)]);
      cachedRow_ = row;
    }
    return QString::fromStdString(HsTable::CellText(cached_[static_cast<std::size_t>(id)]));
  };
}

HsTableView::~HsTableView() = default;

kv::doc::Frame* HsTableView::GetParentFrame() const { return FrameAbove(this); }

// Builds the table for the kind of results the source shows; with neither kind table_ stays null
// and the other methods do nothing. Only the eddy results bring a displayed component. The list is
// not filled here: OnInitialUpdate has to follow.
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

// Without a table it returns at once, so a call before SetSource adds no columns. The columns
// start at width 0 and get their real width when Refill reaches RefreshColumns.
void HsTableView::OnInitialUpdate() {
  if (table_ == nullptr) return;
  if (source_ != nullptr) contour_.CopyFrom(source_->ContourOf());
  for (int p = 0; p < table_->ColumnCount(); ++p)
    InsertColumn(p, Stripped(table_->ColumnHeader(table_->IdAt(p))), p == 0 ? kv::gui::LVCFMT_LEFT : kv::gui::LVCFMT_RIGHT, 0);
  Refill();
}

// Brings contour, rows and list items up to date with the source. Returns false if there is no
// table or the contour gives no rows; in the second case it also asks the frame to close.
bool HsTableView::Refill() {
  if (table_ == nullptr) return false;
  // Starts from an empty contour, so that nothing of the old one is left when the source is gone.
  contour_ = values::Contour();
  if (source_ != nullptr) contour_.CopyFrom(source_->ContourOf());
  DeleteAllItems();
  cachedRow_ = -1;
  // The closing is queued because callers such as OnUpdate are still running in this view. With
  // the view as context, Qt drops the call if the view is destroyed first.
  if (!table_->Refill(contour_)) {
    // No contour to follow: the window closes.
    if (auto* frame = GetParentFrame()) QMetaObject::invokeMethod(this, [frame] { frame->DestroyFrame(); }, Qt::QueuedConnection);
    return false;
  }
  // One item per row in the same order, which lets the callback use the item index as the row
  // index.
  for (std::size_t r = 0; r < table_->Rows().size(); ++r)
    InsertCallbackItem(static_cast<int>(r), static_cast<int>(table_->Rows()[r].image));
  RefreshColumns();
  return true;
}

void HsTableView::RefreshColumns() {
  if (table_ == nullptr) return;
  const int automatic = (table_->flags & HsTableFlags::kWidthFromHeader) ? int{kv::gui::LVSCW_AUTOSIZE_USEHEADER}
                                                                          : int{kv::gui::LVSCW_AUTOSIZE};
  // A hidden column stays in the list at width 0 instead of being removed, so positions keep
  // matching IdAt.
  for (int p = 0; p < table_->ColumnCount(); ++p) {
    const int id = table_->IdAt(p);
    SetColumnTitle(p, Stripped(table_->ColumnHeader(id)));
    SetColumnWidth(p, (table_->shownMask & (std::uint64_t{1} << id)) ? automatic : 0);
  }
  viewport()->update();
}

// Places a row at a distance along the contour and makes it the only selected one. If the distance
// has no place in the results, the list is left as it was and the reason goes to why, which may be
// null.
bool HsTableView::InsertRowAt(double distance, std::string* why) {
  if (table_ == nullptr) return false;
  const auto placed = table_->InsertRow(contour_, distance);
  if (!placed) {
    if (why != nullptr) *why = "No block of the results lies at that distance along the contour.";
    return false;
  }
  const int index = static_cast<int>(placed->first);
  // Rows after the new one move down by one, so the kept values may belong to another row.
  cachedRow_ = -1;
  for (int r = 0; r < GetItemCount(); ++r) SetItemState(r, 0, kv::gui::LVIS_SELECTED);
  // The second member tells whether a row was added; if not, the existing row at that index is
  // just selected. The item must exist before its state is set below.
  if (placed->second) InsertCallbackItem(index, static_cast<int>(HsRowImage::kInserted));
  SetItemState(index, kv::gui::LVIS_SELECTED | kv::gui::LVIS_FOCUSED, kv::gui::LVIS_SELECTED | kv::gui::LVIS_FOCUSED);
  EnsureVisible(index);
  return true;
}

// Each search starts after the last hit, so the indices come out in ascending order.
// DeleteSelectedRows depends on that.
std::vector<std::size_t> HsTableView::SelectedRows() const {
  std::vector<std::size_t> rows;
  for (int r = GetNextItem(-1, kv::gui::LVNI_SELECTED); r >= 0; r = GetNextItem(r, kv::gui::LVNI_SELECTED))
    rows.push_back(static_cast<std::size_t>(r));
  return rows;
}

void HsTableView::DeleteSelectedRows() {
  if (table_ == nullptr) return;
  const std::vector<std::size_t> rows = SelectedRows();
  const int first = rows.empty() ? 0 : static_cast<int>(rows.front());
  // Deletes from the back so the remaining indices stay right: with rows 2 and 5 selected,
  // removing 2 first would turn row 5 into row 4.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) DeleteItem(static_cast<int>(*it));
  table_->DeleteRows(rows);
  cachedRow_ = -1;
  // Selects the row that moved into the first gap, or the last row if the gap was at the end:
  // deleting rows 4 and 5 of 6 leaves 4 rows, and min(4, 3) selects row 3.
  if (GetItemCount() > 0) SetItemState(std::min(first, GetItemCount() - 1), kv::gui::LVIS_SELECTED, kv::gui::LVIS_SELECTED);
}

std::string HsTableView::SelectionText(HsTextFormat format) const {
  return table_ != nullptr ? table_->SelectionText(contour_, SelectedRows(), format) : std::string();
}

// Offers the selected rows both as plain text and as CSV, so the receiving program can take the
// form it knows. Both texts are made now; later changes to the table do not alter what was copied.
void HsTableView::Copy() {
  auto* source = new kv::gui::DataSource;
  source->CacheData(QStringLiteral("text/plain"), QByteArray::fromStdString(SelectionText(HsTextFormat::kText)));
  source->CacheData(QString::fromStdString(kv::gui::MimeTypeForFormatName("Csv")),
                    QByteArray::fromStdString(SelectionText(HsTextFormat::kCsv)));
  kv::gui::DataSource::SetClipboard(source);
}

// Returns an empty string on success and the reason otherwise; OnSaveAs relies on this. The whole
// text is built before any file is written.
std::string HsTableView::Export(const std::filesystem::path& path) const {
  if (table_ == nullptr) return "no table";
  const std::string text = table_->FileText(contour_);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return kv::base::WriteFileAtomically(path, {bytes, text.size()});
}

// Applies to harmonic results only. An unchanged component returns early, which spares a refill
// when the same choice arrives again from the toolbar or from a hint.
void HsTableView::SetComponent(int component) {
  if (table_ == nullptr || !table_->Harmonic() || table_->component == component) return;
  table_->component = component;
  if (auto* frame = dynamic_cast<HsTableFrame*>(GetParentFrame())) frame->ShowComponentImage(ComponentCommandId(component));
  Refill();
}

// Takes a position, not an id. Clearing the bit also makes the callback return no text for the
// column.
void HsTableView::HideColumnAt(int position) {
  if (table_ == nullptr) return;
  table_->shownMask &= ~(std::uint64_t{1} << table_->IdAt(position));
  RefreshColumns();
}

void HsTableView::OnSelectAll() {
  for (int r = 0; r < GetItemCount(); ++r) SetItemState(r, kv::gui::LVIS_SELECTED, kv::gui::LVIS_SELECTED);
}

void HsTableView::OnRowsDialog() {
  // The dialog's constructor reads the table's settings straight away, so it must not be opened
  // without one.
  if (table_ == nullptr) return;
  HsTableRowsDialog dialog(*this, this);
  dialog.exec();
}

void HsTableView::OnSaveAs() {
  if (table_ == nullptr || GetDocument() == nullptr) return;
  // Proposes the document's own path with the ending changed, as in motor.res becoming motor.txt.
  std::filesystem::path proposed = GetDocument()->GetPathName();
  proposed.replace_extension(".txt");
  const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Export the table"), QString::fromStdString(proposed.string()),
                                                    QStringLiteral("Text files (*.txt)"));
  // An empty name means the user cancelled.
  if (file.isEmpty()) return;
  const std::string failed = Export(file.toStdString());
  if (!failed.empty()) kv::doc::ReportFailure("The table could not be written to " + file.toStdString() + ": " + failed);
}

void HsTableView::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) {
  // The table acts on the second pass of the documents' hints.
  if (HsHints::Pass(hint) == HsHints::kFirstPass) return;
  switch (HsHints::Code(hint)) {
    case HsHints::kContour:
      // Other views of the same document send this hint too; only the contour of the table's own
      // source matters.
      if (sender == static_cast<kv::doc::View*>(source_.data())) Refill();
      break;
    case HsHints::kCoordinates:
    case HsHints::kTemperatureUnit:
    case HsHints::kTime: Refill(); break;
    case HsHints::kLengthUnit:
      // The step is a length, so it is converted with the unit: a factor of 1000 turns 0.02 into
      // 20 and the rows stay at the same places.
      if (const double* factor = object.As<double>(); factor != nullptr && table_ != nullptr) table_->step *= *factor;
      Refill();
      break;
    case HsHints::kPhase:
      // The frame's phase box follows a change made elsewhere before the values are computed
      // again.
      if (auto* frame = dynamic_cast<HsTableFrame*>(GetParentFrame()); frame != nullptr && source_ != nullptr && source_->Eddy())
        frame->ShowPhase(source_->Eddy()->GetPhase());
      Refill();
      break;
    case HsHints::kComponent:
      // A hint without a sender would equal a source that is gone, as both are null, so the source
      // is checked before it is used.
      if (sender == static_cast<kv::doc::View*>(source_.data()) && source_ != nullptr) SetComponent(source_->GetDisplayedComponent());
      break;
    default: break;
  }
}

const kv::doc::CommandMap& HsTableView::GetCommandMap() const {
  namespace C = HsTableCommands;
  // Built on the first call and shared by all table views. It extends the base view's map, so the
  // base commands keep working.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<HsTableView>(kv::doc::View::GetCommandMap())
                                             .On(C::kSelectAll, &HsTableView::OnSelectAll)
                                             .On(C::kCopy, &HsTableView::OnCopy)
                                             .On(C::kClear, &HsTableView::OnClear)
                                             .OnUpdate(C::kCopy, &HsTableView::OnUpdateSelection)
                                             .OnUpdate(C::kClear, &HsTableView::OnUpdateSelection)
                                             .On(C::kRowsDialog, &HsTableView::OnRowsDialog)
                                             .OnUpdate(C::kRowsDialog, &HsTableView::OnUpdateHasContour)
                                             .OnUpdate(C::kInsertRow, &HsTableView::OnUpdateHasContour)
                                             .On(C::kSaveAs, &HsTableView::OnSaveAs);
  return map;
}

// ---------------------------------------------------------------------------------------------
// The rows dialog

HsTableRowsDialog::HsTableRowsDialog(HsTableView& table, QWidget* parent) : QDialog(parent), table_(table) {
  setObjectName(QStringLiteral("hs-table-rows-dialog"));
  setWindowTitle(QStringLiteral("Rows"));
  // Requires a table; the caller has checked that there is one.
  HsTable& t = *table.Table();
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  count_ = new QLineEdit(QString::number(t.rowCount), this);
  step_ = new QLineEdit(QString::number(t.step), this);
  form->addRow(QStringLiteral("Count"), count_);
  form->addRow(QStringLiteral("Step"), step_);
  layout->addLayout(form);
  // The three buttons share the dialog as parent, which makes Qt keep them mutually exclusive.
  whole_ = new QRadioButton(QStringLiteral("Count over the whole contour"), this);
  perStretch_ = new QRadioButton(QStringLiteral("Count per stretch"), this);
  // The start choice tests the step flag first, then the per-stretch flag, and falls back to the
  // whole contour.
  byStep_ = new QRadioButton(QStringLiteral("By step"), this);
  (t.flags & HsTableFlags::kByStep ? byStep_ : t.flags & HsTableFlags::kCountPerStretch ? perStretch_ : whole_)->setChecked(true);
  ends_ = new QCheckBox(QStringLiteral("Rows at stretch ends"), this);
  ends_->setChecked(t.flags & HsTableFlags::kStepAtStretchEnds);
  for (QWidget* w : {static_cast<QWidget*>(whole_), static_cast<QWidget*>(perStretch_), static_cast<QWidget*>(byStep_),
                     static_cast<QWidget*>(ends_)})
    layout->addWidget(w);
  refusal_ = new QLabel(this);
  refusal_->setObjectName(QStringLiteral("refusal"));
  layout->addWidget(refusal_);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  layout->addWidget(ok);
  // A refused entry leaves the dialog open with the reason shown.
  connect(ok, &QPushButton::clicked, this, [this] {
    if (Apply()) accept();
  });
}

// Checks the entries, stores them in the table's settings and refills. Only the field of the
// chosen mode is checked and stored, so a bad text in the other one does not get in the way.
// Nothing is changed when it returns false.
bool HsTableRowsDialog::Apply() {
  bool okCount = false, okStep = false;
  const double n = count_->text().toDouble(&okCount), x = step_->text().toDouble(&okStep);
  const bool byStep = byStep_->isChecked();
  // Comparing with floor refuses fractions: 12.5 differs from 12, while 12 passes. 1 fails the
  // lower limit.
  if (!byStep && (!okCount || n < 2 || n != std::floor(n))) {
    refusal_->setText(QStringLiteral("The count must be a whole number of at least 2."));
    count_->setFocus();
    return false;
  }
  // Written as a negation so that a NaN is refused along with 0 and negative values.
  if (byStep && (!okStep || !(x > 0))) {
    refusal_->setText(QStringLiteral("The step must be greater than 0."));
    step_->setFocus();
    return false;
  }
  refusal_->clear();
  HsTable& t = *table_.Table();
  // All three flags are cleared first, so the old mode cannot mix with the new one. Rows at
  // stretch ends are set again only in step mode.
  t.flags &= ~(HsTableFlags::kByStep | HsTableFlags::kCountPerStretch | HsTableFlags::kStepAtStretchEnds);
  if (byStep) {
    t.step = x;
    t.flags |= HsTableFlags::kByStep;
    if (ends_->isChecked()) t.flags |= HsTableFlags::kStepAtStretchEnds;
  } else {
    t.rowCount = static_cast<int>(n);
    if (perStretch_->isChecked()) t.flags |= HsTableFlags::kCountPerStretch;
  }
  table_.Refill();
  return true;
}

// ---------------------------------------------------------------------------------------------
// The frame

HsTableFrame::HsTableFrame() { SetTitlePrefix("Table"); }

// Builds the toolbar. The phase box and component button are made for every document and only
// hidden when it is not harmonic, so ShowComponentImage can use the button without a check once
// this has run.
bool HsTableFrame::Create(const kv::doc::CreateContext& context) {
  if (!CFloatFrame::Create(context)) return false;
  const bool harmonic = dynamic_cast<DavuZaduzEddy::ShowDoc*>(context.document) != nullptr;
  auto* bar = new QToolBar(QStringLiteral("Table"), this);
  bar->setObjectName(QStringLiteral("hs-table-toolbar"));
  bar->setMovable(false);
  for (const auto& [text, id] : {std::pair{"Rows", HsTableCommands::kRowsDialog}, std::pair{"Copy", HsTableCommands::kCopy},
                                 std::pair{"Delete rows", HsTableCommands::kClear}}) {
    QAction* a = bar->addAction(QString::fromLatin1(text));
    a->setData(id);
    // The id is copied into the lambda, which lives on after the loop's own variable is gone.
    QObject::connect(a, &QAction::triggered, this, [this, id = id] { OnCommand(id, 0); });
  }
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
  // Inside a toolbar visibility belongs to the action that addWidget returns; hiding the widget
  // itself would have no lasting effect.
  bar->addWidget(phaseBox_)->setVisible(harmonic);
  bar->addWidget(componentButton_)->setVisible(harmonic);
  addToolBar(Qt::TopToolBarArea, bar);
  if (auto* eddy = dynamic_cast<DavuZaduzEddy::ShowDoc*>(context.document)) {
    const double step = 5;
    for (float v : FloatSequence(0, static_cast<float>(step), 360)) phaseBox_->addItem(QString::number(v), v);
    // Comes after the filling, because adding the first item to an empty combo box makes it the
    // current text.
    ShowPhase(eddy->GetPhase());
    // Runs when Enter is pressed or the field loses focus. A text that is no number is ignored,
    // and so is an entry made when the view is gone.
    QObject::connect(phaseBox_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
      // The document through the view: a closing frame may outlive it.
      HsTableView* view = View();
      auto* doc = view != nullptr ? dynamic_cast<DavuZaduzEddy::ShowDoc*>(view->GetDocument()) : nullptr;
      bool ok = false;
      const double x = phaseBox_->currentText().trimmed().toDouble(&ok);
      if (ok && doc != nullptr) ChangePhase(*doc, x);
    });
  }
  return true;
}

// The button is set here as well because SetComponent returns early when the component is
// unchanged.
void HsTableFrame::OnComponentCommand(kv::doc::CommandId id) {
  if (HsTableView* v = View()) v->SetComponent(ComponentFromCommandId(id));
  ShowComponentImage(id);
}

void HsTableFrame::ShowComponentImage(kv::doc::CommandId id) {
  const int c = ComponentFromCommandId(id);
  // Any component other than 0 and 2 is shown as RMS.
  componentButton_->setText(c == 0 ? QStringLiteral("At phase") : c == 2 ? QStringLiteral("Amplitude") : QStringLiteral("RMS"));
}

// Setting the text from code does not emit editingFinished, so showing a phase does not start
// another phase change. The box is null until Create has made it.
void HsTableFrame::ShowPhase(double degrees) {
  if (phaseBox_ != nullptr) phaseBox_->setEditText(QString::number(degrees));
}

void RegisterHsTableClasses() {
  // Looked up first, so that repeated calls register the class once.
  if (kv::doc::RuntimeClass::Find(kHsTableClass) == nullptr) kv::doc::RuntimeClass::Register<HsTableView>(kHsTableClass);
}

// Opens the table of a field view, or brings forward the one already open for it, so a view has
// one table window. Returns null if the view has no document, its contour is empty or the frame
// cannot be created.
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
  RegisterHsTableClasses();
  auto* frame = new HsTableFrame;
  kv::doc::CreateContext context;
  context.document = doc;
  context.viewClass = kv::doc::RuntimeClass::Find(kHsTableClass);
  if (!frame->Create(context) || frame->View() == nullptr) {
    // The half-made frame is deleted here because the caller gets no pointer to it.
    delete frame;
    return nullptr;
  }
  // The source must be set before OnInitialUpdate, which without a table would leave the list
  // without columns and rows.
  frame->View()->SetSource(&source);
  frame->ShowComponentImage(ComponentCommandId(source.GetDisplayedComponent()));
  frame->View()->OnInitialUpdate();
  frame->OnUpdateFrameTitle(true);
  frame->ActivateFrame();
  return frame;
}

}  // namespace kv::post::gui

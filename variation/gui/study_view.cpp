/*
 * Implements the window of a study: a shared base view with tab pages for the start, the values,
 * the study items, the results and the plots, and one derived view for each of the serial,
 * tolerance and optimisation studies. The document holds the data; the lists are emptied and
 * refilled from it after a change, and row numbers in the lists serve as indexes into the
 * document's vectors. The document calls back through hooks and list sinks that the views install
 * in their constructors. A page change runs through OnTabChanged, which shows the page's widgets
 * and relabels four shared buttons, whose click handlers then act by the current page. Runs report
 * progress through a local progress window and add their rows through the Rows adapter, after
 * which the lists are refilled.
 */
#include "variation/gui/study_view.h"

#include <QComboBox>
#include <filesystem>
#include <thread>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/com/values/bstring.h"
#include "variation/gui/contour_dialogs.h"
#include "variation/gui/help_window.h"
#include "variation/gui/plot_control.h"
#include "variation/gui/points_dialog.h"
#include "variation/gui/progress_window.h"
#include "variation/gui/repeat_dialog.h"
#include "variation/gui/tolerance_dialog.h"
#include "variation/gui/variation_dialog.h"
#include "variation/gui/step_dialog.h"
#include "variation/gui/value_dialog.h"
#include "variation/model/main_program.h"
#include "variation/model/tool_texts.h"
#include "variation/study/application_rules.h"

namespace tvl::gui {

// Lets a run write into the results list without knowing the widgets: each call is turned into
// cell writes through the view's results sink. It keeps a reference to the view, which owns it
// through rows_, so it must not be used after the view is gone.
class StudyView::Rows : public ResultsList {
public:
  explicit Rows(StudyView& view) : view_(view) {}
  void ShowMessages(const CLProblem& record) override { record.WriteMessagesCell(*view_.resultsSink_, record.row); }
  void AddRow(const CLProblem& record) override {
    record.InsertRow(*view_.resultsSink_);
    view_.resultsList->scrollToBottom();
  }
  // Rewrites the value cells of a row that is already in the list, one per stored result. The
  // messages cell is written when there is text for it; with an empty messagesOneLine the cell
  // keeps what it showed before.
  void UpdateRow(const CLProblem& record) override {
    for (std::size_t i = 0; i < record.results.size(); ++i) record.WriteValueCell(*view_.resultsSink_, record.row, static_cast<int>(i));
    if (!record.messagesOneLine.empty()) record.WriteMessagesCell(*view_.resultsSink_, record.row);
  }
  void Redraw() override { view_.resultsList->viewport()->update(); }

private:
  StudyView& view_;
};

namespace {

/// The buttons of a study with variations by the page: on the values page delete and move the
/// chosen values, on the variations page delete the chosen variations, on the results and plot
/// pages view the fields or the contours; a double click on a variation edits it and "Add
/// Variations" opens the dialog.
template <class View>
void ConnectVariationButtons(View* view) {
  // The three shared buttons have no fixed meaning: the click looks up viewPage at that moment.
  // The cases must agree with the caption tables in the view's OnTabChanged, where an id of 0
  // hides the button on a page.
  QObject::connect(view->button1023, &QPushButton::clicked, view, [view] {
    const int page = view->Document().viewPage;
    if (page == kValuesTab) view->DeleteSelectedValues();
    else if (page == kItemsTab) view->DeleteVariations();
    else if (page == kResultsTab || page == kPlotsTab) view->ViewFields();
  });
  QObject::connect(view->button1009, &QPushButton::clicked, view, [view] {
    const int page = view->Document().viewPage;
    if (page == kValuesTab) view->MoveSelectedValues(-1);
    else if (page == kResultsTab || page == kPlotsTab) view->ViewContours();
  });
  QObject::connect(view->button1013, &QPushButton::clicked, view, [view] {
    if (view->Document().viewPage == kValuesTab) view->MoveSelectedValues(+1);
  });
  QObject::connect(view->variationsList, &QTableWidget::cellDoubleClicked, view, [view](int, int) { view->EditStudyItem(); });
  QObject::connect(view->studyItemsButton, &QPushButton::clicked, view, [view] { view->AddVariations(); });
}

/// The text and background colours of every cell of the list.
void ColourCells(QTableWidget* list, const std::function<std::pair<QColor, QColor>(int, int)>& colours) {
  // Cells without an item are skipped, because QTableWidget returns null for a cell that was never
  // filled. The callback gets row and column and returns the text colour first, then the
  // background.
  for (int r = 0; r < list->rowCount(); ++r)
    for (int c = 0; c < list->columnCount(); ++c)
      if (QTableWidgetItem* item = list->item(r, c)) {
        const auto [text, background] = colours(r, c);
        item->setForeground(text);
        item->setBackground(background);
      }
}

/// True when a run can start: there is a base problem and a value to compute; else false
/// after the message.
bool ReadyToRun(const CTVLDoc& document) {
  // The base problem is tested before the values, so with both missing the user is told about the
  // base problem first. The tolerance and optimisation views call this before they open the
  // progress window.
  if (document.basePath.empty()) {
    ShowMessageRes(174);
    return false;
  }
  if (document.values.items.empty()) {
    ShowMessageRes(176);
    return false;
  }
  return true;
}

// Turning off autoDefault keeps a button from taking the Enter key if the view is placed inside a
// dialog. The parent owns the button.
QPushButton* Button(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setAutoDefault(false);
  return b;
}

// The ending for counted status texts: 1 gives an empty string, while 0 and 2 both give "s".
std::string Plural(int n) { return n == 1 ? "" : "s"; }

// The menu is the context object of the connection, so the connection ends with the menu. The
// callback is copied into the lambda; whatever it captures, here the view, must live as long as
// the menu can be clicked.
QAction* MenuItem(QMenu* menu, const QString& text, bool enabled, std::function<void()> run) {
  QAction* a = menu->addAction(text);
  a->setEnabled(enabled);
  QObject::connect(a, &QAction::triggered, menu, [run] { run(); });
  return a;
}
// popup() returns at once, so the menu has to outlive this call: it must come from new, and it
// deletes itself on closing. A caller should not keep the pointer afterwards.
void PopUp(QMenu* menu, QPoint global) {
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(global);
}

}  // namespace

StudyView::StudyView(CTVLDoc& document, QWidget* parent)
    : QWidget(parent), maximumRow(&document), minimumRow(&document), workingProblem(&document),
      savedWorkingProblem(&document), document_(document) {
  // Created first, since derived constructors may already pass it on: the optimisation view hands
  // rows_.get() to its document.
  rows_ = std::make_unique<Rows>(*this);
  // The form's 8-point font, in which the lists' column widths are measured.
  QFont formFont = font();
  formFont.setPointSize(8);
  setFont(formFont);
  pageTabs = new QTabBar(this);
  typeTabs = new QTabBar(this);
  // These tabs are added before the currentChanged connection below exists, so filling the bar
  // does not look like the user choosing a study kind.
  for (int id : {503, 504, 543}) typeTabs->addTab(Res(id));
  description = new QTextEdit(this);
  description->setReadOnly(true);
  description->setStyleSheet("QTextEdit { background: rgb(240, 240, 240); }");
  baseProblemLabel = new QLabel("Base problem:", this);
  baseProblemText = new QLineEdit(this);
  baseProblemText->setReadOnly(true);
  baseProblemButton = Button("&Base Problem...", this);
  valuesList = new QTableWidget(0, 0, this);
  valuesList->setObjectName("values");
  SetUpReportList(valuesList, true);
  resultsList = new QTableWidget(0, 0, this);
  resultsList->setObjectName("results");
  SetUpReportList(resultsList, true);
  resultsList->setShowGrid(true);
  warningsLine = new QLineEdit(this);
  warningsLine->setReadOnly(true);
  addValuesButton = Button("Add Va&lues...", this);
  studyItemsButton = Button("Record &Steps...", this);
  getResultsButton = Button("Get &Results", this);
  button1022 = Button({}, this);
  button1023 = Button({}, this);
  button1009 = Button({}, this);
  button1013 = Button({}, this);
  plot = new PlotControl(this);
  plot->Bind(&document_, resultsList);
  xLabel = new QLabel("&X:", this);
  xBox = new QComboBox(this);
  xLabel->setBuddy(xBox);
  yLabel = new QLabel("&Y:", this);
  yBox = new QComboBox(this);
  yLabel->setBuddy(yBox);
  // An empty frame for the items page. The derived constructors put their own widget into its
  // layout, the steps tree or the variations list, and OnTabChanged shows or hides the frame.
  itemsArea = new QWidget(this);
  itemsArea->setLayout(new QVBoxLayout);
  itemsArea->layout()->setContentsMargins(0, 0, 0, 0);

  // Layout: the page tabs over the content on the left, the buttons in a column on the right.
  auto* content = content_ = new QVBoxLayout;
  auto* start = new QGridLayout;
  start->addWidget(typeTabs, 0, 0, 1, 3);
  start->addWidget(description, 1, 0, 1, 3);
  start->addWidget(baseProblemLabel, 2, 0);
  start->addWidget(baseProblemText, 2, 1);
  start->addWidget(baseProblemButton, 2, 2);
  content->addWidget(pageTabs);
  content->addLayout(start);
  content->addWidget(valuesList, 1);
  content->addWidget(itemsArea, 1);
  content->addWidget(resultsList, 1);
  content->addWidget(warningsLine);
  auto* columns = plotRow_ = new QHBoxLayout;
  columns->addWidget(xLabel);
  columns->addWidget(xBox, 1);
  columns->addWidget(yLabel);
  columns->addWidget(yBox, 1);
  content->addWidget(plot, 1);
  content->addLayout(columns);
  // The order of this column matters to the derived views: they insert a row of their own at
  // position 3, directly after the three action buttons, or look up the position of button1013.
  // The layout is kept in buttons_ for that purpose.
  auto* buttons = buttons_ = new QVBoxLayout;
  for (QPushButton* b : {addValuesButton, studyItemsButton, getResultsButton, button1022, button1023, button1009, button1013})
    buttons->addWidget(b);
  buttons->addStretch(1);
  auto* all = new QHBoxLayout(this);
  all->addLayout(content, 1);
  all->addLayout(buttons);

  resultsSink_ = std::make_unique<TableSink>(resultsList);
  valuesSink_ = std::make_unique<TableSink>(valuesList);
  // Column 0, the row heading, is made once here. RefillResultList removes the columns from 1
  // upwards and never this one.
  resultsSink_->InsertColumn(0, LoadResString(243), true, 40, LoadResString(345));
  // Qt reports -1 when the bar has no current tab. viewPage has to be stored before OnTabChanged
  // runs, because UpdateWarningsLine reads the page from the document and not from the argument.
  QObject::connect(pageTabs, &QTabBar::currentChanged, this, [this](int tab) {
    if (tab < 0) return;
    document_.viewPage = tab;
    OnTabChanged(tab);
  });
  // A click on the kind already in use does nothing. Otherwise the owner's studyKindChosen
  // callback decides what happens; without one the tab jumps back to the document's kind, so the
  // bar does not show a kind the document does not have.
  QObject::connect(typeTabs, &QTabBar::currentChanged, this, [this](int kind) {
    if (kind < 0 || kind == document_.GetStudyKind()) return;
    if (studyKindChosen) studyKindChosen(kind);
    else SelectStudyKindTab(document_.GetStudyKind());
  });
  QObject::connect(addValuesButton, &QPushButton::clicked, this, [this] { AddValues(); });
  QObject::connect(getResultsButton, &QPushButton::clicked, this, [this] { GetResults(); });
  QObject::connect(baseProblemButton, &QPushButton::clicked, this, [this] { ChooseBaseProblem(); });
  QObject::connect(button1022, &QPushButton::clicked, this, [this] { FirstButton(); });
  QObject::connect(valuesList, &QTableWidget::cellDoubleClicked, this, [this](int, int) { FirstButton(); });
  // Box entry 0 stands for column -1, so the entry number is one more than the column: choosing
  // entry 3 stores column 2. FillColumnBoxes uses the same shift in the other direction.
  QObject::connect(xBox, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    document_.xColumn = i - 1;
    plot->Recalculate();
    plot->update();
  });
  QObject::connect(yBox, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    document_.yColumn = i - 1;
    plot->Recalculate();
    plot->update();
  });
  // The plot was bound to this list above, so it is repainted when other rows are selected. The
  // curve data is not recalculated, as only the selection changed.
  QObject::connect(resultsList, &QTableWidget::itemSelectionChanged, plot, [this] { plot->update(); });
  QObject::connect(resultsList, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) { OpenCellResult(row, column); });
  for (QTableWidget* list : {resultsList, valuesList}) list->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(resultsList, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    PopUp(MakeResultsMenu(this), resultsList->viewport()->mapToGlobal(at));
  });
  QObject::connect(valuesList, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    PopUp(MakeValuesMenu(this), valuesList->viewport()->mapToGlobal(at));
  });
  // From here on the document can reach the view. The refill lambdas capture this and call virtual
  // methods, so a derived view's version runs once its constructor has been entered.
  document_.view = this;
  document_.values.list = valuesSink_.get();
  document_.values.refillResults = [this] { RefillResultList(); };
  document_.values.refillValues = [this] { RefillValueList(); };
  document_.values.refillStatistics = [this] { RefillStatistics(); };
  document_.busyStatus = [](const std::string& text) { SetStatusText(text); };
}

// The hooks on the values capture this view and the sink belongs to it, so they are cleared before
// the members are destroyed. The view pointer is cleared only if it still names this view, so that
// a successor that has already registered itself stays registered. busyStatus may remain, as it
// captures nothing.
StudyView::~StudyView() {
  if (document_.view == this) document_.view = nullptr;
  document_.values.list = nullptr;
  document_.values.refillResults = nullptr;
  document_.values.refillValues = nullptr;
  document_.values.refillStatistics = nullptr;
}

// Run after construction, once the document is ready to be shown. The plain view has no tabs yet
// and gets its four here; a derived view has added its own in its constructor, so the count test
// leaves them alone. The page is read before UpdateView and selected after it, so the page is set
// up with refreshed data.
void StudyView::InitialUpdate() {
  if (!initialised_) {
    if (pageTabs->count() == 0)
      for (int id : {338, 339, 341, 342}) pageTabs->addTab(Res(id));
    initialised_ = true;
  }
  int page = document_.viewPage;
  if (page >= 6 || page < 0) page = 0;
  document_.UpdateView();
  SelectPage(page);
  addValuesButton->setFocus();
}

// An index that this view has no tab for falls back to the start page; page 5, for instance,
// exists in the tolerance view with its six tabs but not in the serial view with five. Signals are
// blocked and OnTabChanged is called directly, so the page is set up exactly once, also when the
// tab was already current and Qt would send no signal.
void StudyView::SelectPage(int tab) {
  if (tab >= 6 || tab < 0 || tab >= pageTabs->count()) tab = 0;
  document_.viewPage = tab;
  const QSignalBlocker block(pageTabs);
  pageTabs->setCurrentIndex(tab);
  OnTabChanged(tab);
}

// The common part of a page change. Derived versions call this first and then adjust their own
// widgets, and may hide again something shown here. It expects document_.viewPage to equal tab
// already.
void StudyView::OnTabChanged(int tab) {
  for (QWidget* w : std::initializer_list<QWidget*>{description, typeTabs, baseProblemText, baseProblemLabel, baseProblemButton})
    w->setVisible(tab == kStartTab);
  valuesList->setVisible(tab == kValuesTab);
  resultsList->setVisible(tab == kResultsTab);
  for (QWidget* w : std::initializer_list<QWidget*>{plot, xLabel, xBox, yLabel, yBox}) w->setVisible(tab == kPlotsTab);
  itemsArea->setVisible(tab == kItemsTab);
  UpdateWarningsLine();
  if (tab == kPlotsTab) FillColumnBoxes();
}

// Rebuilds both column boxes in the order the column numbers follow: entry 0 is column -1, then
// come the values from column 0. Studies other than the serial one add a heading line and the
// variations, with two entries for a move. The heading occupies an entry too: with 3 values it is
// entry 4, and the first variation is entry 5, which is stored as column 4.
void StudyView::FillColumnBoxes() {
  for (QComboBox* box : {xBox, yBox}) {
    box->clear();
    box->addItem(Q(document_.GetResultColumnName(-1)));
    for (std::size_t v = 0; v < document_.values.items.size(); ++v)
      box->addItem(Q(document_.GetResultColumnName(static_cast<int>(v))));
    if (document_.GetStudyKind() != kSerialStudy && !document_.variations.items.empty()) {
      const int word = document_.GetStudyKind() == kToleranceStudy ? 509 : 580;
      box->addItem(Q(Format("-- %s ----------------------------", LoadResString(word).c_str())));
      for (const CLVariation& variation : document_.variations.items) {
        box->addItem(Q(variation.GetParameterName(false)));
        if (variation.kind == kGeometric && variation.geometricKind == kMove) box->addItem(Q(variation.GetParameterName(true)));
      }
    }
  }
  // Clearing the boxes lost their selection, so it is restored from the document. A column that no
  // longer exists falls back to the first entry for X and the second for Y, or to the first if
  // there is no other. The result is written back so that the document and the boxes agree before
  // the plot is recalculated.
  const int x = document_.xColumn + 1, y = document_.yColumn + 1;
  xBox->setCurrentIndex(x >= 0 && x < xBox->count() ? x : 0);
  yBox->setCurrentIndex(y >= 0 && y < yBox->count() ? y : std::min(1, yBox->count() - 1));
  document_.xColumn = xBox->currentIndex() - 1;
  document_.yColumn = yBox->currentIndex() - 1;
}

// The line belongs to the results page and page 5, the statistics. On other pages it is just
// hidden and warningsShown keeps its last value; on these two pages the flag follows whether the
// document gives a reason for being out of date.
void StudyView::UpdateWarningsLine() {
  const int tab = document_.viewPage;
  if (tab != kResultsTab && tab != 5) {
    warningsLine->hide();
    return;
  }
  std::string reason;
  if (document_.GetOutOfDateReason(reason)) {
    warningsLine->setText(Q(reason + LoadResString(357)));
    warningsLine->show();
    warningsShown = true;
  } else {
    warningsLine->hide();
    warningsShown = false;
  }
}

// Looks up the caption of a shared button for a page. An id of 0 means that the button has no use
// there, and so does a page outside 0 to 5; in both cases it is hidden and its old text stays.
void StudyView::ShowButtonForTab(int tab, const int (&texts)[6], QPushButton* button) {
  const int id = tab >= 0 && tab < 6 ? texts[tab] : 0;
  button->setVisible(id != 0);
  if (id) button->setText(Res(id));
}

// Joins the resource strings from first up to but not including end: the serial view's 409 and 418
// load nine strings, the last being 417.
void StudyView::LoadDescription(int first, int end) {
  std::string text;
  for (int id = first; id < end; ++id) text += LoadResString(id);
  description->setPlainText(Q(text));
}

// The signal is blocked because this follows the document's kind; it must not be taken for a
// choice by the user and reach studyKindChosen.
void StudyView::SelectStudyKindTab(int kind) {
  const QSignalBlocker block(typeTabs);
  typeTabs->setCurrentIndex(kind);
}

void StudyView::SetBaseProblemText(const std::string& text) { baseProblemText->setText(Q(text)); }

// Rebuilds the list of values and then the results, whose columns are made from the same values,
// so callers need not refill the results themselves. The headings are inserted at the first call
// and not in the constructor, since derived constructors replace valueColumns_ after the base
// constructor has run.
void StudyView::RefillValueList() {
  valuesList->setRowCount(0);
  if (valuesList->columnCount() == 0)
    for (const ValueColumn& c : valueColumns_) valuesSink_->InsertColumn(valuesList->columnCount(), LoadResString(c.id), c.right, c.width, {});
  for (const CLValDescr& value : document_.values.items) value.InsertListItem(*valuesSink_, document_.GetStudyKind());
  RefillResultList();
}

// Rebuilds the columns and rows of the results from the document. The maximum and minimum rows are
// computed here too, so a derived view has to call this before it colours cells by them. The
// selection in the list is lost, because the rows are removed and inserted anew.
void StudyView::RefillResultList() {
  resultsList->setRowCount(0);
  while (resultsList->columnCount() > 1) resultsList->removeColumn(1);
  resultsSink_->InsertColumn(1, LoadResString(424), false, 6, {});
  // The running offset at which the next column goes. A move takes two columns, other variations
  // one: a move followed by a rotation get offsets 0 and 2, and the first value then gets 3.
  int at = 0;
  for (const CLVariation& variation : document_.variations.items) {
    variation.InsertColumn(*resultsSink_, at);
    at += variation.kind == kGeometric && variation.geometricKind == kMove ? 2 : 1;
  }
  for (std::size_t v = 0; v < document_.values.items.size(); ++v)
    document_.values.items[v].InsertColumn(*resultsSink_, at + static_cast<int>(v));
  const std::size_t n = document_.values.items.size();
  maximumRow.SetDocument(&document_);
  minimumRow.SetDocument(&document_);
  maximumRow.results.assign(n, CLResult{});
  minimumRow.results.assign(n, CLResult{});
  for (std::size_t v = 0; v < n; ++v) {
    // The limits start far outside, so the first real value replaces both. Rows without a value
    // are skipped: 2, 5, no value and 3 give a high of 5 and a low of 2. If no row has a value,
    // the two starting numbers stay in the extreme rows.
    double high = -1e40, low = 1e40;
    for (const CLProblem& p : document_.problems) {
      const double value = p.GetValue(static_cast<int>(v));
      if (IsNoValueCode(value)) continue;
      high = std::max(high, value), low = std::min(low, value);
    }
    maximumRow.results[v].value = high;
    minimumRow.results[v].value = low;
  }
  for (const CLProblem& p : document_.problems) p.InsertRow(*resultsSink_);
  // The tool tips go by row number: row r of the list must be problem r of the document, which
  // holds because the rows were just inserted in that order.
  for (int r = 0; r < resultsList->rowCount(); ++r)
    if (QTableWidgetItem* item = resultsList->item(r, 0)) item->setToolTip(Q(RowToolTip(r)));
}


// Whether the view commands are enabled is decided when the menu is built, from the selection at
// that moment, so a new menu has to be made for each opening. The caller shows it and thereby
// settles who deletes it.
QMenu* StudyView::MakeResultsMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  const bool any = !SelectedRows(resultsList).empty();
  MenuItem(menu, "Get &Results", true, [this] { GetResults(); });
  menu->addSeparator();
  MenuItem(menu, "View &Model", any, [this] { ViewModels(); });
  MenuItem(menu, "View F&ield", any, [this] { ViewFields(); });
  MenuItem(menu, "View &Contours...", any, [this] { ViewContours(); });
  return menu;
}

QMenu* StudyView::MakeValuesMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  const bool any = !SelectedRows(valuesList).empty();
  MenuItem(menu, "Add Va&lues...", true, [this] { AddValues(); });
  menu->addSeparator();
  MenuItem(menu, "&Edit...", any, [this] { EditSelectedValue(); });
  MenuItem(menu, "Dele&te", any, [this] { DeleteSelectedValues(); });
  MenuItem(menu, "Move &Up", any, [this] { MoveSelectedValues(-1); });
  MenuItem(menu, "Move Do&wn", any, [this] { MoveSelectedValues(+1); });
  return menu;
}

// Rows past the problems get an empty tip. Step 0 is described by a fixed text; later steps are
// given by number, and the repeat is added from the second on, so a step applied once does not
// mention it. Messages follow under a dashed heading.
std::string StudyView::RowToolTip(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= document_.problems.size()) return {};
  const CLProblem& p = document_.problems[static_cast<std::size_t>(row)];
  std::string text;
  if (p.step > 0) {
    text = FormatResString(190, static_cast<int>(p.step));
    if (p.repeat > 1) text += FormatResString(282, static_cast<int>(p.repeat));
  } else {
    text = LoadResString(377);
  }
  if (!p.messages.empty()) text += "\n\n-- " + LoadResString(424) + ": -------------------\n" + p.messages;
  return text;
}

// The text box shows the path as the document holds it after accepting it, not the argument. This
// is a virtual step: the serial view extends it to renew its tree, and both ways of choosing a
// base problem below go through it.
bool StudyView::ApplyBaseProblem(const std::string& path) {
  if (!document_.SetBaseProblem(path)) return false;
  baseProblemText->setText(Q(document_.basePath));
  return true;
}

// chooseBaseProblemFile, when set, takes the place of the file dialog, so a path can be supplied
// without user input. An empty path means cancelled and leaves the study as it is.
void StudyView::ChooseBaseProblem() {
  std::string path;
  if (chooseBaseProblemFile) {
    path = chooseBaseProblemFile();
  } else {
    path = S(QFileDialog::getOpenFileName(this, Res(365), {}, "Kelvane Problems (*.pbm)"));
  }
  if (path.empty()) return;
  try {
    ApplyBaseProblem(path);
  } catch (const ComError& e) {
    ShowComError(e);
  }
}

// Takes the base problem from the running application: the active document, or the first open one
// when none is active. The collection counts from 1. Without an application or an open problem it
// returns silently. On success the modified mark is cleared, so taking the problem over does not
// count as a change to be saved.
void StudyView::UseCurrentProblem() {
  try {
    ComPtr<Autoplex::IApplication> app = document_.application;
    if (!app) return;
    ComPtr<Autoplex::Documents> problems;
    Check(app->get_Problems(problems.Put()), "Problems");
    std::int32_t count = 0;
    Check(Need(problems, "Problems")->get_Count(&count), "Count");
    if (count == 0) return;
    ComPtr<Autoplex::IDocument> active;
    Check(app->get_ActiveDocument(active.Put()), "ActiveDocument");
    if (!active) Check(problems->get_Item(kv::com::Variant::FromI4(1), active.Put()), "Item");
    kv::com::BString name;
    Check(Need(active, "ActiveDocument")->get_FullName(&name), "FullName");
    ApplyBaseProblem(FromBString(name));
    document_.modified = false;
  } catch (const ComError& e) {
    ShowComError(e);
  }
}

// The record is a cleared scratch problem that lets the dialog work without touching a row of the
// results. The return value of exec is ignored, as nothing is copied back from the dialog here, in
// contrast to EditSelectedValue.
void StudyView::AddValues() {
  if (document_.basePath.empty()) {
    ShowMessageRes(174);
    return;
  }
  SelectPage(kValuesTab);
  CLProblem record(&document_);
  record.Clear();
  ValueDialog dialog(*this, record, this);
  dialog.exec();
  SetStatusText({});
}

bool StudyView::AddValue(const CLValDescr& value) {
  document_.values.Add(value, document_.GetStudyKind());
  document_.modified = true;
  return true;
}

// Edits the first selected value. The selection is first stored in the values' own flags, because
// the refill destroys the list rows; afterwards the flags tell which rows to select again. The
// dialog's copy is taken after the flags are set and so carries its flag along.
void StudyView::EditSelectedValue() {
  const std::vector<int> rows = SelectedRows(valuesList);
  if (rows.empty()) {
    ShowMessageRes(137);
    return;
  }
  for (std::size_t i = 0; i < document_.values.items.size(); ++i)
    document_.values.items[i].selected = std::find(rows.begin(), rows.end(), static_cast<int>(i)) != rows.end();
  const int index = rows.front();
  CLProblem record(&document_);
  record.Clear();
  ValueDialog dialog(*this, record, this);
  dialog.mode = 1;
  dialog.editedIndex = index;
  // The dialog works on a copy, so cancelling leaves the document's value untouched.
  dialog.value = document_.values.items[static_cast<std::size_t>(index)];
  if (dialog.exec() != QDialog::Accepted) return;
  document_.ReplaceValue(index, dialog.value);
  RefillValueList();
  RefillStatistics();
  std::vector<int> again;
  for (std::size_t i = 0; i < document_.values.items.size(); ++i)
    if (document_.values.items[i].selected) again.push_back(static_cast<int>(i));
  SelectRows(valuesList, again);
  document_.modified = true;
}

void StudyView::DeleteSelectedValues() {
  const std::vector<int> rows = SelectedRows(valuesList);
  if (rows.empty()) {
    ShowMessageRes(137);
    return;
  }
  const std::string question =
      rows.size() == 1 ? FormatResString(192, S(valuesList->item(rows[0], 0)->text()).c_str())
                       : FormatResString(191, static_cast<int>(rows.size()));
  if (!AskYesNo(question)) return;
  int removed = 0;
  // Goes from the last row to the first, since erasing shifts the later values down: for rows 1
  // and 3, value 3 goes first and index 1 is still right. This needs SelectedRows to return
  // ascending numbers.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const std::size_t v = static_cast<std::size_t>(*it);
    if (v >= document_.values.items.size()) continue;
    document_.values.items.erase(document_.values.items.begin() + static_cast<std::ptrdiff_t>(v));
    // Results are matched to values by position, so the same slot must go from each problem. A
    // slot marked as not computed is appended to keep the length: a, b, c without the second
    // becomes a, c, not computed. Problems with too few results have nothing at that index and are
    // passed over.
    for (CLProblem& p : document_.problems) {
      if (v >= p.results.size()) continue;
      p.results.erase(p.results.begin() + static_cast<std::ptrdiff_t>(v));
      CLResult freed;
      freed.value = kNotComputed;
      p.results.push_back(freed);
    }
    ++removed;
  }
  if (removed > 0) {
    RefillValueList();
    RefillStatistics();
    document_.modified = true;
  }
  SetStatusText(FormatResString(364, removed, Plural(removed).c_str()));
}

// Moves the selected values by one place, up for -1 and down for +1, together with their results.
// The selected flag is swapped along with the value, which is how the selection is found again
// after the refill.
void StudyView::MoveSelectedValues(int direction) {
  const std::vector<int> rows = SelectedRows(valuesList);
  if (rows.empty()) {
    ShowMessageRes(137);
    return;
  }
  std::vector<CLValDescr>& items = document_.values.items;
  const int n = static_cast<int>(items.size());
  for (int i = 0; i < n; ++i) items[static_cast<std::size_t>(i)].selected = std::find(rows.begin(), rows.end(), i) != rows.end();
  int swaps = 0;
  // Walks from the end towards which the values move, so a moved value lands on a place already
  // visited and is not moved twice. With A B C D and B, C selected, moving up gives B A C D and
  // then B C A D. A selected value already at the edge ends the walk: with rows 0 and 2 selected,
  // moving up changes nothing.
  for (int k = 0; k < n; ++k) {
    const int i = direction < 0 ? k : n - 1 - k;
    if (!items[static_cast<std::size_t>(i)].selected) continue;
    const int j = i + direction;
    if (j < 0 || j >= n) break;
    std::swap(items[static_cast<std::size_t>(i)], items[static_cast<std::size_t>(j)]);
    for (CLProblem& p : document_.problems) {
      // A problem may hold fewer results than there are values, for example when values were added
      // after it was solved. It is filled up with not computed entries first, so that both indexes
      // of the swap exist.
      if (p.results.size() < items.size()) {
        CLResult none;
        none.value = kNotComputed;
        p.results.resize(items.size(), none);
      }
      std::swap(p.results[static_cast<std::size_t>(i)], p.results[static_cast<std::size_t>(j)]);
    }
    ++swaps;
  }
  if (swaps > 0) {
    RefillValueList();
    RefillStatistics();
    std::vector<int> again;
    for (int i = 0; i < n; ++i)
      if (items[static_cast<std::size_t>(i)].selected) again.push_back(i);
    SelectRows(valuesList, again);
    document_.modified = true;
  }
  SetStatusText(FormatResString(363, swaps, Plural(swaps).c_str()));
}

// Opens the selected problems in turn. A COM error ends the loop and is shown, but the status line
// still reports how many were opened before it.
void StudyView::ViewModels() {
  const std::vector<int> rows = SelectedRows(resultsList);
  if (rows.empty()) {
    ShowMessageRes(136);
    return;
  }
  int opened = 0;
  try {
    for (int r : rows)
      if (static_cast<std::size_t>(r) < document_.problems.size() && document_.problems[static_cast<std::size_t>(r)].Open(true, false)) ++opened;
  } catch (const ComError& e) {
    ShowComError(e);
  }
  SetStatusText(FormatResString(359, opened, Plural(opened).c_str()));
}

void StudyView::ViewFields() {
  const std::vector<int> rows = SelectedRows(resultsList);
  if (rows.empty()) {
    ShowMessageRes(136);
    return;
  }
  // All selected rows are shown at the time or phase of the last value in the list; without values
  // kNoTime is passed.
  const double time = document_.values.items.empty() ? kNoTime : document_.values.items.back().timeOrPhase;
  int shown = 0;
  try {
    for (int r : rows)
      if (static_cast<std::size_t>(r) < document_.problems.size() && document_.problems[static_cast<std::size_t>(r)].ViewResults(time)) ++shown;
  } catch (const ComError& e) {
    ShowComError(e);
  }
  SetStatusText(FormatResString(360, shown, Plural(shown).c_str()));
}

void StudyView::ViewContours() {
  if (document_.basePath.empty()) {
    ShowMessageRes(174);
    return;
  }
  if (SelectedRows(resultsList).empty()) {
    ShowMessageRes(136);
    return;
  }
  // The window is created on first use and then reused. It is shown without blocking, so the
  // selection in the results can change while it is open; Refill brings its contents up to date at
  // each call.
  if (!contours_) contours_ = new ViewContoursWindow(*this);
  contours_->show();
  contours_->Refill();
}

// Shows one named contour for the selected rows, as a table or not, at the time of the last value.
// Rows for which ShowContourResults returns false are not counted in the status text.
void StudyView::ViewContour(bool table, const std::string& name) {
  const std::vector<int> rows = SelectedRows(resultsList);
  if (rows.empty()) {
    ShowMessageRes(136);
    return;
  }
  const double time = document_.values.items.empty() ? kNoTime : document_.values.items.back().timeOrPhase;
  int shown = 0;
  try {
    for (int r : rows)
      if (static_cast<std::size_t>(r) < document_.problems.size() &&
          document_.problems[static_cast<std::size_t>(r)].ShowContourResults(name, table, time))
        ++shown;
  } catch (const ComError& e) {
    ShowComError(e);
  }
  SetStatusText(FormatResString(361, shown, Plural(shown).c_str()));
}

// Copies what the page shows. The plots page copies the selected rows of the results list, which
// keeps its selection while hidden. On the start page the focus decides between the description
// and the path. The remaining pages get a message, and the tolerance view handles its statistics
// page before coming here.
void StudyView::Copy() {
  const int tab = document_.viewPage;
  if (tab == kStartTab) {
    if (description->hasFocus()) description->copy();
    else baseProblemText->copy();
    return;
  }
  if (tab == kResultsTab || tab == kPlotsTab) {
    const std::vector<int> rows = SelectedRows(resultsList);
    if (rows.empty()) {
      ShowMessageRes(136);
      return;
    }
    const int copied = CopyListToClipboard(resultsList, rows);
    SetStatusText(FormatResString(366, copied, Plural(copied).c_str()));
    return;
  }
  ShowMessageRes(177);
}

void StudyView::OpenCellResult(int row, int column) {
  const int variations = static_cast<int>(document_.variations.items.size());
  const int v = column - variations - 1;
  // A double click outside the value cells, such as on the row heading, acts like the page's first
  // button and opens the models. Passing this test means there is at least one value, so
  // items.back() below is valid.
  if (column == 0 || v < 0 || static_cast<std::size_t>(v) >= document_.values.items.size() || row < 0 ||
      static_cast<std::size_t>(row) >= document_.problems.size()) {
    FirstButton();
    return;
  }
  CLProblem& problem = document_.problems[static_cast<std::size_t>(row)];
  const CLValDescr& value = document_.values.items[static_cast<std::size_t>(v)];
  const double time = document_.values.items.back().timeOrPhase;
  try {
    // A circuit value has no field picture, so the circuit results are opened in its place. If
    // they cannot be shown, the model is opened as the fallback, as for the fields below.
    if (value.place.source == kCircuitElement) {
      if (!problem.ShowCircuitResults(time)) FirstButton();
      return;
    }
    if (!problem.ViewResults(time)) {
      FirstButton();
      return;
    }
    // Several points of a vertex label that gave different values: the list of them.
    if (value.atPoints) {
      const QTableWidgetItem* cell = resultsList->item(row, column);
      if (cell && cell->text().contains('/')) {
        PointsDialog points(problem, value, this);
        points.Fill();
        points.exec();
      }
      return;
    }
    int number = 0, flags = 0;
    const bool integral = SplitIntegralValueId(value.quantityId, number, flags);
    // A local value on a contour or an edge or block label: its curve along the contour.
    if (!integral && !value.atPoints && value.place.source != kCircuitElement && value.place.source != kProblemItself) {
      int component = 0;
      const CLQuantity* quantity = QuantityFromValueId(value.quantityId, component);
      problem.ShowContourPlot(value.place.name, time, quantity ? quantity->GetPlotCode(component) : -1);
    }
  } catch (const ComError& e) {
    ShowComError(e);
  }
}

// The action of the first shared button, also used for a double click in the values list and as
// the fallback of OpenCellResult. The start page and page 5 have none.
void StudyView::FirstButton() {
  switch (document_.viewPage) {
  case kValuesTab: EditSelectedValue(); break;
  case kItemsTab: EditStudyItem(); break;
  case kResultsTab:
  case kPlotsTab: ViewModels(); break;
  default: break;
  }
}

// ---- the serial study's view

SerialView::SerialView(CSADoc& document, QWidget* parent) : StudyView(document, parent), serial_(document) {
  SetHelpTopic(this, 129);
  stepsTree = new QTreeWidget(itemsArea);
  stepsTree->setObjectName("steps");
  stepsTree->setHeaderHidden(true);
  itemsArea->layout()->addWidget(stepsTree);
  // The sink is shared with the document's step list, which updates the tree through it while
  // steps are recorded. The view owns it.
  stepsSink_ = std::make_unique<TreeWidgetSink>(stepsTree);
  serial_.steps.tree = stepsSink_.get();
  // The contour for a quick X-Y plot, under the page's buttons on the results and plot pages.
  contourButton = Button("Con&tour...", this);
  contourText = new QLineEdit(this);
  contourText->setObjectName("contour");
  contourText->setReadOnly(true);
  // The position is looked up so that the two widgets come right below the page buttons and above
  // the stretch that ends the column.
  const int below = buttons_->indexOf(button1013) + 1;
  buttons_->insertWidget(below, contourButton);
  buttons_->insertWidget(below + 1, contourText);
  QObject::connect(contourButton, &QPushButton::clicked, this, [this] { ChooseContour(); });
  LoadDescription(409, 418);
  // The tabs come after the widgets on purpose: QTabBar selects the first tab as it is added and
  // signals it, so OnTabChanged already runs here and uses contourButton and contourText. A widget
  // that OnTabChanged touches must be created above this point.
  pageTabs->addTab(Res(338));
  pageTabs->addTab(Res(339));
  pageTabs->addTab(Res(340));
  pageTabs->addTab(Res(341));
  pageTabs->addTab(Res(342));
  QObject::connect(studyItemsButton, &QPushButton::clicked, this, [this] { RecordSteps(); });
  // The meaning by page matches the caption tables in OnTabChanged: delete a value, insert a step,
  // or view the fields. On the items page the next button deletes and the first one edits.
  QObject::connect(button1023, &QPushButton::clicked, this, [this] {
    if (document_.viewPage == kValuesTab) DeleteSelectedValues();
    else if (document_.viewPage == kItemsTab) InsertSteps();
    else if (document_.viewPage >= kResultsTab) ViewFields();
  });
  QObject::connect(button1009, &QPushButton::clicked, this, [this] {
    if (document_.viewPage == kValuesTab) MoveSelectedValues(-1);
    else if (document_.viewPage == kItemsTab) DeleteStep();
    else if (document_.viewPage == kResultsTab || document_.viewPage == kPlotsTab) ViewContours();
  });
  QObject::connect(button1013, &QPushButton::clicked, this, [this] {
    if (document_.viewPage == kValuesTab) MoveSelectedValues(+1);
  });
  QObject::connect(stepsTree, &QTreeWidget::itemDoubleClicked, this, [this] { EditStudyItem(); });
  stepsTree->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(stepsTree, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    QTreeWidgetItem* item = stepsTree->itemAt(at);
    // A right click does not move the selection the way the menu needs. The item under the pointer
    // is made the sole selection; on empty space nothing stays selected, so MakeStepsMenu greys
    // out the commands that need an item.
    stepsTree->clearSelection();
    if (item) {
      stepsTree->setCurrentItem(item);
      item->setSelected(true);
    }
    PopUp(MakeStepsMenu(this), stepsTree->viewport()->mapToGlobal(at));
  });
}

// Each table holds the caption ids of one button, indexed by page, with 0 for hidden. The plot is
// recalculated last, because the base part refills the column boxes and may have changed the
// chosen columns.
void SerialView::OnTabChanged(int tab) {
  StudyView::OnTabChanged(tab);
  static const int first[6] = {0, 347, 348, 349, 349, 0}, second[6] = {0, 350, 351, 352, 352, 0},
                   third[6] = {0, 353, 354, 355, 355, 0}, fourth[6] = {0, 356, 0, 0, 0, 0};
  ShowButtonForTab(tab, first, button1022);
  ShowButtonForTab(tab, second, button1023);
  ShowButtonForTab(tab, third, button1009);
  ShowButtonForTab(tab, fourth, button1013);
  contourButton->setVisible(tab == kResultsTab || tab == kPlotsTab);
  contourText->setVisible(tab == kResultsTab || tab == kPlotsTab);
  if (tab == kPlotsTab) {
    plot->Recalculate();
    plot->update();
  }
}

// Needs a base problem and at least one selected row before it asks. The chooser starts with the
// contour used last, and the chosen name is kept in the text box for the next time; the plot is
// requested as a curve, not a table.
void SerialView::ChooseContour() {
  if (document_.basePath.empty()) {
    ShowMessageRes(174);
    return;
  }
  if (SelectedRows(resultsList).empty()) {
    ShowMessageRes(136);
    return;
  }
  CLProblem record(&document_);
  record.Clear();
  ChooseContourDialog chooser(*this, record, this);
  chooser.name = S(contourText->text());
  if (chooser.exec() != QDialog::Accepted) return;
  contourText->setText(Q(chooser.name));
  ViewContour(false, chooser.name);
}

// Changes the text of the base problem's item without rebuilding the tree, so expanded steps stay
// expanded. Nothing is done while the first slot holds the kRoot placeholder, since there is then
// no such item.
void SerialView::RenewRootText() {
  if (serial_.steps.rootItems.empty() || serial_.steps.rootItems[0] == TreeSink::kRoot) return;
  const std::string name = std::filesystem::path(document_.basePath).filename().string();
  stepsSink_->SetText(serial_.steps.rootItems[0], FormatResString(277, name.c_str()));
}

// rootItems[0] is reserved for the base problem, so step n is found at rootItems[n]. Without a
// base problem kRoot takes that slot as a placeholder, which keeps the numbering and is what
// RenewRootText and ApplyBaseProblem test for.
void SerialView::RefillStudyItems() {
  stepsTree->clear();
  serial_.steps.rootItems.clear();
  if (!document_.basePath.empty()) {
    const std::string name = std::filesystem::path(document_.basePath).filename().string();
    serial_.steps.rootItems.push_back(stepsSink_->Insert(TreeSink::kRoot, FormatResString(277, name.c_str()), 0, 0, 0));
  } else {
    serial_.steps.rootItems.push_back(TreeSink::kRoot);
  }
  for (const CLStep& step : serial_.steps.steps) serial_.steps.rootItems.push_back(step.InsertTreeItems(*stepsSink_));
}

// The first base problem needs its item inserted at the top, so the tree is rebuilt; for a
// replacement a new text is enough.
bool SerialView::ApplyBaseProblem(const std::string& path) {
  if (!StudyView::ApplyBaseProblem(path)) return false;
  if (serial_.steps.rootItems.empty() || serial_.steps.rootItems[0] == TreeSink::kRoot) RefillStudyItems();
  else RenewRootText();
  return true;
}

void SerialView::RefillResultList() {
  StudyView::RefillResultList();
  ColourResults();
}

// The serial study has no variation columns, so values start at column 1, and the remaining
// columns turn red when the row has messages. Exact comparison works because the extremes were
// copied from the same GetValue calls. The maximum is tested first: 2, 5, 5 gives one blue and two
// red cells, and equal values throughout are all red.
QColor SerialView::CellColour(int row, int column) const {
  if (row < 0 || static_cast<std::size_t>(row) >= document_.problems.size()) return Qt::black;
  const CLProblem& p = document_.problems[static_cast<std::size_t>(row)];
  const int values = static_cast<int>(document_.values.items.size());
  const int v = column - 1;
  if (v >= 0 && v < values) {
    if (!document_.values.items[static_cast<std::size_t>(v)].showMaxMin) return Qt::black;
    const double value = p.GetValue(v);
    if (static_cast<std::size_t>(v) < maximumRow.results.size() && value == maximumRow.results[static_cast<std::size_t>(v)].value) return QColor(255, 0, 0);
    if (static_cast<std::size_t>(v) < minimumRow.results.size() && value == minimumRow.results[static_cast<std::size_t>(v)].value) return QColor(0, 0, 255);
    return Qt::black;
  }
  return p.messages.empty() ? QColor(Qt::black) : QColor(200, 40, 40);
}

void SerialView::ColourResults() {
  for (int r = 0; r < resultsList->rowCount(); ++r)
    for (int c = 0; c < resultsList->columnCount(); ++c)
      if (QTableWidgetItem* item = resultsList->item(r, c)) item->setForeground(CellColour(r, c));
}

// Decodes the number stored with a tree item, step * 1000 + action + 1. So 3002 is step 3, action
// index 1; 3000 is step 3 itself with action -1; 0 is the base problem. This leaves room for 999
// actions in a step. Without a selected item it returns false and the two fields keep their
// previous values.
bool SerialView::SelectedTreeItem() {
  QTreeWidgetItem* item = stepsTree->currentItem();
  if (!item || !item->isSelected()) return false;
  const std::int64_t data = ItemData(item);
  selectedStep = static_cast<int>(data / 1000);
  selectedAction = static_cast<int>(data % 1000) - 1;
  return true;
}

// Recording starts from the base problem, so existing steps and their results are discarded after
// a question; answering no leaves them as they are. The base row is added again at once, as later
// rows build on it. currentStep is 0 at the end, which AddStep and the repeat methods read as no
// step recorded yet.
void SerialView::RecordSteps() {
  if (document_.basePath.empty()) {
    ShowMessageRes(174);
    return;
  }
  SelectPage(kItemsTab);
  if (!serial_.steps.steps.empty()) {
    if (!AskYesNo(LoadResString(175))) return;
    serial_.steps.steps.clear();
    document_.problems.clear();
    document_.AddBaseProblemRow();
    RefillStudyItems();
    RefillResultList();
    document_.generatedMissing = false;
    document_.modified = true;
  }
  workingProblem = CLProblem(&document_);
  workingProblem.SetDocument(&document_);
  workingProblem.Clear();
  currentStep = static_cast<int>(serial_.steps.steps.size());
  StepDialog dialog(*this, workingProblem, this);
  dialog.mode = 0;
  dialog.exec();
}

// Applies an action to the working problem and records it. With newStep a next problem is created
// and gets its own row; without it the action joins the current step and changes the problem of
// the existing row. The step list is changed only after the action succeeded, so the list does not
// contain actions that could not be applied.
bool SerialView::AddStep(const CLAction& action, bool newStep, StepDialog* dialog) {
  if (!workingProblem.Open(true, workingProblem.step == 0)) return false;
  document_.UpdateBaseProblemInfo(workingProblem);
  if (!newStep && currentStep == 0) {
    ShowMessageRes(168);
    return false;
  }
  // Once a step has been repeated, the earlier repeats have been built without the new action, so
  // a further action would make the recorded step disagree with its results.
  if (!newStep && workingProblem.repeat > 1) {
    ShowMessageRes(169);
    return false;
  }
  // Kept for going back: if the action cannot be applied, the working problem becomes this copy
  // again, including its step and repeat numbers.
  CLProblem copy = workingProblem;
  if (newStep && !workingProblem.CreateNext(false)) return false;
  if (!workingProblem.ApplyAction(action)) {
    ShowMessageRes(135);
    workingProblem = copy;
    return false;
  }
  // The flags left from the previous action are cleared first, so that SaveChanged acts on what
  // this action changed.
  workingProblem.ClearChangedFlags();
  workingProblem.MarkChanged(action);
  workingProblem.SaveChanged();
  serial_.steps.AddAction(currentStep, action, newStep);
  if (newStep) document_.AddProblem(workingProblem, rows_.get());
  if (QTreeWidgetItem* last = stepsTree->topLevelItem(stepsTree->topLevelItemCount() - 1)) last->setExpanded(true);
  document_.TouchSettings();
  if (action.kind == kPropertyChange && dialog) dialog->ShowCurrentValue();
  return true;
}

// Only edits the plan; no problem is opened or changed. selectedStep and selectedAction come from
// the SelectedTreeItem call in InsertSteps. An action cannot join the base problem, so with that
// item selected only a new step is accepted. The refill drops the tree items, hence the selection
// by their number.
bool SerialView::InsertStep(const CLAction& action, bool newStep) {
  if (selectedStep == 0 && !newStep) {
    ShowMessageRes(170);
    return false;
  }
  serial_.steps.InsertAction(selectedStep, selectedAction, action, newStep);
  RefillStudyItems();
  SelectTreeItemByData(stepsTree, static_cast<std::int64_t>(selectedStep) * 1000 + selectedAction + 1);
  document_.TouchSettings();
  return true;
}

// Applies the whole current step once more to a new problem. Callers must have made sure that
// currentStep is at least 1 and that the problem is open. If an action fails, the working problem
// is restored and the count is not raised, so repeatCount counts successful applications.
bool SerialView::RepeatOnce() {
  CLProblem copy = workingProblem;
  if (!workingProblem.CreateNext(true)) return false;
  CLStep& step = serial_.steps.steps[static_cast<std::size_t>(currentStep - 1)];
  if (!step.Apply([this](const CLAction& a) { return workingProblem.ApplyAction(a); })) {
    workingProblem = copy;
    return false;
  }
  workingProblem.ClearChangedFlags();
  for (const CLAction& a : step.actions) workingProblem.MarkChanged(a);
  workingProblem.SaveChanged();
  ++step.repeatCount;
  step.UpdateTreeItem(*stepsSink_, serial_.steps.rootItems);
  document_.AddProblem(workingProblem, rows_.get());
  return true;
}

// Insert mode raises the planned count of the selected step and runs nothing. It refuses a step
// that is already repeated while possible, for which a count has no meaning. Record mode carries
// the repeat out at once and needs a recorded step.
bool SerialView::RepeatStep(bool insertMode, StepDialog* dialog) {
  if (insertMode) {
    if (selectedStep == 0) {
      ShowMessageRes(171);
      return false;
    }
    CLStep& step = serial_.steps.steps[static_cast<std::size_t>(selectedStep - 1)];
    if (step.repeatWhilePossible) {
      ShowMessageRes(172);
      return false;
    }
    ++step.repeatCount;
    RefillStudyItems();
    document_.TouchSettings();
    return true;
  }
  if (currentStep == 0) {
    ShowMessageRes(421);
    return false;
  }
  if (!workingProblem.Open(true, false)) return false;
  if (!RepeatOnce()) {
    ShowMessageRes(135);
    return false;
  }
  document_.modified = true;
  if (dialog) dialog->ShowCurrentValue();
  return true;
}

// Insert mode sets the mark for a later run. Record mode repeats straight away until an
// application fails, which is the expected end and therefore shows no error, until the user
// cancels, or until maxRepeats is reached. The closing message gives the count achieved.
bool SerialView::RepeatWhilePossible(bool insertMode, StepDialog* dialog) {
  if (insertMode) {
    if (selectedStep == 0) {
      ShowMessageRes(171);
      return false;
    }
    serial_.steps.steps[static_cast<std::size_t>(selectedStep - 1)].repeatWhilePossible = true;
    RefillStudyItems();
    document_.TouchSettings();
    return true;
  }
  if (currentStep == 0) {
    ShowMessageRes(421);
    return false;
  }
  if (!workingProblem.Open(true, false)) return false;
  CLStep& step = serial_.steps.steps[static_cast<std::size_t>(currentStep - 1)];
  step.repeatWhilePossible = true;
  step.UpdateTreeItem(*stepsSink_, serial_.steps.rootItems);
  ProgressWindow progress;
  progress.GoModal(LoadResString(358), true, window());
  // The number of repeats is not known beforehand, so there is no meaningful progress fraction;
  // the text shows the count in its place.
  progress.bar->hide();
  for (int guard = 0; guard < serial_.maxRepeats; ++guard) {
    if (progress.PumpMessages()) {
      document_.runStatus = kRunCancelled;
      break;
    }
    progress.SetText(FormatResString(278, step.number, step.repeatCount));
    if (!RepeatOnce()) break;
    if (dialog) dialog->ShowCurrentValue();
  }
  progress.DestroyWindow();
  document_.modified = true;
  ShowMessage(FormatResString(181, step.number, step.repeatCount), kv::base::Buttons::Ok, kv::base::Icon::Information);
  return true;
}

QMenu* SerialView::MakeStepsMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  const bool any = stepsTree->currentItem() && stepsTree->currentItem()->isSelected();
  MenuItem(menu, "Record &Steps...", true, [this] { RecordSteps(); });
  menu->addSeparator();
  MenuItem(menu, "E&dit...", any, [this] { EditStudyItem(); });
  MenuItem(menu, "&Insert...", any, [this] { InsertSteps(); });
  MenuItem(menu, "Dele&te", any, [this] { DeleteStep(); });
  return menu;
}

// SelectedTreeItem is called for its side effect as well: it stores the place to which InsertStep
// and the insert modes of the repeat methods refer while the dialog is open.
void SerialView::InsertSteps() {
  if (!SelectedTreeItem()) {
    ShowMessageRes(173);
    return;
  }
  CLProblem temporary(&document_);
  temporary.Clear();
  StepDialog dialog(*this, temporary, this);
  dialog.mode = 2;
  dialog.exec();
}

void SerialView::DeleteStep() {
  if (!SelectedTreeItem()) {
    ShowMessageRes(153);
    return;
  }
  if (selectedStep == 0) {
    ShowMessageRes(154);
    return;
  }
  if (!AskYesNo(FormatResString(198, S(stepsTree->currentItem()->text(0)).c_str()))) return;
  std::vector<CLStep>& steps = serial_.steps.steps;
  const std::size_t s = static_cast<std::size_t>(selectedStep - 1);
  if (s >= steps.size()) return;
  // An action is removed by itself only if others remain in the step. Removing the last one, or
  // choosing the step item, removes the whole step, so no empty step is left. The later steps are
  // then renumbered: without step 2 of 3, step 3 becomes 2.
  if (selectedAction >= 0 && steps[s].actions.size() > 1) {
    steps[s].actions.erase(steps[s].actions.begin() + selectedAction);
  } else {
    steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(s));
    for (std::size_t i = s; i < steps.size(); ++i) --steps[i].number;
  }
  RefillStudyItems();
  document_.TouchSettings();
}

// The kind of the selected item decides: the base problem leads to the file choice, a step to its
// repeat settings, and an action to the step dialog in edit mode. The dialogs work on copies that
// are written back after OK. The item's number is worked out again from the selection, because the
// refill replaces the tree items.
void SerialView::EditStudyItem() {
  if (!SelectedTreeItem()) {
    ShowMessageRes(153);
    return;
  }
  if (selectedStep == 0) {
    ChooseBaseProblem();
    return;
  }
  const std::size_t s = static_cast<std::size_t>(selectedStep - 1);
  if (s >= serial_.steps.steps.size()) return;
  CLStep& step = serial_.steps.steps[s];
  if (selectedAction < 0) {
    // The step itself: how often it is applied.
    RepeatDialog dialog(this);
    dialog.repeatCount = step.repeatCount;
    dialog.repeatWhilePossible = step.repeatWhilePossible;
    if (dialog.exec() != QDialog::Accepted) return;
    step.repeatCount = dialog.repeatCount;
    step.repeatWhilePossible = dialog.repeatWhilePossible;
    const std::int64_t data = static_cast<std::int64_t>(selectedStep) * 1000;
    RefillStudyItems();
    SelectTreeItemByData(stepsTree, data);
    document_.TouchSettings();
    return;
  }
  if (static_cast<std::size_t>(selectedAction) >= step.actions.size()) return;
  CLProblem record(&document_);
  record.Clear();
  StepDialog dialog(*this, record, this);
  dialog.mode = 1;
  dialog.action = step.actions[static_cast<std::size_t>(selectedAction)];
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (!accepted) return;
  step.actions[static_cast<std::size_t>(selectedAction)] = dialog.action;
  const std::int64_t data = static_cast<std::int64_t>(selectedStep) * 1000 + selectedAction + 1;
  RefillStudyItems();
  SelectTreeItemByData(stepsTree, data);
  document_.TouchSettings();
}

void SerialView::GetResults() {
  ProgressWindow progress;
  // runProgress points to a local object, so it is reset before this method returns. It must not
  // be read outside a run.
  runProgress = &progress;
  progress.GoModal(LoadResString(376), true, window());
  // Three units of progress per problem, so 4 problems give a range of 12. The lower bound of 1
  // avoids an empty range when there are no problems yet.
  progress.SetRange(0, 3 * std::max<int>(1, static_cast<int>(document_.problems.size())), 1);
  SelectPage(kResultsTab);
  // The setting is read with -1 as the default, so ThreadNumber can tell a missing entry from a
  // stored number; the cast back to int restores the sign.
  serial_.threads = ThreadNumber(static_cast<int>(std::thread::hardware_concurrency()),
                                 static_cast<int>(ToolProfile().GetProfileInt("Settings", "ThreadNumber", static_cast<unsigned>(-1))));
  serial_.GetResults(&progress, rows_.get());
  runProgress = nullptr;
  progress.DestroyWindow();
  // The rows appeared one by one during the run. The full refill computes the extremes over all of
  // them and colours the cells accordingly.
  RefillValueList();
  UpdateWarningsLine();
}

// ---- the tolerance study's view

ToleranceView::ToleranceView(CTADoc& document, QWidget* parent) : StudyView(document, parent), tolerance_(document) {
  SetHelpTopic(this, 131);
  // Resource id, width and right alignment of each column. This has to be set before the first
  // RefillValueList, which inserts the columns once and does not look at them again.
  valueColumns_ = {{343, 180, false}, {511, 90, true}};
  studyItemsButton->setText("Add &Variations...");
  variationsList = new QTableWidget(0, 0, itemsArea);
  variationsList->setObjectName("variations");
  SetUpReportList(variationsList, true);
  itemsArea->layout()->addWidget(variationsList);
  variationsSink_ = std::make_unique<TableSink>(variationsList);
  variationsSink_->InsertColumn(0, LoadResString(513), false, 220, {});
  variationsSink_->InsertColumn(1, LoadResString(514), true, 90, {});
  statisticsLabel = new QLabel("&Statistical results:", this);
  statisticsList = new QTableWidget(0, 0, this);
  statisticsList->setObjectName("statistics");
  statisticsLabel->setBuddy(statisticsList);
  SetUpReportList(statisticsList, true);
  statisticsList->setShowGrid(true);
  statisticsSink_ = std::make_unique<TableSink>(statisticsList);
  statisticsSink_->InsertColumn(0, LoadResString(343), false, 160, {});
  for (int id : {515, 516, 517, 233, 518, 523, 524}) statisticsSink_->InsertColumn(statisticsList->columnCount(), LoadResString(id), true, 80, {});
  unsolvedNote = new QLabel(this);
  unsolvedNote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Each widget is inserted at the current position of the warnings line, which moves down by one
  // each time. They therefore end up in the order of these calls, all above the line.
  content_->insertWidget(content_->indexOf(warningsLine), statisticsLabel);
  content_->insertWidget(content_->indexOf(warningsLine), statisticsList, 1);
  content_->insertWidget(content_->indexOf(warningsLine), unsolvedNote);
  runsBox = new QComboBox(this);
  runsBox->setEditable(true);
  runsBox->addItems({"30", "50", "100", "200"});
  runsBox->setCurrentText(QString::number(document.runs));
  auto* runsLabel = new QLabel("Runs:", this);
  runsLabel->setBuddy(runsBox);
  auto* runsRow = new QHBoxLayout;
  runsRow->addWidget(runsLabel);
  runsRow->addWidget(runsBox, 1);
  // Item 1 of the outer layout is the button column, as the base constructor adds the content
  // first and the buttons second. Position 3 lies after the buttons for values, variations and
  // results. Changing either order there would misplace this row or break the cast.
  static_cast<QVBoxLayout*>(layout()->itemAt(1)->layout())->insertLayout(3, runsRow);
  plotKindBox = new QComboBox(this);
  plotKindBox->addItems({Res(596), Res(597)});
  valueLabel = new QLabel("V&alue:", this);
  valueBox = new QComboBox(this);
  valueLabel->setBuddy(valueBox);
  plotRow_->insertWidget(0, plotKindBox);
  plotRow_->addWidget(valueLabel);
  plotRow_->addWidget(valueBox, 1);
  tolerance_.variations.list = variationsSink_.get();
  tolerance_.variations.refillResults = [this] { RefillResultList(); };
  LoadDescription(457, 466);
  // Added after the widgets exist, as adding the first tab already triggers OnTabChanged. Six tabs
  // are added here: page 5, the statistics, exists in this view alone.
  for (int id : {338, 339, 509, 341, 342, 510}) pageTabs->addTab(Res(id));
  ConnectVariationButtons(this);
  variationsList->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(variationsList, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    PopUp(MakeVariationsMenu(this), variationsList->viewport()->mapToGlobal(at));
  });
  QObject::connect(plotKindBox, qOverload<int>(&QComboBox::activated), this, [this] { PlotKindChanged(); });
  QObject::connect(valueBox, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    tolerance_.chosenValue = i;
    plot->Recalculate();
    plot->update();
  });
}

// The base version shows the X and Y boxes on the plots page regardless of the plot kind, so
// PlotKindChanged has to run after it to hide the boxes that do not apply.
void ToleranceView::OnTabChanged(int tab) {
  StudyView::OnTabChanged(tab);
  variationsList->setVisible(tab == kItemsTab);
  for (QWidget* w : std::initializer_list<QWidget*>{statisticsList, statisticsLabel, unsolvedNote}) w->setVisible(tab == 5);
  static const int first[6] = {0, 347, 553, 349, 349, 0}, second[6] = {0, 350, 554, 352, 352, 0},
                   third[6] = {0, 353, 0, 355, 355, 0}, fourth[6] = {0, 356, 0, 0, 0, 0};
  ShowButtonForTab(tab, first, button1022);
  ShowButtonForTab(tab, second, button1023);
  ShowButtonForTab(tab, third, button1009);
  ShowButtonForTab(tab, fourth, button1013);
  for (QWidget* w : std::initializer_list<QWidget*>{plotKindBox, valueLabel, valueBox}) w->setVisible(tab == kPlotsTab);
  if (tab != kPlotsTab) return;
  valueBox->clear();
  for (std::size_t v = 0; v < document_.values.items.size(); ++v) valueBox->addItem(Q(document_.GetResultColumnName(static_cast<int>(v))));
  // The box was just refilled, so the stored choice is checked against the new number of values
  // and falls back to the first. With no values the box is empty and chosenValue becomes -1.
  const int chosen = tolerance_.chosenValue;
  valueBox->setCurrentIndex(chosen >= 0 && chosen < valueBox->count() ? chosen : 0);
  tolerance_.chosenValue = valueBox->currentIndex();
  plotKindBox->setCurrentIndex(document_.plotKind == 0 ? 0 : 1);
  // Setting the index from code does not emit activated, which Qt sends for user choices, so the
  // handler is called by hand.
  PlotKindChanged();
  plot->Recalculate();
}

// Kind 1 is the X-Y plot with its two column boxes; kind 0 plots a single value, picked in
// valueBox. The page is tested as well, so that calling this on another page does not bring plot
// controls into view.
void ToleranceView::PlotKindChanged() {
  document_.plotKind = plotKindBox->currentIndex();
  const bool xy = document_.plotKind == 1;
  for (QWidget* w : std::initializer_list<QWidget*>{xLabel, xBox, yLabel, yBox}) w->setVisible(xy && document_.viewPage == kPlotsTab);
  for (QWidget* w : std::initializer_list<QWidget*>{valueLabel, valueBox}) w->setVisible(!xy && document_.viewPage == kPlotsTab);
  plot->Recalculate();
  plot->update();
}

void ToleranceView::RefillStudyItems() {
  variationsList->setRowCount(0);
  for (const CLVariation& variation : tolerance_.variations.items) variation.InsertListItem(*variationsSink_, kToleranceStudy);
}

void ToleranceView::RefillStatistics() {
  const int rows = static_cast<int>(document_.problems.size());
  const int failed = tolerance_.failedRuns;
  // The first row is the base problem and not a run, so the share is taken of rows - 1: 3 failures
  // among 51 rows are 6 percent. Requiring more than one row also avoids a division by zero.
  unsolvedNote->setText(failed > 0 && rows > 1 ? Q(FormatResString(558, failed, failed * 100.0 / (rows - 1))) : QString());
  statisticsList->setRowCount(0);
  for (const CLValDescr& value : document_.values.items) value.InsertStatisticsRow(*statisticsSink_, kToleranceStudy);
  // Column 3 is of use when some value has tolerances; otherwise it is narrowed to a sliver. It is
  // widened again only if it is still that narrow, so a width set by the user is kept.
  if (document_.values.HasTolerances() || document_.values.items.empty()) {
    if (statisticsList->columnWidth(3) <= 10) statisticsList->setColumnWidth(3, 80);
  } else {
    statisticsList->setColumnWidth(3, 7);
  }
}

void ToleranceView::RefillResultList() {
  StudyView::RefillResultList();
  ColourResults();
}

// Variation cells get a tinted background and black text. A value turns red when it differs from
// the base problem in row 0 by at least its allowed deviation: with a base of 10 and a limit of
// 0.5, 10.5 is red and 10.4 is not. A limit of 0, or a missing value on either side, leaves it
// black.
std::pair<QColor, QColor> ToleranceView::CellColours(int row, int column) const {
  const int variations = static_cast<int>(tolerance_.variations.items.size());
  const QColor background = column >= 1 && column <= variations ? QColor(240, 240, 255) : QColor(Qt::white);
  if (row < 0 || static_cast<std::size_t>(row) >= document_.problems.size()) return {Qt::black, background};
  if (column >= 1 && column <= variations) return {Qt::black, background};
  const CLProblem& p = document_.problems[static_cast<std::size_t>(row)];
  const int v = column - variations - 1;
  if (column != 0 && v >= 0 && static_cast<std::size_t>(v) < document_.values.items.size()) {
    const double limit = document_.values.items[static_cast<std::size_t>(v)].MaxDeviation();
    const double value = p.GetValue(v), base = document_.problems[0].GetValue(v);
    const bool outside = limit > 0 && !IsNoValueCode(value) && !IsNoValueCode(base) && std::fabs(value - base) >= limit;
    return {outside ? QColor(255, 0, 0) : QColor(Qt::black), background};
  }
  return {p.messages.empty() ? QColor(Qt::black) : QColor(200, 40, 40), background};
}

void ToleranceView::ColourResults() {
  ColourCells(resultsList, [this](int r, int c) { return CellColours(r, c); });
}

void ToleranceView::GetResults() {
  if (!ReadyToRun(document_)) return;
  ProgressWindow progress;
  runProgress = &progress;
  progress.GoModal(LoadResString(376), true, window());
  SelectPage(kResultsTab);
  // The list is emptied before the run, which reports its rows through rows_, so rows of an
  // earlier run do not stay above the new ones.
  resultsList->setRowCount(0);
  tolerance_.threads = ThreadNumber(static_cast<int>(std::thread::hardware_concurrency()),
                                    static_cast<int>(ToolProfile().GetProfileInt("Settings", "ThreadNumber", static_cast<unsigned>(-1))));
  tolerance_.RunTolerance(S(runsBox->currentText()), &progress, rows_.get());
  runProgress = nullptr;
  progress.DestroyWindow();
  RefillValueList();
  RefillStatistics();
  // Selecting the current page again repeats its set-up with the new results, as the user may have
  // changed the page during the run.
  SelectPage(document_.viewPage);
  UpdateWarningsLine();
}

bool ToleranceView::AddVariation(const CLVariation& variation) {
  tolerance_.variations.Add(variation, kToleranceStudy);
  document_.TouchSettings();
  return true;
}

void ToleranceView::AddVariations() {
  if (document_.basePath.empty()) {
    ShowMessageRes(174);
    return;
  }
  SelectPage(kItemsTab);
  CLProblem record(&document_);
  record.Clear();
  ToleranceDialog dialog(*this, record, this);
  dialog.exec();
}

namespace {
/// The variations dialog in edit mode over the variation of the first selected row of the
/// list; true when it came back with OK and the variation was changed.
template <class Dialog, class View>
bool EditSelectedVariation(View& view, CTVLDoc& document, QTableWidget* list) {
  const std::vector<int> rows = SelectedRows(list);
  if (rows.empty()) {
    ShowMessageRes(816);
    return false;
  }
  const std::size_t index = static_cast<std::size_t>(rows.front());
  if (index >= document.variations.items.size()) return false;
  CLProblem record(&document);
  record.Clear();
  Dialog dialog(view, record, &view);
  dialog.mode = 1;
  // The dialog edits a copy, and the document changes only on OK. The lists are not refreshed
  // here; a true result tells the caller to refill them and mark the settings as changed.
  dialog.variation = document.variations.items[index];
  if (dialog.exec() != QDialog::Accepted) return false;
  document.variations.items[index] = dialog.variation;
  return true;
}
}  // namespace

void ToleranceView::EditStudyItem() {
  if (!EditSelectedVariation<ToleranceDialog>(*this, document_, variationsList)) return;
  RefillStudyItems();
  RefillValueList();
  document_.TouchSettings();
}

// Shared by the tolerance and optimisation views. It changes the document but not the lists; the
// number returned is 0 when nothing was selected, the question was declined or nothing was
// removed, and callers then skip the refill. statusText is the id of a text that takes the count
// and the plural ending.
int DeleteSelectedVariations(CTVLDoc& document, QTableWidget* list, int statusText) {
  const std::vector<int> rows = SelectedRows(list);
  if (rows.empty()) {
    ShowMessageRes(816);
    return 0;
  }
  const std::string question = rows.size() == 1 ? FormatResString(571, S(list->item(rows[0], 0)->text()).c_str())
                                                : FormatResString(570, static_cast<int>(rows.size()));
  if (!AskYesNo(question)) return 0;
  int removed = 0;
  // From the highest row down, so the erased entries do not shift the ones still to be removed.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const std::size_t i = static_cast<std::size_t>(*it);
    if (i >= document.variations.items.size()) continue;
    document.variations.items.erase(document.variations.items.begin() + static_cast<std::ptrdiff_t>(i));
    // The applied change of the same index goes too, so the other columns keep their values.
    for (CLProblem& p : document.problems)
      if (i < p.changes.size()) p.changes.erase(p.changes.begin() + static_cast<std::ptrdiff_t>(i));
    ++removed;
  }
  if (removed > 0) document.TouchSettings();
  SetStatusText(FormatResString(statusText, removed, removed == 1 ? "" : "s"));
  return removed;
}

void ToleranceView::DeleteVariations() {
  if (DeleteSelectedVariations(document_, variationsList, 572) == 0) return;
  RefillStudyItems();
  RefillValueList();
}

QMenu* ToleranceView::MakeVariationsMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  const bool any = !SelectedRows(variationsList).empty();
  MenuItem(menu, "Add Va&riations...", true, [this] { AddVariations(); });
  menu->addSeparator();
  MenuItem(menu, "&Edit...", any, [this] { EditStudyItem(); });
  MenuItem(menu, "Dele&te", any, [this] { DeleteVariations(); });
  return menu;
}

void ToleranceView::Copy() {
  if (document_.viewPage == 5) CopyStatistics();
  else StudyView::Copy();
}

// Copies the whole table whatever is selected, since the statistics are meant to be read together.
void ToleranceView::CopyStatistics() {
  std::vector<int> all;
  for (int r = 0; r < statisticsList->rowCount(); ++r) all.push_back(r);
  CopyListToClipboard(statisticsList, all);
  SetStatusText(LoadResString(573));
}

// ---- the optimisation study's view

OptimisationView::OptimisationView(COPDoc& document, QWidget* parent) : StudyView(document, parent), optimisation_(document) {
  SetHelpTopic(this, 132);
  valueColumns_ = {{343, 180, false}, {594, 150, true}};
  studyItemsButton->setText("Add &Variations...");
  addValuesButton->setText("Add Va&lues && Goal...");
  getResultsButton->setText("&Do Optimization");
  variationsList = new QTableWidget(0, 0, itemsArea);
  variationsList->setObjectName("variations");
  SetUpReportList(variationsList, true);
  itemsArea->layout()->addWidget(variationsList);
  variationsSink_ = std::make_unique<TableSink>(variationsList);
  variationsSink_->InsertColumn(0, LoadResString(513), false, 220, {});
  variationsSink_->InsertColumn(1, LoadResString(581), true, 180, {});
  maxRunsBox = new QComboBox(this);
  maxRunsBox->setEditable(true);
  maxRunsBox->addItems({"30", "50", "100", "200", "500", Res(587)});
  // The unlimited number is shown as a word, the same text as the last entry of the list. The box
  // is editable, so a run gets whatever text stands in it and the document interprets it.
  maxRunsBox->setCurrentText(document.maxProblems == kUnlimitedProblems ? Res(587) : QString::number(document.maxProblems));
  auto* runsLabel = new QLabel("Max &runs:", this);
  runsLabel->setBuddy(maxRunsBox);
  auto* runsRow = new QHBoxLayout;
  runsRow->addWidget(runsLabel);
  runsRow->addWidget(maxRunsBox, 1);
  // Goes to the same place as the runs row of the tolerance view, after the third button, and
  // depends in the same way on the order set up by the base constructor.
  static_cast<QVBoxLayout*>(layout()->itemAt(1)->layout())->insertLayout(3, runsRow);
  optimisation_.variations.list = variationsSink_.get();
  optimisation_.variations.refillResults = [this] { RefillResultList(); };
  // The optimisation gets its row adapter once through this member, whereas the tolerance and
  // serial runs receive it as an argument of each run.
  optimisation_.list = rows_.get();
  LoadDescription(469, 478);
  for (int id : {338, 339, 580, 341, 342}) pageTabs->addTab(Res(id));
  ConnectVariationButtons(this);
}

void OptimisationView::OnTabChanged(int tab) {
  StudyView::OnTabChanged(tab);
  variationsList->setVisible(tab == kItemsTab);
  static const int first[6] = {0, 347, 582, 349, 349, 0}, second[6] = {0, 350, 583, 352, 352, 0},
                   third[6] = {0, 353, 0, 355, 355, 0}, fourth[6] = {0, 356, 0, 0, 0, 0};
  ShowButtonForTab(tab, first, button1022);
  ShowButtonForTab(tab, second, button1023);
  ShowButtonForTab(tab, third, button1009);
  ShowButtonForTab(tab, fourth, button1013);
  if (tab == kPlotsTab) {
    plot->Recalculate();
    plot->update();
  }
}

void OptimisationView::RefillStudyItems() {
  variationsList->setRowCount(0);
  for (const CLVariation& variation : optimisation_.variations.items) variation.InsertListItem(*variationsSink_, kOptimisationStudy);
}

std::pair<QColor, QColor> OptimisationView::CellColours(int row, int column) const {
  const int variations = static_cast<int>(optimisation_.variations.items.size());
  const QColor background = column >= 1 && column <= variations ? QColor(240, 240, 255) : QColor(Qt::white);
  if (row < 0 || static_cast<std::size_t>(row) >= document_.problems.size()) return {Qt::black, background};
  if (column >= 1 && column <= variations) return {Qt::black, background};
  const CLProblem& p = document_.problems[static_cast<std::size_t>(row)];
  const int v = column - variations - 1;
  if (column != 0 && v >= 0 && static_cast<std::size_t>(v) < document_.values.items.size()) {
    const int goal = document_.values.FindGoal();
    // Only the goal column is marked, and only once a best result exists. Values at least as close
    // to the goal as the best one are coloured, so rows that tie with it are marked too: blue when
    // minimising, red for the other goals.
    if (optimisation_.bestGoal != kNotComputed && v == goal) {
      const CLValDescr& d = document_.values.items[static_cast<std::size_t>(v)];
      const double value = p.GetValue(v);
      if (!IsNoValueCode(value) && !IsNoValueCode(optimisation_.bestValue) &&
          d.GoalDistance(value) <= d.GoalDistance(optimisation_.bestValue))
        return {d.goalKind == kMinimize ? QColor(0, 0, 255) : QColor(255, 0, 0), background};
    }
    return {Qt::black, background};
  }
  return {p.messages.empty() ? QColor(Qt::black) : QColor(200, 40, 40), background};
}

void OptimisationView::RefillResultList() {
  StudyView::RefillResultList();
  ColourCells(resultsList, [this](int r, int c) { return CellColours(r, c); });
}

void OptimisationView::GetResults() {
  if (!ReadyToRun(document_)) return;
  ProgressWindow progress;
  runProgress = &progress;
  progress.GoModal(LoadResString(376), true, window());
  SelectPage(kResultsTab);
  // The document reports progress through this pointer to a local window. It is set back to null
  // after the run, before the window goes out of scope.
  optimisation_.progress = &progress;
  optimisation_.RunOptimisation(S(maxRunsBox->currentText()));
  optimisation_.progress = nullptr;
  runProgress = nullptr;
  progress.DestroyWindow();
  RefillValueList();
  UpdateWarningsLine();
}

bool OptimisationView::LoadStepsFromFile(const std::string& path) {
  ProgressWindow progress;
  runProgress = &progress;
  progress.GoModal(LoadResString(556), true, window());
  SelectPage(kResultsTab);
  optimisation_.progress = &progress;
  // Uses the same set-up and clean-up as a run, since loading may take as long and fills the
  // results as well. The lists are refilled even if loading fails, so they show what the document
  // holds then.
  const bool loaded = optimisation_.LoadStepsFromFile(path, true);
  optimisation_.progress = nullptr;
  runProgress = nullptr;
  progress.DestroyWindow();
  RefillValueList();
  UpdateWarningsLine();
  return loaded;
}

bool OptimisationView::AddVariation(const CLVariation& variation) {
  optimisation_.variations.Add(variation, kOptimisationStudy);
  document_.TouchSettings();
  return true;
}

void OptimisationView::AddVariations() {
  if (document_.basePath.empty()) {
    ShowMessageRes(174);
    return;
  }
  SelectPage(kValuesTab);
  SelectPage(kItemsTab);
  CLProblem record(&document_);
  record.Clear();
  VariationDialog dialog(*this, record, this);
  dialog.exec();
}

void OptimisationView::EditStudyItem() {
  if (!EditSelectedVariation<VariationDialog>(*this, document_, variationsList)) return;
  RefillStudyItems();
  RefillValueList();
  document_.TouchSettings();
}

// The refill of the values also rebuilds the results, whose variation columns must match the
// variations that are left.
void OptimisationView::DeleteVariations() {
  if (DeleteSelectedVariations(document_, variationsList, 584) == 0) return;
  RefillStudyItems();
  RefillValueList();
}

// Picks the view by the dynamic type of the document. A document of another type gets the plain
// StudyView, which has no items editor and receives its tabs in InitialUpdate. The caller gets a
// new widget, owned by parent if one is given.
StudyView* MakeStudyView(CTVLDoc& document, QWidget* parent) {
  if (auto* optimisation = dynamic_cast<COPDoc*>(&document)) return new OptimisationView(*optimisation, parent);
  if (auto* serial = dynamic_cast<CSADoc*>(&document)) return new SerialView(*serial, parent);
  if (auto* tolerance = dynamic_cast<CTADoc*>(&document)) return new ToleranceView(*tolerance, parent);
  return new StudyView(document, parent);
}

}  // namespace tvl::gui

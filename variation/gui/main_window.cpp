/*
 * Runs the tool around one open study, held as a document, the view on it and the child window
 * that contains the view. New and opened studies are prepared completely first and then handed to
 * ShowDocument, which takes down the old view and document before it installs the new ones. Asking
 * about unsaved changes is left to the commands that start such a replacement, so NewStudy,
 * NewSpecial and OpenStudy expect their caller to have done it. An event filter on the whole
 * application serves F1 and the click-for-help mode, and topics found there lead to one help
 * window made on first use.
 */
#include "variation/gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "variation/gui/gui_helpers.h"
#include "variation/gui/help_window.h"
#include "variation/gui/study_view.h"
#include "variation/model/tool_texts.h"
#include "variation/study/application_rules.h"
#include "variation/study/connection.h"

namespace tvl::gui {

namespace {
/// The main program, connected on first use; none (after the message) when it cannot be.
ComPtr<Autoplex::IApplication> MainApp() {
  // A failed connection is reported here and comes back as an empty pointer, so callers go on and
  // the study opens without the main program.
  try {
    return GetMainApp();
  } catch (const ComError& e) {
    ShowComError(e);
    return {};
  }
}
}  // namespace

// ---- the analysis type chooser

AnalysisDialog::AnalysisDialog(int current, QWidget* parent) : QDialog(parent), selection(current) {
  setWindowTitle("Start New Travelo Analysis");
  SetHelpTopic(this, 151);
  list = new QListWidget(this);
  list->setObjectName("kinds");
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The row of an entry is used as the study kind (0, 1 or 2), so this order must agree with the
  // texts in RefreshDescription and the filters in FileSaveAs.
  for (int id : {503, 504, 543}) list->addItem(Res(id));
  description = new QTextEdit(this);
  description->setReadOnly(true);
  description->setEnabled(false);
  description->setStyleSheet("QTextEdit { background: rgb(255, 255, 240); }");
  auto* label = new QLabel("Choose the &type of analysis:", this);
  label->setBuddy(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(list);
  auto* descriptionLabel = new QLabel("&Description:", this);
  descriptionLabel->setBuddy(description);
  layout->addWidget(descriptionLabel);
  layout->addWidget(description);
  layout->addWidget(buttons);
  // A kind outside 0 to 2 leaves the list without a selection. The selection signal is connected
  // only after this, which is why the constructor calls RefreshDescription itself at the end.
  if (selection >= 0 && selection < 3) list->item(selection)->setSelected(true), list->setCurrentRow(selection);
  QObject::connect(list, &QListWidget::itemSelectionChanged, this, [this] { RefreshDescription(); });
  QObject::connect(list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
  RefreshDescription();
}

void AnalysisDialog::RefreshDescription() {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  // Indexed by list row, not sorted by id: row 0 shows 506, row 1 shows 505 and row 2 shows 595.
  static const int texts[3] = {506, 505, 595};
  std::string text = LoadResString(507);
  if (selected.size() == 1) text = LoadResString(texts[list->row(selected.front())]);
  // The description strings use the rich-text paragraph mark.
  QString shown = Q(text);
  shown.replace("\\par", "\n");
  description->setPlainText(shown);
}

void AnalysisDialog::accept() {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  // The list allows extended selection, so there may be no row or several. OK and a double click
  // then do nothing and the dialog stays open, with neither the selection member nor the history
  // changed.
  if (selected.size() != 1) return;
  selection = list->row(selected.front());
  ToolHistory().Set("Analysis", selection);
  QDialog::accept();
}

// ---- options

OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Options");
  SetHelpTopic(this, 160);
  threads = new QCheckBox("Use &Mutiple Threads", this);
  // The default of -1 passes through unsigned and back, so a missing setting reads as -1 and shows
  // ticked. Stored values of 0 and 1 show unticked; a stored 4 shows ticked, and OK then replaces
  // it with -1.
  const int setting = static_cast<int>(ToolProfile().GetProfileInt("Settings", "ThreadNumber", static_cast<unsigned>(-1)));
  threads->setChecked(setting > 1 || setting == -1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(threads);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
}

void OptionsDialog::accept() {
  ToolProfile().WriteProfileInt("Settings", "ThreadNumber", threads->isChecked() ? -1 : 0);
  QDialog::accept();
}

// ---- the main window

MainWindow::MainWindow() {
  setWindowTitle(Res(128));
  setMinimumSize(450, 300);
  area_ = new QMdiArea(this);
  setCentralWidget(area_);
  statusBar()->showMessage({});
  SetStatusBar(statusBar());
  // The list is loaded before the menus are built, and UpdateRecentMenu follows both, since it
  // writes the loaded entries into the actions that MakeMenus creates.
  recent_.Load(ToolProfile());
  MakeMenus();
  UpdateRecentMenu();
  RestoreWindowPlacement(this, "MainWindow", 2, 2);
  SetHelpTopic(this, kMainWindowHelp);
  helpFile = ToolHelpFile();
  // F1 reaches the main window from its dialogs too, which block its own shortcuts.
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  // The filter goes first, so that events caused by the deletions below no longer reach
  // eventFilter, which reads help_ and view_.
  qApp->removeEventFilter(this);
  // The override cursor belongs to the application and would outlast this window if the help mode
  // were still on.
  LeaveHelpMode();
  // The help window is made without a parent, so Qt does not delete it along with this window.
  delete help_;
  SetStatusBar(nullptr);
  // The view works on the document by reference. Deleting the child window here, view included,
  // puts that before the release of document_, which happens when the members are destroyed after
  // this body; left to the base class, it would come too late.
  if (child_) {
    delete child_;
    child_ = nullptr;
  }
}

void MainWindow::MakeMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  // Shared by the menus: the action is returned so that callers can keep it for later changes, as
  // is done for the recent files and for loading steps.
  const auto add = [this](QMenu* menu, const QString& text, const QKeySequence& keys, std::function<void()> run) {
    QAction* a = menu->addAction(text);
    if (!keys.isEmpty()) a->setShortcut(keys);
    QObject::connect(a, &QAction::triggered, this, [run] { run(); });
    return a;
  };
  add(file, "&New", QKeySequence::New, [this] { FileNew(); });
  add(file, "&Open...", QKeySequence::Open, [this] { FileOpen(); });
  add(file, "&Save", QKeySequence::Save, [this] { FileSave(); });
  add(file, "Save &As...", {}, [this] { FileSaveAs(); });
  add(file, "&Export...", {}, [this] { FileExport(); });
  recentSeparator_ = file->addSeparator();
  // One action is made for each possible entry and kept for good. It captures the index and not a
  // path, so UpdateRecentMenu can change the list by setting texts and visibility alone.
  for (std::size_t i = 0; i < recent_.Capacity(); ++i)
    recentActions_.push_back(add(file, {}, {}, [this, i] { OpenRecentFile(i); }));
  file->addSeparator();
  add(file, "E&xit", {}, [this] { close(); });
  fileMenu_ = file;
  QMenu* edit = menuBar()->addMenu("&Edit");
  add(edit, "&Copy", QKeySequence::Copy, [this] {
    if (view_) view_->Copy();
  });
  // What is deleted depends on the page in view: selected values on the values page, a step or
  // variations on the items page. On its other pages a tolerance study answers with message 813,
  // while other studies do nothing.
  add(edit, "&Delete", QKeySequence::Delete, [this] {
    if (!view_) return;
    if (view_->Document().viewPage == kValuesTab) view_->DeleteSelectedValues();
    else if (auto* serial = dynamic_cast<SerialView*>(view_); serial && view_->Document().viewPage == kItemsTab) serial->DeleteStep();
    else if (auto* tolerance = dynamic_cast<ToleranceView*>(view_); tolerance && view_->Document().viewPage == kItemsTab)
      tolerance->DeleteVariations();
    else if (dynamic_cast<ToleranceView*>(view_)) ShowMessageRes(813);
  });
  QMenu* viewMenu = menuBar()->addMenu("&View");
  QToolBar* tools = addToolBar("Standard");
  tools->setObjectName("toolbar");
  const auto tool = [&](const QString& text, QStyle::StandardPixmap icon, std::function<void()> run) {
    QAction* a = tools->addAction(style()->standardIcon(icon), text);
    QObject::connect(a, &QAction::triggered, this, [run] { run(); });
  };
  tool("New", QStyle::SP_FileIcon, [this] { FileNew(); });
  tool("Open", QStyle::SP_DialogOpenButton, [this] { FileOpen(); });
  tool("Save", QStyle::SP_DialogSaveButton, [this] { FileSave(); });
  tools->addSeparator();
  tool("Copy", QStyle::SP_FileDialogContentsView, [this] {
    if (view_) view_->Copy();
  });
  tools->addSeparator();
  tool("About", QStyle::SP_MessageBoxInformation, [this] { About(); });
  QAction* toolbar = viewMenu->addAction("&Toolbar");
  toolbar->setCheckable(true);
  toolbar->setChecked(true);
  QObject::connect(toolbar, &QAction::toggled, tools, &QToolBar::setVisible);
  QAction* status = viewMenu->addAction("&Status Bar");
  status->setCheckable(true);
  status->setChecked(true);
  QObject::connect(status, &QAction::toggled, statusBar(), &QStatusBar::setVisible);
  QMenu* toolsMenu = menuBar()->addMenu("&Tools");
  add(toolsMenu, "&Options...", {}, [this] { Options(); });
  toolsMenu->addSeparator();
  loadSteps_ = add(toolsMenu, "&Load Steps from File...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L), [this] { LoadSteps(); });
  QMenu* help = menuBar()->addMenu("&Help");
  add(help, "&Help Topics", {}, [this] { HelpTopics(); });
  help->addSeparator();
  add(help, "&About Kelvane Travelo...", {}, [this] { About(); });
}

void MainWindow::UpdateTitle() {
  QString title = Res(128);
  if (document_) {
    // A study without a file shows its document title; one saved as /work/a.tvl shows just a.tvl.
    const std::string name = document_->filePath.empty() ? document_->title : std::filesystem::path(document_->filePath).filename().string();
    title += " - " + Q(name);
    if (child_) child_->setWindowTitle(Q(name));
  }
  setWindowTitle(title);
}

void MainWindow::ShowDocument(std::unique_ptr<CTVLDoc> document) {
  // The old view goes before its document is closed and replaced, because it refers to that
  // document. Deleting the child window deletes the view inside it, so both pointers are cleared
  // together.
  if (child_) {
    delete child_;
    child_ = nullptr;
    view_ = nullptr;
  }
  if (document_) document_->OnCloseDocument();
  document_ = std::move(document);
  // Keeps the preselection of the next File New in step with the study now shown.
  analysisType = document_->GetStudyKind();
  view_ = MakeStudyView(*document_, nullptr);
  view_->studyKindChosen = [this](int kind) { StudyKindTabChosen(kind); };
  child_ = area_->addSubWindow(view_, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint);
  // addSubWindow sets this attribute on the window it creates. It is switched off because child_
  // is a plain pointer that is deleted explicitly; a window deleting itself on close would leave
  // it dangling.
  child_->setAttribute(Qt::WA_DeleteOnClose, false);
  view_->InitialUpdate();
  child_->showMaximized();
  // Loading steps from a file belongs to the optimisation study alone.
  if (loadSteps_) loadSteps_->setVisible(dynamic_cast<OptimisationView*>(view_) != nullptr);
  UpdateTitle();
}

bool MainWindow::NewStudy(int kind) {
  std::unique_ptr<CTVLDoc> document = NewStudyDocument(kind);
  // The open study is untouched until the new document is ready, so a false result leaves
  // everything as it was.
  if (!document || !document->OnNewDocument()) return false;
  document->application = MainApp();
  ShowDocument(std::move(document));
  return true;
}

// True means that the caller may go on: nothing had changed, the changes were saved, or the user
// chose No. Cancel gives false, and so does a save that fails or whose file dialog is cancelled,
// so that no changes are dropped by accident.
bool MainWindow::SaveModified() {
  if (!document_ || !document_->modified) return true;
  const std::string name = document_->filePath.empty() ? document_->title : document_->filePath;
  const int answer = ShowMessage("Save changes to " + name + "?", kv::base::Buttons::YesNoCancel, kv::base::Icon::Question);
  if (answer == kv::base::IDCANCEL) return false;
  if (answer == kv::base::IDYES) return FileSave();
  return true;
}

void MainWindow::FileNew() {
  if (!SaveModified()) return;
  // Either the replaceable chooser or the dialog supplies the kind; both report Cancel as a
  // negative number, which ends the command below.
  const int kind = chooseAnalysis ? chooseAnalysis(analysisType) : [this] {
    AnalysisDialog dialog(analysisType, this);
    return dialog.exec() == QDialog::Accepted ? dialog.selection : -1;
  }();
  if (kind < 0) return;
  NewSpecial(kind);
}

void MainWindow::StudyKindTabChosen(int kind) {
  if (!document_) return;
  if (!SaveModified()) {
    // The tab has already moved to the new kind, so a refusal must set it back to the kind of the
    // study that stays open.
    view_->SelectStudyKindTab(document_->GetStudyKind());
    return;
  }
  analysisType = kind;
  ToolHistory().Set("Analysis", kind);
  // After the tab's own handling: the view that asked goes with its study.
  QTimer::singleShot(0, this, [this, kind] { NewSpecial(kind); });
}

void MainWindow::NewSpecial(int kind) {
  // The question about keeping settings is asked only if there is something to carry over: values,
  // variations or, in a CSADoc, steps. For an empty study the answer stays no.
  bool useSettings = false;
  if (document_) {
    const auto* serial = dynamic_cast<const CSADoc*>(document_.get());
    if (!document_->values.items.empty() || !document_->variations.items.empty() || (serial && !serial->steps.steps.empty()))
      useSettings = AskYesNo(LoadResString(557));
  }
  SaveWindowPlacement(this, "MainWindow");
  // The old document is held aside while the next one is created. Moving the pointer does not move
  // the object, so the view's reference stays good, and a failure simply puts the pointer back.
  std::unique_ptr<CTVLDoc> previous = std::move(document_);
  std::unique_ptr<CTVLDoc> next = NewStudyDocument(kind);
  if (!next || !next->OnNewDocument()) {
    document_ = std::move(previous);
    return;
  }
  // A replacement takes over the connection of the previous study; MainApp is asked only when
  // there was none open.
  next->application = previous ? previous->application : MainApp();
  if (useSettings && previous) next->CopySettingsFrom(*previous);
  // The old document returns to document_ so that ShowDocument can delete its view and close it in
  // the usual order. The settings have to be copied before that, while it still exists.
  document_ = std::move(previous);
  ShowDocument(std::move(next));
}

void MainWindow::FileOpen() {
  if (!SaveModified()) return;
  SaveWindowPlacement(this, "MainWindow");
  // A replaceable function may stand in for the dialog; from either, an empty path means Cancel.
  const std::string path = chooseOpenFile ? chooseOpenFile() : S(QFileDialog::getOpenFileName(
      this, Res(519), {}, "All Analyses (*.tvl *.kta *.kva);;Parametric Analysis (*.tvl);;Tolerance Analysis (*.kta);;Optimization (*.kva);;All Files (*)"));
  if (path.empty()) return;
  OpenStudy(path);
}

bool MainWindow::OpenStudy(const std::string& path) {
  std::error_code same;
  // Two spellings of one path count as the same file, and the study then stays as it is in memory
  // instead of being read again. With the error code, a path that does not exist gives false
  // instead of an exception and goes on to OpenStudyFile, whose error is shown.
  if (document_ && !document_->filePath.empty() && std::filesystem::equivalent(document_->filePath, path, same)) {
    analysisType = document_->GetStudyKind();
    return true;
  }
  std::string error;
  std::unique_ptr<CTVLDoc> document = OpenStudyFile(path, error);
  if (!document) {
    ShowMessage(error);
    if (document_) analysisType = document_->GetStudyKind();
    return false;
  }
  document->application = document_ ? document_->application : MainApp();
  ShowDocument(std::move(document));
  // Reached only after a successful open, so a file that cannot be read does not enter the recent
  // list.
  RememberFile(path);
  return true;
}

bool MainWindow::FileSave() {
  if (!document_) return false;
  // A study that has no file yet is sent to Save As, so the result may also be false because the
  // user cancelled there.
  if (document_->filePath.empty()) return FileSaveAs();
  const std::string error = SaveStudyFile(*document_, document_->filePath);
  if (!error.empty()) {
    ShowMessage(error);
    return false;
  }
  document_->modified = false;
  return true;
}

bool MainWindow::FileSaveAs() {
  if (!document_) return false;
  static const char* filters[3] = {"Serial Analysis Settings (*.tvl)", "Tolerance Analysis Settings (*.kta)", "Optimization Settings (*.kva)"};
  // The filter is picked by study kind: kind 1, for instance, offers *.kta.
  const std::string path = chooseSaveFile ? chooseSaveFile() : S(QFileDialog::getSaveFileName(this, "Save As", {}, filters[document_->GetStudyKind()]));
  if (path.empty()) return false;
  const std::string error = SaveStudyFile(*document_, path);
  if (!error.empty()) {
    ShowMessage(error);
    return false;
  }
  // The new path is adopted only once the file is written. After a failed save the study keeps its
  // former path and its modified mark.
  document_->filePath = path;
  document_->modified = false;
  UpdateTitle();
  RememberFile(path);
  return true;
}

// Exporting changes neither the path nor the modified mark of the study, so it does not count as
// saving.
bool MainWindow::FileExport() {
  if (!document_) return false;
  const std::string initial = document_->GetBaseName() + ".txt";
  std::string path;
  if (chooseExportFile) {
    path = chooseExportFile(initial);
  } else {
    QFileDialog dialog(this, Res(608), Q(initial), Res(423) + ";;All Files (*.*)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension, such as results, becomes results.txt. A path from
    // chooseExportFile is used as given.
    dialog.setDefaultSuffix("txt");
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().empty()) path = S(dialog.selectedFiles().front());
  }
  if (path.empty()) return false;
  return document_->WriteResultsFile(path);
}

void MainWindow::RememberFile(const std::string& path) {
  recent_.Add(path);
  recent_.Save(ToolProfile());
  UpdateRecentMenu();
}

void MainWindow::UpdateRecentMenu() {
  // Slots without an entry are hidden, not removed. The first slot reads "&1 " followed by its
  // entry, which makes the digit its keyboard mnemonic.
  for (std::size_t i = 0; i < recentActions_.size(); ++i) {
    const std::string entry = recent_.Entry(i);
    recentActions_[i]->setVisible(!entry.empty());
    recentActions_[i]->setText(Q("&" + std::to_string(i + 1) + " " + entry));
  }
  if (recentSeparator_) recentSeparator_->setVisible(!recent_.Empty());
}

bool MainWindow::OpenRecentFile(std::size_t index) {
  const std::string path = recent_.Entry(index);
  if (path.empty() || !SaveModified()) return false;
  SaveWindowPlacement(this, "MainWindow");
  // OpenStudy alters the recent list only when it succeeds, so after a failure the index still
  // names the same entry and can be used to remove it.
  if (OpenStudy(path)) return true;
  // A study that is gone leaves the list.
  if (recent_.RemoveIfMissing(index)) {
    recent_.Save(ToolProfile());
    UpdateRecentMenu();
  }
  return false;
}

void MainWindow::LoadSteps() {
  // The cast gives null both when no study is open and when the study is of another kind, so one
  // test covers both.
  auto* view = dynamic_cast<OptimisationView*>(view_);
  if (!view) return;
  std::string path;
  if (view->chooseStepsFile) {
    path = view->chooseStepsFile();
  } else {
    path = S(QFileDialog::getOpenFileName(this, Res(602), {}, "Files with step descriptions (*.txt);;All Files (*.*)"));
  }
  if (!path.empty()) view->LoadStepsFromFile(path);
}

void MainWindow::Options() {
  OptionsDialog dialog(this);
  dialog.exec();
}

void MainWindow::About() {
  QDialog dialog(this);
  dialog.setWindowTitle("About Kelvane Travelo");
  SetHelpTopic(&dialog, 100);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(Q(FormatResString(138, "2.3.0.32")), &dialog));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  dialog.exec();
}

void MainWindow::ShowHelp(std::uint32_t topic) {
  // The window is held by a unique_ptr until Open succeeds. If Open fails, it is destroyed and
  // help_ stays null, so the next request for help tries again; afterwards the same window is
  // reused.
  if (!help_) {
    auto window = std::make_unique<HelpWindow>();
    if (!window->Open(helpFile)) return;
    help_ = window.release();
  }
  help_->ShowTopic(topic);
}

void MainWindow::HelpTopics() { ShowHelp(kHelpTopicBase + kMainWindowHelp); }

void MainWindow::ContextHelp(const QWidget* active) {
  // Without a given widget, a modal dialog takes precedence over the active window.
  if (!active) active = QApplication::activeModalWidget();
  if (!active) active = QApplication::activeWindow();
  // The help window itself, or no window of the tool: the page of the study.
  std::uint32_t topic = active && active != help_ ? HelpTopicOf(active) : 0;
  // The main window's own topic says nothing about the study, so the view is asked instead. A view
  // without a topic leads back up to the main window and thus to 0x20000 + 0x80 = 0x20080, the
  // home page.
  if (topic == 0 || topic == kHelpTopicBase + kMainWindowHelp) topic = view_ ? HelpTopicOf(view_) : 0;
  ShowHelp(topic ? topic : kHelpTopicBase + kMainWindowHelp);
}

void MainWindow::EnterHelpMode() {
  // Qt keeps override cursors on a stack, so a second Shift+F1 must not push another. The flag
  // pairs one set with one restore.
  if (helpMode_) return;
  helpMode_ = true;
  QApplication::setOverrideCursor(Qt::WhatsThisCursor);
}

void MainWindow::LeaveHelpMode() {
  if (!helpMode_) return;
  helpMode_ = false;
  QApplication::restoreOverrideCursor();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the application and sees events of objects that are not widgets as well;
  // they must be passed on before the cast below.
  if (!watched->isWidgetType()) return QMainWindow::eventFilter(watched, event);
  const QWidget* window = static_cast<QWidget*>(watched)->window();
  // A dialog counts as ours if it or one of its parents has a topic. The help window is excluded,
  // so keys pressed there keep their normal effect.
  const bool ours = window != help_ && (window == this || HelpTopicOf(window) != 0);
  if (event->type() == QEvent::KeyPress && ours) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
      LeaveHelpMode();
      ContextHelp(static_cast<QWidget*>(watched));
      return true;
    }
    // Shift+F1: the next click names the window whose help is wanted; Esc leaves the mode.
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::ShiftModifier) {
      EnterHelpMode();
      return true;
    }
    if (helpMode_ && key->key() == Qt::Key_Escape) {
      LeaveHelpMode();
      return true;
    }
  }
  // The click is consumed in either case, so the button or field under the mouse does not react. A
  // click on a foreign window of the application just ends the mode.
  if (helpMode_ && event->type() == QEvent::MouseButtonPress) {
    LeaveHelpMode();
    if (ours) ContextHelp(static_cast<QWidget*>(watched));
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Activation changes also arrive when the window loses focus, hence the test for being active.
void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Changes made meanwhile in the main program show in the warnings line.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && view_) view_->UpdateWarningsLine();
}

// Nothing is stored or closed before the user has agreed. The document is told to close here, but
// the object itself lives until the window is destroyed.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (!SaveModified()) {
    event->ignore();
    return;
  }
  SaveWindowPlacement(this, "MainWindow");
  if (document_) document_->OnCloseDocument();
  event->accept();
}

}  // namespace tvl::gui

/*
 * Runs the main window: it routes commands, hosts the properties and help panes, shows prompts and
 * tool tips, and carries the program through its end. A command enters through OnCommand, which
 * keeps the ids listed for the main frame and hands the others to the docked frame or active
 * child, with the application's own commands last. Activating a child window moves the properties
 * pane, the help context and the current problem along with it. Leaving by File Exit or by the
 * close button runs the same CloseSequence, which closing_ keeps from starting twice.
 */
#include "app/desktop/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/desktop/addin_support.h"
#include "app/desktop/child_frame.h"
#include "automation/addinhost/gui/addin_widgets.h"
#include "circuit/gui/circuit_frame.h"
#include "plot3d/gui/results_windows.h"
#include "common/program_settings.h"
#include "model/document/model_doc.h"
#include "model/document/model_lifecycle.h"
#include "platform/base/res/resource_module.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/document.h"
#include "platform/doc/strings.h"
#include "platform/gui/qt_text.h"
#include "problem/document/problem_doc.h"
#include "shell/kelvane_app.h"
#include "shell/language.h"
#include "ui/gui/panes/status_dock.h"
#include "ui/gui/plot/pen_brush_set.h"

namespace kv::desktop {
namespace {

// Commands the main frame keeps for itself whatever frame the user works in (window and
// file commands of the application, the panes, help and the add-ins).
constexpr kv::doc::CommandId kFirstAddinRange = 15000, kLastAddinRange = 19000;

// OnCommand sends an id that is not listed here to the frame in use, when there is one, and does
// not call MainFrameWindow::OnCommand for it afterwards. A new command that the main window must
// answer whatever child is active therefore needs its id here as well as its entry in
// GetCommandMap. The order of the ids does not matter, as IsOwnCommand searches from end to end.
constexpr kv::doc::CommandId kOwnCommands[] = {
    1,     2,     5,     16,    21,    279,   288,   783,   785,   866,   867,   869,   1000,  1115,
    20050, 20060, 32700, 32801, 32873, 32874, 32885, 32959, 32967, 32971, 34005, 57600, 57601, 57606,
    57616, 57648, 57649, 57650, 57651, 57652, 57664, 57665, 57667, 57669, 57670, 57671, 59392, 59393};

// Whether the object lies below ancestor in the object tree (popups are windows of their own,
// so the widget walk would stop at them).
bool IsBelow(const QObject* object, const QObject* ancestor) {
  // The walk starts at the parent, so an object does not count as below itself, and it ends with
  // false at an object without a parent.
  for (const QObject* p = object->parent(); p != nullptr; p = p->parent())
    if (p == ancestor) return true;
  return false;
}

// The help id of a child frame: its template's resource id, else (a window opened on a
// document without a template of its own: a plot, a table) its document's; 0: none.
unsigned FrameHelpId(const kv::gui::ChildFrameWindow* frame) {
  // A frame without the property gives an invalid QVariant, which toUInt turns into 0, so a
  // missing id and a stored 0 both fall through to the document's template.
  if (const unsigned id = frame->property("kvHelpId").toUInt(); id != 0) return id;
  kv::doc::View* view = frame->GetActiveView();
  kv::doc::Document* document = view != nullptr ? view->GetDocument() : nullptr;
  kv::doc::DocTemplate* docTemplate = document != nullptr ? document->GetDocTemplate() : nullptr;
  return docTemplate != nullptr ? docTemplate->GetResourceId() : 0;
}

}  // namespace

// The activation handler is connected before help_ exists and so tests it for null. Tool bar
// prompts and the event filters come last, when the panes and the help they work beside are in
// place.
CMainFrame::CMainFrame(kv::doc::CommandTarget* appCommands)
    : MainFrameWindow(kMainFrameResource), appCommands_(appCommands) {
  // Whether new children open maximized: "MDIMaximized" of the settings at start.
  SetChildrenMaximized(kv::common::ProfileSection().GetInt("MDIMaximized", 1) != 0);
  StatusBar().SetPanes({280, 0});
  propertiesDock_ = new kv::gui::DockPane(kv::gui::ToQString(kv::base::LoadResString(34038)), kPropertiesPaneId, this);
  propertiesDock_->setObjectName(QStringLiteral("properties-pane"));
  properties_ = new kv::ui::CPropertiesPane(propertiesDock_);
  propertiesDock_->setWidget(properties_);
  propertiesDock_->resize(200, 200);
  AddPane(propertiesDock_, Qt::LeftDockWidgetArea);
  // Another active child may publish another controller (a circuit view): the pane follows.
  connect(&MdiArea(), &QMdiArea::subWindowActivated, this, [this] {
    // The properties are posted for a refresh only when UpdateController reports a change, so
    // switching between children that share a controller costs no rebuild here.
    if (properties_ != nullptr && properties_->UpdateController()) properties_->PostRefresh(false, 0);
    kv::gui::ChildFrameWindow* child = ActiveChild();
    // The activated window is the help context's, however it was activated (a click too).
    if (help_ != nullptr && child != nullptr && FrameHelpId(child) != 0) NotifyHelpId(0x20000 + FrameHelpId(child));
    // An activated results window makes its problem the current one, while the problem shows.
    kv::doc::View* view = child != nullptr ? child->GetActiveView() : nullptr;
    kv::doc::Document* document = view != nullptr ? view->GetDocument() : nullptr;
    auto* app = dynamic_cast<kv::shell::CKelvaneApp*>(kv::doc::Application::Current());
    // The results step is the last one in this handler because of this return: anything added
    // below it would be skipped for a child without a document, or when the application is not a
    // CKelvaneApp.
    if (document == nullptr || app == nullptr) return;
    for (CProblemDoc* problem : app->GetProblemDocuments())
      if (problem->GetResultsDocument() == document) problem->MakeCurrentIfVisible();
  });
  // The interval is in milliseconds. The timer host keeps a pointer to this frame, which is why
  // the destructor must call KillAll.
  kv::gui::TimerHost::Instance().SetTimer(this, kPaneTimer, 1000);
  // The help pane's links open example problems as documents and web pages in the desktop's
  // browser.
  kv::shellgui::HelpServices services;
  // The callbacks look the application up when they are called instead of capturing a pointer, so
  // a call without a current application opens nothing, and the folder callback below then returns
  // an empty path.
  services.openDocument = [](const std::filesystem::path& path) {
    if (auto* app = kv::doc::Application::Current()) app->OpenDocumentFile(path);
  };
  services.defaultProblemFolder = [] {
    std::string folder;
    if (auto* app = dynamic_cast<kv::shell::CKelvaneApp*>(kv::doc::Application::Current())) app->GetDefaultProblemFolder(folder);
    return std::filesystem::path(folder);
  };
  std::filesystem::path helpFile;
  if (auto* app = dynamic_cast<kv::shell::CKelvaneApp*>(kv::doc::Application::Current())) helpFile = app->GetHelpFile().path;
  help_ = std::make_unique<kv::shellgui::DesktopHelp>(this, helpFile, kv::shell::ProgramFolder(), std::move(services));
  // The add-in buttons join the main tool bar once it is built; its tool tips and the menus'
  // prompts pass through the add-in manager first.
  if (MainToolBar() != nullptr) {
    UpdateAddinButtons();
    MainToolBar()->installEventFilter(this);
  }
  // Filtering on the application object lets eventFilter see the Show event of menus created
  // later, which no filter set here on single objects could catch. The price is that the filter
  // runs for the events of the whole program and must stay cheap.
  qApp->installEventFilter(this);
}

// The timers go first so that no tick can reach a half-destroyed frame. The help is dropped by
// hand while the other members still exist, since it was given this frame at construction; code
// that runs later finds help_ null.
CMainFrame::~CMainFrame() {
  kv::gui::TimerHost::Instance().KillAll(this);
  help_.reset();
}

// The search climbs from the focused widget to this window and the nearest part it knows decides,
// even when that part's answer is 0. Only when nothing on the way is known does the frame in use
// count. A child with help id 200 gives 0x20000 + 200 = 0x200C8.
unsigned long CMainFrame::HelpIdInUse() const {
  // A dialog holds the context while it runs.
  if (QApplication::activeModalWidget() != nullptr) return 0;
  QWidget* focus = QApplication::focusWidget();
  // Focus in another top-level window gives 0 at once and does not fall back to the frame in use.
  // Without any focus widget the loop is skipped and that fallback does apply.
  if (focus != nullptr && focus->window() != this) return 0;
  for (QWidget* w = focus; w != nullptr && w != this; w = w->parentWidget()) {
    if (auto* child = dynamic_cast<kv::gui::ChildFrameWindow*>(w)) return FrameHelpId(child) != 0 ? 0x20000 + FrameHelpId(child) : 0;
    if (auto* docked = dynamic_cast<kv::ui::CDockableFrame*>(w)) return docked->HelpId() != 0 ? 0x20000 + docked->HelpId() : 0;
    if (w == properties_) return properties_->ContextHelpTopic();
    if (help_->Pane() != nullptr && w == help_->Pane()) return 0;
  }
  // No part of its own: the frame in use.
  kv::doc::Frame* inUse = ActiveDockedFrame() != nullptr ? ActiveDockedFrame() : ActiveChild();
  if (auto* docked = dynamic_cast<kv::ui::CDockableFrame*>(inUse)) return docked->HelpId() != 0 ? 0x20000 + docked->HelpId() : 0;
  if (auto* child = dynamic_cast<kv::gui::ChildFrameWindow*>(inUse)) return FrameHelpId(child) != 0 ? 0x20000 + FrameHelpId(child) : 0;
  return 0;
}

// The 0x10000 base keeps command topics apart from the window topics at 0x20000: command 57601
// (0xE101) becomes 0x1E101. The frame in use must have set the property, otherwise its menu items
// count as having no topics.
unsigned long CMainFrame::MenuCommandHelpId() const {
  const kv::doc::CommandId command = kv::gui::TrackedMenuCommand();
  if (command == 0) return 0;
  kv::doc::Frame* inUse = ActiveDockedFrame() != nullptr ? ActiveDockedFrame() : ActiveChild();
  auto* window = dynamic_cast<QWidget*>(inUse);
  return window != nullptr && window->property("kvMenuCommandHelp").toBool() ? 0x10000 + command : 0;
}

void CMainFrame::ShowContextHelp() {
  // A menu item's help: the menu closes, so that the help shows; a command without a topic
  // of its own shows the window's.
  if (const unsigned long command = MenuCommandHelpId(); command != 0) {
    kv::gui::CloseOpenMenus();
    help_->OpenHelp(command);
    return;
  }
  // The context must be set before the pane is shown, since the pane opens at the context's topic.
  // A 0 is not passed on, so the context then keeps the id it was last given.
  if (const unsigned long id = HelpIdInUse(); id != 0) NotifyHelpId(id);
  help_->ShowContextHelp();
}

CMainFrame* CMainFrame::Get() {
  auto* app = kv::doc::Application::Current();
  return app != nullptr ? dynamic_cast<CMainFrame*>(app->GetMainFrame()) : nullptr;
}

bool CMainFrame::IsOwnCommand(kv::doc::CommandId id) {
  // Only the low 16 bits are compared, so bits above them do not hide an own command: 0x1E100 is
  // looked up as 0xE100, which is 57600 and is in the table. The window list is a half-open range,
  // its end being the first id past the list.
  const kv::doc::CommandId command = id & 0xFFFF;
  if (command >= kFirstWindowListItem && command < kFirstWindowListItem + kWindowListLength) return true;
  return std::find(std::begin(kOwnCommands), std::end(kOwnCommands), command) != std::end(kOwnCommands);
}

bool CMainFrame::OnCommand(kv::doc::CommandId id, int reason) {
  if (!IsOwnCommand(id)) {
    // The docked frame comes before the active MDI child. When neither exists, or the active frame
    // is this window itself, the command goes to the base class below; without the comparison with
    // this, the call would enter this method again.
    kv::doc::Frame* target = ActiveDockedFrame();
    if (target == nullptr) target = GetActiveFrame();
    if (target != nullptr && target != this) {
      if (target->OnCommand(id, reason)) return true;
      // The frame's routing ends at the application, whose own commands come last.
      return appCommands_ != nullptr && kv::doc::SendCommand(*appCommands_, id, reason);
    }
  }
  return MainFrameWindow::OnCommand(id, reason);
}

bool CMainFrame::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  // The offer goes to the docked frame, then the base routing, then the application, and stops at
  // the first one that answers true. The comparison with this keeps the frame from calling itself
  // without end.
  if (kv::doc::Frame* docked = ActiveDockedFrame(); docked != nullptr && docked != this)
    if (docked->OnCmdMsg(id, code, ui, extra)) return true;
  if (MainFrameWindow::OnCmdMsg(id, code, ui, extra)) return true;
  return appCommands_ != nullptr && appCommands_->OnCmdMsg(id, code, ui, extra);
}

bool CMainFrame::OnFrameCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  // Unlike OnCmdMsg this asks neither the docked frame nor the base routing, only the map of this
  // window and then the application.
  if (DispatchFromMap(id, code, ui, extra)) return true;
  return appCommands_ != nullptr && appCommands_->OnCmdMsg(id, code, ui, extra);
}

const kv::doc::CommandMap& CMainFrame::GetCommandMap() const {
  // The map is built at the first call and shared from then on, so its entries cannot depend on
  // the state of one frame. The two properties commands are entered as ranges of one id because a
  // range handler receives the id, and OnRefreshProperties needs it to tell them apart.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<CMainFrame>(MainFrameWindow::GetCommandMap())
                                             .On(kCommandTogglePropertiesPane, &CMainFrame::OnTogglePropertiesPane)
                                             .OnUpdate(kCommandTogglePropertiesPane, &CMainFrame::OnUpdateTogglePropertiesPane)
                                             .On(kv::doc::cmd::AppExit, &CMainFrame::OnAppExit)
                                             .On(kCommandNewWindow, &CMainFrame::OnWindowNew)
                                             .OnUpdate(kCommandNewWindow, &CMainFrame::OnUpdateWindowNew)
                                             .On(kCommandRefreshPanes, &CMainFrame::OnRefreshPanes)
                                             .On(kv::shellgui::kCommandHelpPane, &CMainFrame::OnToggleHelpPane)
                                             .OnUpdate(kv::shellgui::kCommandHelpPane, &CMainFrame::OnUpdateToggleHelpPane)
                                             .On(kCommandHelpTopics, &CMainFrame::ShowContextHelp)
                                             .OnRange(kCommandRefreshProperties, kCommandRefreshProperties,
                                                      &CMainFrame::OnRefreshProperties)
                                             .OnRange(kCommandRebuildProperties, kCommandRebuildProperties,
                                                      &CMainFrame::OnRefreshProperties)
                                             .OnRange(kFirstAddinRange, kLastAddinRange, &CMainFrame::OnAddinCommand);
  return map;
}

void CMainFrame::OnTogglePropertiesPane() {
  if (propertiesDock_ == nullptr) return;
  if (propertiesDock_->isVisible()) {
    propertiesDock_->hide();
    return;
  }
  // Shown again at the left, below the document panes docked there.
  if (dockWidgetArea(propertiesDock_) != Qt::LeftDockWidgetArea) addDockWidget(Qt::LeftDockWidgetArea, propertiesDock_);
  propertiesDock_->show();
}

void CMainFrame::OnUpdateTogglePropertiesPane(kv::doc::CmdUI* ui) {
  ui->SetCheck(propertiesDock_ != nullptr && propertiesDock_->isVisible() ? 1 : 0);
}

void CMainFrame::OnToggleHelpPane() { help_->TogglePane(); }

void CMainFrame::OnUpdateToggleHelpPane(kv::doc::CmdUI* ui) {
  ui->Enable(true);
  ui->SetCheck(help_->IsPaneShown() ? 1 : 0);
}

void CMainFrame::OnRefreshPanes() { kv::ui::GetPaneRegistry().Refresh(); }

void CMainFrame::OnRefreshProperties(kv::doc::CommandId id) {
  if (properties_ == nullptr) return;
  // The reason comes from the command being carried out, so this handler has to run inside command
  // dispatch. The cast keeps its low 16 bits. The first argument is true for
  // kCommandRefreshProperties and false for kCommandRebuildProperties.
  const auto reason = static_cast<std::uint16_t>(kv::doc::CurrentCommandReason());
  properties_->PostRefresh(id == kCommandRefreshProperties, reason);
}

void CMainFrame::OnAddinCommand(kv::doc::CommandId id) {
  // Existing() may give null; the command then counts as handled but does nothing.
  if (kv::addins::AddinManager* manager = kv::addins::AddinManager::Existing()) manager->ExecuteCommand(id, 2);
}

void CMainFrame::UpdateAddinButtons() {
  if (MainToolBar() != nullptr) UpdateAddinToolBar(*MainToolBar(), kMainFrameResource);
  // Prompts are connected after the add-in buttons have been put on the bar, so that new buttons
  // get theirs too.
  ConnectToolBarPrompts();
}

void CMainFrame::ConnectToolBarPrompts() {
  if (MainToolBar() == nullptr) return;
  for (QAction* button : MainToolBar()->actions()) {
    // The property marks a button that is already connected. This method runs again at each reset
    // of the bar, and without the mark every run would add one more connection to the buttons that
    // stayed.
    if (button->isSeparator() || !button->property("kvPrompts").isNull()) continue;
    button->setProperty("kvPrompts", true);
    connect(button, &QAction::hovered, this, [this, button] { SetMessageString(kv::gui::CommandOf(button)); });
  }
}

// The bars are tried in turn, and 0 means that the reset was dealt with here. Only an id that none
// of the branches knows gives 1.
int CMainFrame::OnResetToolBar(unsigned toolBarId) {
  if (toolBarId == kv::addins::kCircuitToolBar) {
    // Every circuit frame carries that bar.
    for (kv::gui::ChildFrameWindow* child : Children())
      if (auto* circuit = dynamic_cast<kv::circuit_gui::CCircuitFrame*>(child)) circuit->OnResetToolBar();
    return 0;
  }
  // The 3D results and plane results frames carry bars of their own.
  if (kv::plot3d::ResetResultsToolBars(toolBarId)) return 0;
  // The field frames' add-in bars.
  if (toolBarId == kv::addins::kResultsToolBar) {
    kv::gui::ResetAddinToolBars(toolBarId);
    return 0;
  }
  if (toolBarId != kMainFrameResource) return 1;
  UpdateAddinButtons();
  if (MainToolBar() != nullptr) MainToolBar()->update();
  return 0;
}

std::string CMainFrame::GetMessageString(kv::doc::CommandId id) const { return CommandPrompt(id); }

void CMainFrame::SetMessageString(kv::doc::CommandId id, const std::string& text) {
  unsigned shown = id;
  std::string message = text;
  // The manager may change both the id and the text. An id that is still not 0 afterwards has its
  // text replaced by the command's prompt, while an id of 0 leaves the text as it stands.
  if (kv::addins::AddinManager* manager = kv::addins::AddinManager::Existing()) manager->GetMessageString(shown, message);
  if (shown != 0) message = GetMessageString(shown);
  StatusBar().SetPaneText(0, kv::gui::ToQString(message));
}

bool CMainFrame::GetToolbarButtonToolTipText(kv::doc::CommandId id, std::string& text) const {
  kv::addins::AddinManager* manager = kv::addins::AddinManager::Existing();
  return manager != nullptr && manager->GetToolTip(id, text);
}

QString CMainFrame::ToolTipOf(QAction* button) const {
  if (button == nullptr) return {};
  // Three sources are asked in order: the manager's tool tip, its OnToolTipText, and the button's
  // own tip. A null button, as for a pointer between buttons, gives an empty string, and
  // eventFilter then hides the tip.
  const kv::doc::CommandId id = kv::gui::CommandOf(button);
  std::string text;
  if (GetToolbarButtonToolTipText(id, text)) return kv::gui::ToQString(text);
  if (kv::addins::AddinManager* manager = kv::addins::AddinManager::Existing(); manager && manager->OnToolTipText(id, text))
    return kv::gui::ToQString(text);
  return button->toolTip();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == MainToolBar() && event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = ToolTipOf(MainToolBar()->actionAt(help->pos()));
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), tip, MainToolBar());
    // Returning true ends the event here, so that Qt does not show the button's own tip over the
    // one chosen above.
    return true;
  }
  if (watched == MainToolBar() && event->type() == QEvent::Leave) StatusBar().ShowIdleText();
  // Menus of this frame show the prompt of the item under the pointer.
  if (event->type() == QEvent::Show)
    if (auto* menu = qobject_cast<QMenu*>(watched); menu != nullptr && menu->property("kvPrompts").isNull() &&
                                                    IsBelow(menu, menuBar())) {
      // A menu sends Show each time it opens, so the mark limits it to one pair of connections.
      // Menus outside the menu bar's object tree, such as context menus, are left alone.
      menu->setProperty("kvPrompts", true);
      connect(menu, &QMenu::hovered, this, [this](QAction* action) { SetMessageString(kv::gui::CommandOf(action)); });
      connect(menu, &QMenu::aboutToHide, this, [this] { StatusBar().ShowIdleText(); });
    }
  return MainFrameWindow::eventFilter(watched, event);
}

void CMainFrame::OnTimer(unsigned id) {
  if (id == kPaneTimer) kv::ui::GetPaneRegistry().Refresh();
}

void CMainFrame::OpenFiles(const std::vector<std::string>& paths) {
  auto* app = kv::doc::Application::Current();
  if (app == nullptr) return;
  for (const std::string& path : paths) app->OpenDocumentFile(path);
}

std::string CMainFrame::PlacementText() const {
  // While the window is maximized the normal geometry is what must be stored, or restoring it
  // would give a window of screen size. The corners are left plus width and top plus height, not
  // QRect::right() and bottom(), which are one less: a window at 10,20 of 800 by 600 gives
  // "(10,20,810,620)".
  const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
  char text[80];
  std::snprintf(text, sizeof text, "(%d,%d,%d,%d)", r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
  return text;
}

bool CMainFrame::ApplyPlacement(const std::string& text, bool maximized) {
  int left = 0, top = 0, right = 0, bottom = 0;
  if (std::sscanf(text.c_str(), "(%d,%d,%d,%d)", &left, &top, &right, &bottom) != 4) return false;
  // An empty or inverted rectangle is refused as well as text that does not parse, before anything
  // has been changed.
  if (right <= left || bottom <= top) return false;
  // The rectangle is set before maximizing, so that it becomes the size the window returns to.
  // "(10,20,810,620)" gives 800 by 600 at 10,20.
  setGeometry(left, top, right - left, bottom - top);
  if (maximized) showMaximized();
  return true;
}

void CMainFrame::SaveWindowSettings() {
  kv::common::ProfileSection settings;
  settings.WriteInt("AppMaximized", isMaximized() ? 1 : 0);
  settings.WriteString("AppPosition", PlacementText());
  std::error_code error;
  const std::string folder = std::filesystem::current_path(error).string();
  // When the working folder cannot be read, the stored value stays as it was. A longer path is cut
  // to its first 260 bytes.
  if (!error) settings.WriteString("Folder", folder.substr(0, std::min<std::size_t>(folder.size(), 260)));
  auto* active = ActiveChild();
  // The active child's real state counts while there is one; the frame's flag serves only when no
  // child is open. The constructor reads this value back at the next start.
  const bool maximized = active != nullptr ? active->SubWindow() != nullptr && active->SubWindow()->isMaximized()
                                           : ChildrenMaximized();
  settings.WriteInt("MDIMaximized", maximized ? 1 : 0);
}

// The order matters. Saving comes first because it is the one step that can be cancelled, and
// until then the window stays open. The settings are read from live windows, so they are written
// before the frame is hidden and the documents close. After closing_ is set there is no way back.
bool CMainFrame::CloseSequence() {
  auto* app = kv::doc::Application::Current();
  if (app != nullptr && !app->SaveAllModified()) return false;
  SaveWindowSettings();
  closing_ = true;
  hide();
  // Document panes leave the dock first, then every document closes.
  for (kv::ui::CDockablePaneWithFrame* pane : std::vector(kv::ui::GetPaneRegistry().Panes())) pane->setFloating(false);
  if (app != nullptr) {
    app->CloseAllDocuments(false);
    // The application lets go of the frame before the deletion is queued, so Get() no longer hands
    // out a window that is about to go.
    if (app->GetMainFrame() == this) app->SetMainFrame(nullptr);
    app->Quit(0);
  }
  // The deletion is deferred because this can run inside the window's own closeEvent or a command
  // handler, which still use the object after the return.
  deleteLater();
  return true;
}

// Window New: one more window on the active child's document.
void CMainFrame::OnWindowNew() {
  kv::gui::ChildFrameWindow* child = ActiveChild();
  kv::doc::Document* document = child != nullptr ? child->GetActiveDocument() : nullptr;
  if (document == nullptr) return;
  // A 2D model shown in 3D gets one more 3D window, not a window of its own template.
  kv::doc::DocTemplate* use = nullptr;
  if (auto* model = dynamic_cast<ModelSpace::CModelDocImpl*>(document); model && model->mode3d)
    use = kv::plot3d::ResultsTemplate(ModelSpace::kModel3dViewTemplateId);
  // A null template leaves the choice to OpenNewWindow; only a model document in 3D mode names
  // one.
  OpenNewWindow(*document, child, use);
}

void CMainFrame::OnUpdateWindowNew(kv::doc::CmdUI* ui) {
  kv::gui::ChildFrameWindow* child = ActiveChild();
  // The same conditions as in OnWindowNew, so the command is enabled just when it has a document
  // to work on.
  ui->Enable(child != nullptr && child->GetActiveDocument() != nullptr);
}

// File Exit ends the program as the close button does, window settings included.
void CMainFrame::OnAppExit() {
  if (!closing_) CloseSequence();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Qt's own closing is refused in every case, because CloseSequence hides and deletes the window
  // itself. After a cancelled save the window simply stays open.
  event->ignore();
  if (closing_) return;
  CloseSequence();
}

void CMainFrame::changeEvent(QEvent* event) {
  // A change of the system colours renews the shared pens that follow the window colour.
  if (event->type() == QEvent::PaletteChange) kv::ui::PenBrushSet::ScreenColour().RefreshWindowColours();
  MainFrameWindow::changeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // Any URL is accepted while dragging, but dropEvent opens only those that name local files; a
  // dropped web link therefore opens nothing.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(kv::gui::FromQString(url.toLocalFile()));
  OpenFiles(paths);
  event->acceptProposedAction();
}

}  // namespace kv::desktop

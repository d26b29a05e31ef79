#include "app/desktop/doc_templates.h"

#include <QDockWidget>
#include <algorithm>

#include "app/desktop/addin_support.h"
#include "app/desktop/main_frame.h"
#include "automation/addinhost/addin_manager.h"
#include "circuit/gui/circuit_frame.h"
#include "platform/base/res/resource_module.h"
#include "plot3d/gui/results_windows.h"
#include "platform/doc/document.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/resource_images.h"
#include "post/gui/field/field_templates.h"
#include "post/gui/hsfield/ac_panes.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/values/values_wnd.h"
#include "shell/kelvane_app.h"
#include "shell/process_holders.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {

kv::doc::Document* CChidDocTemplate::OpenDocumentFile(const std::filesystem::path& path, bool addToRecentFiles,
                                                      bool makeVisible) {
  return DocTemplate::OpenDocumentFile(path, addToRecentFiles && makeVisible, makeVisible);
}

CDockingTemplate::CDockingTemplate(unsigned resourceId, std::string documentClass, std::string viewClass)
    : DocTemplate(resourceId, std::move(documentClass), "CDockingFrame", std::move(viewClass)) {}

kv::doc::Document* CDockingTemplate::OpenDocumentFile(const std::filesystem::path& path, bool addToRecentFiles,
                                                      bool makeVisible) {
  return DocTemplate::OpenDocumentFile(path, addToRecentFiles && makeVisible, makeVisible);
}

kv::doc::Frame* CDockingTemplate::CreateNewFrame(kv::doc::Document* document, kv::doc::Frame* frameToCopy) {
  CMainFrame* main = CMainFrame::Get();
  if (main == nullptr) return nullptr;
  auto* pane = new kv::ui::CDockablePaneWithFrame(QString(), GetResourceId(), main);
  pane->setObjectName(QStringLiteral("document-pane-%1").arg(GetResourceId()));
  if (kv::base::FindResImage(kv::base::ResImage::Icon, GetResourceId()) != nullptr)
    pane->setWindowIcon(kv::gui::LoadIcon(GetResourceId()));
  kv::doc::CreateContext context;
  context.document = document;
  context.docTemplate = this;
  context.viewClass = kv::doc::RuntimeClass::Find(ViewClassName());
  context.frameToCopy = frameToCopy;
  auto* frame = new kv::ui::CDockableFrame;
  if (!frame->LoadFrame(GetResourceId(), pane, context)) {
    delete frame;
    delete pane;
    return nullptr;
  }
  pane->setWindowTitle(kv::gui::ToQString(document != nullptr ? document->GetTitle() : std::string()));
  // The pane's own tool bar when the resource table has one for it.
  const unsigned bar = ToolBarIdOf(GetResourceId());
  if (bar != 0 && kv::base::FindResToolBar(bar) != nullptr) {
    auto* toolBar = new kv::gui::ToolBarEx(kv::gui::ToQString(kv::base::LoadResString(bar)), pane);
    if (toolBar->Build(bar, kv::gui::FrameCommander(*frame, 0))) {
      toolBar->setMovable(false);
      pane->SetToolBar(toolBar);
      pane->AdjustLayout();
    } else {
      delete toolBar;
    }
  }
  DockNewPane(*main, pane);
  return frame;
}

namespace {

// Two panes split one above the other share the height of the dock area; a pane would
// otherwise keep the few pixels its empty contents ask for.
void ShareHeight(CMainFrame& main, QDockWidget* upper, QDockWidget* lower) {
  const int height = std::max(upper->height() + lower->height(), main.centralWidget()->height());
  if (height <= 0) return;
  main.resizeDocks({upper, lower}, {height / 2, height - height / 2}, Qt::Vertical);
}

}  // namespace

void DockNewPane(CMainFrame& main, kv::ui::CDockablePaneWithFrame* pane) {
  std::vector<kv::ui::CDockablePaneWithFrame*> visible;
  for (kv::ui::CDockablePaneWithFrame* p : kv::ui::GetPaneRegistry().Panes())
    if (p != pane && p->parentWidget() == &main && p->isVisible()) visible.push_back(p);
  kv::gui::DockPane* properties = main.PropertiesDock();
  const bool propertiesShown = properties != nullptr && properties->isVisible();
  if (!visible.empty()) {
    kv::ui::CDockablePaneWithFrame* anchor = visible.front();
    bool allLeft = true;
    for (kv::ui::CDockablePaneWithFrame* p : visible) allLeft &= main.dockWidgetArea(p) == Qt::LeftDockWidgetArea;
    if (!propertiesShown && allLeft) {
      main.addDockWidget(Qt::LeftDockWidgetArea, pane);
      main.splitDockWidget(pane, anchor, Qt::Vertical);
      ShareHeight(main, pane, anchor);
    } else {
      main.tabifyDockWidget(anchor, pane);
      pane->show();
      pane->raise();
    }
    return;
  }
  main.addDockWidget(Qt::LeftDockWidgetArea, pane);
  if (propertiesShown) main.splitDockWidget(pane, properties, Qt::Vertical);
  pane->show();
  if (propertiesShown) ShareHeight(main, pane, properties);
}

void InstallDesktopTemplates() {
  // The circuit editor's classes, so that the template table's circuit row gets its template.
  kv::circuit_gui::RegisterCircuitWindows();
  kv::circuit_gui::CCircuitFrame::SetToolBarAddins(UpdateAddinToolBar);
  kv::plot3d::SetResultsToolBarAddins(UpdateAddinToolBar);
  // The general postprocessor's row: field frames over results documents, which the problem's
  // Analyse command, the solved notice, File Open and the command line (".res") reach.
  kv::post::gui::RegisterFieldPictureClasses();
  kv::post::gui::RegisterHsPictureClasses();
  // Add-in commands chosen in a Values window's menu go to the add-in host with that view kind.
  kv::post::gui::SetValuesAddinRunner([](kv::doc::CommandId id, int viewKind) {
    if (kv::addins::AddinManager* manager = kv::addins::AddinManager::Existing()) manager->ExecuteCommand(id, viewKind);
  });
  static const bool registrarAdded = [] {
    kv::shell::AddTemplateRegistrar(11, [](kv::shell::CKelvaneApp& app, int row) {
      auto* made = static_cast<kv::post::gui::FieldResultsTemplate*>(
          app.RegisterDocTemplate(std::make_unique<kv::post::gui::FieldResultsTemplate>()));
      app.SetTemplateOfRow(row, made);
      kv::post::gui::InstallGeneralResultsOpener(made);
    });
    // The stress postprocessor's row: stress field frames (the deformed shape, displacements,
    // principal stresses and colour map, with the stress Values window and legend), reached
    // the same ways.
    kv::shell::AddTemplateRegistrar(12, [](kv::shell::CKelvaneApp& app, int row) {
      auto* made = static_cast<kv::post::gui::HsFieldTemplate*>(
          app.RegisterDocTemplate(std::make_unique<kv::post::gui::HsFieldTemplate>(false)));
      app.SetTemplateOfRow(row, made);
      kv::post::gui::InstallHsStressResultsOpener(made);
      kv::post::gui::InstallAcSidePanes();
      kv::post::gui::InstallAcViewCommands();
    });
    // The harmonic postprocessor's row: AC field frames, reached the same ways.
    kv::shell::AddTemplateRegistrar(13, [](kv::shell::CKelvaneApp& app, int row) {
      auto* made = static_cast<kv::post::gui::HsFieldTemplate*>(
          app.RegisterDocTemplate(std::make_unique<kv::post::gui::HsFieldTemplate>(true)));
      app.SetTemplateOfRow(row, made);
      kv::post::gui::InstallHarmonicResultsOpener(made);
      kv::post::gui::InstallAcSidePanes();
      kv::post::gui::InstallAcFieldAnimation();
      kv::post::gui::InstallAcViewCommands();
    });
    return true;
  }();
  (void)registrarAdded;
  kv::shell::SetDocTemplateFactory([](const kv::shell::TemplateRow& row) -> std::unique_ptr<kv::doc::DocTemplate> {
    if (row.row == 1) return std::make_unique<CDockingTemplate>(row.resourceId, row.documentClass, row.viewClass);
    if (std::string(row.frameClass) == "CChildFrame" || row.row == 2 || row.row == 14)
      return std::make_unique<CChidDocTemplate>(row.resourceId, row.documentClass, row.frameClass, row.viewClass);
    return nullptr;
  });
}

}  // namespace kv::desktop

/*
 * Connects the add-in manager to the desktop program. InstallAddinHost hands over callbacks that
 * look up the main frame or the application when they are called, then makes the manager and the
 * hooks through which windows run add-in commands and refresh their tool bars. The set-up of the
 * program's own add-ins works on the stored lists through a manager object of its own. Key
 * presses, tool bars and prompts go to the shared manager if it exists and do without it
 * otherwise.
 */
#include "app/desktop/addin_support.h"

#include <QKeyEvent>

#include "app/desktop/document_views.h"
#include "app/desktop/main_frame.h"
#include "circuit/gui/circuit_view.h"
#include "data/gui/label_view.h"
#include "model/gui/view2d.h"
#include "problem/gui/problem_tree_view.h"
#include "automation/addinhost/addin_manager.h"
#include "automation/addinhost/gui/addin_widgets.h"
#include "automation/objects/application_object.h"
#include "platform/base/io/paths.h"
#include "platform/base/io/program_folders.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"
#include "platform/com/registry/plugin.h"
#include "platform/base/services/modal_scope.h"
#include "post/gui/values/ac_values_wnd.h"

namespace kv::desktop {

// A null view fails every cast and ends as kViewOther, which is how a child frame without an
// active view gets its kind.
int AddinViewKindOf(const kv::doc::View* view) {
  if (dynamic_cast<const ModelOutlineView*>(view) != nullptr) return kv::addins::kViewModel;
  if (dynamic_cast<const kv::sketch2d::View2d*>(view) != nullptr) return kv::addins::kViewModel;
  if (dynamic_cast<const ProblemGui::CProblemTreeView*>(view) != nullptr) return kv::addins::kViewTree;
  if (dynamic_cast<const kv::datagui::CDataTreeView*>(view) != nullptr) return kv::addins::kViewTree;
  if (dynamic_cast<const kv::circuit_gui::CCircuitView*>(view) != nullptr) return kv::addins::kViewCircuit;
  return kv::addins::kViewOther;
}

int CurrentAddinViewKind() {
  CMainFrame* main = CMainFrame::Get();
  kv::gui::ChildFrameWindow* child = main != nullptr ? main->ActiveChild() : nullptr;
  if (child == nullptr) return kv::addins::kViewNone;
  return AddinViewKindOf(child->GetActiveView());
}

// The module name is also the name of the marker in the user's settings. Renaming one makes the
// module count as not yet set up, so an add-in the user had removed would be listed again.
const OwnAddin kOwnAddins[2] = {
    {"OndrelAddin.so", "VIDorur.Ondrel.1", "Harmonics (OndrelAddin)", "&Harmonics...", 8},
    {"Sketchport.so", "VIDorur.InsertSolidWorksSketch.1", "Insert SolidWorks Sketch (Sketchport)",
     "Insert SolidWorks &Sketch...", 4},
};

int SetUpOwnAddins(const std::filesystem::path& folder) {
  using kv::base::SettingsKey;
  using kv::base::SettingsScope;
  // Without the settings key nothing could be remembered, so no module is registered or listed.
  std::optional<SettingsKey> marks = SettingsKey::Create(SettingsScope::User, kv::addins::AddinsKeyPath("OwnAddinsSetUp"));
  if (!marks) return 0;
  kv::addins::AddinManager lists;
  lists.Load();
  // Identifiers are compared without regard to case, so a differently written entry still counts
  // as listed.
  auto listed = [&lists](const char* server) {
    for (const kv::addins::AddinRecord& r : lists.Addins())
      if (kv::base::EqualsIgnoringCase(r.Server, server)) return true;
    return false;
  };
  int added = 0;
  for (const OwnAddin& own : kOwnAddins) {
    const std::filesystem::path module = folder / own.module;
    std::error_code error;
    // The overload with an error code does not throw; a folder that cannot be read is treated like
    // a missing module.
    if (!std::filesystem::is_regular_file(module, error)) continue;
    const bool setUp = marks->ReadDword(own.module).value_or(0) != 0;
    if (setUp && !listed(own.server)) continue;  // removed by the user
    // Registration comes before the list entry and the marker. If it fails, a new module stays
    // unmarked and is tried again at the next call.
    if (kv::com::Failed(kv::com::RegisterPlugin(module))) {
      kv::base::TraceLine("add-in " + module.string() + ": its registration failed");
      continue;
    }
    // Set up earlier and still listed: renewing the registration was all there was to do.
    if (setUp) continue;
    // A module already listed but without a marker keeps its entry; it just gets the marker and is
    // not counted as added.
    if (!listed(own.server)) {
      kv::addins::AddinRecord record;
      record.Clear();
      record.Server = own.server;
      record.FriendlyName = own.name;
      kv::addins::AddinCommand command;
      command.SetDefaults();
      command.MenuText = own.menuText;
      command.ViewFlags = own.viewFlags;
      record.Commands.push_back(command);
      // The user's list: the machine's is the administrator's.
      record.RootKey = SettingsScope::User;
      record.KeyName = kv::addins::AddinKeyName(record.Server);
      // A record that cannot be saved leaves the marker unset, so the next call tries again.
      if (!record.Save(0xFF)) continue;
      ++added;
    }
    marks->WriteDword(own.module, 1);
  }
  return added;
}

void InstallAddinHost() {
  kv::addins::AddinHostServices services;
  services.mainWindowEnabled = [] {
    CMainFrame* main = CMainFrame::Get();
    // Before the main frame exists the window counts as enabled; an active modal scope overrides
    // both cases.
    return !kv::base::ModalScope::Active() && (main == nullptr || main->isEnabled());
  };
  services.currentViewKind = [] { return CurrentAddinViewKind(); };
  services.mainMenuBar = []() -> std::unique_ptr<kv::addins::AddinMenu> {
    CMainFrame* main = CMainFrame::Get();
    if (main == nullptr) return nullptr;
    return std::make_unique<kv::addins::QtAddinMenuBar>(*main->menuBar());
  };
  services.appendAddinImages = [] { return kv::addins::AppendAddinImages(); };
  services.applicationDispatch = []() -> kv::com::IDispatch* {
    Autoplex::IApplication* application = nullptr;
    Autoplex::GetApplicationDispatch(&application);
    return application;
  };
  // The services are in place before the menus are installed and the manager is made below.
  kv::addins::SetAddinHostServices(std::move(services));
  kv::addins::InstallAddinMenus();
  // Called for its effect: the first call creates the shared manager that Existing() returns in
  // the hooks below.
  kv::addins::AddinManager::Instance();
  // Windows that run add-in commands with a kind of their own, and the bars they carry.
  kv::gui::SetAddinRunner([](kv::doc::CommandId id, int viewKind) {
    // Existing() does not create a manager, so a command arriving without one is reported as not
    // run.
    kv::addins::AddinManager* manager = kv::addins::AddinManager::Existing();
    return manager != nullptr && manager->ExecuteCommand(id, viewKind);
  });
  kv::gui::SetAddinToolBarUpdater(UpdateAddinToolBar);
  // The harmonic Values window's context menu runs its add-in commands for a results window.
  kv::post::gui::AcValuesWnd::SetAddinRunner([](kv::doc::CommandId id, int viewKind) {
    if (kv::addins::AddinManager* manager = kv::addins::AddinManager::Existing()) manager->ExecuteCommand(id, viewKind);
  });
}

void UpdateAddinToolBar(kv::gui::ToolBarEx& bar, unsigned toolBarId) {
  kv::addins::AddinManager* manager = kv::addins::AddinManager::Existing();
  if (manager == nullptr) return;
  // The adapter lives for this call alone and wraps the caller's bar.
  kv::addins::QtAddinToolBar adapter(bar, *manager);
  manager->UpdateToolbar(adapter, toolBarId);
}

// False lets the event travel on to the frames' own keys; true is returned once an add-in command
// has been sent, which ends the key press there.
bool AddinKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  if (kv::base::ModalScope::Active()) return false;
  kv::addins::AddinManager* manager = kv::addins::AddinManager::Existing();
  CMainFrame* main = CMainFrame::Get();
  if (manager == nullptr || main == nullptr) return false;
  // The cast relies on the KeyPress test at the top of the function.
  const std::optional<kv::addins::KeyPress> key = kv::addins::KeyPressOf(*static_cast<QKeyEvent*>(event));
  if (!key) return false;
  const std::optional<unsigned> command = manager->TranslateAccelerator(*key);
  if (!command) return false;
  kv::doc::SendCommand(*main, *command, 1);
  return true;
}

std::string CommandPrompt(kv::doc::CommandId id) {
  std::string text;
  if (kv::addins::AddinManager* manager = kv::addins::AddinManager::Existing()) manager->GetStatusText(id, text);
  // Reached with an empty text when there is no manager or it has no prompt for this command.
  if (text.empty() && id != 0)
    if (const kv::base::ResString* entry = kv::base::FindResString(id)) text = kv::base::GetLine(entry->text, 0);
  return text;
}

}  // namespace kv::desktop

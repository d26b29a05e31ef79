#pragma once
// The desktop's part of the add-in host: what the add-in manager asks of the program (is the
// main window enabled, which kind of window is active, the main menu bar, the button images),
// the add-in shortcuts offered before the frames' own keys, and the status-line prompts.

#include <QObject>
#include <filesystem>
#include <string>

#include "platform/doc/command.h"

namespace kv::doc {
class View;
}
namespace kv::gui {
class ToolBarEx;
}

namespace kv::desktop {

class CMainFrame;

/// The add-in view kind of a view: the problem tree and the label views 1, the model editor 2,
/// the circuit editor 4, any other 3.
int AddinViewKindOf(const kv::doc::View* view);
/// The view kind of the main frame's active MDI child: 0 without one (a child without an
/// active view counts as another window, 3).
int CurrentAddinViewKind();

/// One of the program's own add-in modules as its set-up lists it in the add-in manager.
struct OwnAddin {
  const char* module;    ///< the file in the add-in folder: "OndrelAddin.so"
  const char* server;    ///< its programmatic identifier
  const char* name;      ///< the manager's name of it
  const char* menuText;  ///< its one command, in the Tools menu
  int viewFlags;         ///< the windows the command is for
};
/// The two add-ins that come with the program.
extern const OwnAddin kOwnAddins[2];

/// Sets up the program's own add-ins of the folder for this user, as an installer would: each
/// module found is registered (its class and type library, as kvregsvr does) and put in the
/// user's add-in list once; a marker per module in the user's settings remembers that, so an
/// add-in the user removed in the manager stays removed. A module that was set up and is
/// still listed has its class registered again at every start (the folder may have moved).
/// The number of add-ins put in the list.
int SetUpOwnAddins(const std::filesystem::path& folder);

/// Installs the add-in host's services and the add-in items of every menu; the shared add-in
/// manager is made (and its lists read) when it does not exist yet.
void InstallAddinHost();

/// Takes the add-in buttons off a frame's tool bar and puts on those of its id (128 the main
/// tool bar, 148 the model frame's, 149 the results frames', 145 the circuit frame's), as after
/// loading the bar and on its reset.
void UpdateAddinToolBar(kv::gui::ToolBarEx& bar, unsigned toolBarId);

/// Offers key presses to the add-in shortcuts before the frames' tables; a translated key
/// becomes the command at the main window. Keys under a modal dialog are left alone.
class AddinKeyFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

/// The status-line prompt of a command: the add-in manager's status text first; when that is
/// empty and the id is not 0, line 0 of the command's string.
std::string CommandPrompt(kv::doc::CommandId id);

}  // namespace kv::desktop

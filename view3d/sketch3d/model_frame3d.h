#pragma once
// The two tool bars of the 3D model frame: the window's modes, zoom, display modes and mesh
// commands (1333), and the camera views, clipping and the body commands (1332). Their buttons
// send the commands to the frame's 3D view and show its enabled and checked states.

#include <filesystem>
#include <string>
#include <vector>

#include <QPointer>
#include <QToolBar>

class QMainWindow;
class QTimer;

namespace kv::doc {
class CommandTarget;
class DocTemplate;
class View;
}

namespace kv::sketch3d {

class View3d;

/// The frame's tool bars by resource number.
inline constexpr unsigned kMainBar3d = 1333, kSecondBar3d = 1332;

class ModelFrame3dBar : public QToolBar {
public:
  ModelFrame3dBar(unsigned barId, View3d& view, QWidget* parent = nullptr);
  QAction* action(unsigned id) const;
  /// The buttons' commands in order.
  std::vector<unsigned> commands() const;
  void updateStates();
  /// Removes the buttons that do not apply to the document: for a 2D model document the
  /// import and edit-mode buttons, otherwise the button that switches a 2D model into 3D.
  void removeUnusedButtons(bool is2dModel);

private:
  unsigned barId_;
  QPointer<View3d> view_;
  QTimer* timer_;
};

/// Puts the view into the frame and its two tool bars at the top; returns the main bar.
ModelFrame3dBar* InstallModelFrame3d(QMainWindow& frame, View3d& view);
/// The same for a frame's active view when it is a 3D model window; null otherwise.
ModelFrame3dBar* InstallModelFrame3dOn(QMainWindow& frame, kv::doc::View* view);
/// Whether a path names a STEP file (".step" or ".stp", any case).
bool IsStepFile(const std::filesystem::path& path);
/// Opens a new 3D model document of the template and imports the STEP file into its model; a
/// file that does not import leaves no document and says why.
bool OpenStepAsModel3d(kv::doc::DocTemplate& model3dTemplate, const std::filesystem::path& path, std::string* message = nullptr);
/// A new 3D model window, for the registry of view classes.
kv::doc::CommandTarget* NewView3d();

}  // namespace kv::sketch3d

/*
 * Builds the two tool bars above a 3D view and keeps their buttons in step with it. A click goes
 * first to the view's runCommand; a command the view does not take is passed to its document, and
 * the states are then read back. A timer repeats that reading, so changes made elsewhere reach the
 * buttons too. InstallModelFrame3d puts the view and both bars into the frame, and the remaining
 * functions are thin entry points to the view class and the STEP import.
 */
#include "geom3d/model/model.h"

#include "view3d/sketch3d/model_frame3d.h"

#include <QMainWindow>
#include <QTimer>

#include "model/document/model_doc.h"
#include "model/document/model_lifecycle.h"
#include "platform/base/res/resource_module.h"
#include "platform/gui/resource_images.h"
#include "platform/doc/doc_template.h"
#include "view3d/sketch3d/view3d.h"

namespace kv::sketch3d {

namespace {

constexpr unsigned kImportGeometry = 33024;

// The buttons of each tool bar; positions 0, 2 and 5 of the main bar are the ones that a
// document kind removes.
const std::vector<unsigned> kMainButtons = {kImportGeometry,       cmd::kSelectMode,       cmd::kSwitch3dMode,     cmd::kZoomMode,
                                            cmd::kZoomExtents,     cmd::kEditMode,         cmd::kDisplayGeometry,  cmd::kDisplayEdgeMesh,
                                            cmd::kDisplayFaceMesh, cmd::kDisplayVolumeMesh, cmd::kRemesh,          cmd::kRemoveMesh,
                                            cmd::kShowSpacing};
const std::vector<unsigned> kSecondButtons = {33010, 33011, 33012, 33013, 33014, 33015, 33016, cmd::kClipping,
                                              cmd::kToggleClipWidget, cmd::kFlipClipSide, cmd::kClipNormalX, cmd::kClipNormalX + 1,
                                              cmd::kClipNormalZ, cmd::kHideSelection, cmd::kShowOnlySelection, cmd::kShowAll,
                                              cmd::kMarkEnclosure, cmd::kMarkSolid};

// The buttons' images: the bar's strip of the resource table, one 16 x 15 image per button in
// the order of the bar's buttons.
constexpr unsigned kMainStrip = 45601, kSecondStrip = 45602;

// The strips are loaded once, on the first call, and shared by all bars; a pixmap needs the
// running GUI application, so no icon can be made before it exists.
QIcon ButtonIcon(unsigned barId, std::size_t position) {
  static const QPixmap mainStrip = kv::gui::LoadBitmap(kMainStrip), secondStrip = kv::gui::LoadBitmap(kSecondStrip);
  return QIcon(kv::gui::StripImage(barId == kMainBar3d ? mainStrip : secondStrip, static_cast<int>(position), 16));
}

// Keeps what follows the first line break of a command's text: "Zoom the view\nZoom" gives "Zoom".
// A text without a break is used whole.
QString Tip(unsigned id) {
  const QString s = QString::fromStdString(kv::base::LoadResString(id));
  const int nl = s.indexOf('\n');
  return nl >= 0 ? s.mid(nl + 1) : s;
}

}  // namespace

ModelFrame3dBar::ModelFrame3dBar(unsigned barId, View3d& view, QWidget* parent)
    : QToolBar(QString::fromStdString(kv::base::LoadResString(barId == kMainBar3d ? 119 : 1332)), parent), barId_(barId), view_(&view) {
  setObjectName(QString("toolbar-%1").arg(barId));
  const std::vector<unsigned>& buttons = barId == kMainBar3d ? kMainButtons : kSecondButtons;
  for (std::size_t k = 0; k < buttons.size(); ++k) {
    const unsigned id = buttons[k];
    QAction* a = addAction(ButtonIcon(barId, k), Tip(id));
    a->setData(id);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, id] {
      if (!view_) return;
      // The refresh after the command also matters when nothing ran: Qt has already flipped the
      // check mark of the clicked button, and updateStates puts the real state back.
      if (!view_->runCommand(id) && view_->document()) view_->document()->AsDocument()->OnCmdMsg(id, kv::doc::kCommandCode, nullptr, nullptr);
      updateStates();
    });
  }
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &ModelFrame3dBar::updateStates);
  timer_->start(250);
  updateStates();
}

QAction* ModelFrame3dBar::action(unsigned id) const {
  for (QAction* a : actions())
    if (a->data().toUInt() == id) return a;
  return nullptr;
}

std::vector<unsigned> ModelFrame3dBar::commands() const {
  std::vector<unsigned> out;
  for (QAction* a : actions()) out.push_back(a->data().toUInt());
  return out;
}

void ModelFrame3dBar::updateStates() {
  if (!view_) return;
  for (QAction* a : actions()) {
    const unsigned id = a->data().toUInt();
    auto [enabled, check] = view_->commandState(id);
    // Import depends on the document alone, so the view's answer for this command is replaced;
    // without a document the button is disabled.
    if (id == kImportGeometry) enabled = view_->document() && view_->document()->Is3d();
    a->setEnabled(enabled);
    // setChecked does not emit triggered, so refreshing the states cannot send a command.
    a->setChecked(check != 0);
  }
}

void ModelFrame3dBar::removeUnusedButtons(bool is2dModel) {
  if (barId_ != kMainBar3d) return;
  const QList<QAction*> list = actions();
  // Positions refer to the full button list, so this belongs to a freshly built bar; on a second
  // call the same positions would hit other buttons. The list is a copy taken before the first
  // removal, so removing one button does not shift the others.
  const std::vector<int> positions = is2dModel ? std::vector<int>{5, 0} : std::vector<int>{2};
  for (int p : positions)
    if (p < list.size()) removeAction(list[p]);
}

ModelFrame3dBar* InstallModelFrame3d(QMainWindow& frame, View3d& view) {
  // The frame takes ownership of the view here, and the bars are its children, so nothing needs
  // deleting by the caller.
  frame.setCentralWidget(&view);
  auto* main = new ModelFrame3dBar(kMainBar3d, view, &frame);
  auto* second = new ModelFrame3dBar(kSecondBar3d, view, &frame);
  frame.addToolBar(Qt::TopToolBarArea, main);
  frame.addToolBar(Qt::TopToolBarArea, second);
  view.setFrameBar(main);
  return main;
}

ModelFrame3dBar* InstallModelFrame3dOn(QMainWindow& frame, kv::doc::View* view) {
  auto* v = dynamic_cast<View3d*>(view);
  return v ? InstallModelFrame3d(frame, *v) : nullptr;
}

kv::doc::CommandTarget* NewView3d() { return new View3d; }

bool IsStepFile(const std::filesystem::path& path) { return ModelSpace::IsStepFile(path); }

bool OpenStepAsModel3d(kv::doc::DocTemplate& model3dTemplate, const std::filesystem::path& path, std::string* message) {
  std::string why;
  const bool opened = ModelSpace::OpenGeometryAsModel3d(model3dTemplate, path, why) != nullptr;
  if (message) *message = why;
  return opened;
}

}  // namespace kv::sketch3d

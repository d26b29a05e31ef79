#include "geom3d/model/model.h"

#include "view3d/sketch3d/model_frame3d.h"

#include <QMainWindow>
#include <QPainter>
#include <QTimer>

#include "model/document/model_doc.h"
#include "platform/base/res/resource_module.h"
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

// Small line drawings of the buttons (no bitmap strip of our own yet).
QIcon Glyph(unsigned id) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1.2));
  if (id >= cmd::kViewFirst && id <= cmd::kViewLast) {
    p.drawRect(3, 5, 8, 8);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignRight | Qt::AlignTop, QString::number(id - cmd::kViewFirst));
    return QIcon(pixmap);
  }
  switch (id) {
    case cmd::kSelectMode: p.drawLine(3, 2, 3, 13), p.drawLine(3, 2, 11, 10), p.drawLine(3, 13, 7, 10); break;
    case cmd::kZoomMode: p.drawEllipse(2, 2, 8, 8), p.drawLine(9, 9, 14, 14); break;
    case cmd::kZoomExtents: p.drawRect(2, 2, 12, 12), p.drawRect(5, 5, 6, 6); break;
    case cmd::kDisplayGeometry: p.drawRect(3, 3, 10, 10); break;
    case cmd::kDisplayEdgeMesh: p.drawRect(3, 3, 10, 10), p.drawPoint(8, 3), p.drawPoint(3, 8); break;
    case cmd::kDisplayFaceMesh: p.drawRect(3, 3, 10, 10), p.drawLine(3, 13, 13, 3); break;
    case cmd::kDisplayVolumeMesh: p.drawRect(3, 3, 10, 10), p.drawLine(3, 13, 13, 3), p.drawLine(3, 3, 13, 13); break;
    case cmd::kClipping: p.drawRect(3, 3, 10, 10), p.drawLine(1, 15, 15, 1); break;
    default: p.drawEllipse(4, 4, 8, 8); break;
  }
  return QIcon(pixmap);
}

QString Tip(unsigned id) {
  const QString s = QString::fromStdString(kv::base::LoadResString(id));
  const int nl = s.indexOf('\n');
  return nl >= 0 ? s.mid(nl + 1) : s;
}

}  // namespace

ModelFrame3dBar::ModelFrame3dBar(unsigned barId, View3d& view, QWidget* parent)
    : QToolBar(QString::fromStdString(kv::base::LoadResString(barId == kMainBar3d ? 119 : 1332)), parent), barId_(barId), view_(&view) {
  setObjectName(QString("toolbar-%1").arg(barId));
  for (unsigned id : barId == kMainBar3d ? kMainButtons : kSecondButtons) {
    QAction* a = addAction(Glyph(id), Tip(id));
    a->setData(id);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, id] {
      if (!view_) return;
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
    if (id == kImportGeometry) enabled = view_->document() && view_->document()->Is3d();
    a->setEnabled(enabled);
    a->setChecked(check != 0);
  }
}

void ModelFrame3dBar::removeUnusedButtons(bool is2dModel) {
  if (barId_ != kMainBar3d) return;
  const QList<QAction*> list = actions();
  const std::vector<int> positions = is2dModel ? std::vector<int>{5, 0} : std::vector<int>{2};
  for (int p : positions)
    if (p < list.size()) removeAction(list[p]);
}

ModelFrame3dBar* InstallModelFrame3d(QMainWindow& frame, View3d& view) {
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

bool IsStepFile(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".step" || ext == ".stp";
}

bool OpenStepAsModel3d(kv::doc::DocTemplate& model3dTemplate, const std::filesystem::path& path, std::string* message) {
  auto* doc = dynamic_cast<ModelSpace::CModel3dDoc*>(model3dTemplate.OpenDocumentFile({}, false, true));
  if (!doc) {
    if (message) *message = "no 3D model document could be made";
    return false;
  }
  std::shared_ptr<geom3d::Model> model = doc->GetModel3d();
  if (!model) {
    model = std::make_shared<geom3d::Model>();
    doc->SetModel3d(model);
  }
  const bool imported = model->kernel().importStep(path.string(), *model, message);
  if (imported) model->modified = true;
  doc->UpdateAllViews(nullptr, 3);
  return imported;
}

}  // namespace kv::sketch3d

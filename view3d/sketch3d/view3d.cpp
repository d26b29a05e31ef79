// The 3D model and the mesher (CGAL, TBB) come before Qt, whose keywords they would meet.
#include "geom3d/model/model.h"
#include "mesh3d/mesh_failures.h"
#include "mesh3d/region_mesher.h"

#include "view3d/sketch3d/view3d.h"

#include <algorithm>
#include <cmath>

#include <fstream>
#include <sstream>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>

#include <vtkCamera.h>
#include <vtkPlane.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "core/gui/progress_dialog.h"
#include "core/progress/exception.h"
#include "core/progress/messages.h"
#include "platform/base/services/prompt.h"
#include "core/progress/progressor.h"
#include "geom3d/kernel/c3d_model.h"
#include "model/document/edit_operations.h"
#include "model/document/model_doc.h"
#include "platform/doc/application.h"
#include "platform/doc/frame.h"
#include "platform/base/res/resource_module.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/document.h"
#include "platform/gui/frames.h"
#include "platform/gui/resource_images.h"
#include "view3d/sketch3d/model_frame3d.h"
#include "view3d/visual/debug_plotter.h"
#include "view3d/visual/picture_dialog.h"
#include "view3d/visual/scene_export.h"

namespace kv::sketch3d {

namespace {
constexpr kv::doc::CommandId kPaneRefresh = 32971;

kv::visual::SwitchedInteractorStyle* vtkSwitchedStyle(vtkInteractorObserver* style) {
  return kv::visual::SwitchedInteractorStyle::SafeDownCast(style);
}
}

// The document is given context_ when the view attaches and again when it detaches, so it is
// filled here, before either can happen. ApplyProperty copies it to open undo entries.
View3d::View3d() {
  context_.isView = 1;
  context_.separateSteps = 0;
  context_.owner = this;
  context_.snapToGrid = false;
  context_.gridOriginX = context_.gridOriginY = 0;
  context_.gridStepX = context_.gridStepY = 1;
  context_.automationBatch = false;
  context_.pickTolerance = 2.0;
  setMinimumSize(120, 90);
}

// The order matters. The worker goes first, as it changes the model and posts to this view; while
// meshJob_ is joinable, meshStop_ is set. Detaching needs the sketch's observers, so it comes
// before the sketch is released, and the plotter, built on sketch and canvas, goes before both.
View3d::~View3d() {
  if (meshJob_.joinable()) {
    meshStop_->store(true);
    meshJob_.join();
  }
  meshProgress_.reset();
  detachFromDocument();
  // The selector was made with a reference to this view. The style is reference counted and may
  // live on elsewhere, so the selector is taken out of it first.
  if (style_) style_->setSelector(nullptr);
  setInteractorStyle(nullptr);
  style_ = nullptr;
  plotter_.reset();
  sketch_.reset();
  canvas_.reset();
}

// Works on attachedTo_ and not on document(), so it leaves the document it really joined. Clearing
// the pointer makes a second call do nothing.
void View3d::detachFromDocument() {
  if (!attachedTo_ || !sketch_) return;
  attachedTo_->DetachView(sketch_->labelObservable(), sketch_->labelObserverRef(), context_);
  attachedTo_->RemoveTreeCommandObserver(&treeCommandObserver_);
  attachedTo_ = nullptr;
}

ModelSpace::CModelDocBase* View3d::document() const { return dynamic_cast<ModelSpace::CModelDocBase*>(GetDocument()); }

kv::doc::Frame* View3d::GetParentFrame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(w)) return frame;
  return nullptr;
}

bool View3d::hasGeometry() const { return model_ && model_->hasGeometry(); }

// Takes the document's 3D model, or makes an empty one and gives it to the document, so that both
// share one object. Sketch and canvas must exist before the plotter, which is built on them. A
// repeated call keeps the canvas and makes the other two anew.
void View3d::OnInitialUpdate() {
  ModelSpace::CModelDocBase* doc = document();
  if (doc) model_ = doc->GetModel3d();
  if (!model_) {
    model_ = std::make_shared<geom3d::Model>();
    if (doc) doc->SetModel3d(model_);
  }
  if (!canvas_) canvas_ = std::make_unique<kv::visual::VtkCanvas>(*this, true, kv::visual::LoadStyleSettings());
  sketch_ = std::make_shared<SketchModel>(*model_);
  sketch_->rebuildEntities();
  if (doc) {
    // A repeated call for the same document would otherwise register the tree observer twice.
    if (attachedTo_ == doc) doc->RemoveTreeCommandObserver(&treeCommandObserver_);
    doc->AttachView(sketch_->labelObservable(), sketch_->labelObserverRef(), context_);
    doc->AddTreeCommandObserver(&treeCommandObserver_);
    attachedTo_ = doc;
  }
  plotter_ = std::make_shared<Plotter>(*sketch_, *canvas_);
  plotter_->buildAll();
  setCameraView(cmd::kViewFirst);
  mouseMode_ = 0;
  applyMouseMode(0);
  updateCursor();
  if (frameBar_) frameBar_->removeUnusedButtons(doc && doc->Is2d());
}

void View3d::setFrameBar(ModelFrame3dBar* bar) { frameBar_ = bar; }

void View3d::OnActivateView(bool active, kv::doc::View*, kv::doc::View*) {
  if (active) postPaneRefresh();
}

// The hint says how much changed: 3 starts the view afresh on a new geometry, 4 and 5 rebuild it
// but keep camera, clipping and flags, 6 follows changed spacings, 7 and 8 rebuild the scene. 5
// also fits the camera again; 3, 5 and 8 refresh the pane. Other hints just restyle and render.
void View3d::OnUpdate(kv::doc::View*, long hint, const kv::doc::HintObject&) {
  if (!plotter_) return;
  if (isMeshing()) {
    // The worker owns the model until it ends; the update follows then.
    pendingHint_ = std::max(pendingHint_, hint);
    return;
  }
  switch (hint) {
    case 3:
      // The display goes back to plain geometry first, because the sketch's mesh is cleared below
      // and no higher level would have anything to show.
      displayMode_ = 0;
      plotter_->setMeshLevel(0);
      clipping_ = false;
      plotter_->dropClipper();
      sketch_->clearMesh();
      sketch_->rebuildEntities();
      rebuildScene();
      setCameraView(cmd::kViewFirst);
      postPaneRefresh();
      break;
    case 4:
    case 5:
      rebuildKeepingState();
      if (hint == 5) {
        canvas_->resetCamera();
        if (plotter_->clipper()) plotter_->clipper()->updateWidgetCursor();
        canvas_->render();
        postPaneRefresh();
      }
      break;
    case 6:
      // Clearing comes first, so the edge mesh is built again from the model's new one. Mode 0
      // needs new spacing marks, mode 1 the edge meshes as well. Modes 2 and 3 fall back to 1, as
      // ApplyProperty has remeshed the model just as far as the edges.
      sketch_->clearMesh();
      if (displayMode_ != 0 && !sketch_->hasEdgeMesh()) sketch_->buildEdgeMesh();
      if (displayMode_ == 0) {
        plotter_->buildSpacing();
      } else if (displayMode_ == 1) {
        plotter_->buildEdgeMeshes();
        plotter_->buildSpacing();
      } else {
        displayMode_ = 1;
        plotter_->setMeshLevel(1);
        rebuildScene();
      }
      break;
    case 7: rebuildScene(); break;
    case 8:
      rebuildScene();
      postPaneRefresh();
      break;
    default: break;
  }
  if (auto* style = vtkSwitchedStyle(canvas_->interactorStyle())) style->keepCameraOutsideModel();
  takeCoordinateFormat();
  restyleAndRender();
}

// Reads the view state before rebuildEntities discards the entities and restores it before the
// scene is built from the new ones. The displayed mesh is not kept: the view returns to mode 0.
void View3d::rebuildKeepingState() {
  displayMode_ = 0;
  plotter_->setMeshLevel(0);
  // The kernel's triangles belong to the old shape and would otherwise be drawn for the new one.
  model_->kernel().dropTessellation();
  // The view state: camera, clipping and the entity flags.
  vtkSmartPointer<vtkCamera> camera = canvas_->renderer()->GetActiveCamera();
  const bool wasClipping = plotter_->isClipping();
  vtkSmartPointer<vtkPlane> plane;
  bool keepInside = true, widgetShown = true;
  // The clipper is dropped further down, so its plane is held by a counted pointer and its two
  // flags are copied out.
  if (wasClipping) {
    plane = plotter_->clipper()->plane();
    keepInside = plotter_->clipper()->keepInside();
    widgetShown = plotter_->clipper()->widgetShown();
  }
  const EntityStates states = EntityStates::capture(*sketch_);
  clipping_ = false;
  plotter_->dropClipper();
  sketch_->clearMesh();
  sketch_->rebuildEntities();
  canvas_->renderer()->SetActiveCamera(camera);
  states.restore(*sketch_);
  // clipping_ was cleared for the rebuild and must be set again, or the menu's check mark would
  // disagree with the picture.
  if (wasClipping) {
    clipping_ = true;
    plotter_->createClipper(cmd::kClipMenu);
    plotter_->setClipPlane(plane, keepInside, widgetShown);
  } else {
    plotter_->buildAll();
  }
  resetInteraction();
}

void View3d::rebuildScene() {
  plotter_->buildAll();
  resetInteraction();
}

// A selector gets its pick lists once, when its style is made. After the scene is rebuilt the
// lists would refer to the old one, so the style is discarded and applyMouseMode makes a new one
// in the same mode.
void View3d::resetInteraction() {
  if (style_) style_->setSelector(nullptr);
  style_ = nullptr;
  applyMouseMode(mouseMode_);
}

// Makes the style on first use and after resetInteraction; otherwise it only switches the mode, so
// a plain mode change keeps the selector.
void View3d::applyMouseMode(int mode) {
  if (!canvas_) return;
  if (!style_) {
    style_ = vtkSmartPointer<SketchInteractorStyle>::New();
    auto selector = std::make_unique<SketchSelector>(*this);
    selector->setPickLists();
    style_->setSelector(std::move(selector));
    style_->SetDefaultRenderer(canvas_->renderer());
    if (model_) {
      const auto b = model_->boundingBox();
      // A box whose maximum lies below its minimum stands for no extent, and the style then gets
      // no bounds. setCameraView passes such a box, 0 to -1, when there is no model.
      if (b[3] >= b[0]) style_->setModelBounds({b[0], b[1], b[2]}, {b[3], b[4], b[5]});
    }
    style_->setCursorSink([this](unsigned) { updateCursor(); });
  }
  canvas_->setInteractorStyle(style_);
  style_->setMode(mode);
  takeCoordinateFormat();
}

void View3d::takeCoordinateFormat() {
  if (!style_) return;
  ::CoordinateFormat format;
  if (const auto* f = document() ? document()->GetModelSettings() : nullptr) {
    format.coordinateSystem = f->coordinateSystem;
    format.lengthUnit = f->lengthUnit;
    format.polar = f->polar;
  }
  style_->setCoordinateFormat(format);
}

unsigned View3d::cursorId() const { return kv::visual::DragCursorId(canvas_ ? canvas_->cameraDragState() : 0, mouseMode_); }

void View3d::updateCursor() {
  const unsigned id = cursorId();
  if (id == 0) {
    setCursor(Qt::ArrowCursor);
    return;
  }
  // Each cursor is loaded once and kept by its id, as the style may report cursor changes often.
  auto found = cursors_.find(id);
  if (found == cursors_.end()) found = cursors_.emplace(id, kv::gui::LoadCursor(id)).first;
  setCursor(found->second);
}

// The subtraction is unsigned: an id below kViewFirst wraps to a huge number and is turned away by
// the same test as one that is too high. Offsets 0 to 6 pass.
void View3d::setCameraView(unsigned id) {
  if (!canvas_) return;
  const unsigned v = id - cmd::kViewFirst;
  if (v > 6) return;
  kv::visual::CameraViews views(model_ ? model_->boundingBox() : std::array<double, 6>{0, 0, 0, -1, -1, -1});
  views.setView(static_cast<int>(v));
  canvas_->setCamera(views);
  canvas_->resetCamera();
  if (plotter_ && plotter_->clipper()) plotter_->clipper()->updateWidgetCursor();
  canvas_->render();
}

// The refresh is posted and not carried out here, so that the current edit or selection can finish
// before FillPane reads the model.
void View3d::postPaneRefresh() {
  ++paneRefreshes_;
  if (auto* app = kv::doc::Application::Current()) app->PostCommand(nullptr, kPaneRefresh);
}

void View3d::finishEdit() {
  if (!canvas_) return;
  postPaneRefresh();
  restyleAndRender();
}

void View3d::restyleAndRender() {
  if (!canvas_ || !plotter_) return;
  plotter_->restyleAll();
  canvas_->render();
}

// The kind is the entity's dimension, 1 for an edge and 2 for a face. Another kind, an index out
// of range or a refusal by the model leaves vertex null, and false is returned before anything is
// marked as changed.
bool View3d::insertVertex(int kind, int index, const std::array<double, 3>& point) {
  if (!model_ || !sketch_ || !plotter_ || isMeshing() || index < 0) return false;
  auto& user = model_->userModel();
  geom3d::UserVertex* vertex = nullptr;
  if (kind == 1 && static_cast<std::size_t>(index) < user.edges().size())
    vertex = model_->divideEdge(*user.edges()[static_cast<std::size_t>(index)], point[0], point[1], point[2]);
  else if (kind == 2 && static_cast<std::size_t>(index) < user.faces().size())
    vertex = model_->addFacePoint(*user.faces()[static_cast<std::size_t>(index)], point[0], point[1], point[2]);
  if (!vertex) return false;
  // Just the index is carried on, because the sketch's entity for the new vertex comes into being
  // with the rebuild below and is looked up by this number.
  const int kept = vertex->index;
  model_->modified = true;
  model_->clearMesh();
  sketch_->clearMesh();
  if (auto* doc = document()) doc->Model3dChanged();
  // With a document the rebuild reaches this view through OnUpdate with hint 4, together with the
  // other views; without one it is called directly. The new vertex can be selected only after
  // that.
  if (GetDocument()) {
    GetDocument()->SetModifiedFlag(true);
    GetDocument()->UpdateAllViews(nullptr, 4);
  } else {
    rebuildKeepingState();
  }
  sketch_->clearSelection();
  if (SketchEntity* e = sketch_->entity({0, kept})) e->setSelected(*sketch_, true, false);
  rebuildScene();
  finishEdit();
  return true;
}

// The y given here counts upwards from the bottom row, Qt's downwards from the top. In a view 400
// pixels high, y = 0 becomes 399.
void View3d::showContextMenu(unsigned menuId, int x, int y) {
  lastMenu_ = menuId;
  const QPoint at = mapToGlobal(QPoint(x, height() - 1 - y));
  kv::gui::PopupMenu menu(menuId, this);
  if (menu.Loaded()) menu.Track(at);
}

void View3d::leaveEvent(QEvent* event) {
  if (style_ && style_->selector()) style_->selector()->onLeave();
  CViewVTK::leaveEvent(event);
}

// Goes through runCommand and so obeys the enabling rules of the menu.
void View3d::mouseDoubleClickEvent(QMouseEvent* event) {
  runCommand(cmd::kShowProperties);
  event->accept();
}

void View3d::showPropertiesPane() {
  postPaneRefresh();
  // The main window's pane: shown (with its dock) when hidden, else given the focus.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* pane = top->findChild<kv::ui::CPropertiesPane*>();
    if (!pane) continue;
    // A pane inside a hidden dock would stay invisible, so its parent is shown along with it. The
    // search ends at the first pane found.
    QWidget* dock = pane->parentWidget() ? pane->parentWidget() : pane;
    if (!pane->isVisible()) {
      dock->show();
      pane->show();
      dock->raise();
      dock->activateWindow();
    } else {
      pane->setFocus(Qt::OtherFocusReason);
    }
    return;
  }
}

// Carries out the label tree's commands on bodies, which is kind 0 in selectByLabel. Hide and show
// touch the bodies of that name alone; show-only sets each body, so those with other names are
// hidden. An unknown command returns without a repaint.
void View3d::treeCommand(const std::string& name, unsigned command) {
  if (!sketch_ || !plotter_ || isMeshing()) return;
  SketchModel& s = *sketch_;
  auto bodiesNamed = [&](bool shown) {
    for (std::size_t b = 0; b < s.count(3); ++b)
      if (s.at(3, b).name == name) s.showBody(static_cast<int>(b), shown);
  };
  switch (command) {
    case cmd::kTreeHideLabel: bodiesNamed(false); break;
    case cmd::kTreeShowOnlyLabel:
      for (std::size_t b = 0; b < s.count(3); ++b) s.showBody(static_cast<int>(b), s.at(3, b).name == name);
      s.selectByLabel(name, 0);
      break;
    case cmd::kTreeShowLabel:
      bodiesNamed(true);
      s.selectByLabel(name, 0);
      break;
    default: return;
  }
  finishEdit();
}

kv::visual::DebugPlotter* View3d::debugPlotter() { return plotter_ && canvas_ ? &plotter_->debugPlotter() : nullptr; }

void View3d::loadDebugDrawing(std::string_view text) {
  kv::visual::DebugPlotter* debug = debugPlotter();
  if (!debug) return;
  debug->load(text);
  canvas_->render();
}

void View3d::loadDebugDrawingFile() {
  // "Debug drawing files|*.txt|All files|*.*|" and the dialog's title.
  const QString filter = QString::fromStdString(kv::base::LoadResString(31840));
  QStringList filters;
  const QStringList parts = filter.split('|', Qt::SkipEmptyParts);
  // The parts are taken in pairs of name and pattern, and a last part without a partner is
  // ignored. "All files" and "*.*" become "All files (*.*)"; semicolons between patterns turn into
  // the blanks Qt expects.
  for (int k = 0; k + 1 < parts.size(); k += 2) filters << parts[k] + " (" + QString(parts[k + 1]).replace(';', ' ') + ")";
  QFileDialog dialog(this, QString::fromStdString(kv::base::LoadResString(31841)));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (GetDocument() && !GetDocument()->GetPathName().empty()) {
    const std::filesystem::path p = GetDocument()->GetPathName();
    dialog.selectFile(QString::fromStdString((p.parent_path() / p.stem()).string()));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const std::string path = dialog.selectedFiles().front().toStdString();
  if (path.empty()) return;
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();  // what could be read is drawn
  loadDebugDrawing(text.str());
}

// ---- properties pane ----------------------------------------------------------------------

namespace {
std::string JoinOptions(const std::vector<std::string>& options) {
  std::string out;
  for (const std::string& o : options) out += (out.empty() ? "" : ";") + o;
  return out;
}

// Adds one row to the grid and calls itself for the rows of a group. Each group begun must be
// ended, because b.Top() is the item the following rows are added to.
void AddPaneRow(kv::ui::PropertyGridBuilder& b, const ModelSpace::PropertyRow& row) {
  if (row.group) {
    if (row.button) b.BeginButtonGroupByName(row.name, row.id);
    else b.BeginGroupByName(row.name, row.id);
    // Kept in a variable because b.Top() no longer gives this group once EndSubGroup has run, and
    // AllowEdit still needs it.
    kv::ui::PropertyItem* group = b.Top();
    if (row.button && group) {
      // The text is stored as the original value too, so that ResetOriginalValue can bring it back
      // after a refused edit.
      group->SetValue(row.text);
      group->SetOriginalValue(row.text);
    }
    if (group && row.collapsed) group->Expand(false);
    for (const auto& r : row.rows) AddPaneRow(b, r);
    b.EndSubGroup();
    if (row.button && group) group->AllowEdit(true);
    return;
  }
  if (row.number) {
    b.SetEditable(row.editable);
    b.AddFloatByName(row.name, row.id, static_cast<float>(row.value));
    return;
  }
  kv::ui::PropertyItem* top = b.Top();
  if (!top) return;
  kv::ui::PropertyItem* item = top->AddSubItem(kv::ui::MakeChoiceItem(row.name, row.id, JoinOptions(row.options), -1, row.text));
  item->AllowEdit(row.editable);
  item->Enable(true);
}
}  // namespace

// Dereferences model_ and sketch_, so callers check both beforehand. A view without a document
// counts as 3D and uses length unit 0.
Props3dContext View3d::propsContext() const {
  const auto* f = document() ? document()->GetModelSettings() : nullptr;
  return {*model_, *sketch_, !document() || document()->Is3d(), f ? f->lengthUnit : 0,
          document() ? ProblemLabelsOf(document()->GetPathName().string()) : ProblemLabelNames3d()};
}

// During a meshing the pane is emptied, since filling it would read the model while the worker
// changes it.
void View3d::FillPane(kv::ui::CPropertiesPane& pane, std::uint16_t reason) {
  if (!model_ || !sketch_ || isMeshing()) {
    pane.Grid().RemoveAll();
    return;
  }
  const std::vector<ModelSpace::PropertyRow> groups = BuildModel3dRows(propsContext());
  // An example: the first selection calls for a kSelection group the grid does not have yet. The
  // two answers differ, and the whole pane is filled again instead of two groups in place.
  auto inGrid = [&](std::uint32_t id) { return pane.Grid().FindItemByData(id) != nullptr; };
  auto built = [&](std::uint32_t id) {
    return std::any_of(groups.begin(), groups.end(), [&](const ModelSpace::PropertyRow& g) { return g.id == id; });
  };
  // Only the selection changed: the selection and inserted-vertex groups are filled again in
  // their places, the others stay, while the grid has the groups the rows call for.
  const bool inPlace = reason == kv::ui::REFRESH_IN_PLACE && inGrid(props3d::kSelection) == built(props3d::kSelection) &&
                       inGrid(props3d::kInserted) == built(props3d::kInserted);
  if (!inPlace) pane.Grid().RemoveAll();
  kv::ui::PropertyGridBuilder b(pane);
  for (const auto& group : groups) {
    if (inPlace) {
      if (group.id != props3d::kSelection && group.id != props3d::kInserted) continue;
      b.ReopenGroup(group.id);
    } else {
      b.BeginGroupByName(group.name, group.id);
    }
    for (const auto& r : group.rows) AddPaneRow(b, r);
    b.EndGroup();
  }
  // The selected inserted vertex's row is the current one.
  if (const std::uint32_t current = CurrentInsertedVertexRow(propsContext()); current != 0) {
    pane.SetSelection(current, -1);
    pane.Reselect();
  }
  if (auto* doc = document()) doc->ClearMarks();
}

// An edit runs in a fixed order: note the old values, apply the text, open an undo entry if
// something changed, mesh the edges again where hint 5 or 6 asks for it, then update the views
// with the same hint. The views thus find the model in its final state.
void View3d::ApplyProperty(kv::ui::CPropertiesPane& pane, kv::ui::PropertyItem& property) {
  if (!model_ || !sketch_ || isMeshing()) return;
  ModelSpace::PropertyEdit edit;
  edit.id = property.Data();
  // The parent's id is needed because label and coordinate ids repeat under several groups; a row
  // without a parent gets 0.
  edit.groupId = property.Parent() ? property.Parent()->Data() : 0;
  edit.newText = property.ValueText();
  edit.options = property.Options();
  const auto [inserted, component] = FindInsertedVertexRow(*model_, edit.id, edit.groupId);
  (void)component;
  // In the 3D window of a 2D model, label and spacing edits are undo entries of the document.
  auto* doc2d = dynamic_cast<ModelSpace::CModelDocImpl*>(document());
  std::unique_ptr<Model3dValuesChange> undo;
  if (doc2d)
    if (auto entities = EditedEntities(propsContext(), edit); !entities.empty())
      undo = std::make_unique<Model3dValuesChange>(model_, std::move(entities));
  const bool wasModified = model_->modified;
  const Props3dOutcome out = ApplyModel3dEdit(propsContext(), edit);
  if (out.applied && undo && undo->Changed()) {
    // The entry is opened once the edit is known to have changed something; the document must
    // see itself as it was before, so that the saved position of its history stays right.
    const bool nowModified = std::exchange(model_->modified, wasModified);
    ModelSpace::SelectionContext steps = context_;
    steps.separateSteps = 1;  // each edit is an entry of its own, named as a property change
    doc2d->DoOperation(std::make_unique<ModelSpace::SetPropertiesOperation>(), steps);
    // At the first edit of an unmodified model the flag is false while the entry is opened and
    // true again from here on, before the change is recorded.
    model_->modified = nowModified;
    doc2d->RecordSideChange(std::move(undo));
    doc2d->EndOperation();
  }
  if (out.applied)
    if (auto* doc = document()) doc->Model3dChanged();
  if (!out.applied) {
    // Puts the former text back. A refusal that carries a hint, such as a vertex moved off its
    // face with hint 4, goes on past this block, so the views and the pane are still refreshed.
    property.ResetOriginalValue();
    if (out.messageId != 0) pane.PostMessageBoxText(kv::base::LoadResString(out.messageId));
    if (out.hint == 0) {
      // The box factor typed again changes nothing at all.
      if (edit.id != props3d::kBoxFactor || out.messageId != 0)
        if (auto* doc = document()) doc->ClearMarks();
      return;
    }
  }
  // A moved inserted vertex keeps its row current through the refill.
  if (inserted >= 0) pane.SetSelection(props3d::kInsertedRow + static_cast<std::uint32_t>(inserted), -1);
  if (out.applied && out.hint == 5) {
    // The box came or went: the edges are meshed again, as after any change of the geometry.
    if (!model_->stages.faces) mesh3d::installMeshers(*model_);
    // Meshes the edges alone, directly in this call and without a progress window. Faces and
    // regions wait until setDisplayMode asks for them.
    model_->mesh(1);
    sketch_->clearMesh();
    if (GetDocument()) GetDocument()->SetModifiedFlag(true);
  }
  if (out.applied && out.hint == 6) {
    // The mesh was made with the old spacings: it goes, and the edges are meshed again.
    if (!model_->stages.faces) mesh3d::installMeshers(*model_);
    model_->clearMesh();
    model_->mesh(1);
  }
  // The document hands the hint to its views, this one included, and OnUpdate does the work.
  // Without a document nothing calls OnUpdate, so the branches below do the rebuild or the repaint
  // here.
  if (out.hint != 0 && GetDocument()) GetDocument()->UpdateAllViews(nullptr, out.hint);
  else if (out.hint == 4 || out.hint == 5) rebuildKeepingState();
  else restyleAndRender();
  pane.PostRefresh(true, 0);
  if (auto* doc = document()) doc->ClearMarks();
}

// A press on an inserted vertex's own row removes that vertex. An index below 0 means some other
// row, and a component of 0 or more one of the coordinate rows; neither removes anything.
void View3d::OnPropertyButton(kv::ui::CPropertiesPane& pane, kv::ui::PropertyItem& property) {
  if (!model_ || !sketch_ || isMeshing()) return;
  // The first press on another row's button only made that row current.
  if (pane.Grid().GetPressedButtonProperty() == &property) {
    pane.Grid().ClearPressedButtonProperty();
    return;
  }
  const auto [index, component] = FindInsertedVertexRow(*model_, property.Data(), property.Parent() ? property.Parent()->Data() : 0);
  if (index < 0 || component >= 0) return;
  if (!model_->removeInsertedVertex(static_cast<std::size_t>(index))) return;
  model_->modified = true;
  if (!model_->stages.faces) mesh3d::installMeshers(*model_);
  // The old mesh was made with the vertex in place, so it is dropped and the edges are meshed
  // again before the views read the model.
  model_->clearMesh();
  model_->mesh(1);
  sketch_->clearMesh();
  if (auto* doc = document()) doc->Model3dChanged();
  if (GetDocument()) {
    GetDocument()->SetModifiedFlag(true);
    GetDocument()->UpdateAllViews(nullptr, 4);
  } else {
    rebuildKeepingState();
  }
  const auto& placed = model_->placedVertices();
  if (!placed.empty()) {
    // Keeps the same position current, or the last vertex if the removed one stood at the end:
    // with 3 vertices, removing index 2 leaves 2 and gives min(2, 1) = 1.
    const std::size_t next = std::min(static_cast<std::size_t>(index), placed.size() - 1);
    pane.SetSelection(props3d::kInsertedRow + static_cast<std::uint32_t>(next), -1);
    sketch_->clearSelection();
    sketch_->selectPoint(next, true);
  } else {
    pane.SetSelection(0, -1);
  }
  restyleAndRender();
  pane.PostRefresh(true, 0);
}

// Making the row of an inserted vertex or of its coordinates current selects that vertex in the
// picture. If the pane already has a selection group, hint 7 and an in-place refill are enough;
// otherwise hint 8 posts a refresh that adds the group.
void View3d::OnPropertySelected(kv::ui::CPropertiesPane& pane, kv::ui::PropertyItem& property) {
  if (!model_ || !sketch_ || isMeshing()) return;
  const auto [index, component] = FindInsertedVertexRow(*model_, property.Data(), property.Parent() ? property.Parent()->Data() : 0);
  (void)component;
  if (index < 0) return;
  const bool hadSelection = pane.Grid().FindItemByData(props3d::kSelection) != nullptr;
  sketch_->clearSelection();
  sketch_->selectPoint(static_cast<std::size_t>(index), true);
  if (GetDocument()) GetDocument()->UpdateAllViews(nullptr, hadSelection ? 7 : 8);
  else restyleAndRender();
  if (hadSelection) pane.PostRefresh(true, kv::ui::REFRESH_IN_PLACE);
}

// ---- meshing -------------------------------------------------------------------------------

void View3d::setDisplayMode(int mode) {
  if (isMeshing()) return;
  // Set before the meshing runs, so the menu marks the wanted mode meanwhile. meshingEnded sets it
  // back to 0 after a cancel or a failure.
  displayMode_ = mode;
  plotter_->setMeshLevel(mode);
  if (mode > 0) {
    if (!model_->stages.faces) mesh3d::installMeshers(*model_);
    // A model that was never meshed (or lacks its division) gets its hyper model made afresh.
    if (model_->stage() < 0 || model_->hyperModel().entityCount(2) < model_->userModel().faces().size()) model_->clearMesh();
    // stage() tells how far the model is meshed, -1 for not at all. Mode 2 at stage 1 starts the
    // worker and returns; mode 1 at stage 3 shows what is there at once.
    if (model_->stage() < mode) {
      startMeshing(mode);
      return;
    }
  }
  showMesh(mode);
}

// Builds the display data that is still lacking for the mode; at mode 0 there is none to build.
// The volume needs no test, because buildVolumeMesh leaves grids that exist as they are.
void View3d::showMesh(int mode) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (mode >= 1 && !sketch_->hasEdgeMesh()) sketch_->buildEdgeMesh();
  if (mode >= 2 && !sketch_->hasFaceMesh()) sketch_->buildFaceMesh();
  if (mode >= 3) sketch_->buildVolumeMesh();
  sketch_->selectUnmeshedFaces();
  rebuildScene();
  QApplication::restoreOverrideCursor();
  restyleAndRender();
}

namespace {
/// Messages of a meshing that stopped at the faces or at the regions.
constexpr unsigned kFacesNotMeshed = 33070, kRegionsNotMeshed = 33071;

/// A meshing that stopped tells the user in a message box, why included.
void ShowMeshingMessage(const std::string& text) {
  kv::base::Prompt prompt;
  prompt.text = text;
  prompt.buttons = kv::base::Buttons::Ok;
  prompt.icon = kv::base::Icon::Warning;
  kv::base::AskPrompt(prompt);
}

/// The meshing worker's reports: to the progress window, stopped also when the window goes.
class MeshJobProgress final : public kv::lib::Progressor {
public:
  // Keeps references, so the progress window and the flag must outlive it; the worker's lambda
  // holds a share of both.
  MeshJobProgress(kv::lib::Progressor& shown, const std::atomic<bool>& stop) : shown_(shown), stop_(stop) {}
  void SetStepCount(std::uint64_t total) override {
    check();
    shown_.SetStepCount(total);
  }
  void Step() override {
    check();
    shown_.Step();
  }
  void SetFraction(double fraction) override {
    check();
    shown_.SetFraction(fraction);
  }
  void SetText(const std::string& text) override {
    check();
    shown_.SetText(text);
  }

private:
  // Throwing is how a running meshing is left: the exception unwinds through model->mesh to the
  // worker's catch. A stop is therefore noticed at the next progress report, not at once.
  void check() const {
    if (stop_.load()) throw kv::lib::Exception::Cancelled();
  }
  kv::lib::Progressor& shown_;
  const std::atomic<bool>& stop_;
};
}  // namespace

// Starts the worker and returns at once. The lambda holds shares of the model, the progress window
// and the stop flag, so none of them can vanish while it runs. It uses the view just to post
// meshingEnded; sketch and scene are left to the GUI thread.
void View3d::startMeshing(int mode) {
  auto* doc = document();
  meshProgress_ = kv::lib::MakeWorkerProgressDialog(doc ? doc->GetTitle() : std::string());
  meshStop_ = std::make_shared<std::atomic<bool>>(false);
  setEnabled(false);  // no picks or keys while the worker changes the model
  std::shared_ptr<geom3d::Model> model = model_;
  std::shared_ptr<kv::lib::Progressor> shown = meshProgress_;
  std::shared_ptr<std::atomic<bool>> stop = meshStop_;
  meshJob_ = std::thread([this, model, shown, stop, mode] {
    int result = 0;
    bool cancelled = false;
    std::string failure;
    // An exception that leaves a thread's function ends the program, so a cancel and a failure are
    // turned into values and handed to meshingEnded.
    try {
      MeshJobProgress progress(*shown, *stop);
      result = model->mesh(mode, &progress);
    } catch (const kv::lib::Exception& e) {
      cancelled = e.IsCancel();
      if (!cancelled) failure = e.message;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (stop->load()) return;  // the window is going away and joins this thread
    // Queued to the view's own thread, because widgets and the scene must not be touched from the
    // worker.
    QMetaObject::invokeMethod(
        this, [this, mode, result, cancelled, failure] { meshingEnded(mode, result, cancelled, failure); },
        Qt::QueuedConnection);
  });
}

// Runs on the GUI thread after each meshing that was not stopped by the destructor. The stop flag
// is released after the join, and the view is enabled again before a message box can open.
void View3d::meshingEnded(int mode, int result, bool cancelled, const std::string& failure) {
  if (meshJob_.joinable()) meshJob_.join();  // it has ended: its last act posted this call
  meshProgress_.reset();
  meshStop_.reset();
  setEnabled(true);
  // Meshed again or back to its geometry: a solution of the old mesh is no longer shown.
  if (auto* doc = document()) doc->Model3dChanged();
  if (cancelled || !failure.empty()) {
    // Nothing of a stopped meshing is kept: the model is back to its geometry.
    if (!failure.empty()) ShowMeshingMessage(failure);
    displayMode_ = 0;
    plotter_->setMeshLevel(0);
    sketch_->clearMesh();
    rebuildScene();
    restyleAndRender();
  } else {
    // The faces (2) or the regions (3) did not mesh: the window shows what was meshed.
    // The faces (2) or the regions (3) did not mesh: the window says which and why.
    if (result != 0 && model_)
      ShowMeshingMessage(
          mesh3d::withMeshFailures(kv::base::LoadResString(result == 2 ? kFacesNotMeshed : kRegionsNotMeshed), *model_));
    showMesh(mode);
  }
  postPaneRefresh();
  // An update that arrived during the meshing was put off until now. The hint is zeroed before the
  // call, so it is not carried out twice.
  if (const long hint = pendingHint_; hint != 0) {
    pendingHint_ = 0;
    OnUpdate(nullptr, hint, {});
  }
  // Comes last because the switch leads to this view's frame being replaced. The wish is cleared
  // before the command runs.
  if (std::exchange(switchPending_, false)) OnCommand(cmd::kSwitchTo2d);
}

// ---- commands ------------------------------------------------------------------------------

const kv::doc::CommandMap& View3d::GetCommandMap() const {
  // The map is built at the first call and shared by the views of this class.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<View3d>(kv::doc::View::GetCommandMap())
                                             .OnRangeEx(30000, 60000, &View3d::OnCommand)
                                             .OnUpdateRange(30000, 60000, &View3d::OnUpdateCommand);
  return map;
}

// Asks for the command's state first, as a menu would, so a disabled command is refused here as
// well.
bool View3d::runCommand(unsigned id) {
  const auto [enabled, check] = commandState(id);
  (void)check;
  if (!enabled) return false;
  return OnCmdMsg(id, kv::doc::kCommandCode, nullptr, nullptr);
}

std::pair<bool, int> View3d::commandState(unsigned id) {
  kv::doc::CmdUI ui(id);
  OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr);
  return {ui.Enabled(), ui.Check()};
}

// True ends the routing even where there was nothing to do, as with a clip command while nothing
// is clipped; false lets another handler try the id.
bool View3d::OnCommand(kv::doc::CommandId id) {
  if (!plotter_ || !canvas_) return false;
  if (isMeshing()) {
    // Every command waits for the meshing to end; a switch of the document to 2D made from
    // another window is carried out once it has.
    if (id == cmd::kSwitchTo2d) switchPending_ = true;
    return true;
  }
  const bool is3dDoc = document() && document()->Is3d();
  auto modeChanged = [&] {
    applyMouseMode(mouseMode_);
    updateCursor();
  };
  if (id >= cmd::kViewFirst && id <= cmd::kViewLast) {
    setCameraView(id);
    return true;
  }
  if (id >= cmd::kDisplayGeometry && id <= cmd::kDisplayVolumeMesh) {
    // The offset from the first id is the mesh level itself, so these ids must stay consecutive
    // and in the order of the levels.
    setDisplayMode(static_cast<int>(id - cmd::kDisplayGeometry));
    return true;
  }
  if (id >= cmd::kUnitFirst && id <= cmd::kUnitLast) {
    if (auto* doc = document()) {
      // Changes one field in a copy and hands the whole back, so the document learns of it through
      // SetModelSettings.
      ModelSpace::CoordinateFormat f = *doc->GetModelSettings();
      f.lengthUnit = static_cast<int>(id - cmd::kUnitFirst);
      doc->SetModelSettings(f);
      takeCoordinateFormat();
    }
    postPaneRefresh();
    return true;
  }
  if (id >= cmd::kClipNormalX && id <= cmd::kClipNormalZ) {
    if (plotter_->isClipping()) plotter_->clipper()->setNormalAxis(static_cast<int>(id - cmd::kClipNormalX));
    return true;
  }
  SketchModel& s = *sketch_;
  switch (id) {
    case cmd::kShowProperties: showPropertiesPane(); return true;
    case cmd::kSwitchTo2d: {
      // This view goes with its frame, so the frame is replaced once the command has returned.
      auto* frame = dynamic_cast<QWidget*>(GetParentFrame());
      auto* model = dynamic_cast<ModelSpace::CModelDocImpl*>(document());
      if (!model || model->mode3d || !frame) return true;
      // The frame is the timer's context object, so the call is dropped if the frame is destroyed
      // first. The document is looked up again inside, as it may have changed by the time the
      // timer fires.
      QTimer::singleShot(0, frame, [frame] {
        auto* docFrame = dynamic_cast<kv::doc::Frame*>(frame);
        auto* owner = docFrame ? dynamic_cast<ModelSpace::CModelDocImpl*>(docFrame->GetActiveDocument()) : nullptr;
        if (owner && !owner->mode3d) owner->OpenView2d(*docFrame);
      });
      return true;
    }
    case cmd::kDebugDrawing: loadDebugDrawingFile(); return true;
    case cmd::kExportPicture:
      kv::visual::ExportPictureInteractive(canvas_->renderWindow(), GetDocument() ? GetDocument()->GetPathName().string() : std::string(), this);
      return true;
    case cmd::kExportScene:
      kv::visual::ExportSceneInteractive(canvas_->renderWindow(), GetDocument() ? GetDocument()->GetPathName().string() : std::string(), this);
      return true;
    case cmd::kCopyPicture: {
      const QImage picture = kv::visual::GrabPicture(canvas_->renderWindow(), 1);
      if (!picture.isNull()) QApplication::clipboard()->setImage(picture);
      return true;
    }
    case cmd::kReloadStyles:
      plotter_->reloadStyles();
      restyleAndRender();
      return true;
    case cmd::kZoomExtents:
      canvas_->resetCamera();
      if (plotter_->clipper()) plotter_->clipper()->updateWidgetCursor();
      canvas_->render();
      return true;
    case cmd::kSelectMode:
    case cmd::kSelectMode2: mouseMode_ = 0; modeChanged(); return true;
    case cmd::kToggleEdit:
      // Mode 5 is left whatever the document is, but entered just from mode 0 in a 3D document;
      // from zoom mode the command changes nothing.
      if (mouseMode_ == 5) mouseMode_ = 0;
      else if (mouseMode_ == 0 && is3dDoc) mouseMode_ = 5;
      modeChanged();
      return true;
    case cmd::kEditMode: mouseMode_ = 5; modeChanged(); return true;
    case cmd::kZoomMode:
      // Zoom mode remembers where it came from: entered from 5 it saves 5, and the same command
      // again goes back to 5.
      if (mouseMode_ == 4) mouseMode_ = savedMouseMode_;
      else savedMouseMode_ = mouseMode_, mouseMode_ = 4;
      modeChanged();
      return true;
    case cmd::kZoomOut:
      if (mouseMode_ == 4) mouseMode_ = savedMouseMode_;
      modeChanged();
      // The factor is the inverse of the one for zooming in, so a step out followed by a step in
      // restores the view.
      canvas_->renderer()->GetActiveCamera()->Zoom(4.0 / 9.0);
      canvas_->render();
      return true;
    case cmd::kZoomIn:
      canvas_->renderer()->GetActiveCamera()->Zoom(9.0 / 4.0);
      canvas_->render();
      return true;
    case cmd::kShowSpacing:
      showSpacing_ = !showSpacing_;
      plotter_->setShowSpacing(showSpacing_);
      restyleAndRender();
      return true;
    case cmd::kClipping:
      clipping_ = !clipping_;
      plotter_->switchClipping(clipping_, cmd::kClipMenu);
      // Switching the clipping changes what the scene holds, so the selector needs new pick lists.
      resetInteraction();
      restyleAndRender();
      return true;
    case cmd::kRemesh:
      displayMode_ = 3;
      plotter_->setMeshLevel(3);
      // Clearing takes the model below stage 3, which makes setDisplayMode start the worker
      // instead of showing the old mesh.
      model_->clearMesh();
      s.clearMesh();
      setDisplayMode(3);
      return true;
    case cmd::kRemoveMesh:
      displayMode_ = 0;
      plotter_->setMeshLevel(0);
      model_->clearMesh();
      s.clearMesh();
      rebuildScene();
      restyleAndRender();
      return true;
    case cmd::kSelectAll: {
      bool any = false;
      // setSelected stands to the left of || so that it runs for each visible entity; the other
      // way round, the first success would skip the rest. The states are updated in a second pass,
      // once the selection is complete.
      for (int d : {3, 2, 1, 0})
        for (std::size_t i = 0; i < s.count(d); ++i)
          if (s.at(d, i).state != kHidden) any = s.at(d, i).setSelected(s, true, true) || any;
      for (int d = 0; d <= 3; ++d)
        for (std::size_t i = 0; i < s.count(d); ++i) s.at(d, i).updateState(s, false);
      if (any) finishEdit();
      return true;
    }
    case cmd::kDeselectAll: s.clearSelection(); finishEdit(); return true;
    case cmd::kHideSelection:
      // The argument separates doing from asking: OnUpdateCommand calls the same function with
      // false to learn whether the command is possible.
      if (s.hideSelection(true)) finishEdit();
      return true;
    case cmd::kShowOnlySelection: s.showOnlySelection(); finishEdit(); return true;
    case cmd::kRevealBehind:
      if (s.revealBehindFaces(true)) finishEdit();
      return true;
    case cmd::kShowAll: s.showAllBodies(true); finishEdit(); return true;
    case cmd::kHideAll: s.showAllBodies(false); finishEdit(); return true;
    case cmd::kMarkEnclosure:
    case cmd::kMarkSolid:
      // 1 marks an enclosure, 0 a solid. Whether and how a body is drawn depends on this, so the
      // bodies are built again and not merely restyled.
      s.setSelectionTank(id == cmd::kMarkEnclosure ? 1 : 0);
      plotter_->buildBodies();
      resetInteraction();
      finishEdit();
      return true;
    case cmd::kToggleClipWidget:
      if (plotter_->isClipping()) plotter_->clipper()->toggleWidget();
      return true;
    case cmd::kFlipClipSide:
      if (plotter_->isClipping()) {
        plotter_->clipper()->flipSide();
        resetInteraction();
      }
      return true;
    default: return false;
  }
}

// The counterpart of OnCommand for menus and buttons: it sets the enabled state and the check mark
// and changes nothing in the model. An id without a rule here is routed on, so that another
// handler can decide.
void View3d::OnUpdateCommand(kv::doc::CmdUI* ui) {
  const unsigned id = ui->Id();
  if (!plotter_ || !sketch_) return ui->ContinueRouting();
  if (isMeshing()) {
    ui->Enable(false);
    if (id >= cmd::kDisplayGeometry && id <= cmd::kDisplayVolumeMesh)
      ui->SetCheck(displayMode_ == static_cast<int>(id - cmd::kDisplayGeometry));
    return;
  }
  SketchModel& s = *sketch_;
  const bool geometry = hasGeometry();
  const bool is3dDoc = document() && document()->Is3d();
  const bool faceOrBody = !s.selectedFaces().empty() || !s.selectedBodies().empty();
  const bool clippingOn = plotter_->isClipping();
  Clipper* clipper = plotter_->clipper();
  // The picture's and the scene's export are open whatever the model shows.
  if (id == cmd::kExportPicture || id == cmd::kExportScene) {
    ui->Enable(true);
    return;
  }
  if (id >= cmd::kDisplayGeometry && id <= cmd::kDisplayVolumeMesh) {
    ui->Enable(geometry);
    ui->SetCheck(displayMode_ == static_cast<int>(id - cmd::kDisplayGeometry));
    return;
  }
  if (id >= cmd::kUnitFirst && id <= cmd::kUnitLast) {
    const auto* f = document() ? document()->GetModelSettings() : nullptr;
    ui->SetCheck(f && static_cast<unsigned>(f->lengthUnit) + cmd::kUnitFirst == id);
    return;
  }
  if (id >= cmd::kClipNormalX && id <= cmd::kClipNormalZ) {
    ui->Enable(clippingOn);
    ui->SetCheck(clipper && clipper->normalAxis() >= 0 && static_cast<unsigned>(clipper->normalAxis()) + cmd::kClipNormalX == id);
    return;
  }
  if (id >= cmd::kViewFirst && id <= cmd::kViewLast) return;
  bool anyShown = false, anyHidden = false;
  // Each body sets one of the two flags. Show-all needs a hidden body and hide-all a shown one;
  // with no bodies both commands are off.
  for (auto& b : s.bodies()) (b.shown ? anyShown : anyHidden) = true;
  switch (id) {
    case cmd::kZoomExtents: ui->Enable(geometry); return;
    case cmd::kSwitch3dMode: ui->Enable(document() && document()->Is2d()); return;
    case cmd::kSelectMode: ui->SetCheck(mouseMode_ == 0); return;
    case cmd::kSelectMode2: ui->SetCheck(mouseMode_ == 1); return;
    case cmd::kEditMode:
      ui->Enable(is3dDoc);
      ui->SetCheck(mouseMode_ == 5);
      return;
    case cmd::kZoomMode:
      ui->Enable(geometry);
      ui->SetCheck(mouseMode_ == 4);
      return;
    case cmd::kZoomOut: ui->Enable(geometry); return;
    case cmd::kShowSpacing:
      ui->Enable(geometry);
      ui->SetCheck(showSpacing_);
      return;
    case cmd::kClipping:
      ui->Enable(geometry);
      ui->SetCheck(clipping_);
      return;
    case cmd::kRemesh:
    case cmd::kRemoveMesh: ui->Enable(geometry); return;
    case cmd::kDeselectAll: ui->Enable(geometry && !s.selectedBodies().empty()); return;
    case cmd::kHideSelection: ui->Enable(s.hideSelection(false)); return;
    case cmd::kShowOnlySelection: ui->Enable(faceOrBody); return;
    case cmd::kRevealBehind: ui->Enable(s.revealBehindFaces(false)); return;
    case cmd::kShowAll: ui->Enable(geometry && anyHidden); return;
    case cmd::kHideAll: ui->Enable(geometry && anyShown); return;
    case cmd::kMarkEnclosure:
    case cmd::kMarkSolid:
      ui->Enable(faceOrBody);
      ui->SetCheck(faceOrBody && s.selectionTankIs(id == cmd::kMarkEnclosure ? 1 : 0));
      return;
    case cmd::kToggleClipWidget:
      ui->Enable(clippingOn);
      ui->SetCheck(clipper && !clipper->widgetShown());
      return;
    case cmd::kFlipClipSide:
      ui->Enable(clippingOn);
      ui->SetCheck(clipper && clipper->keepInside());
      return;
    default: ui->ContinueRouting(); return;
  }
}

// Finds the first view with a plotter among the open documents of exactly this path. An unsaved
// document has an empty path, so an empty one is refused at the start. The result belongs to the
// view's plotter and is valid only as long as that exists.
kv::visual::DebugPlotter* FindDebugPlotter(const std::filesystem::path& path) {
  auto* app = kv::doc::Application::Current();
  if (!app || path.empty()) return nullptr;
  for (kv::doc::DocTemplate* t : app->GetDocManager().Templates())
    for (kv::doc::Document* d : t->Documents()) {
      if (d->GetPathName() != path) continue;
      for (kv::doc::View* v : d->Views())
        if (auto* view = dynamic_cast<View3d*>(v))
          if (kv::visual::DebugPlotter* debug = view->debugPlotter()) return debug;
    }
  return nullptr;
}

}  // namespace kv::sketch3d

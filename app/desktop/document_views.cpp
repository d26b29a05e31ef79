/*
 * Fills outline trees with a document's texts, finishes the frames of the 2D and 3D model windows,
 * and registers view and frame classes under the names by which the document templates find them.
 * An outline is emptied and filled anew on each update. When a model changes between 2D and 3D,
 * the outline queues a call that has the document open its other view in the same frame.
 * RegisterDocumentWindows has to run before a template makes a window by one of these names.
 */
#include "app/desktop/document_views.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QTimer>

#include "app/desktop/child_frame.h"
#include "data/gui/label_sheet.h"
#include "data/gui/label_view.h"
#include "model/document/model_doc.h"
#include "model/document/model_lifecycle.h"
#include "model/gui/model_frame2d.h"
#include "model/gui/view2d.h"
#include "platform/doc/frame.h"
#include "platform/gui/frames.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/qt_text.h"
#include "plot3d/gui/results_windows.h"
#include "problem/document/problem_doc.h"
#include "problem/gui/data_window_labels.h"
#include "problem/status/results_status.h"
#include "view3d/sketch3d/model_frame3d.h"
#include "ui/gui/panes/status_dock.h"

namespace kv::desktop {

using kv::gui::ToQString;

DocumentOutlineView::DocumentOutlineView() {
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

// Climbs the Qt parents to the nearest widget that is also a document frame; null while the tree
// stands in no frame.
kv::doc::Frame* DocumentOutlineView::GetParentFrame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(w)) return frame;
  return nullptr;
}

QTreeWidgetItem* DocumentOutlineView::Add(QTreeWidgetItem* parent, const QString& text) {
  auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  item->setText(0, text);
  return item;
}

// clear() deletes the items, so no item pointer, selection or collapsed branch outlives an update.
// expandAll() comes last because it reaches only items that exist already.
void DocumentOutlineView::Rebuild() {
  clear();
  Fill();
  expandAll();
}

QStringList DocumentOutlineView::Lines() const {
  QStringList lines;
  // A std::function, since the lambda calls itself. A top item "A" with a child "B" gives the
  // lines "A" and "A/B".
  std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* item, const QString& path) {
    const QString here = path.isEmpty() ? item->text(0) : path + "/" + item->text(0);
    lines << here;
    for (int k = 0; k < item->childCount(); ++k) walk(item->child(k), here);
  };
  for (int k = 0; k < topLevelItemCount(); ++k) walk(topLevelItem(k), {});
  return lines;
}

void ModelOutlineView::Fill() {
  const auto* model = dynamic_cast<const ModelSpace::CModelDocImpl*>(GetDocument());
  if (model == nullptr) return;
  QTreeWidgetItem* top = Add(nullptr, ToQString(model->GetTitle()));
  Add(top, QString("Nodes: %1").arg(model->GetNodePool().GetCount()));
  Add(top, QString("Edges: %1").arg(model->GetEdgePool().GetCount()));
  Add(top, QString("Areas: %1").arg(model->GetAreaPool().GetCount()));
  Add(top, QString("Labels: %1").arg(model->GetLabelPool().GetCount()));
  Add(top, QString("Mesh nodes: %1").arg(model->CountMeshNodes()));
}

const kv::doc::CommandMap& ModelOutlineView::GetCommandMap() const {
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<ModelOutlineView>(DocumentOutlineView::GetCommandMap())
          .On(ModelSpace::model_cmd::kViewModeChanged, &ModelOutlineView::OnViewModeChanged);
  return map;
}

// Runs after the document has set its new mode; a view that already shows that mode has nothing to
// do.
void ModelOutlineView::OnViewModeChanged() {
  auto* model = dynamic_cast<ModelSpace::CModelDocImpl*>(GetDocument());
  auto* frame = dynamic_cast<QWidget*>(GetParentFrame());
  if (!model || !frame || model->mode3d == shows3d_) return;
  // This view goes with its frame, so the frame is replaced once the command has returned.
  const bool to3d = model->mode3d;
  // The frame is the timer's context object, so Qt drops the call if the frame is destroyed first.
  // The lambda does not capture this view, and it asks the frame for its document again: if the
  // mode went to 3D and back before the call ran, to3d no longer matches and nothing is rebuilt.
  QTimer::singleShot(0, frame, [frame, to3d] {
    auto* docFrame = dynamic_cast<kv::doc::Frame*>(frame);
    auto* doc = docFrame ? dynamic_cast<ModelSpace::CModelDocImpl*>(docFrame->GetActiveDocument()) : nullptr;
    if (!doc || doc->mode3d != to3d) return;
    if (to3d) doc->OpenView3d(*docFrame);
    else doc->OpenView2d(*docFrame);
  });
}

// The base Create comes before GetActiveView, whose view it makes. With the outline in place of
// the 2D view the cast gives null, so the tool bar is left out and creation still succeeds.
bool CModelFrame2d::Create(const kv::doc::CreateContext& context) {
  // The window's own menu and keys (undo and redo, the clipboard, delete).
  SetMenuId(ModelSpace::kModel2dTemplateId);
  Accelerators() = kv::gui::AcceleratorTable::FromResource(ModelSpace::kModel2dTemplateId);
  if (!CChildFrame::Create(context)) return false;
  if (auto* view = dynamic_cast<kv::sketch2d::View2d*>(GetActiveView())) kv::sketch2d::InstallModelFrame2d(*this, *view);
  return true;
}

bool CModelFrame3d::Create(const kv::doc::CreateContext& context) {
  if (!CChildFrame::Create(context)) return false;
  kv::sketch3d::InstallModelFrame3dOn(*this, GetActiveView());
  return true;
}

void RegisterDocumentWindows() {
  kv::doc::RuntimeClass::Register<ProblemOutlineView>("CProblemTreeView");
  kv::datagui::RegisterDataViews();
  ProblemGui::InstallDataWindowModelLabels();
  kv::datagui::InstallDataEditors();
  // The 2D model window needs OpenGL; the offscreen platform (tests without a display) shows
  // the outline instead.
  kv::doc::RuntimeClass::Register(ModelSpace::kModelView2dClass, []() -> kv::doc::CommandTarget* {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return new ModelOutlineView;
    return new kv::sketch2d::View2d;
  });
  kv::doc::RuntimeClass::Register(ModelSpace::kModelView3dClass, []() -> kv::doc::CommandTarget* {
    // The flag marks the outline as the 3D one; without it OnViewModeChanged would take a model in
    // 3D mode for a change and queue a rebuild.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return new ModelOutlineView(true);
    return kv::sketch3d::NewView3d();
  });
  kv::doc::RuntimeClass::Register<CChildFrame>("CChildFrame");
  kv::doc::RuntimeClass::Register<CModelFrame3d>(ModelSpace::kModelFrame3dClass);
  kv::doc::RuntimeClass::Register<CModelFrame2d>(ModelSpace::kModelFrame2dClass);
  kv::doc::RuntimeClass::Register<kv::ui::CDockableFrame>("CDockingFrame");
  // The 3D results windows over the problem document, opened by its Analyse command.
  kv::plot3d::RegisterResultsWindowClasses();
  kv::plot3d::InstallResultsWindowOpeners();
  // A model window switches between its 2D and 3D views in the same place.
  ModelSpace::ModelDocumentServices services = ModelSpace::GetModelDocumentServices();
  // Only this member is replaced in a copy of the current services, so those set earlier stay.
  // Null tells the caller that the frame is no child window or the id has no results template.
  services.rebuildFrameInPlace = [](kv::doc::Frame& frame, unsigned templateId) -> kv::doc::Frame* {
    auto* child = dynamic_cast<kv::gui::ChildFrameWindow*>(&frame);
    kv::doc::DocTemplate* docTemplate = kv::plot3d::ResultsTemplate(templateId);
    if (!child || !docTemplate) return nullptr;
    return kv::plot3d::RebuildFrameInPlace(*child, *docTemplate);
  };
  ModelSpace::SetModelDocumentServices(std::move(services));
}

}  // namespace kv::desktop

/*
 * Finds, opens, activates, closes and swaps the result windows of a problem document through the
 * application's document templates. A template id leads to a template, the template makes a frame
 * over the document, and later lookups walk the document's views back to that frame, so no list of
 * open windows is kept here. The 3D results window has a longer road of its own, since its model
 * may need meshing before a frame is made. The classes must be registered before a template can
 * make them by name, and the openers installed before the problem's commands can reach the 3D
 * window.
 */
#include "plot3d/gui/results_windows.h"

// The model headers (TBB) before Qt's keyword macros.
#include "plot3d/gui/frames.h"
#include "plot3d/gui/plane_view.h"

#include <QApplication>
#include <QGuiApplication>

#include <filesystem>

#include "core/gui/progress_dialog.h"
#include "core/progress/exception.h"
#include "core/progress/messages.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/runtime_class.h"
#include "model/document/model_doc.h"
#include "model/document/model_lifecycle.h"
#include "problem/document/problem_doc.h"
#include "problem/steps/results_openers.h"
#include "solver3d/es/solve3d_road.h"

namespace kv::plot3d {

// The frame and view classes go in as pairs, the same pairs that FindResultView tests for; a new
// kind of window needs an entry in both.
void RegisterResultsWindowClasses() {
  kv::doc::RuntimeClass::Register<Frame3D>("kv::plot3d::Frame3D");
  kv::doc::RuntimeClass::Register<CView3D>("kv::plot3d::CView3D");
  kv::doc::RuntimeClass::Register<Frame2D>("kv::plot3d::Frame2D");
  kv::doc::RuntimeClass::Register<CView2D>("kv::plot3d::CView2D");
  kv::doc::RuntimeClass::Register<Frame1D>("kv::plot3d::Frame1D");
  kv::doc::RuntimeClass::Register<CView1D>("kv::plot3d::CView1D");
  kv::doc::RuntimeClass::Register<FrameTable>("kv::plot3d::FrameTable");
  kv::doc::RuntimeClass::Register<CViewTable>("kv::plot3d::CViewTable");
}

// True means that the id is one of the three handled bars, even when no main window or matching
// frame is there. For example 1353 reaches the plane frames, 1350 and 1332 the 3D frames, and 1354
// gives false.
bool ResetResultsToolBars(unsigned toolBarId) {
  if (toolBarId != kFrame3DBar && toolBarId != kFrame3DViewsBar && toolBarId != kFrame2DBar) return false;
  if (gui::MainFrameWindow* main = gui::MainFrameWindow::Current())
    for (gui::ChildFrameWindow* child : main->Children()) {
      if (auto* results = dynamic_cast<Frame3D*>(child); results && toolBarId != kFrame2DBar) results->resetToolBars();
      if (auto* plane = dynamic_cast<Frame2D*>(child); plane && toolBarId == kFrame2DBar) plane->resetToolBars();
    }
  return true;
}

// Serves ids beyond the results windows too: FindModelDocumentByPath looks up the model templates
// with it.
kv::doc::DocTemplate* ResultsTemplate(unsigned templateId) {
  kv::doc::Application* app = kv::doc::Application::Current();
  if (!app) return nullptr;
  for (kv::doc::DocTemplate* t : app->GetDocManager().Templates())
    if (t->GetResourceId() == templateId) return t;
  return nullptr;
}

kv::doc::DocTemplate* Frame3DTemplate() { return ResultsTemplate(kFrame3DTemplateId); }

namespace {

// Both casts must hold: a view of class V that sits in another kind of frame, or in none, is
// passed over and the search goes on.
template <class V, class F>
kv::doc::View* firstViewIn(kv::doc::Document* document) {
  for (kv::doc::View* v : document->Views())
    if (auto* view = dynamic_cast<V*>(v); view && dynamic_cast<F*>(view->GetParentFrame())) return view;
  return nullptr;
}

}  // namespace

kv::doc::View* FindResultView(kv::doc::Document* document, unsigned templateId) {
  // The cast also turns a null document away before its views are read.
  if (!dynamic_cast<CProblemDoc*>(document)) return nullptr;
  switch (templateId) {
    case kFrame3DTemplateId: return firstViewIn<CView3D, Frame3D>(document);
    case kFrame2DTemplateId: return firstViewIn<CView2D, Frame2D>(document);
    case kFrame1DTemplateId: return firstViewIn<CView1D, Frame1D>(document);
    case kFrameTableTemplateId: return firstViewIn<CViewTable, FrameTable>(document);
    default: return nullptr;
  }
}

kv::doc::Frame* FindResultFrame(kv::doc::Document* document, unsigned templateId) {
  kv::doc::View* view = FindResultView(document, templateId);
  return view ? view->GetParentFrame() : nullptr;
}

kv::doc::Frame* ActivateResultFrame(kv::doc::Document* document, unsigned templateId) {
  kv::doc::Frame* frame = FindResultFrame(document, templateId);
  if (frame) frame->ActivateFrame(true);
  return frame;
}

void CloseResultFrame(kv::doc::Document* document, unsigned templateId) {
  // The frame is cast across to its widget so that it closes through Qt's close event, as when the
  // user closes it.
  if (auto* frame = dynamic_cast<QWidget*>(FindResultFrame(document, templateId))) frame->close();
}

// Makes a further window each time, without looking for one already open; a caller that wants to
// reuse one tries ActivateResultFrame first. Unlike OpenFrame3D it sends no kHintResultsOpened.
kv::doc::Frame* OpenResultFrame(kv::doc::Document* document, unsigned templateId, bool visible) {
  kv::doc::DocTemplate* docTemplate = ResultsTemplate(templateId);
  if (!docTemplate || !document) return nullptr;
  kv::doc::Frame* frame = docTemplate->CreateNewFrame(document, nullptr);
  if (!frame) return nullptr;
  docTemplate->InitialUpdateFrame(frame, document, visible);
  return frame;
}

CView3D* FindView3D(kv::doc::Document* document) {
  if (!dynamic_cast<CProblemDoc*>(document)) return nullptr;
  for (kv::doc::View* v : document->Views())
    if (auto* view = dynamic_cast<CView3D*>(v); view && view->frame()) return view;
  return nullptr;
}

Frame3D* FindFrame3D(kv::doc::Document* document) {
  CView3D* view = FindView3D(document);
  return view ? view->frame() : nullptr;
}

Frame3D* ActivateFrame3D(CProblemDoc& problem) {
  Frame3D* frame = FindFrame3D(&problem);
  if (frame) frame->ActivateFrame(true);
  return frame;
}

void CloseFrame3D(CProblemDoc& problem) {
  if (Frame3D* frame = FindFrame3D(&problem)) frame->close();
}

Frame3D* OpenFrame3D(CProblemDoc& problem, std::string* why) {
  // Returns a null frame so that each failure below can set the reason and leave in one statement.
  auto say = [why](std::string text) -> Frame3D* {
    if (why) *why = std::move(text);
    return nullptr;
  };
  kv::doc::DocTemplate* docTemplate = Frame3DTemplate();
  if (!docTemplate) return say("The 3D results windows are not available.");
  // The VTK canvas needs an OpenGL display.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return say("The 3D results need a display.");
  std::string reason;
  try {
    std::shared_ptr<kv::lib::Progressor> progress;
    // With the model already held no dialog is made and the mesher gets a null progress pointer.
    // The pointer is local to the try block, so this hold on the dialog ends before the frame is
    // made.
    if (!problem.Get3DModel()) progress = kv::lib::MakeProgressDialog(problem.GetTitle());
    if (!kv::solver::Meshed3DModelOf(problem, progress.get(), &reason)) return say(reason);
  } catch (const kv::lib::Exception& e) {
    // A cancel leaves the reason empty, which the opener installed below reads as nothing to
    // report.
    return say(e.IsCancel() ? std::string() : e.message);
  }
  kv::doc::Frame* made = docTemplate->CreateNewFrame(&problem, nullptr);
  auto* frame = dynamic_cast<Frame3D*>(made);
  if (!frame) return say("The 3D results window could not be made.");
  docTemplate->InitialUpdateFrame(frame, &problem, true);
  // Comes after the initial update, when the new frame's view is in place to build its pictures;
  // the hint object tells the views which frame is meant.
  problem.UpdateAllViews(nullptr, kHintResultsOpened, kv::doc::HintObject::Of(frame));
  return frame;
}

kv::doc::Document* FindModelDocumentByPath(const std::string& path) {
  std::error_code error;
  // The error code overload keeps a path that cannot be examined from throwing.
  if (path.empty() || !std::filesystem::exists(path, error)) return nullptr;
  // The 3D model documents (1355), then the 3D windows of 2D models.
  for (unsigned id : {1355u, ModelSpace::kModel3dViewTemplateId}) {
    kv::doc::DocTemplate* docTemplate = ResultsTemplate(id);
    if (!docTemplate) continue;
    for (kv::doc::Document* document : docTemplate->Documents()) {
      auto* model = dynamic_cast<ModelSpace::CModelDocBase*>(document);
      if (!model) continue;
      const std::shared_ptr<kv::geom3d::Model> model3d = model->GetModel3d();
      // Two spellings of one file do not match: a model read from "/m/a" is not found by "/m/./a",
      // although that path exists.
      if (model3d && model3d->fileName == path) return document;
    }
  }
  return nullptr;
}

kv::doc::View* FindModelView3dByPath(const std::string& path) {
  kv::doc::Document* document = FindModelDocumentByPath(path);
  if (!document) return nullptr;
  for (kv::doc::View* view : document->Views())
    if (dynamic_cast<visual::CViewVTK*>(view)) return view;
  return nullptr;
}

// The new frame is made before the old one is destroyed, so a failure leaves the old window
// untouched. After a non-null return the caller must treat the frame it passed in as gone.
kv::doc::Frame* RebuildFrameInPlace(gui::ChildFrameWindow& frame, kv::doc::DocTemplate& docTemplate) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on every way out, the early returns included.
  struct EndWait {
    ~EndWait() { QApplication::restoreOverrideCursor(); }
  } endWait;
  kv::doc::Document* document = frame.GetActiveDocument();
  if (!document) return nullptr;
  // Inside the desktop the place and state belong to the surrounding sub-window; a frame without
  // one carries them itself.
  QWidget* place = frame.SubWindow() ? static_cast<QWidget*>(frame.SubWindow()) : &frame;
  const bool maximized = place->isMaximized(), minimized = place->isMinimized();
  const QRect geometry = place->geometry();
  // Destroying the old frame must not take the document with it.
  const bool autoDelete = document->autoDelete;
  document->autoDelete = false;
  kv::doc::Frame* made = docTemplate.CreateNewFrame(document, nullptr);
  auto* fresh = dynamic_cast<gui::ChildFrameWindow*>(made);
  if (!fresh) {
    // The template made a frame of an unsuitable class; it is destroyed while autoDelete is still
    // off, so the document survives that as well.
    if (made) made->DestroyFrame();
    document->autoDelete = autoDelete;
    return nullptr;
  }
  QWidget* main = gui::MainFrameWindow::Current();
  // Painting is held back until the new frame stands in place, so the gap between the two does not
  // show.
  if (main) main->setUpdatesEnabled(false);
  frame.DestroyFrame();
  QWidget* freshPlace = fresh->SubWindow() ? static_cast<QWidget*>(fresh->SubWindow()) : fresh;
  // The geometry of a maximized or minimized window is not its normal size, so it is not carried
  // over.
  if (!maximized && !minimized) freshPlace->setGeometry(geometry);
  docTemplate.InitialUpdateFrame(fresh, document, true);
  if (maximized) freshPlace->showMaximized();
  else if (minimized) freshPlace->showMinimized();
  else freshPlace->showNormal();
  if (main) main->setUpdatesEnabled(true);
  fresh->update();
  // The flag returns to its earlier value once the document has its new frame.
  document->autoDelete = autoDelete;
  return fresh;
}

void InstallResultsWindowOpeners() {
  // Starts from the openers already set, so that those not replaced here are kept.
  kv::post::ResultsOpeners openers = kv::post::GetResultsOpeners();
  openers.activate3DResultsFrame = [](CProblemDoc& problem) { return ActivateFrame3D(problem) != nullptr; };
  openers.close3DResultsFrame = [](CProblemDoc& problem) { CloseFrame3D(problem); };
  openers.open3DResultsFrame = [](CProblemDoc& problem) {
    std::string why;
    if (!OpenFrame3D(problem, &why) && !why.empty()) kv::lib::ReportWarning(why);
  };
  kv::post::SetResultsOpeners(std::move(openers));
}

}  // namespace kv::plot3d

#include "plot3d/gui/results_windows.h"

// The model headers (TBB) before Qt's keyword macros.
#include "plot3d/gui/frames.h"
#include "plot3d/gui/plane_view.h"

#include <QGuiApplication>

#include "core/gui/progress_dialog.h"
#include "core/progress/exception.h"
#include "core/progress/messages.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/runtime_class.h"
#include "problem/document/problem_doc.h"
#include "problem/steps/results_openers.h"
#include "solver3d/es/solve3d_road.h"

namespace kv::plot3d {

void RegisterResultsWindowClasses() {
  kv::doc::RuntimeClass::Register<Frame3D>("kv::plot3d::Frame3D");
  kv::doc::RuntimeClass::Register<CView3D>("kv::plot3d::CView3D");
  kv::doc::RuntimeClass::Register<Frame2D>("kv::plot3d::Frame2D");
  kv::doc::RuntimeClass::Register<CView2D>("kv::plot3d::CView2D");
}

kv::doc::DocTemplate* Frame3DTemplate() {
  kv::doc::Application* app = kv::doc::Application::Current();
  if (!app) return nullptr;
  for (kv::doc::DocTemplate* t : app->GetDocManager().Templates())
    if (t->GetResourceId() == kFrame3DTemplateId) return t;
  return nullptr;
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
    if (!problem.Get3DModel()) progress = kv::lib::MakeProgressDialog(problem.GetTitle());
    if (!kv::solver::Meshed3DModelOf(problem, progress.get(), &reason)) return say(reason);
  } catch (const kv::lib::Exception& e) {
    return say(e.IsCancel() ? std::string() : e.message);
  }
  kv::doc::Frame* made = docTemplate->CreateNewFrame(&problem, nullptr);
  auto* frame = dynamic_cast<Frame3D*>(made);
  if (!frame) return say("The 3D results window could not be made.");
  docTemplate->InitialUpdateFrame(frame, &problem, true);
  problem.UpdateAllViews(nullptr, kHintResultsOpened, kv::doc::HintObject::Of(frame));
  return frame;
}

void InstallResultsWindowOpeners() {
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

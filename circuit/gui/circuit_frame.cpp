/*
 * Builds the circuit tool bar first and the rest of the frame after it, so a failed bar stops
 * creation early. Add-in buttons come from one function shared by every circuit frame, run when a
 * bar is built and again on OnResetToolBar.
 */
#include "circuit/gui/circuit_frame.h"

#include "circuit/document/circuit_doc.h"
#include "circuit/gui/circuit_view.h"
#include "common/resource_texts.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/document.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/qt_text.h"

namespace kv::circuit_gui {

namespace {
// The local static is made on first use, so the function can be installed before any frame exists.
CCircuitFrame::ToolBarAddins& Addins() {
  static CCircuitFrame::ToolBarAddins addins;
  return addins;
}
}  // namespace

CCircuitFrame::CCircuitFrame() {
  SetMenuId(145);
  Accelerators() = kv::gui::AcceleratorTable::FromResource(145);
}

// Bars already on screen keep their buttons until OnResetToolBar runs on their frame.
void CCircuitFrame::SetToolBarAddins(ToolBarAddins addins) { Addins() = std::move(addins); }

// Does nothing before Create has made the bar or while no add-in function is installed.
void CCircuitFrame::OnResetToolBar() {
  if (toolBar_ != nullptr && Addins()) Addins()(*toolBar_, 145);
}

bool CCircuitFrame::Create(const kv::doc::CreateContext& context) {
  toolBar_ = new kv::gui::ToolBarEx(kv::gui::ToQString(kv::common::LoadResString(4022)), this);
  toolBar_->setObjectName(QStringLiteral("circuit-tools"));
  // The bar is not docked yet when Build fails, so it is deleted here and ToolBar() gives null
  // again.
  if (!toolBar_->Build(145, kv::gui::FrameCommander(*this, 0))) {
    delete toolBar_;
    toolBar_ = nullptr;
    return false;
  }
  addToolBar(Qt::TopToolBarArea, toolBar_);
  OnResetToolBar();
  return CFloatFrame::Create(context);
}

void CCircuitFrame::OnWindowNew() {
  kv::doc::Document* document = GetActiveDocument();
  if (document == nullptr || document->GetDocTemplate() == nullptr) return;
  kv::doc::DocTemplate* docTemplate = document->GetDocTemplate();
  if (kv::doc::Frame* frame = docTemplate->CreateNewFrame(document, this))
    docTemplate->InitialUpdateFrame(frame, document, true);
}

const kv::doc::CommandMap& CCircuitFrame::GetCommandMap() const {
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<CCircuitFrame>(CFloatFrame::GetCommandMap()).On(57648, &CCircuitFrame::OnWindowNew);
  return map;
}

void RegisterCircuitWindows() {
  kv::doc::RuntimeClass::Register<CCircuitDoc>("CCircuitDoc");
  kv::doc::RuntimeClass::Register<CCircuitFrame>("CCircuitFrame");
  kv::doc::RuntimeClass::Register<CCircuitView>("CCircuitView");
}

}  // namespace kv::circuit_gui

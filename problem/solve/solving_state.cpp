#include "problem/solve/solving_state.h"

using kv::com::E_POINTER;
using kv::com::HRESULT;
using kv::com::S_FALSE;
using kv::com::S_OK;

namespace Autoplex {

void CoSolvingState::Attach(std::shared_ptr<SolveDialog> dialog) {
  std::lock_guard lock(mutex_);
  dialog_ = std::move(dialog);
  attached_ = true;
}

void CoSolvingState::Detach(const std::string* text) {
  std::lock_guard lock(mutex_);
  if (text && !text->empty()) finalText_ = *text;
  dialog_.reset();
}

std::shared_ptr<SolveDialog> CoSolvingState::Live() const {
  std::lock_guard lock(mutex_);
  if (dialog_ && dialog_->IsRunning()) return dialog_;
  return nullptr;
}

HRESULT CoSolvingState::Counter(long* out, int (SolveDialog::*getter)() const) const {
  if (!out) return E_POINTER;
  if (auto dialog = Live()) {
    *out = ((*dialog).*getter)();
    return S_OK;
  }
  *out = 0;
  return S_FALSE;
}

HRESULT CoSolvingState::get_IsSolving(bool* solving) const {
  if (!solving) return E_POINTER;
  std::lock_guard lock(mutex_);
  *solving = dialog_ != nullptr;
  return S_OK;
}

HRESULT CoSolvingState::get_Visible(bool* visible) const {
  if (!visible) return E_POINTER;
  auto dialog = Live();
  *visible = dialog && dialog->IsWindowShown();
  return S_OK;
}

HRESULT CoSolvingState::put_Visible(bool visible) {
  if (auto dialog = Live()) dialog->Show(visible);
  return S_OK;
}

HRESULT CoSolvingState::get_Iteration(long* value) const { return Counter(value, &SolveDialog::GetIteration); }
HRESULT CoSolvingState::get_Step(long* value) const { return Counter(value, &SolveDialog::GetStepIndex); }
HRESULT CoSolvingState::get_ElapsedTime(long* seconds) const {
  return Counter(seconds, &SolveDialog::GetElapsedSeconds);
}
HRESULT CoSolvingState::get_IterationEstimate(long* value) const {
  return Counter(value, &SolveDialog::GetIterationEstimate);
}

HRESULT CoSolvingState::get_Phase(long* phase) const {
  if (!phase) return E_POINTER;
  if (auto dialog = Live()) {
    *phase = dialog->GetPhase();
    return S_OK;
  }
  std::lock_guard lock(mutex_);
  *phase = attached_ ? 0 : 9;
  return S_FALSE;
}

HRESULT CoSolvingState::get_StatusText(std::string* text) const {
  if (!text) return E_POINTER;
  if (auto dialog = Live()) {
    *text = dialog->GetStatusText();
    return S_OK;
  }
  std::lock_guard lock(mutex_);
  *text = finalText_;
  return S_OK;
}

HRESULT CoSolvingState::Stop() {
  if (auto dialog = Live()) {
    dialog->RequestStop();
    return S_OK;
  }
  return S_FALSE;
}

}  // namespace Autoplex

#pragma once
// The state object of an asynchronous automation solve: while the solve runs it reads phase,
// counters, elapsed time and status from the solve's progress dialog and can stop the solve;
// afterwards it keeps the final status text. The automation layer publishes it as the
// SolvingState interface; the operations here answer with that interface's result codes.
// Attach and Detach run on the solve thread, everything else on the user-interface thread;
// the link to the dialog is read and cut under one lock.

#include <memory>
#include <mutex>
#include <string>

#include "platform/com/values/hresult.h"
#include "problem/solve/solve_dialog.h"

namespace Autoplex {

class CoSolvingState {
public:
  /// Links the dialog of the running solve (shared, so the link never dangles).
  void Attach(std::shared_ptr<SolveDialog> dialog);
  /// Cuts the link; a non-empty text becomes the final text.
  void Detach(const std::string* text);

  kv::com::HRESULT get_IsSolving(bool* solving) const;
  kv::com::HRESULT get_Visible(bool* visible) const;
  kv::com::HRESULT put_Visible(bool visible);
  kv::com::HRESULT get_Iteration(long* value) const;
  kv::com::HRESULT get_Step(long* value) const;
  kv::com::HRESULT get_ElapsedTime(long* seconds) const;
  /// 9 before the solve attached its dialog, 0 after it ended (or with a stop pending).
  kv::com::HRESULT get_Phase(long* phase) const;
  kv::com::HRESULT get_StatusText(std::string* text) const;
  kv::com::HRESULT get_IterationEstimate(long* value) const;
  kv::com::HRESULT Stop();

private:
  /// The dialog when it is live (linked, no stop pending); null otherwise.
  std::shared_ptr<SolveDialog> Live() const;
  kv::com::HRESULT Counter(long* out, int (SolveDialog::*getter)() const) const;

  mutable std::mutex mutex_;
  std::shared_ptr<SolveDialog> dialog_;
  bool attached_ = false;
  std::string finalText_;
};

}  // namespace Autoplex

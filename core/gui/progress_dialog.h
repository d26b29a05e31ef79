#pragma once
// The progress window of long operations on the user-interface thread.

#include <memory>
#include <string>

#include "core/progress/progress_model.h"
#include "core/progress/progressor.h"

namespace kv::lib {

/// Shows a modeless, centred progress dialog titled caption (callers pass the document's
/// title) and returns its reporting interface; the last owner's release closes the window.
/// Call on the user-interface thread: reports from that thread refresh the window at most every
/// 100 ms and pump its events, and Esc or Cancel make the next refreshing report throw
/// kv::lib::Exception (category 0, code 0). Reports from other threads are stored and shown
/// by the window's own 100 ms poll; they never throw. An empty clock means the monotonic clock.
std::shared_ptr<Progressor> MakeProgressDialog(const std::string& caption, ProgressClock clock = {});

/// The same window for an operation that runs on a worker thread while the user-interface
/// thread goes on: once Esc or Cancel asked, every report throws kv::lib::Exception (category 0,
/// code 0) on whichever thread makes it.
std::shared_ptr<Progressor> MakeWorkerProgressDialog(const std::string& caption, ProgressClock clock = {});

}  // namespace kv::lib

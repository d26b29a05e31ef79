#pragma once
// The add-in's command: the checks of the main program's active window, the values of the
// starting quantity along its contour, and the harmonics dialog over them (run by the GUI
// half through a runner, so the command's road is the same with or without windows).

#include <functional>

#include "addins/harmonics/engine/contour_reader.h"
#include "addins/harmonics/engine/harmonic_analysis.h"
#include "platform/com/core/interfaces.h"

namespace ondrel {

/// Runs the harmonics dialog modally over the reader and the prepared analysis.
using DialogRunner = std::function<void(SectionSource& reader, HarmonicAnalysis& analysis)>;

/// The whole command inside the host's OnCommand call: S_OK in every case it handles
/// (refusals are told in message boxes, never through the result).
kv::com::HRESULT RunHarmonicsCommand(kv::com::IDispatch* app, const DialogRunner& runDialog);

}  // namespace ondrel

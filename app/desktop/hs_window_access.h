#pragma once
// The harmonic and stress XY plot and table windows of the desktop as their automation objects
// reach them: a frame counts only while it is one of the main window's document windows.

#include "automation/results/hs_window_objects.h"

namespace kv::desktop {

Autoplex::HsWindowServices MakeHsWindowServices();

}  // namespace kv::desktop

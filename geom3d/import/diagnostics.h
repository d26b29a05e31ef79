#pragma once
// Developers' dumps of the kernel model to the trace stream (lengths in millimetres).

#include "geom3d/kernel/c3d_model.h"

#include <string>
#include <vector>

namespace kv::geom3d {

/// Counts per placed solid; returns the text written.
std::string dumpModelSummary(const C3dModel& container, const std::string& title);
/// The whole structure of the kernel model; returns the text written.
std::string dumpModel(const C3dModel& container, const std::string& title);

/// The solid's shell parts: the faces of each connected part.
std::vector<std::vector<kernel::Face*>> shellParts(const kernel::Solid& solid);
/// The loop's oriented edges, each once.
std::vector<const kernel::OrientedEdge*> loopOrientedEdges(const kernel::Loop& loop);
/// The simple name in decimal; "NONE" for no solid.
std::string solidNameText(const kernel::Solid* solid);

}  // namespace kv::geom3d

#pragma once
// The label seam over the main program's label objects: a problem hands out its labels by
// type and name (Label), each with a detached copy of its data (Label.Content)
// that is read and changed by member name through IDispatch and handed back. Members of a
// sub-object ("CoerciveForce.Angle", "Elast.Young.X") are reached one property after the
// other; a member that takes the absolute flag (permittivity, permeability) gets it.

#include <memory>
#include <string>

#include "automation/idl/autoplex.h"
#include "variation/model/seams.h"

namespace tvl {

/// The label of a type (1 vertex, 2 edge, 3 block) and name among the problem's labels; none
/// when it has no such label (names compared exactly).
std::unique_ptr<LabelObject> FindAutomationLabel(Autoplex::IProblem* problem, int type, const std::string& name);

/// The data object of a label, over its IDispatch.
std::unique_ptr<LabelContent> DispatchContent(kv::com::IDispatch* content);

}  // namespace tvl

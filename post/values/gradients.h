#pragma once
// Nodal gradients of the field vector: at every node of every meshed block, the symmetric
// gradient (d Fx/dx, d Fy/dy, the mean cross derivative) fitted by weighted least squares to the
// node's mesh neighbours (weight 1/r^3). A node shared by blocks of one label pools the sums of
// all of them; at an interface between labels each side keeps its own fit. Per metre.

#include <vector>

#include "post/generaldoc/general_document.h"
#include "post/values/numerics.h"

namespace DavuZaduzStress {
class ShowDoc;
}

namespace kv::post::values {

/// Per block (empty for blocks that are not meshed), per node of the block's element table.
std::vector<std::vector<Tensor2f>> RecoverNodalGradients(const ResultsDocument& doc);

/// Whether the results of a kind carry nodal temperatures: kinds 4 to 7.
bool HasNodalTemperatures(int kind);
/// The temperature item of a block's label at a point (document length unit) at the document's
/// time, kelvin; 0 without one.
double LabelTemperatureAt(const ResultsDocument& doc, std::size_t block, double x, double y);
/// Whether the label's temperature depends on the position: a formula or vector item that is
/// not zero, or temperatures imported from a linked heat problem.
bool IsLabelTemperatureVariable(const ResultsDocument& doc, std::size_t block);
/// The temperature at every node of every meshed block (per block, per node of its element
/// table; empty for blocks that are not meshed, and all empty for kinds without nodal
/// temperatures). Inner nodes take their block's label temperature; a node shared by blocks
/// takes the mean over the blocks whose label temperature is variable, else the temperature of
/// the first of them.
std::vector<std::vector<float>> EvaluateNodalTemperatures(const ResultsDocument& doc);
/// The same for the stress postprocessor: the imported temperature where the document imports
/// temperatures and the label is a heat label, else the label's temperature difference
/// (kelvin); a label counts as variable when that item is not constant.
std::vector<std::vector<float>> EvaluateNodalTemperatures(const DavuZaduzStress::ShowDoc& doc);

}  // namespace kv::post::values

#pragma once
// The sample of mesh nodes behind the scatter picture: a share of the shown domain regions'
// nodes, at most a fixed ceiling over all regions, each with the regions' point arrays.

#include <cstdint>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace kv::plot3d {

class PlotContext;

/// The most nodes the scatter shows over all regions.
inline constexpr std::uint64_t kScatterCeiling = 10000;

struct ScatterShare {
  bool all = false;  ///< every node, no random sample
  double share = 0;  ///< otherwise the share of each region's nodes
};
/// The share of N nodes for a percentage 0-100 under the ceiling.
ScatterShare scatterShare(int percentage, std::uint64_t nodes);
inline bool isValidPercentage(int percentage) { return percentage >= 0 && percentage <= 100; }

/// The nodes of the shown domain regions.
std::uint64_t shownDomainNodes(const PlotContext& context);
/// The sampled nodes of every shown domain region (a new random draw unless all are taken).
vtkSmartPointer<vtkPolyData> scatterSample(const PlotContext& context, int percentage);

}  // namespace kv::plot3d

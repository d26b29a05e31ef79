#pragma once
// Post-processing of stress problems (kind 4): the raw displacement file becomes the final
// results file with the displacement and the strain triple (ex, ey, exy; exy the tensor
// component) at every node, one triple per side of region-interface edges and per sector of
// vertices. Strains come from the weighted least-squares gradient of both displacement
// components over each node's mesh neighbours inside one block, pooled around vertices and
// along edges side by side. The file work is split from the problem document.

#include <functional>
#include <string>
#include <vector>

#include "data/items/compound_ro.h"
#include "post/processing/general_labels.h"
#include "results/results_layout.h"
#include "results/stress_records.h"

class CProblemDoc;
class SolveDialog;

namespace kv::post {

/// The seven sums of the weighted fit of (u, v) about a point.
struct StrainSums {
  double sxx = 0, syy = 0, sxy = 0, sxu = 0, syu = 0, sxv = 0, syv = 0;
  void Add(double dx, double dy, double du, double dv);
  StrainSums& operator+=(const StrainSums& o);
};

/// The strain triple of the sums' gradients (0 when the sums are singular).
StrainTriple StrainFromSums(const StrainSums& s);

/// The layout facts of a stress problem's labels: material = elastic constants (codes 50, 51).
std::vector<BlockLabelFacts> StressLabelFacts(const ResultsMesh& mesh, const LabelFinder& find);

/// What the material-discontinuity marks need of a stress problem's labels, by model label.
struct StressLabelRecords {
  struct Block {
    bool constants = false, polar = false, thermal = false;
    float elastic[7] = {};
    float alpha[3] = {};
    DataItemTemperatureRO<float> difference;  ///< the thermal item's first temperature
  };
  std::vector<Block> blocks;
  /// Edge labels: 0x02 a load, 0x04 a fixed x (radial), 0x08 a fixed y (tangential).
  std::vector<std::uint16_t> edgeFlags;
};
StressLabelRecords LoadStressLabelRecords(const ResultsMesh& mesh, const LabelFinder& find);

/// Per edge: a material discontinuity, that is a region interface whose two blocks carry
/// labels with different materials (polar axes, elastic constants or thermal data beyond a
/// relative 0.001), or whose own label fixes or loads it.
std::vector<std::uint8_t> MarkStressDiscontinuities(const ResultsLayout& layout, const StressLabelRecords& labels);

/// Strains of one raw layer on a layout; afterBlock(done, total) after every block. The sides
/// of a material discontinuity are fitted apart; without marks every region interface is one.
void RecoverStrains(const ResultsLayout& layout, const StressRawLayer& raw, StressFinalLayer& out,
                    const std::function<void(std::size_t, std::size_t)>& afterBlock = {},
                    const std::vector<std::uint8_t>& discontinuity = {});

struct StressPostJob {
  std::string rawPath, finalPath, modelPath;
  LabelFinder findLabel;
  std::function<void(int percent)> progress;
  std::function<void()> checkCancel;
};

/// Runs the job: FileException / ArchiveException (files), MissingLabel, or what checkCancel throws.
void PostProcessStressFiles(const StressPostJob& job);

/// The solve chain's step for kind 4: 0 when the final results file is complete, -1 on failure.
int PostProcessResultsStress(CProblemDoc& problem, SolveDialog& dialog);

/// Registers PostProcessResultsStress and EstimateRefinementStress in the solve chain.
void InstallStressResultsSteps();

}  // namespace kv::post

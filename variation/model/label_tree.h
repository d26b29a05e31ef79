#pragma once
// The content of the label tree in which the user picks what a step, variation, value or
// contour refers to: the labels of the base problem that occur in its geometry (block, edge
// and vertex labels), the circuit elements of a coupled circuit and the problem itself, read
// from the problem open in the main program. Each item's data says what it stands for.

#include <cstdint>
#include <string>
#include <vector>

#include "variation/model/records.h"
#include "variation/model/tree_sink.h"

namespace tvl {

class CLProblem;

/// Item data: kind k (1 vertex, 2 edge, 3 block) and data state s of a label.
inline constexpr std::int64_t LabelItemData(int kind, int state) { return kind * 200 + 20 + state; }
inline constexpr std::int64_t CircuitItemData(int type) { return type * 200 + 30; }
inline constexpr std::int64_t kProblemItemData = 10;
inline constexpr int ItemKind(std::int64_t data) { return static_cast<int>(data / 200); }
inline constexpr int ItemState(std::int64_t data) { return static_cast<int>(data % 10); }
/// 1 the problem, 2 a label, 3 a circuit element, 4 a study contour (0 a root or "None defined").
inline constexpr int ItemGroup(std::int64_t data) { return static_cast<int>((data / 10) % 20); }
/// The reference an item stands for (its text is the name).
CLLabel LabelOfItem(std::int64_t data, const std::string& text);
/// The first image of a label kind: 8 vertices, 5 edges, 2 blocks.
int LabelImageBase(int kind);

class CLabelTree {
public:
  struct Entry {
    TreeSink::Item item;
    TreeSink::Item parent;
    std::string text;
    std::int64_t data;
  };

  explicit CLabelTree(TreeSink& tree) : tree_(tree) {}
  void SetProblem(CLProblem* problem) { problem_ = problem; }
  /// Blocks and edges with the library consulted.
  void Fill(CLProblem* problem);
  /// One root per kind in the mask (bit k for kind k; -1 all), blocks first.
  void AddLabels(int mask, bool propertyMode);
  void AddCircuitElements(bool includeType5);
  void AddProblemProperties();
  /// The first child item whose text equals text, or none (0).
  TreeSink::Item SelectItemByText(const std::string& text) const;
  /// Selects in the main program's model the shapes of the label items among the given ones.
  bool SelectLabelsInModel(const std::vector<TreeSink::Item>& selected);
  const std::vector<Entry>& Entries() const { return entries_; }

private:
  TreeSink::Item Insert(TreeSink::Item parent, const std::string& text, int image, std::int64_t data);
  TreeSink& tree_;
  CLProblem* problem_ = nullptr;
  std::vector<Entry> entries_;
};

}  // namespace tvl

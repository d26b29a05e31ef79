#pragma once
// Test support: label records of the problem's data made in code, and a label finder over them.

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "data/records/label_data.h"
#include "post/processing/general_labels.h"

namespace post_test {

/// Labels by (kind, name); kind 0 block, 1 edge, 2 vertex.
class LabelSet {
public:
  /// A block label with the main material pair (code 0, or 1 in polar axes).
  LabelData& Block(const std::string& name, float a, float b, bool polar = false) {
    LabelData& l = Add(0, name);
    const float pair[2] = {a, b};
    l.AddItem(pair, polar ? 1 : 0, sizeof pair);
    return l;
  }
  /// Adds a constant single item (a float payload) to a label.
  static void Constant(LabelData& label, std::uint16_t code, float value) { label.AddItem(&value, code, sizeof value); }
  LabelData& Edge(const std::string& name) { return Add(1, name); }
  LabelData& Vertex(const std::string& name) { return Add(2, name); }

  kv::post::LabelFinder Finder() const {
    return [this](const std::string& name, int kind) -> const LabelData* {
      const auto it = labels_.find({kind, name});
      return it == labels_.end() ? nullptr : &it->second;
    };
  }

private:
  LabelData& Add(int kind, const std::string& name) {
    LabelData& l = labels_[{kind, name}];
    l.listIndex = static_cast<std::uint32_t>(kind);
    l.SetName(name.c_str());
    return l;
  }
  std::map<std::pair<int, std::string>, LabelData> labels_;
};

}  // namespace post_test

/*
 * Gives an action its sentence, its icon and its form in the archive. GetDescription builds the
 * sentence from the label names and the numbers and stores it in text. InsertTreeItem and
 * Serialize take text as it stands, so GetDescription has to run after a change of the action and
 * before either of them.
 */
#include "variation/model/actions.h"

#include <set>

#include "variation/model/properties.h"
#include "variation/model/tool_texts.h"

namespace tvl {

int ImageOfLabels(const std::vector<CLLabel>& labels) {
  if (labels.empty() || labels.front().source == kProblemItself) return 6;
  if (labels.front().source == kCircuitElement) return 7 + labels.front().kind;
  std::set<int> kinds;
  for (const CLLabel& l : labels) kinds.insert(l.kind);
  // Two edges and a block give the set {2, 3} and so icon 4; two edges alone give {2} and icon 2.
  if (kinds.size() != 1) return 4;
  switch (*kinds.begin()) {
    case 1: return 3;
    case 2: return 2;
    case 3: return 1;
    default: return 4;
  }
}

std::string JoinLabelNames(const std::vector<CLLabel>& labels) {
  std::string text;
  for (const CLLabel& l : labels) {
    if (!text.empty()) text += ", ";
    text += l.name;
  }
  return text;
}

void CLAction::GetDescription() {
  const std::string names = JoinLabelNames(labels);
  if (kind == kPropertyChange) {
    int component = 0;
    const CLProperty* p = Registry().GetPropertyById(propertyId, component);
    const std::string property = p ? p->GetFullName(component) : std::string();
    const std::string number = FormatNumber(value, 5);
    const int id = operation == kSetTo ? 185 : operation == kIncreaseBy ? 186 : 187;
    text = FormatResString(id, property.c_str(), names.c_str(), number.c_str());
    return;
  }
  switch (geometricKind) {
    case kMove: text = FormatResString(182, names.c_str(), x, y); break;
    case kRotate: text = FormatResString(183, names.c_str(), FormatNumber(angleOrFactor, 4).c_str(), x, y); break;
    default: text = FormatResString(184, names.c_str(), angleOrFactor, x, y); break;
  }
}

TreeSink::Item CLAction::InsertTreeItem(TreeSink& tree, TreeSink::Item parent, int group, int index) const {
  const int image = GetImage();
  // Group 2, index 0 gives 2001; an index from 999 on would reach into the next group's numbers.
  return tree.Insert(parent, text, image, image, static_cast<std::int64_t>(group) * 1000 + index + 1);
}

void CLAction::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    // Both branches keep one field order; a new field goes at the same place in each.
    ar << kind << propertyId << operation << value << geometricKind << angleOrFactor << x << y;
    ar.WriteString(text);
  } else {
    ar >> kind >> propertyId >> operation >> value >> geometricKind >> angleOrFactor >> x >> y;
    text = ar.ReadString();
  }
  SerializeArray(ar, labels);
}

}  // namespace tvl

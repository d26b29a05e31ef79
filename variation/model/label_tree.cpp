/*
 * Fills the tree from the problem open in the main program and turns picked items back into label
 * references or selected shapes. A record must be set through SetProblem or Fill first: the Add
 * methods and SelectLabelsInModel raise ComError when it has no open problem. Rows go through
 * Insert, which writes them to the tree and to entries_, and the later lookups read entries_
 * alone. The number stored with an item carries its group, kind and state, so no automation object
 * is kept per item.
 */
#include "variation/model/label_tree.h"

#include <algorithm>

#include "platform/com/values/variant.h"
#include "variation/model/automation_labels.h"
#include "variation/model/generated_problem.h"
#include "variation/model/main_program.h"
#include "variation/model/tool_texts.h"

namespace tvl {

using namespace Autoplex;
using kv::com::BString;
using kv::com::Variant;

// The group picks the reference type and the kind goes along only for labels and circuit elements.
// Example: 622 is an empty block label, since 62 % 20 gives group 2 and 622 / 200 gives kind 3.
// Group 0, used by roots and the placeholder row, ends in the default branch as a data label of
// kind 0.
CLLabel LabelOfItem(std::int64_t data, const std::string& text) {
  switch (ItemGroup(data)) {
    case 2: return CLLabel(text, ItemKind(data), kDataLabel);
    case 3: return CLLabel(text, ItemKind(data), kCircuitElement);
    case 1: return CLLabel(text, 0, kProblemItself);
    case 4: return CLLabel(text, 0, kStudyContour);
    default: return CLLabel(text, 0, kDataLabel);
  }
}

// AddLabels adds the state 0 to 2 to this base, so the ranges must stay three apart: 2 to 4 for
// blocks, 5 to 7 for edges, 8 to 10 for vertices.
int LabelImageBase(int kind) { return kind == 1 ? 8 : kind == 2 ? 5 : 2; }

namespace {

/// The problem's labels of one kind with their names.
std::vector<std::pair<std::string, ComPtr<Label>>> NamedLabels(Labels* labels) {
  // A null collection gives an empty list; AddLabels relies on this when there is no library
  // document.
  std::vector<std::pair<std::string, ComPtr<Label>>> named;
  if (!labels) return named;
  std::int32_t count = 0;
  Check(labels->get_Count(&count), "Count");
  // The automation collections count from 1, so the loop runs up to and including count.
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<Label> label;
    Check(labels->get_Item(Variant::FromI4(i), label.Put()), "Item");
    BString name;
    Check(Need(label, "Label")->get_Name(&name), "Name");
    named.emplace_back(FromBString(name), label);
  }
  return named;
}

/// Whether a label's data reports itself empty, read through the common data interface of its
/// kind; a content that does not answer it counts as not empty.
bool ReportsEmpty(Label* label, int kind) {
  ComPtr<kv::com::IDispatch> content;
  Check(label->get_Content(content.Put()), "Content");
  if (!content) return false;
  const std::unique_ptr<LabelContent> data = DispatchContent(content.Get());
  // Indexed by kind 1 to 3; slot 0 only pads the table.
  static constexpr const char* common[4] = {"", "LabelVertex", "LabelEdge", "LabelBlock"};
  // Answers is asked first, so IsEmpty is read only from content that has the common interface.
  return data->Answers(common[kind]) && data->GetBool("IsEmpty");
}

std::vector<std::string> LabelNames(Labels* labels) {
  std::vector<std::string> names;
  for (const auto& named : NamedLabels(labels)) names.push_back(named.first);
  return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::int32_t ShapesCarrying(IModel* model, int kind, const std::string& name) {
  ComPtr<Shapes> shapes;
  Check(model->get_Shapes(shapes.Put()), "Shapes");
  const BString none = BString::FromUtf8(""), label = ToBString(name);
  ComPtr<ShapeRange> range;
  // The name goes into the argument of its own kind: first vertex, second edge, third block.
  Check(Need(shapes, "Shapes")->Labeled(kind == 1 ? label : none, kind == 2 ? label : none, kind == 3 ? label : none, range.Put()),
        "Labeled");
  std::int32_t count = 0;
  Check(Need(range, "Labeled")->get_Count(&count), "Count");
  return count;
}

}  // namespace

// The copy in entries_ must accompany each insertion, because an item put straight into tree_
// could be found neither by its text nor for selection in the model.
TreeSink::Item CLabelTree::Insert(TreeSink::Item parent, const std::string& text, int image, std::int64_t data) {
  const TreeSink::Item item = tree_.Insert(parent, text, image, image, data);
  entries_.push_back({item, parent, text, data});
  return item;
}

void CLabelTree::Fill(CLProblem* problem) {
  SetProblem(problem);
  // Bits 3 and 2 give mask 12, blocks and edges without vertices. Earlier entries are not cleared,
  // so these roots are appended to whatever the tree holds.
  AddLabels((1 << 3) | (1 << 2), false);
}

// Lists the labels that shapes of the geometry carry. In property mode a label must also occur in
// the problem's own data document; otherwise the library counts too, and labels without data are
// listed with a state of their own.
void CLabelTree::AddLabels(int mask, bool propertyMode) {
  IProblem* problem = Need(ComPtr<IProblem>(problem_ ? problem_->Problem() : nullptr), "problem");
  ComPtr<IDataDoc> data;
  Check(problem->get_DataDoc(data.Put()), "DataDoc");
  // Without a data document not even the root items are added.
  if (!data) return;
  ComPtr<IDataDoc> library;
  if (!propertyMode) Check(problem->get_LibraryDataDoc(library.Put()), "LibraryDataDoc");
  // The model is loaded before it is fetched, since the shape counts below need its geometry.
  Check(problem->LoadModel(), "LoadModel");
  ComPtr<IModel> model;
  Check(problem->get_Model(model.Put()), "Model");
  Need(model, "Model");
  static constexpr int titles[4] = {0, 430, 431, 432};
  for (int k = 3; k >= 1; --k) {
    if (!(mask & (1 << k))) continue;
    const TreeSink::Item root = Insert(TreeSink::kRoot, LoadResString(titles[k]), 0, 0);
    ComPtr<Labels> labels, dataLabels, libraryLabels;
    Check(problem->get_Labels(k, labels.Put()), "Labels");
    Check(data->get_Labels(k, dataLabels.Put()), "Labels");
    if (library) Check(library->get_Labels(k, libraryLabels.Put()), "Labels");
    const std::vector<std::string> inData = LabelNames(dataLabels.Get()), inLibrary = LabelNames(libraryLabels.Get());
    std::vector<std::pair<std::string, int>> items;
    for (const auto& [name, label] : NamedLabels(labels.Get())) {
      // A label that no shape carries is left out, even when data exists for it.
      if (ShapesCarrying(model.Get(), k, name) == 0) continue;
      const bool found = Contains(inData, name);
      if (propertyMode && !found) continue;
      const bool foundInLibrary = !propertyMode && library && Contains(inLibrary, name);
      // State 1 means neither document has the label, 2 that its data reports itself empty, 0 the
      // rest. The emptiness test runs only for labels found somewhere. A block label found only in
      // the library and empty gets state 2, thus image 2 + 2 = 4 and data 622.
      const int state = !found && !foundInLibrary ? 1 : ReportsEmpty(label.Get(), k) ? 2 : 0;
      items.emplace_back(name, state);
    }
    std::sort(items.begin(), items.end());
    // The placeholder row carries data 0, hence group 0, so SelectLabelsInModel passes over it.
    if (items.empty()) Insert(root, LoadResString(433), LabelImageBase(k), 0);
    for (const auto& [name, state] : items) Insert(root, name, LabelImageBase(k) + state, LabelItemData(k, state));
    tree_.Expand(root);
  }
}

void CLabelTree::AddCircuitElements(bool includeType5) {
  IProblem* problem = Need(ComPtr<IProblem>(problem_ ? problem_->Problem() : nullptr), "problem");
  // The version is tested before HasCircuit, so an older program never receives the circuit calls.
  // Both early returns leave the tree without a circuit root.
  if (!MainAppAtLeast(kVersion54)) return;
  kv::com::VariantBool has = 0;
  Check(problem->get_HasCircuit(&has), "HasCircuit");
  if (!has) return;
  Check(problem->LoadCircuit(), "LoadCircuit");
  ComPtr<ICircuit> circuit;
  Check(problem->get_Circuit(circuit.Put()), "Circuit");
  ComPtr<Devices> devices;
  Check(Need(circuit, "Circuit")->get_Devices(devices.Put()), "Devices");
  const TreeSink::Item root = Insert(TreeSink::kRoot, LoadResString(467), 0, 0);
  std::int32_t count = 0;
  Check(Need(devices, "Devices")->get_Count(&count), "Count");
  std::vector<std::pair<std::string, int>> items;
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<Device> device;
    Check(devices->get_Item(Variant::FromI4(i), device.Put()), "Item");
    AutomationDevice d(device);
    const int type = d.Type();
    if (type == 5 && !includeType5) continue;
    items.emplace_back(d.Name(), type);
  }
  std::sort(items.begin(), items.end());
  // The type selects the image and is packed into the data: type 1 gives image 14 and data 230,
  // which decodes to group 3 and kind 1. An empty list leaves the root without a placeholder.
  for (const auto& [name, type] : items) Insert(root, name, type + 13, CircuitItemData(type));
  tree_.Expand(root);
}

void CLabelTree::AddProblemProperties() {
  IProblem* problem = Need(ComPtr<IProblem>(problem_ ? problem_->Problem() : nullptr), "problem");
  std::int32_t kind = 0, geometryClass = 0;
  Check(problem->get_ProblemType(&kind), "ProblemType");
  Check(problem->get_Class(&geometryClass), "Class");
  // The item is offered for problem types 6 and 8 whatever the class, and for other types only
  // with class 0. Type 6 with class 1 gets it, type 2 with class 1 does not.
  if (kind != 6 && kind != 8 && geometryClass != 0) return;
  const TreeSink::Item root = Insert(TreeSink::kRoot, LoadResString(454), 0, 0);
  Insert(root, LoadResString(455), 12, kProblemItemData);
  tree_.Expand(root);
}

// Searches the children root by root in insertion order and compares the text exactly, including
// case. When a block and an edge share a name, the block is found first after AddLabels. Root
// titles are not matched, and the tree's own selection is not touched.
TreeSink::Item CLabelTree::SelectItemByText(const std::string& text) const {
  for (const Entry& root : entries_) {
    if (root.parent != TreeSink::kRoot) continue;
    for (const Entry& child : entries_)
      if (child.parent == root.item && child.text == text) return child.item;
  }
  return 0;
}

// Items that are unknown or not labels are skipped. Failures come as ComError, so the result is
// true whenever the method returns.
bool CLabelTree::SelectLabelsInModel(const std::vector<TreeSink::Item>& selected) {
  IProblem* problem = Need(ComPtr<IProblem>(problem_ ? problem_->Problem() : nullptr), "problem");
  ComPtr<IModel> model;
  Check(problem->get_Model(model.Put()), "Model");
  bool started = false;
  for (TreeSink::Item item : selected) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [item](const Entry& e) { return e.item == item; });
    if (found == entries_.end() || ItemGroup(found->data) != 2) continue;
    ComPtr<Shapes> shapes;
    Check(Need(model, "Model")->get_Shapes(shapes.Put()), "Shapes");
    // Done once, ahead of the first label item: repeating it per item would act on the shapes
    // already selected in this loop. With no label item among the given ones, the selection in the
    // main program stays as it was.
    if (!started) {
      started = true;
      Check(Need(shapes, "Shapes")->SelectAll(kv::com::VARIANT_FALSE), "SelectAll");
    }
    const int kind = ItemKind(found->data);
    const BString none = BString::FromUtf8(""), label = ToBString(found->text);
    ComPtr<ShapeRange> range;
    Check(shapes->Labeled(kind == 1 ? label : none, kind == 2 ? label : none, kind == 3 ? label : none, range.Put()), "Labeled");
    Check(Need(range, "Labeled")->Select(), "Select");
  }
  return true;
}

}  // namespace tvl

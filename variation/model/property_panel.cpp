/*
 * Connects the property catalogue to the automation objects of an open problem. Filling the tree
 * decodes the chosen item's data, offers the matching properties and records in a PropertySource
 * where their values live; reading a value takes that source with a property id and wraps the
 * problem, circuit element or label for the property to read. Two shared helpers find elements and
 * labels and supply the text when there is none. Filling also sets the registry's kind, on which
 * names and load formula checks depend, so values should be read for that same problem.
 */
#include "variation/model/property_panel.h"

#include "platform/com/values/variant.h"
#include "variation/model/automation_labels.h"
#include "variation/model/generated_problem.h"
#include "variation/model/label_tree.h"
#include "variation/model/main_program.h"
#include "variation/model/properties.h"
#include "variation/model/tool_texts.h"

namespace tvl {

using namespace Autoplex;

namespace {

/// The problem's circuit element of that name; none with the text that says why.
ComPtr<Device> CircuitElement(IProblem* problem, const std::string& name, std::string& message) {
  if (!MainAppAtLeast(kVersion54)) {
    message = FormatResString(826, "5.4");
    return {};
  }
  // The circuit is loaded before it is asked for.
  Check(problem->LoadCircuit(), "LoadCircuit");
  ComPtr<ICircuit> circuit;
  Check(problem->get_Circuit(circuit.Put()), "Circuit");
  ComPtr<Devices> devices;
  if (circuit) Check(circuit->get_Devices(devices.Put()), "Devices");
  // Covers both a problem without a circuit and a circuit without a device list, with one text for
  // the two.
  if (!devices) {
    message = LoadResString(827);
    return {};
  }
  ComPtr<Device> device = FindDevice(devices.Get(), name);
  if (!device) message = LoadResString(828);
  return device;
}

/// The data document's label of the kind and name; none with the text (two texts: the tree's
/// 802-804 or the value field's 293-295).
std::unique_ptr<LabelObject> DataLabel(IProblem* problem, int kind, const std::string& name, bool forValue,
                                       std::string& message) {
  ComPtr<IDataDoc> data;
  Check(problem->get_DataDoc(data.Put()), "DataDoc");
  if (!data) {
    message = LoadResString(forValue ? 293 : 802);
    return {};
  }
  ComPtr<Labels> labels;
  Check(data->get_Labels(kind, labels.Put()), "Labels");
  std::int32_t count = 0;
  if (labels) Check(labels->get_Count(&count), "Count");
  // A missing collection and an empty one give the same text; a name not found among existing
  // labels gets its own below.
  if (!labels || count == 0) {
    message = LoadResString(forValue ? 294 : 803);
    return {};
  }
  std::unique_ptr<LabelObject> label = FindAutomationLabel(problem, kind, name);
  if (!label) message = LoadResString(forValue ? 295 : 804);
  return label;
}

}  // namespace

bool FillPropertyTreeOfItem(CLProblem& record, TreeSink& tree, std::int64_t data, const std::string& text,
                            PropertySource& source, std::string& message) {
  IProblem* problem = Need(ComPtr<IProblem>(record.Problem()), "problem");
  std::int32_t kind = 0, geometryClass = 0;
  Check(problem->get_ProblemType(&kind), "ProblemType");
  Check(problem->get_Class(&geometryClass), "Class");
  // Must be set before the tree is filled, since names taken from the tables follow it.
  Registry().kind = kind;
  if (data == 0) {
    message = LoadResString(800);
    return false;
  }
  // The group in the item's data also decides the source number: group 3 gives source 1 (circuit),
  // group 1 gives 2 (problem) and group 2 gives 0 (label).
  switch (ItemGroup(data)) {
  case 3: {
    // Set before the lookup, so the source names the chosen item even when the call returns false.
    source = {1, text, ItemKind(data)};
    if (!CircuitElement(problem, text, message)) return false;
    FillCircuitElementTree(tree, kind, ItemKind(data));
    return true;
  }
  case 1:
    source = {2, {}, 0};
    FillProblemPropertyTree(tree, kind, geometryClass);
    return true;
  case 2: {
    source = {0, text, ItemKind(data)};
    std::unique_ptr<LabelObject> label = DataLabel(problem, ItemKind(data), text, false, message);
    if (!label) return false;
    LabelFacts facts;
    // hasData keeps its default of true, because a label that was not found has already returned
    // above.
    facts.isEmpty = ItemState(data) == 2;
    // Edges and vertices offer the properties of their condition; heat transfer edges also
    // those of the exchange terms they have.
    if (ItemKind(data) == 1 || ItemKind(data) == 2) {
      std::unique_ptr<LabelContent> content = label->GetContent();
      facts.conditionType = static_cast<int>(content->Get("ConditionType"));
      if (ItemKind(data) == 2 && (kind == 2 || kind == 3) && content->Answers("LabelEdgeHT")) {
        // A failed read must not stop the tree from being filled: the flags not yet read stay
        // false and their properties are left out.
        try {
          facts.convectionOn = content->GetBool("Convection");
          facts.radiationOn = content->GetBool("Radiation");
        } catch (const ComError&) {
        }
      }
    }
    FillLabelPropertyTree(tree, kind, ItemKind(data), facts);
    return true;
  }
  default: message = LoadResString(800); return false;
  }
}

// Does not let a ComError escape; its text becomes the text of the value, so a caller can show the
// result either way.
CurrentValue ReadCurrentValue(CLProblem& record, const PropertySource& source, int propertyId) {
  CurrentValue current;
  try {
    int component = 0;
    CLProperty* property = Registry().GetPropertyById(propertyId, component);
    if (!property) {
      current.text = LoadResString(291);
      return current;
    }
    IProblem* problem = Need(ComPtr<IProblem>(record.Problem()), "problem");
    // Stays as the value when the property does not apply to the object, and the text is then
    // empty.
    double value = kCannotCalculate;
    bool plain = false;
    if (source.source == 2) {
      AutomationProblem object(problem);
      plain = property->GetProblemValue(object, &value, component);
    } else if (source.source == 1) {
      ComPtr<Device> device = CircuitElement(problem, source.name, current.text);
      // The helper has already put the reason into current.text.
      if (!device) return current;
      AutomationDevice object(device);
      plain = property->GetCircuitValue(object, &value, component);
    } else {
      if (source.kind == 0) {
        current.text = LoadResString(292);
        return current;
      }
      std::unique_ptr<LabelObject> label = DataLabel(problem, source.kind, source.name, true, current.text);
      if (!label) return current;
      plain = property->GetLabelValue(*label, &value, component);
    }
    current.value = value;
    current.plain = plain;
    // The markers are written as these exact constants and never computed, so comparing doubles
    // for equality works here.
    if (plain) current.text = FormatNumber(value, 5);
    else if (value == PROP_NONLINEAR) current.text = LoadResString(388);
    else if (value == PROP_FORMULA) current.text = LoadResString(389);
  } catch (const ComError& e) {
    current.plain = false;
    current.text = e.what();
  }
  return current;
}

std::string ModelLengthUnitText(CLProblem& record) {
  IProblem* problem = Need(ComPtr<IProblem>(record.Problem()), "problem");
  // The model is loaded before it is asked for.
  Check(problem->LoadModel(), "LoadModel");
  ComPtr<IModel> model;
  Check(problem->get_Model(model.Put()), "Model");
  std::int32_t unit = -1;
  Check(Need(model, "Model")->get_LengthUnit(&unit), "LengthUnit");
  // Units 0 to 6 use strings 700 to 706, so unit 3 gives 703; another number gives an empty text.
  return unit >= 0 && unit <= 6 ? LoadResString(700 + unit) : std::string();
}

}  // namespace tvl

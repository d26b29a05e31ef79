/*
 * Turns label records into entity data for the 3D electrostatic solver. A request for a dimension
 * and label name goes to the cache first; on a miss the finder fetches the record, and a region or
 * non-region object decodes its items once. Formulas are created again from their text, so the
 * decoded objects keep no pointer into the record. The finder for a problem searches its data
 * labels before its library labels.
 */
#include "solver3d/es/data_es3d.h"

#include "core/formula/formula.h"
#include "core/progress/exception.h"
#include "data/items/compound_ro.h"
#include "data/items/data_item.h"
#include "data/library/data_labels.h"
#include "data/records/label_data.h"
#include "kit/format/temperature_units.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/problem_doc.h"

#include <map>
#include <stdexcept>

namespace kv::solver {

namespace {

/// A constant, or a compiled formula of t, x, y, z (each thread evaluates with its own
/// variables; the compiled expression is only read).
class FormulaItem final : public DataSupplier3D::ScalarData {
public:
  // The constant is kept even when there is a formula, but isConstant then returns false. A text
  // that does not compile throws here, while the entity is being decoded, so value() never meets
  // an uncompiled formula.
  FormulaItem(double constant, const Formula* formula, int unit) : constant_(constant), unit_(unit) {
    if (formula && formula->GetText()) {
      formula_.reset(Formula::Create(formula->GetText()));
      if (!formula_ || !formula_->Compile()) throw std::invalid_argument(std::string("formula does not compile: ") + formula->GetText());
    }
  }
  bool isConstant() const override { return !formula_; }
  double constant() const override { return constant_; }
  // Only valid when isConstant() is false, since there is no formula to evaluate otherwise. The
  // variables must be set before Evaluate reads them. The unit is applied to the formula's result
  // only; constant() returns its number unconverted.
  double value(double t, double x, double y, double z) const override {
    SetFormulaVariable("t", t);
    SetFormulaVariable("x", x);
    SetFormulaVariable("y", y);
    SetFormulaVariable("z", z);
    return TemperatureToKelvin(formula_->Evaluate(), unit_);
  }

private:
  double constant_;
  std::unique_ptr<Formula> formula_;
  int unit_;
};

using Scalar = std::unique_ptr<DataSupplier3D::ScalarData>;

Scalar single(const DataItemSingleRO<float>& item) {
  return std::make_unique<FormulaItem>(item.DefaultValue(), item.IsFormula() ? item.GetFormula() : nullptr, -1);
}

Scalar readSingle(const LabelItemCursor& cursor) {
  DataItemSingleRO<float> item;
  item.LoadFromItem(cursor);
  return single(item);
}

// Unlike single, this passes on the item's own unit, so a temperature formula is converted to
// kelvin after each evaluation.
Scalar temperature(const DataItemTemperatureRO<float>& item) {
  const double c = static_cast<float>(item.GetValue(kUnset, kUnset, kUnset, kUnset));
  return std::make_unique<FormulaItem>(c, item.IsFormula() ? item.GetFormula() : nullptr, item.unit);
}

class Body final : public DataSupplier3D::EntityData {
public:
  // A null record leaves permittivity 0 and no charge. If a code occurs twice, the later item
  // replaces the earlier one.
  explicit Body(const LabelData* record) {
    if (!record) return;
    for (LabelItemCursor c(*record); c.HasItem(); c.Next()) {
      switch (c.Code()) {
        case 0: {
          // The payload is read as two numbers, of which only the first is used.
          float pair[2] = {0, 0};
          c.CopyPayload(pair, sizeof pair);
          permittivity_ = pair[0];
          break;
        }
        case 20:
        case 21: charge_ = readSingle(c); break;
        default: break;
      }
    }
  }
  int isFloating() const override { return 0; }
  double permittivity() const override { return permittivity_; }
  const DataSupplier3D::ScalarData* charge() const override { return charge_.get(); }
  // A region has neither a potential nor a third-kind condition, so asking is a caller's error and
  // throws, whereas a null charge simply means none was given.
  const DataSupplier3D::ScalarData* potential() const override { throw std::logic_error("unexpected"); }
  const DataSupplier3D::ScalarData* thirdKindCoefficient() const override { throw std::logic_error("unexpected"); }
  const DataSupplier3D::ScalarData* thirdKindValue() const override { throw std::logic_error("unexpected"); }

private:
  double permittivity_ = 0.0;
  Scalar charge_;
};

class NonBody final : public DataSupplier3D::EntityData {
public:
  // With a null record the entity is not floating and every scalar is null, meaning that nothing
  // is prescribed on it.
  explicit NonBody(const LabelData* record) {
    if (!record) return;
    for (LabelItemCursor c(*record); c.HasItem(); c.Next()) {
      switch (c.Code()) {
        case 100:
        case 101: {
          DataItemLinearTemperatureRO<float> item;
          item.LoadFromItem(c);
          // Without a formula only c0 serves as the potential.
          const double base = item.IsFormula() ? item.GetValue(0, 0, 0, kUnset) : item.c0;
          potential_ = std::make_unique<FormulaItem>(base, item.IsFormula() ? item.GetFormula() : nullptr, 0);
          break;
        }
        case 110:
        case 111:
        case 210:
        case 211: charge_ = readSingle(c); break;
        case 121:
        case 122: {
          DataEdgeThirdRO item;
          item.LoadFromItem(c);
          coefficient_ = single(item.coefficient);
          value_ = temperature(item.ambient);
          break;
        }
        // The item's presence alone sets the flag; its payload is not read.
        case 140: floating_ = 1; break;
        case 200:
        case 201: {
          DataItemTemperatureRO<float> item;
          item.LoadFromItem(c);
          potential_ = temperature(item);
          break;
        }
        default: break;
      }
    }
  }
  int isFloating() const override { return floating_; }
  double permittivity() const override { throw std::logic_error("unexpected"); }
  const DataSupplier3D::ScalarData* charge() const override { return charge_.get(); }
  const DataSupplier3D::ScalarData* potential() const override { return potential_.get(); }
  const DataSupplier3D::ScalarData* thirdKindCoefficient() const override { return coefficient_.get(); }
  const DataSupplier3D::ScalarData* thirdKindValue() const override { return value_.get(); }

private:
  int floating_ = 0;
  Scalar potential_, charge_, coefficient_, value_;
};

class DataES3D final : public DataSupplier3D {
public:
  explicit DataES3D(LabelFinder find) : find_(std::move(find)) {}
  const EntityData* entityData(int dimension, const std::string& label) override {
    // This check also keeps the index into cache_ within its four maps.
    if (dimension < 0 || dimension > 3) throw std::out_of_range("entity dimension");
    // Creates an empty entry if there is none. When the lookup below throws, the entry stays null,
    // so the next request searches again instead of returning null.
    auto& entry = cache_[dimension][label];
    if (entry) return entry.get();
    // Regions read the block labels, faces the edge labels, edges the vertex labels,
    // vertices the fourth list.
    const LabelData* record = find_ && !label.empty() ? find_(label, 3 - dimension) : nullptr;
    // An empty label is valid and gives an entity without data; a name that is not found is an
    // error. For a region "steel" the exception carries 2, 4 and "steel".
    if (!record && !label.empty()) throw lib::Exception(2, dimension + 1, label, {});
    if (dimension == 3)
      entry = std::make_unique<Body>(record);
    else
      entry = std::make_unique<NonBody>(record);
    return entry.get();
  }

private:
  LabelFinder find_;
  // Map nodes do not move and each object is held by pointer, so pointers already handed out stay
  // valid as more labels are added.
  std::map<std::string, std::unique_ptr<EntityData>> cache_[4];
};

}  // namespace

std::shared_ptr<DataSupplier3D> createDataSupplier3D(LabelFinder find) {
  return std::make_shared<DataES3D>(std::move(find));
}

std::shared_ptr<DataSupplier3D> createDataSupplier3D(const CProblemDoc& problem) {
  // The problem is captured by reference and consulted at each first request for a label, so it
  // must outlive the supplier's use.
  return createDataSupplier3D([&problem](const std::string& name, int kind) -> const LabelData* {
    for (const auto& library : {problem.GetDataLabels(), problem.GetLibraryLabels()}) {
      if (!library || !library->HasLabel(name, kind)) continue;
      const std::shared_ptr<DataLabels> labels = UnwrapDataLabels(library.get());
      // A library that cannot be unwrapped is passed over, so the next one still gets its turn.
      if (!labels) continue;
      if (const LabelData* data = labels->FindLabel(name.c_str(), kind)) return data;
    }
    return nullptr;
  });
}

}  // namespace kv::solver

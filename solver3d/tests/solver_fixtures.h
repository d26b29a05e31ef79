#pragma once
// Test fixtures of the 3D solver: a data supplier of constant values by dimension and label,
// solids meshed at one spacing, labels given to the model's entities by a rule over their
// nodes, and the exact solutions the tests compare with.

#include "geom3d/import/tests/step_fixtures.h"
#include "mesh3d/region_mesher.h"
#include "solver3d/es/data_supplier.h"
#include "solver3d/es/solver_es3d.h"

#include "core/progress/exception.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kv::solver::test {

class Constant final : public DataSupplier3D::ScalarData {
public:
  explicit Constant(double v) : v_(v) {}
  bool isConstant() const override { return true; }
  double value(double, double, double, double) const override { return v_; }
  double constant() const override { return v_; }

private:
  double v_;
};

/// A value that varies in space.
class Field final : public DataSupplier3D::ScalarData {
public:
  explicit Field(std::function<double(double, double, double)> f) : f_(std::move(f)) {}
  bool isConstant() const override { return false; }
  double value(double, double x, double y, double z) const override { return f_(x, y, z); }
  double constant() const override { return 0.0; }

private:
  std::function<double(double, double, double)> f_;
};

struct Label {
  double permittivity = 0.0;
  int floating = 0;
  std::shared_ptr<DataSupplier3D::ScalarData> potential, charge, coefficient, value;
};

class LabelData final : public DataSupplier3D::EntityData {
public:
  explicit LabelData(Label l) : l_(std::move(l)) {}
  int isFloating() const override { return l_.floating; }
  double permittivity() const override { return l_.permittivity; }
  const DataSupplier3D::ScalarData* charge() const override { return l_.charge.get(); }
  const DataSupplier3D::ScalarData* potential() const override { return l_.potential.get(); }
  const DataSupplier3D::ScalarData* thirdKindCoefficient() const override { return l_.coefficient.get(); }
  const DataSupplier3D::ScalarData* thirdKindValue() const override { return l_.value.get(); }

private:
  Label l_;
};

/// Labels by dimension and name; an unknown non-empty name fails as the program's does.
class Supplier final : public DataSupplier3D {
public:
  void add(int dimension, const std::string& name, Label l) {
    data_[{dimension, name}] = std::make_unique<LabelData>(std::move(l));
  }
  const EntityData* entityData(int dimension, const std::string& label) override {
    auto it = data_.find({dimension, label});
    if (it != data_.end()) return it->second.get();
    if (!label.empty()) throw lib::Exception(2, dimension + 1, label, {});
    auto& empty = data_[{dimension, label}];
    empty = std::make_unique<LabelData>(Label{});
    return empty.get();
  }

private:
  std::map<std::pair<int, std::string>, std::unique_ptr<LabelData>> data_;
};

inline std::shared_ptr<DataSupplier3D::ScalarData> constant(double v) { return std::make_shared<Constant>(v); }

inline Label potentialOf(double v) {
  Label l;
  l.potential = constant(v);
  return l;
}
inline Label material(double eps) {
  Label l;
  l.permittivity = eps;
  return l;
}
inline Label floating() {
  Label l;
  l.floating = 1;
  return l;
}

/// Imports the solids and meshes them with the spacing that the rule gives every vertex
/// (metres, from the vertex's point in millimetres).
inline void meshSolids(const std::vector<std::shared_ptr<kernel::Solid>>& solids,
                       const std::function<double(double, double, double)>& spacing, geom3d::Model& model) {
  mesh3d::installMeshers(model);
  geom3d::test::importSolids(solids, model);
  for (auto* v : model.userModel().vertices()) {
    const auto p = v->kernelObject()->point();
    v->setSpacing(spacing(p.x, p.y, p.z), true);
  }
  model.clearMesh();
  ASSERT_EQ(model.mesh(3), 0);
}

/// Gives every user entity of dimension d whose hyper entity's first node passes the rule the
/// label that the rule answers (an empty answer leaves it).
inline void labelEntities(geom3d::Model& model, int d,
                          const std::function<std::string(const geom3d::MicroNode&)>& rule) {
  auto& hyper = model.hyperModel();
  for (std::size_t i = 0; i < hyper.entityCount(d); ++i) {
    geom3d::HyperEntity* e = hyper.entity(d, i);
    const geom3d::MicroNode* n = nullptr;
    if (!e->nodes.empty()) n = e->nodes.front();
    if (d == 3 && e->owner) {
      // A region: its first mesh vertex inside.
      auto& mesh = static_cast<geom3d::HyperEntityN<3>*>(e)->mesh;
      for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v)
        if (v->index >= 0 && v->node && v->node->owner == e) {
          n = v->node;
          break;
        }
    }
    // Entities made by dividing a region or a face belong to it: they name no label.
    if (!n || !e->owner || e->owner->dimension != d) continue;
    const std::string name = rule(*n);
    if (!name.empty()) e->owner->label = name;
  }
}

inline double radius(const geom3d::MicroNode& n) { return std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z); }

}  // namespace kv::solver::test

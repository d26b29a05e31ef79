// Constant electrostatic data for the 3D solver benchmarks: a permittivity or a fixed
// potential per labelled entity, nothing floating, no charges.

#pragma once

#include <memory>

#include "solver3d/es/solver_es3d.h"

namespace kv::bench {

struct ConstantScalar3D final : solver::DataSupplier3D::ScalarData {
  double v;
  explicit ConstantScalar3D(double x) : v(x) {}
  bool isConstant() const override { return true; }
  double value(double, double, double, double) const override { return v; }
  double constant() const override { return v; }
};

struct ConstantEntity3D final : solver::DataSupplier3D::EntityData {
  double eps = 0;
  std::unique_ptr<ConstantScalar3D> pot;
  int isFloating() const override { return 0; }
  double permittivity() const override { return eps; }
  const solver::DataSupplier3D::ScalarData* charge() const override { return nullptr; }
  const solver::DataSupplier3D::ScalarData* potential() const override { return pot.get(); }
  const solver::DataSupplier3D::ScalarData* thirdKindCoefficient() const override {
    return nullptr;
  }
  const solver::DataSupplier3D::ScalarData* thirdKindValue() const override { return nullptr; }
};

}  // namespace kv::bench

#pragma once
// How the 3D solver reads label data: per dimension (0 vertex, 1 edge, 2 face, 3 region) and
// label name, an entity-data object whose values are constants or formulas of t, x, y, z.

#include <memory>
#include <string>

namespace kv::solver {

class DataSupplier3D {
public:
  class ScalarData {
  public:
    virtual ~ScalarData() = default;
    /// True when the value has no formula.
    virtual bool isConstant() const = 0;
    /// The value at time t and the point (metres); needs a formula.
    virtual double value(double t, double x, double y, double z) const = 0;
    virtual double constant() const = 0;
  };

  class EntityData {
  public:
    virtual ~EntityData() = default;
    /// 1 when the entity belongs to a floating conductor.
    virtual int isFloating() const = 0;
    /// Regions only.
    virtual double permittivity() const = 0;
    /// The charge density (volume, surface, line or point), or null.
    virtual const ScalarData* charge() const = 0;
    /// The prescribed potential, or null; not for regions.
    virtual const ScalarData* potential() const = 0;
    virtual const ScalarData* thirdKindCoefficient() const = 0;
    virtual const ScalarData* thirdKindValue() const = 0;
  };

  virtual ~DataSupplier3D() = default;
  /// Never null; the object lives as long as the supplier. Throws kv::lib::Exception (2,
  /// dimension + 1, label) for a label name that has no data.
  virtual const EntityData* entityData(int dimension, const std::string& label) = 0;
};

/// The value of a scalar at (t = 0, point).
inline double evaluate(const DataSupplier3D::ScalarData& s, double x, double y, double z) {
  return s.isConstant() ? s.constant() : s.value(0.0, x, y, z);
}

}  // namespace kv::solver

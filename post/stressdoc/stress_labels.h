#pragma once
// Label records of the stress results document (kind 4): the block, edge and vertex records
// loaded item by item from the label data (thermal strain and body force through the data
// side's read-only items), and the elastic coefficients derived once per block record: the
// stiffness of the elastic law for the problem's formulation, the thermal stress coefficients,
// the plane-stress out-of-plane strain coefficients and the strength ratio.

#include <cstdint>
#include <string>

#include "data/items/compound_ro.h"
#include "data/items/data_item.h"
#include "data/kinds/item_codes.h"
#include "data/records/label_data.h"

namespace DavuZaduzStress {

/// Block record flags.
namespace BlockFlags {
inline constexpr std::uint16_t kElastic = 0x1, kBody = 0x2, kThermal = 0x4, kOrthotropicForm = 0x10,
                               kOrthotropicElasticity = 0x20, kOrthotropicStrength = 0x40, kHeatLabel = 0x400;
}

struct StressBlockRecord {
  std::uint16_t flags = 0;
  /// Ex, Ey, Ez, the three Poisson ratios, the shear modulus (codes 50 and 51).
  float elastic[7] = {0, 0, 0, 0, 0, 0, 0};
  DataStrainRO thermal;
  /// Tension x, y, shear, then compression x, y, shear (codes 90 and 91).
  float limits[6] = {0, 0, 0, 0, 0, 0};
  DataVectorLinearRO body;
  std::string name;
  std::int32_t label = -1;  ///< back reference: the model label index

  // Derived by PrepareElasticity.
  double D11 = 0, D12 = 0, D22 = 0, D13 = 0, D23 = 0, D33 = 0;
  double beta[3] = {0, 0, 0};
  double cx = 0, cy = 0;
  double k = 1;

  float G() const { return elastic[6]; }
};

struct StressEdgeRecord {
  std::uint16_t flags = 0;  ///< 0x1 used, 0x4 load items, 0x8 fixed x (150/152), 0x10 fixed y (151/153)
  float fixX[3] = {0, 0, 0}, fixY[3] = {0, 0, 0};
  DataItemMultiRO<2> load{ItemCode::kNone, 0.0};
  DataItemLinearRO pressure{ItemCode::kNone, 1.0};
  std::string name;
  std::int32_t label = -1;
};

struct StressVertexRecord {
  std::uint16_t flags = 0;  ///< 0x1 used, 0x4 force (230-232), 0x8 springs (240-243), 0x10 fixed x, 0x20 fixed y
  float fixX = 0, fixY = 0;
  DataItemMultiRO<2> force{ItemCode::kNone, 0.0};
  float springX[2] = {0, 0}, springY[2] = {0, 0};
  std::string name;
  std::int32_t label = -1;
};

void LoadBlockRecord(StressBlockRecord& r, const LabelData& label);
void LoadEdgeRecord(StressEdgeRecord& r, const LabelData& label);
void LoadVertexRecord(StressVertexRecord& r, const LabelData& label);

/// The problem's formulation as the elastic law needs it.
struct StressFormulation {
  int geometryClass = 0;     ///< 0 plane, 1 axisymmetric
  bool planeStrain = false;  ///< problem flag bit 0
  bool PlaneStress() const { return geometryClass == 0 && !planeStrain; }
};

/// Fills the derived coefficients and the orthotropy flags of a record with elastic data.
void PrepareElasticity(const StressFormulation& f, StressBlockRecord& r);

}  // namespace DavuZaduzStress

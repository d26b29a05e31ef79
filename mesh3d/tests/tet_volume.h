// Signed volumes of tetrahedra for the mesh tests: positive when the fourth node lies on the
// side of the first three that the right-hand rule points to.
#pragma once

#include "geom3d/model/hyper_model.h"

namespace kv::mesh3d::tetcheck {

inline double tetVolume(const geom3d::MicroNode* a, const geom3d::MicroNode* b, const geom3d::MicroNode* c,
                        const geom3d::MicroNode* d) {
  const double u[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
  const double v[3] = {c->x - a->x, c->y - a->y, c->z - a->z};
  const double w[3] = {d->x - a->x, d->y - a->y, d->z - a->z};
  return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0])) / 6;
}

inline double volumeOf(const geom3d::Tds3::Cell_handle& c) {
  return tetVolume(c->vertex(0)->node, c->vertex(1)->node, c->vertex(2)->node, c->vertex(3)->node);
}

}  // namespace kv::mesh3d::tetcheck

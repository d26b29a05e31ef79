// The kernel's plain parts: boxes, placements, attributes, shells' indices and the model's item
// list.

#include "geom3d/kernel/kernel.h"

#include <algorithm>
#include <cmath>

namespace kv::kernel {

void Cube::include(const Point& p) {
  pmin.x = std::min(pmin.x, p.x);
  pmin.y = std::min(pmin.y, p.y);
  pmin.z = std::min(pmin.z, p.z);
  pmax.x = std::max(pmax.x, p.x);
  pmax.y = std::max(pmax.y, p.y);
  pmax.z = std::max(pmax.z, p.z);
}

// An empty box is skipped because its corners are inverted and hold the extreme double values;
// including them would stretch this box over the whole range.
void Cube::include(const Cube& c) {
  if (c.isEmpty()) return;
  include(c.pmin);
  include(c.pmax);
}

double Cube::diagonal() const {
  if (isEmpty()) return 0.0;
  const double dx = pmax.x - pmin.x, dy = pmax.y - pmin.y, dz = pmax.z - pmin.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool Cube::contains(const Cube& c) const {
  if (isEmpty() || c.isEmpty()) return false;
  return c.pmin.x >= pmin.x && c.pmin.y >= pmin.y && c.pmin.z >= pmin.z && c.pmax.x <= pmax.x &&
         c.pmax.y <= pmax.y && c.pmax.z <= pmax.z;
}

void Cube::scale(double f) {
  if (isEmpty()) return;
  pmin = {pmin.x * f, pmin.y * f, pmin.z * f};
  pmax = {pmax.x * f, pmax.y * f, pmax.z * f};
  // A negative factor reverses the order of the corners: x from 1 to 3 times -2 gives -2 and -6,
  // and the swap restores -6 to -2.
  if (f < 0) std::swap(pmin, pmax);
}

// The comparison is exact, so a matrix that differs from the identity only by rounding counts as a
// real placement.
bool Matrix3D::isIdentity() const {
  static const Matrix3D id;
  return std::equal(std::begin(m), std::end(m), std::begin(id.m));
}

Point Matrix3D::apply(const Point& p) const {
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
          m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

Matrix3D Matrix3D::translation(double dx, double dy, double dz) {
  Matrix3D t;
  // Elements 3, 7 and 11 end the three rows of four and form the translation column that apply()
  // adds last.
  t.m[3] = dx;
  t.m[7] = dy;
  t.m[11] = dz;
  return t;
}

// The pointers lead into this object's own attribute list, so adding or removing attributes
// invalidates them.
std::vector<const IntAttribute*> Object::attributes(int type, int subtype) const {
  std::vector<const IntAttribute*> out;
  for (const auto& a : attributes_)
    if (a.type == type && a.subtype == subtype) out.push_back(&a);
  return out;
}

void Object::removeAttributes(int type, int subtype) {
  std::erase_if(attributes_, [&](const IntAttribute& a) { return a.type == type && a.subtype == subtype; });
}

namespace {
template <class T>
int indexIn(const std::vector<T*>& list, const T* item) {
  const auto it = std::find(list.begin(), list.end(), item);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}
}  // namespace

int Shell::faceIndex(const Face* f) const { return indexIn(faces, f); }
int Shell::edgeIndex(const Edge* e) const { return indexIn(edges, e); }
int Shell::vertexIndex(const Vertex* v) const { return indexIn(vertices, v); }

// A null item is ignored. The given simple name overwrites the item's own, so a caller that wants
// to keep it must pass item->simpleName.
void Model::addItem(std::shared_ptr<Item> item, std::uint32_t simpleName) {
  if (!item) return;
  item->simpleName = simpleName;
  items_.push_back(std::move(item));
}

bool Model::deleteItem(const Item* item) {
  const auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == item; });
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

namespace {
// Walks down from one item, carrying the product of the placements met so far; only instances
// change it. Items deeper than 64 levels are dropped, which also ends the recursion if an item
// contains itself. A solid reached through two instances is listed twice, once per placement.
void collectSolids(const Item* item, const Matrix3D& placement, std::vector<PlacedSolid>& out, int depth) {
  if (!item || depth > 64) return;
  switch (item->type()) {
    case kSolidType:
      out.push_back({const_cast<Solid*>(static_cast<const Solid*>(item)), placement});
      break;
    case kInstanceType: {
      const auto* inst = static_cast<const Instance*>(item);
      Matrix3D composed;
      // composed = placement * inst->placement
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
          double v = 0;
          for (int k = 0; k < 3; ++k) v += placement.m[r * 4 + k] * inst->placement.m[k * 4 + c];
          // The fourth row of both matrices is taken as 0 0 0 1, so the outer translation enters
          // the last column only. With an outer shift of 10 in x and an inner one of 5, m[3]
          // becomes 1 * 5 + 10 = 15.
          if (c == 3) v += placement.m[r * 4 + 3];
          composed.m[r * 4 + c] = v;
        }
      }
      collectSolids(inst->item.get(), composed, out, depth + 1);
      break;
    }
    case kAssemblyType:
      for (const auto& child : static_cast<const Assembly*>(item)->items)
        collectSolids(child.get(), placement, out, depth + 1);
      break;
    default:
      break;
  }
}
}  // namespace

std::vector<PlacedSolid> Model::solids() const {
  std::vector<PlacedSolid> out;
  for (const auto& item : items_) collectSolids(item.get(), Matrix3D{}, out, 0);
  return out;
}

Cube Model::gabarit() const {
  Cube box;
  for (const auto& ps : solids()) {
    const Cube b = ps.solid->box();
    if (b.isEmpty()) continue;
    if (ps.placement.isIdentity()) {
      box.include(b);
      continue;
    }
    // The bits of i choose the corner: i = 5 takes the largest x, the smallest y and the largest
    // z. All eight are needed because a rotation can make any of them extreme. The result encloses
    // the turned box, so it can be larger than the turned solid's own box.
    for (int i = 0; i < 8; ++i)
      box.include(ps.placement.apply({(i & 1) ? b.pmax.x : b.pmin.x, (i & 2) ? b.pmax.y : b.pmin.y,
                                      (i & 4) ? b.pmax.z : b.pmin.z}));
  }
  return box;
}

// The realisation's part goes through Solid::ImplDeleter; the destructor stays here with the
// class's virtual table.
Solid::~Solid() = default;

}  // namespace kv::kernel

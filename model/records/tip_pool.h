#pragma once
// An edge pool whose half-edges are addressed by tip number: edge ordinal x 2 + tip index.
// Used for the document's edge pool and for the mesh edges of an area's mesh store.

namespace ModelSpace {

/// Base is a typed pool of edges (its Item) holding their halves in `tips[2]`; a half tells
/// its edge by OwnerEdge() and its place in the edge by bit 0 of `index`.
template <class TipT, class Base>
class TipPoolT : public Base {
public:
  using Edge = typename Base::Item;

  /// Edge ordinal x 2 + tip index; -1 for null or a half outside the pool.
  int TipIndexOf(const TipT* tip) const noexcept {
    if (!tip) return -1;
    const int e = this->IndexOf(tip->OwnerEdge());
    return e < 0 ? -1 : e * 2 + static_cast<int>(tip->index & 1u);
  }
  /// The half with a tip number; null when negative or beyond the pool's blocks.
  TipT* TipAt(int n) const noexcept {
    if (n < 0) return nullptr;
    Edge* e = this->GetAt(n / 2);
    return e ? &e->tips[n & 1] : nullptr;
  }
};

}  // namespace ModelSpace

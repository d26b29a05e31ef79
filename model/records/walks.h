#pragma once
// Walks over the rings of tips around a node and over the loops of areas. A walk stops when it
// comes back to its start, meets a null link, the visitor returns false, or after
// kMaxWalkSteps steps (a ring or loop damaged by a bad file never closes).

#include "model/records/model_records.h"

namespace ModelSpace {

inline constexpr int kMaxWalkSteps = 1 << 24;

/// Visits the tips leaving a node, from `first` along `next`. fn(maTip*) -> bool (go on).
/// Returns false when the walk was cut short by a broken link or the step bound.
template <class Fn>
bool ForEachRingTip(maTip* first, Fn&& fn) {
  if (!first) return true;
  maTip* t = first;
  for (int steps = 0; steps < kMaxWalkSteps; ++steps) {
    maTip* following = t->next;  // read before the visit, which may relink t
    if (!fn(t)) return true;
    if (!following) return false;
    if (following == first) return true;
    t = following;
  }
  return false;
}

/// Visits the tips of a loop from `start`; the tip after t is the `next` of t's twin.
template <class Fn>
bool ForEachLoopTip(maTip* start, Fn&& fn) {
  if (!start) return true;
  maTip* t = start;
  for (int steps = 0; steps < kMaxWalkSteps; ++steps) {
    maTip* following = t->edge ? t->LoopNext() : nullptr;
    if (!fn(t)) return true;
    if (!following) return false;
    if (following == start) return true;
    t = following;
  }
  return false;
}

/// One step along a chain of edges through a hidden node: from the tip t pointing at the
/// node, to the twin and on along the node's ring (at least one step) to the first tip whose
/// edge is not hidden. Null when the ring is broken, holds no such tip, or the step budget
/// (shared by a whole chain walk) is used up.
inline const maTip* NextChainTip(const maTip* t, int& budget) {
  const maTip* from = t->Twin();
  const maTip* s = from;
  do {
    if (--budget < 0) return nullptr;
    s = s->next;
  } while (s && s != from && (s->edge->flags & kFlagHidden));
  return s && !(s->edge->flags & kFlagHidden) ? s : nullptr;
}

}  // namespace ModelSpace

#pragma once
// Compares two 2D models record for record: vertices (place, spacing, label, flags), edges
// (radius, label, mesh count, first vertex), blocks (label, meshed) and label names, in pool
// order. Lengths are compared in a length unit (metres per unit): converted from the stored
// metres and rounded to single precision, as a client that works in that unit gives and reads
// them; a unit of 1 compares the stored metres exactly.

#include <gtest/gtest.h>

#include "model/document/model_doc.h"

namespace Autoplex::testing {

inline float InUnit(float metres, double unit) { return static_cast<float>(metres / unit); }

inline void ExpectSameRecords(ModelSpace::CModelDocImpl& a, ModelSpace::CModelDocImpl& b, double unit) {
  ModelSpace::CMaNodePool::Cursor na, nb;
  ModelSpace::maNode *x = na.First(a.GetNodePool()), *y = nb.First(b.GetNodePool());
  int count = 0;
  for (; x && y; x = na.Next(), y = nb.Next(), ++count) {
    EXPECT_EQ(InUnit(x->x, unit), InUnit(y->x, unit)) << "vertex " << count;
    EXPECT_EQ(InUnit(x->y, unit), InUnit(y->y, unit)) << "vertex " << count;
    EXPECT_EQ(InUnit(x->spacing, unit), InUnit(y->spacing, unit)) << "vertex " << count;
    EXPECT_EQ(x->label, y->label) << "vertex " << count;
    EXPECT_EQ(static_cast<int>(x->flags), static_cast<int>(y->flags)) << "vertex " << count;
  }
  EXPECT_EQ(x, nullptr);
  EXPECT_EQ(y, nullptr);
  ModelSpace::CMaEdgePool::Cursor ea, eb;
  ModelSpace::maEdge *e = ea.First(a.GetEdgePool()), *g = eb.First(b.GetEdgePool());
  for (count = 0; e && g; e = ea.Next(), g = eb.Next(), ++count) {
    EXPECT_EQ(InUnit(e->radius, unit), InUnit(g->radius, unit)) << "edge " << count;
    EXPECT_EQ(e->label, g->label) << "edge " << count;
    EXPECT_EQ(e->innerCount, g->innerCount) << "edge " << count;
    EXPECT_EQ(a.GetNodePool().IndexOf(e->FirstNode()), b.GetNodePool().IndexOf(g->FirstNode())) << "edge " << count;
  }
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(g, nullptr);
  ModelSpace::CMaAreaPool::Cursor aa, ab;
  ModelSpace::maArea *p = aa.First(a.GetAreaPool()), *q = ab.First(b.GetAreaPool());
  for (count = 0; p && q; p = aa.Next(), q = ab.Next(), ++count) {
    EXPECT_EQ(p->label, q->label) << "block " << count;
    EXPECT_EQ(p->IsMeshed(), q->IsMeshed()) << "block " << count;
  }
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(q, nullptr);
  ModelSpace::CLabelPool::Cursor la, lb;
  ModelSpace::maLabel *s = la.First(a.GetLabelPool()), *t = lb.First(b.GetLabelPool());
  for (; s && t; s = la.Next(), t = lb.Next()) EXPECT_STREQ(s->name, t->name);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(t, nullptr);
}

}  // namespace Autoplex::testing

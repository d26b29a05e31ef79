#include "solvers/common/equations/interface_solver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "solvers/common/equations/parallel_blocks.h"
#include "solvers/common/equations/unset_allocator.h"
#include "solvers/common/factor/factor.h"
#include "solvers/common/mesh/solver_message.h"

namespace SolverSpace {

namespace {

bool EdgeIsFree(const SolverEdge& e) { return (e.flags & kEdgeUsed) && !(e.flags & kEdgePotential); }
bool EdgeHasChainFactor(const SolverEdge& e) {
  return e.innerCount > 0 && e.inner && !(e.flags & (kEdgeMatched | kEdgeTied));
}
bool IsTiedMember(const SolverNode& v) { return (v.flags & kNodeTied) && !(v.flags & kNodeRepresentative) && v.joinTarget; }
bool IsDependent(const SolverNode& v) { return (v.flags & kNodeUsed) && (v.flags & kNodeDependent) && v.joinTarget; }

/// The used blocks whose rings are bound to the interface nodes, in block order.
std::vector<SolverBlock*> RingBlocks(SolverMesh& mesh) {
  std::vector<SolverBlock*> blocks;
  for (SolverBlock& b : mesh.blocks)
    if ((b.flags & kBlockUsed) && b.ringNodes.size() == b.ring.size()) blocks.push_back(&b);
  return blocks;
}

/// Terms that several records add to shared nodes, grouped by node in the order of a serial
/// pass over the records: the terms of node k are terms[start[k] .. start[k + 1]), so the nodes
/// are summed in parallel with the bits of the serial pass.
struct NodeTerms {
  std::vector<ChainNode*> nodes;
  std::vector<std::size_t> start;
  std::vector<const double*> terms;

  /// From (node, term) pairs in the serial pass's order. When every node lies in `list` (the
  /// mesh's vertices), where address order is index order, the pairs are placed by index in
  /// one counting pass, which gives the order of the sort.
  void Group(std::vector<std::pair<ChainNode*, const double*>> pairs, std::span<SolverNode> list = {}) {
    const std::less<const ChainNode*> before;
    const auto inList = [&](const ChainNode* n) {
      return !list.empty() && !before(n, list.data()) && before(n, list.data() + list.size());
    };
    if (std::all_of(pairs.begin(), pairs.end(), [&](const auto& p) { return inList(p.first); })) {
      const auto indexOf = [&](const ChainNode* n) {
        return static_cast<std::size_t>(static_cast<const SolverNode*>(n) - list.data());
      };
      std::vector<std::size_t> at(list.size() + 1, 0);
      for (const auto& p : pairs) ++at[indexOf(p.first) + 1];
      nodes.clear();
      start.clear();
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (at[i + 1] > 0) {
          nodes.push_back(&list[i]);
          start.push_back(at[i]);
        }
        at[i + 1] += at[i];
      }
      start.push_back(pairs.size());
      terms.assign(pairs.size(), nullptr);
      for (const auto& p : pairs) terms[at[indexOf(p.first)]++] = p.second;
      return;
    }
    std::vector<std::size_t> order(pairs.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    // (node, position) pairs are distinct, so the sorted order is one and the same however sorted.
    tbb::parallel_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return pairs[a].first != pairs[b].first ? std::less<ChainNode*>()(pairs[a].first, pairs[b].first) : a < b;
    });
    nodes.clear();
    start.clear();
    terms.clear();
    terms.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (k == 0 || pairs[order[k]].first != pairs[order[k - 1]].first) {
        nodes.push_back(pairs[order[k]].first);
        start.push_back(k);
      }
      terms.push_back(pairs[order[k]].second);
    }
    start.push_back(order.size());
  }

  /// node.*field += (or -=) each of its terms in order.
  void Apply(double ChainNode::*field, bool subtract) const {
    ParallelForChunks(nodes.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        double v = nodes[k]->*field;
        if (subtract)
          for (std::size_t t = start[k]; t < start[k + 1]; ++t) v -= *terms[t];
        else
          for (std::size_t t = start[k]; t < start[k + 1]; ++t) v += *terms[t];
        nodes[k]->*field = v;
      }
    });
  }
};

/// The node lists of one solve, gathered once per call.
struct InterfaceLists {
  UnsetVector<ChainNode*> unknowns;   ///< every interface unknown
  std::vector<ChainNode*> vertices;   ///< interface vertices
  UnsetVector<ChainNode*> sigmaNodes; ///< nodes of the sigma sum
  std::vector<SolverEdge*> freeEdges; ///< used, not fixed edges
  std::vector<SolverEdge*> virtualEdges;
  std::vector<SolverNode*> dependents;
  std::vector<SolverNode*> tiedMembers;
  std::vector<SolverEdge*> tieEdges;
  std::vector<SolverBlock*> blocks;   ///< used blocks
  std::size_t freeUnknowns = 0;       ///< leading unknowns: vertices and free edges' inner nodes
  /// The ring increments that every shared node receives, grouped by node and in block order
  /// (ring order within a block): the terms of node k are scatterTerms[scatterStart[k] ..
  /// scatterStart[k + 1]), so nodes are summed in parallel in the order of a serial pass.
  std::vector<ChainNode*> scatterNodes;
  std::vector<std::size_t> scatterStart;
  std::vector<const double*> scatterTerms;
  /// Per free then virtual edge: what its chain reduction takes from its two end vertices.
  mutable std::vector<double> chainFirst, chainLast;
  /// chainFirst and chainLast of the edges with a chain factor, by end vertex.
  NodeTerms chainEnds;
  /// The free edges' spare end entries' products, by end vertex.
  NodeTerms productEnds;

  /// `ringTerms` false leaves the ring increments ungrouped (GroupRingTerms before a scatter).
  /// `ringBlocks`: RingBlocks(mesh) when the caller has them (else found here).
  explicit InterfaceLists(SolverMesh& mesh, bool ringTerms = true, std::vector<SolverBlock*>* ringBlocks = nullptr) {
    WaitBlockFactors(mesh);
    // The node and edge records read in parallel (most of the reads miss the cache), what each
    // gives kept in a byte; the lists then filled in order from the bytes alone.
    enum : std::uint8_t { kVertex = 1, kDependent = 2, kTiedMember = 4, kTieEdge = 1, kFreeEdge = 2 };
    std::vector<std::uint8_t> nodeKind(mesh.nodes.size()), edgeKind(mesh.edges.size());
    ParallelForChunks(mesh.nodes.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        const SolverNode& v = mesh.nodes[k];
        if (!(v.flags & kNodeUsed)) {
          nodeKind[k] = 0;
          continue;
        }
        nodeKind[k] = static_cast<std::uint8_t>((v.fixed ? 0 : kVertex) | (IsDependent(v) ? kDependent : 0) |
                                                (IsTiedMember(v) ? kTiedMember : 0));
      }
    });
    ParallelForChunks(mesh.edges.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        const SolverEdge& e = mesh.edges[k];
        const bool tie = (e.flags & kEdgeUsed) && (e.flags & kEdgeTied) && e.tieNode && e.inner;
        edgeKind[k] = static_cast<std::uint8_t>((tie ? kTieEdge : 0) | (EdgeIsFree(e) && e.inner ? kFreeEdge : 0));
      }
    });
    for (std::size_t k = 0; k < nodeKind.size(); ++k) {
      if (nodeKind[k] & kVertex) vertices.push_back(&mesh.nodes[k]);
      if (nodeKind[k] & kDependent) dependents.push_back(&mesh.nodes[k]);
      if (nodeKind[k] & kTiedMember) tiedMembers.push_back(&mesh.nodes[k]);
    }
    for (std::size_t k = 0; k < edgeKind.size(); ++k) {
      if (edgeKind[k] & kTieEdge) tieEdges.push_back(&mesh.edges[k]);
      if (edgeKind[k] & kFreeEdge) freeEdges.push_back(&mesh.edges[k]);
    }
    // The vertices, then the free edges' inner nodes in edge order (those of matched edges
    // not in the sigma sum): the lists sized at once and filled edge by edge in parallel, so
    // that no thread grows them step by step through fresh pages alone. The edges' counts
    // read in parallel, their sums then taken in order.
    const std::size_t nv = vertices.size(), nf = freeEdges.size();
    std::vector<std::size_t> at(nf + 1, nv), sigmaAt(nf + 1, nv);
    ParallelForChunks(nf, [&](std::size_t begin, std::size_t end) {
      for (std::size_t j = begin; j < end; ++j) {
        const std::size_t count = static_cast<std::size_t>(std::max<std::int32_t>(freeEdges[j]->innerCount, 0));
        at[j + 1] = count;
        sigmaAt[j + 1] = (freeEdges[j]->flags & kEdgeMatched) ? 0 : count;
      }
    });
    for (std::size_t j = 0; j < nf; ++j) {
      at[j + 1] += at[j];
      sigmaAt[j + 1] += sigmaAt[j];
    }
    unknowns.resize(at[nf]);
    sigmaNodes.resize(sigmaAt[nf]);
    std::copy(vertices.begin(), vertices.end(), unknowns.begin());
    std::copy(vertices.begin(), vertices.end(), sigmaNodes.begin());
    ParallelForChunks(nf, [&](std::size_t begin, std::size_t end) {
      for (std::size_t j = begin; j < end; ++j) {
        SolverEdge& e = *freeEdges[j];
        const bool sigma = !(e.flags & kEdgeMatched);
        for (std::size_t k = 0; k < at[j + 1] - at[j]; ++k) {
          unknowns[at[j] + k] = e.inner + k;
          if (sigma) sigmaNodes[sigmaAt[j] + k] = e.inner + k;
        }
      }
    });
    freeUnknowns = unknowns.size();
    for (const auto& g : mesh.groups) {
      const std::size_t n = g->virtualEdges.size();
      for (std::size_t k = 0; k + 1 < n; ++k) {
        SolverEdge* e = g->virtualEdges[k].get();
        if (!e->inner) continue;
        virtualEdges.push_back(e);
        for (std::int32_t i = 0; i < e->innerCount; ++i) {
          unknowns.push_back(e->inner + i);
          sigmaNodes.push_back(e->inner + i);
        }
      }
    }
    blocks = ringBlocks ? *ringBlocks : RingBlocks(mesh);
    chainFirst.resize(freeEdges.size() + virtualEdges.size());
    chainLast.resize(chainFirst.size());
    if (ringTerms) GroupRingTerms();
    GroupEndTerms(mesh.nodes);
  }

  /// `vertexList`: the mesh's vertices.
  void GroupEndTerms(std::span<SolverNode> vertexList) {
    // Each edge's end vertices and chain factor read in parallel; the pairs then taken in
    // edge order.
    const std::size_t nf = freeEdges.size(), nc = chainFirst.size();
    struct Ends {
      SolverNode* first;
      SolverNode* last;
      bool factor;
      const double* firstProduct;  ///< a free edge's spare entries' products
      const double* lastProduct;
    };
    std::vector<Ends> ends(nc);
    ParallelForChunks(nc, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        const SolverEdge& e = k < nf ? *freeEdges[k] : *virtualEdges[k - nf];
        ends[k] = {e.First(), e.Last(), EdgeHasChainFactor(e), nullptr, nullptr};
        if (k < nf) {
          ends[k].firstProduct = &e.inner[-1].product;
          ends[k].lastProduct = &e.inner[e.innerCount].product;
        }
      }
    });
    std::vector<std::pair<ChainNode*, const double*>> pairs;
    pairs.reserve(2 * nc);
    for (std::size_t k = 0; k < nc; ++k) {
      if (!ends[k].factor) continue;
      if (ends[k].first) pairs.emplace_back(ends[k].first, &chainFirst[k]);
      if (ends[k].last) pairs.emplace_back(ends[k].last, &chainLast[k]);
    }
    chainEnds.Group(std::move(pairs), vertexList);
    pairs.clear();
    pairs.reserve(2 * nf);
    for (std::size_t j = 0; j < nf; ++j) {
      if (ends[j].first) pairs.emplace_back(ends[j].first, ends[j].firstProduct);
      if (ends[j].last) pairs.emplace_back(ends[j].last, ends[j].lastProduct);
    }
    productEnds.Group(std::move(pairs), vertexList);
  }

  void GroupRingTerms() {
    scatterNodes.clear();
    scatterStart.clear();
    scatterTerms.clear();
    struct Term {
      ChainNode* node;
      std::size_t order;  // position in the serial pass: block order, then ring order
      const double* delta;
    };
    std::size_t count = 0;
    for (const SolverBlock* b : blocks) count += b->ringNodes.size();
    std::vector<Term> terms;
    terms.reserve(count);
    for (SolverBlock* b : blocks)
      for (std::size_t i = 0; i < b->ringNodes.size(); ++i)
        if (ChainNode* node = b->ringNodes[i]) terms.push_back({node, terms.size(), &b->ringDelta[i]});
    // (node, order) pairs are distinct, so the sorted sequence is one and the same however sorted.
    tbb::parallel_sort(terms.begin(), terms.end(), [](const Term& a, const Term& b) {
      return a.node != b.node ? std::less<ChainNode*>()(a.node, b.node) : a.order < b.order;
    });
    scatterTerms.reserve(terms.size());
    for (std::size_t k = 0; k < terms.size(); ++k) {
      if (k == 0 || terms[k].node != terms[k - 1].node) {
        scatterNodes.push_back(terms[k].node);
        scatterStart.push_back(k);
      }
      scatterTerms.push_back(terms[k].delta);
    }
    scatterStart.push_back(terms.size());
  }
};

/// In-place LDL^T solve on a block factor's scratch vector.
void SolveScratch(SparseFactor& f) { SolveFactorOn(f, f.scratch.data()); }

/// Runs a per-block computation on all used blocks in parallel (block-private data only),
/// then adds every block's ring increments to the real nodes' products in block order (nodes
/// in parallel, each summing its increments in that order).
template <class Fn>
void ForBlocksThenScatter(const InterfaceLists& lists, Fn&& fn) {
  ParallelForBlocks(lists.blocks.size(), [&](std::size_t i) { fn(*lists.blocks[i]); });
  ParallelForChunks(lists.scatterNodes.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      double product = lists.scatterNodes[k]->product;
      for (std::size_t t = lists.scatterStart[k]; t < lists.scatterStart[k + 1]; ++t) product += *lists.scatterTerms[t];
      lists.scatterNodes[k]->product = product;
    }
  });
}

void GatherRingWork(SolverBlock& b) {
  const std::size_t n = b.ring.size();
  if (b.ringWork.size() != n) b.ringWork.resize(n);
  double* work = b.ringWork.data();
  double* delta = b.ringDelta.data();
  ChainNode* const* nodes = b.ringNodes.data();
  for (std::size_t i = 0; i < n; ++i) {
    const ChainNode* node = nodes[i];
    work[i] = node ? node->work : 0.0;
    delta[i] = 0;
  }
}

void GatherTiedWork(const InterfaceLists& l) {
  for (SolverNode* v : l.tiedMembers) {
    v->joinTarget->work += v->work;
    v->work = 0;
  }
}
void GatherTiedProducts(const InterfaceLists& l) {
  for (SolverNode* v : l.tiedMembers) {
    v->joinTarget->product += v->product;
    v->product = 0;
  }
  for (SolverEdge* e : l.tieEdges)
    for (std::int32_t k = 0; k < e->innerCount; ++k) {
      e->tieNode->product += e->inner[k].product;
      e->inner[k].product = 0;
    }
}
void SpreadTiedWork(const InterfaceLists& l) {
  for (SolverNode* v : l.tiedMembers) v->work = v->joinTarget->work;
  for (SolverEdge* e : l.tieEdges)
    for (std::int32_t k = 0; k < e->innerCount; ++k) e->inner[k].work = e->tieNode->work;
}

void MoveGroupLoads(MatchedGroup& g) {
  for (MatchedMergedPoint& m : g.merged) m.workSum = 0;
  const std::size_t nm = g.merged.size();
  for (auto& side : g.sides)
    for (MatchedSidePoint& p : side) {
      if (!p.node || static_cast<std::size_t>(p.left) >= nm || static_cast<std::size_t>(p.right) >= nm) continue;
      g.merged[static_cast<std::size_t>(p.left)].workSum += p.u * p.node->load;
      g.merged[static_cast<std::size_t>(p.right)].workSum += p.t * p.node->load;
      p.node->load = 0;
    }
  for (MatchedMergedPoint& m : g.merged)
    if (m.carrier) m.carrier->load = m.workSum;
}
void RestrictGroupProducts(MatchedGroup& g) {
  for (MatchedMergedPoint& m : g.merged) m.productSum = 0;
  const std::size_t nm = g.merged.size();
  for (auto& side : g.sides)
    for (MatchedSidePoint& p : side) {
      if (!p.node || static_cast<std::size_t>(p.left) >= nm || static_cast<std::size_t>(p.right) >= nm) continue;
      g.merged[static_cast<std::size_t>(p.left)].productSum += p.u * p.node->product;
      g.merged[static_cast<std::size_t>(p.right)].productSum += p.t * p.node->product;
      p.node->product = 0;
    }
  for (MatchedMergedPoint& m : g.merged)
    if (m.carrier && !m.carrier->fixed) {
      m.carrier->product = m.productSum;
      m.carrier->work = m.workSum;
    }
}
double ProlongGroupWork(MatchedGroup& g) {
  double rho = 0;
  const std::size_t nv = g.virtualEdges.size();
  for (std::size_t k = 0; k + 1 < nv; ++k) {
    SolverEdge& e = *g.virtualEdges[k];
    ExpandEdgeChain(e);
    for (std::int32_t i = 0; i < e.innerCount; ++i) rho += e.inner[i].work * e.inner[i].residual;
  }
  for (MatchedMergedPoint& m : g.merged) m.workSum = (m.carrier && !m.carrier->fixed) ? m.carrier->work : 0.0;
  const std::size_t nm = g.merged.size();
  for (auto& side : g.sides)
    for (MatchedSidePoint& p : side) {
      if (!p.node || p.node->fixed || static_cast<std::size_t>(p.left) >= nm || static_cast<std::size_t>(p.right) >= nm)
        continue;
      p.node->work = p.u * g.merged[static_cast<std::size_t>(p.left)].workSum +
                     p.t * g.merged[static_cast<std::size_t>(p.right)].workSum;
    }
  return rho;
}

/// The forward sweep of the chain nodes w[0 .. n); what it takes from its two ends.
void ReduceChainRange(ChainNode* w, std::int32_t n, double& first, double& last) {
  first = last = 0;
  if (n <= 0) return;
  double t = w[0].work;
  w[0].work = t * w[0].diagA;
  double s = t * w[0].firstEndFill;
  double carry = t * w[0].auxChain;
  for (std::int32_t k = 1; k < n; ++k) {
    t = w[k].work - carry;
    w[k].work = t * w[k].diagA;
    s += t * w[k].firstEndFill;
    carry = t * w[k].auxChain;
  }
  first = s;
  last = carry;
}

/// The backward sweep of the chain nodes w[0 .. n) between ends of values a and next.
void ExpandChainRange(ChainNode* w, std::int32_t n, double a, double next) {
  for (std::int32_t k = n - 1; k >= 0; --k) {
    w[k].work = w[k].work - (next * w[k].auxChain + a * w[k].firstEndFill);
    next = w[k].work;
  }
}

/// The forward sweep of a chain on its own nodes; what it takes from its two end vertices.
/// Sub-chains between anchors take their share from the anchors at once (an anchor belongs
/// to its edge alone).
void ReduceChainInner(SolverEdge& edge, double& first, double& last) {
  first = last = 0;
  if (!EdgeHasChainFactor(edge)) return;
  ChainNode* w = edge.inner;
  const std::int32_t n = edge.innerCount;
  if (edge.anchors.empty()) {
    ReduceChainRange(w, n, first, last);
    return;
  }
  std::int32_t begin = 0;
  for (std::size_t r = 0; r <= edge.anchors.size(); ++r) {
    const std::int32_t end = r < edge.anchors.size() ? edge.anchors[r] : n;
    double s = 0, carry = 0;
    ReduceChainRange(w + begin, end - begin, s, carry);
    if (r == 0) first = s;
    else w[begin - 1].work -= s;
    if (r < edge.anchors.size()) w[end].work -= carry;
    else last = carry;
    begin = end + 1;
  }
}

/// w = M^-1 w on the interface, w holding the vector to precondition on entry. Returns the
/// sum of w x residual over the interface (the caller's rho) when `withRho`.
double ApplyPreconditioner(SolverMesh& mesh, const InterfaceLists& l, bool withRho) {
  // The chains in parallel; what each takes from its end vertices in edge order.
  const std::size_t nf = l.freeEdges.size(), chains = nf + l.virtualEdges.size();
  auto chainEdge = [&](std::size_t k) { return k < nf ? l.freeEdges[k] : l.virtualEdges[k - nf]; };
  ParallelForChunks(chains, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) ReduceChainInner(*chainEdge(k), l.chainFirst[k], l.chainLast[k]);
  });
  l.chainEnds.Apply(&ChainNode::work, true);
  for (SolverNode* v : l.dependents) v->joinTarget->work += v->work;
  GatherTiedWork(l);
  SolveFactor(mesh.vertexFactor);
  SpreadTiedWork(l);
  for (SolverNode* v : l.dependents) v->work = v->joinTarget->work;
  ParallelForChunks(nf, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) ExpandEdgeChain(*l.freeEdges[k]);
  });
  double rho = 0;
  if (withRho)
    rho = OrderedChunkSum(l.freeUnknowns, [&](std::size_t begin, std::size_t end) {
      double sum = 0;
      for (std::size_t k = begin; k < end; ++k) sum += l.unknowns[k]->work * l.unknowns[k]->residual;
      return sum;
    });
  for (const auto& g : mesh.groups) {
    const double r = ProlongGroupWork(*g);
    if (withRho) rho += r;
  }
  return rho;
}

void BlockProduct(SolverBlock& b, const double* w, double* d);

void MultiplyOperator(SolverMesh& mesh, const InterfaceLists& l, EquationObserver& observer) {
  ParallelForChunks(l.vertices.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) l.vertices[k]->product = l.vertices[k]->diagB * l.vertices[k]->work;
  });
  // Each chain in parallel into its spare end entries, which take one term each; the terms are
  // added to the end vertices in edge order.
  ParallelForChunks(l.freeEdges.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j) {
      SolverEdge* e = l.freeEdges[j];
      ChainNode* in = e->inner;
      const std::int32_t n = e->innerCount;
      for (std::int32_t k = 0; k < n; ++k) in[k].product = in[k].diagB * in[k].work;
      SolverNode* F = e->First();
      SolverNode* L = e->Last();
      ChainNode& first = in[-1];
      ChainNode& last = in[n];
      first.work = F ? F->work : 0;
      first.product = 0;
      last.work = L ? L->work : 0;
      last.product = 0;
      first.opChain = e->opEndCoupling;
      for (std::int32_t k = 0; k <= n; ++k) {
        ChainNode& a = in[k - 1];
        ChainNode& b = in[k];
        a.product += a.opChain * b.work;
        b.product += a.opChain * a.work;
      }
    }
  });
  l.productEnds.Apply(&ChainNode::product, false);
  observer.CheckCancel();
  ForBlocksThenScatter(l, [](SolverBlock& b) {
    GatherRingWork(b);
    BlockProduct(b, b.ringWork.data(), b.ringDelta.data());
  });
  GatherTiedProducts(l);
  for (const auto& g : mesh.groups) RestrictGroupProducts(*g);
}

/// A block's ring increments d of the operator product from its ring work w (the ring's values,
/// d cleared).
void BlockProduct(SolverBlock& b, const double* w, double* d) {
  SparseFactor& f = b.factor;
  // A factor made elsewhere than by the interior factorisation has no reach: full sweeps.
  const bool onReach = !f.reach.empty() || b.boundaryInner.empty();
  // A small factor's sweeps work on the stack, which stays in the cache from block to block,
  // rather than in the block's scratch vector, which would be read from memory and written
  // back at every product (and not in a thread-local buffer, reached through a call in a
  // shared library).
  double local[SparseFactor::kByteTargetNodes];
  const bool small = onReach && !f.byteTarget.empty();
  double* x = small ? local : f.scratch.data();
  if (onReach)
    for (std::int32_t k : f.reach) x[k] = 0;
  else
    std::fill(f.scratch.begin(), f.scratch.end(), 0.0);
  for (const BoundaryInnerCoupling& r : b.boundaryInner) x[r.inner] += r.coupling * w[r.ringEntry];
  if (onReach)
    SolveFactorOnReach(f, x);
  else
    SolveScratch(f);
  for (const BoundaryInnerCoupling& r : b.boundaryInner) d[r.ringEntry] -= r.coupling * x[r.inner];
  for (const BoundaryBoundaryCoupling& r : b.boundaryBoundary) {
    d[r.a] += r.coupling * w[r.b];
    d[r.b] += r.coupling * w[r.a];
  }
}

/// Asks the cache for every line of these bytes.
void PrefetchBytes(const void* data, std::size_t bytes) {
  const char* p = static_cast<const char*>(data);
  for (std::size_t at = 0; at < bytes; at += 64) {
#if defined(__x86_64__)
    // As an instruction of its own: the compiler drops a loop of __builtin_prefetch alone.
    asm volatile("prefetcht0 %0" : : "m"(p[at]));
#else
    __builtin_prefetch(p + at);
#endif
  }
}

/// Asks the cache for the data of a small block's product ahead of it: its factor is a few
/// kilobytes in lists of its own, too short for the hardware to stream them.
void PrefetchBlockProduct(const SolverBlock& b) {
  const auto ahead = PrefetchBytes;
  const SparseFactor& f = b.factor;
  if (f.byteTarget.empty()) return;  // a large factor is long enough to be streamed
  ahead(f.rowValue.data(), f.rowValue.size() * sizeof(double));
  ahead(f.byteTarget.data(), f.byteTarget.size());
  ahead(f.rowStart.data(), f.rowStart.size() * sizeof(std::int32_t));
  ahead(f.reach.data(), f.reach.size() * sizeof(std::int32_t));
  ahead(f.inversePivot.data(), f.inversePivot.size() * sizeof(double));
  ahead(b.boundaryInner.data(), b.boundaryInner.size() * sizeof(BoundaryInnerCoupling));
  ahead(b.boundaryBoundary.data(), b.boundaryBoundary.size() * sizeof(BoundaryBoundaryCoupling));
}

/// The data of the block products, one record after another in block order (in heap runs): per
/// block the factor rows that its product sweeps (those of the reach), their inverse pivots
/// and the block's couplings, with the positions renumbered within the reach and every index
/// a byte. The iteration reads each block's record in one run, the next one asked for ahead,
/// instead of seven lists of its own scattered in the heap; the arithmetic
/// and its order are BlockProduct's, so the bits are the same. A block whose reach or ring is
/// too long for byte indices, or whose factor has no reach, keeps BlockProduct.
class PackedBlockProducts {
public:
  static constexpr std::size_t kMaxEntries = 256;  ///< reach positions and ring entries

  /// Room for the records of `blocks` (their factors complete), which Fill(i) writes.
  explicit PackedBlockProducts(const std::vector<SolverBlock*>& blocks) : blocks_(blocks), records_(blocks.size()) {
    ParallelForBlocks(blocks.size(), [&](std::size_t i) { records_[i] = Measure(*blocks[i]); });
    // Consecutive blocks share a run of about kRunDoubles, from the heap, which can hand out
    // memory that earlier phases freed, rather than one fresh mapping whose every page the
    // kernel clears first.
    std::vector<std::size_t> runStart{0};
    std::size_t at = 0;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (!records_[i].packed) continue;
      if (at > 0 && at + records_[i].Size() > kRunDoubles) {
        runStart.push_back(i);
        at = 0;
      }
      records_[i].at = at;
      at += records_[i].Size();
    }
    runStart.push_back(records_.size());
    runs_.resize(runStart.size() - 1);
    ParallelForBlocks(runs_.size(), [&](std::size_t k) {
      std::size_t size = 0;
      for (std::size_t i = runStart[k]; i < runStart[k + 1]; ++i)
        if (records_[i].packed) size = records_[i].at + records_[i].Size();
      runs_[k].reset(new double[size]);
      for (std::size_t i = runStart[k]; i < runStart[k + 1]; ++i)
        if (records_[i].packed) records_[i].data = runs_[k].get() + records_[i].at;
    });
  }

  /// Writes block i's record (blocks in parallel); a block whose indices do not fit keeps
  /// BlockProduct.
  void Fill(std::size_t i) {
    Record& r = records_[i];
    if (r.packed && !Fill(*blocks_[i], r, r.data)) r.packed = false;
  }
  void FillAll() {
    ParallelForBlocks(records_.size(), [&](std::size_t i) { Fill(i); });
  }

  bool Packed(std::size_t i) const { return records_[i].packed; }

  /// Asks the cache for block i's record ahead of its product: the hardware's stream stops at
  /// page boundaries, and a record of a few kilobytes spans one or two.
  void Prefetch(std::size_t i) const {
    if (i >= records_.size() || !records_[i].packed) return;
    PrefetchBytes(records_[i].data, records_[i].Size() * sizeof(double));
  }

  /// BlockProduct of block i from its ring work w into its cleared increments d.
  void Product(std::size_t i, const double* w, double* d) const {
    const Record& rec = records_[i];
    const std::size_t m = rec.reach, rows = rec.rows, ni = rec.inner, nb = rec.boundary;
    const double* pivot = rec.data;
    const double* value = pivot + m;
    const double* innerCoupling = value + rows;
    const double* boundaryCoupling = innerCoupling + ni;
    const std::uint8_t* length = reinterpret_cast<const std::uint8_t*>(boundaryCoupling + nb);
    const std::uint8_t* target = length + m;
    const std::uint8_t* innerRing = target + rows;
    const std::uint8_t* innerAt = innerRing + ni;
    const std::uint8_t* boundaryA = innerAt + ni;
    const std::uint8_t* boundaryB = boundaryA + nb;
    // On the stack, which stays in the cache from block to block.
    double x[kMaxEntries];
    std::fill(x, x + m, 0.0);
    for (std::size_t j = 0; j < ni; ++j) x[innerAt[j]] += innerCoupling[j] * w[innerRing[j]];
    std::size_t r = 0;
    for (std::size_t k = 0; k < m; ++k) {
      const double xk = x[k];
      const std::size_t end = r + length[k];
      if (xk != 0) {
        for (; r < end; ++r) x[target[r]] -= value[r] * xk;
        x[k] = xk * pivot[k];
      }
      r = end;
    }
    for (std::size_t k = m; k-- > 0;) {
      const std::size_t begin = r - length[k];
      double xk = x[k];
      for (; r > begin;) {
        --r;
        xk -= x[target[r]] * value[r];
      }
      x[k] = xk;
    }
    for (std::size_t j = 0; j < ni; ++j) d[innerRing[j]] -= innerCoupling[j] * x[innerAt[j]];
    for (std::size_t j = 0; j < nb; ++j) {
      d[boundaryA[j]] += boundaryCoupling[j] * w[boundaryB[j]];
      d[boundaryB[j]] += boundaryCoupling[j] * w[boundaryA[j]];
    }
  }

private:
  struct Record {
    std::size_t at = 0;                        ///< first double of the record in its run
    double* data = nullptr;
    std::uint32_t rows = 0;                    ///< row entries of the reach
    std::uint32_t inner = 0, boundary = 0;     ///< boundary-inner and boundary-boundary couplings
    std::uint16_t reach = 0;                   ///< reach positions
    bool packed = false;

    /// Doubles: pivots, row values, couplings; then bytes: row lengths, targets, coupling indices.
    std::size_t Size() const {
      const std::size_t doubles = std::size_t{reach} + rows + inner + boundary;
      const std::size_t bytes = std::size_t{reach} + rows + 2 * std::size_t{inner} + 2 * std::size_t{boundary};
      return doubles + (bytes + sizeof(double) - 1) / sizeof(double);
    }
  };

  /// The record's sizes from the factor's row starts alone; Fill checks the indices.
  static Record Measure(const SolverBlock& b) {
    Record rec;
    const SparseFactor& f = b.factor;
    if (f.reach.empty() && !b.boundaryInner.empty()) return rec;  // full sweeps
    if (f.reach.size() > kMaxEntries || b.ringNodes.size() > kMaxEntries) return rec;
    std::size_t rows = 0;
    for (const std::int32_t k : f.reach) {
      const std::int32_t length = f.rowStart[static_cast<std::size_t>(k) + 1] - f.rowStart[static_cast<std::size_t>(k)];
      if (length >= static_cast<std::int32_t>(kMaxEntries)) return rec;
      rows += static_cast<std::size_t>(length);
    }
    if (rows > UINT32_MAX || b.boundaryInner.size() > UINT32_MAX || b.boundaryBoundary.size() > UINT32_MAX) return rec;
    rec.rows = static_cast<std::uint32_t>(rows);
    rec.inner = static_cast<std::uint32_t>(b.boundaryInner.size());
    rec.boundary = static_cast<std::uint32_t>(b.boundaryBoundary.size());
    rec.reach = static_cast<std::uint16_t>(f.reach.size());
    rec.packed = true;
    return rec;
  }

  /// Writes the record; false (the record to be left unused) when a row target or a coupled
  /// inner node lies outside the reach.
  static bool Fill(const SolverBlock& b, const Record& rec, double* out) {
    const SparseFactor& f = b.factor;
    // Position -> index in the reach (kMaxEntries: outside).
    constexpr std::uint16_t outside = kMaxEntries;
    std::uint16_t onStack[kMaxEntries];
    std::vector<std::uint16_t> onHeap;
    std::uint16_t* local = onStack;
    if (f.nodes.size() > kMaxEntries) {
      onHeap.resize(f.nodes.size());
      local = onHeap.data();
    }
    std::fill(local, local + f.nodes.size(), outside);
    for (std::size_t i = 0; i < f.reach.size(); ++i) local[static_cast<std::size_t>(f.reach[i])] = static_cast<std::uint16_t>(i);
    const std::size_t m = rec.reach, rows = rec.rows, ni = rec.inner, nb = rec.boundary;
    double* pivot = out;
    double* value = pivot + m;
    double* innerCoupling = value + rows;
    double* boundaryCoupling = innerCoupling + ni;
    std::uint8_t* length = reinterpret_cast<std::uint8_t*>(boundaryCoupling + nb);
    std::uint8_t* target = length + m;
    std::uint8_t* innerRing = target + rows;
    std::uint8_t* innerAt = innerRing + ni;
    std::uint8_t* boundaryA = innerAt + ni;
    std::uint8_t* boundaryB = boundaryA + nb;
    std::uint16_t bad = 0;
    std::size_t at = 0;
    const auto copyRows = [&](const auto* factorTarget) {
      for (std::size_t i = 0; i < m; ++i) {
        const std::size_t k = static_cast<std::size_t>(f.reach[i]);
        pivot[i] = f.inversePivot[k];
        const std::size_t from = static_cast<std::size_t>(f.rowStart[k]), to = static_cast<std::size_t>(f.rowStart[k + 1]);
        length[i] = static_cast<std::uint8_t>(to - from);
        std::copy(f.rowValue.begin() + static_cast<std::ptrdiff_t>(from), f.rowValue.begin() + static_cast<std::ptrdiff_t>(to), value + at);
        for (std::size_t r = from; r < to; ++r, ++at) {
          const std::uint16_t t = local[static_cast<std::size_t>(factorTarget[r])];
          bad |= t & outside;
          target[at] = static_cast<std::uint8_t>(t);
        }
      }
    };
    // The byte targets where the factor has them: a quarter of the bytes to read.
    if (!f.byteTarget.empty()) copyRows(f.byteTarget.data());
    else f.WithTargets(copyRows);
    for (std::size_t j = 0; j < ni; ++j) {
      const BoundaryInnerCoupling& c = b.boundaryInner[j];
      if (c.inner < 0 || static_cast<std::size_t>(c.inner) >= f.nodes.size()) return false;
      const std::uint16_t t = local[static_cast<std::size_t>(c.inner)];
      bad |= t & outside;
      innerCoupling[j] = c.coupling;
      innerRing[j] = static_cast<std::uint8_t>(c.ringEntry);
      innerAt[j] = static_cast<std::uint8_t>(t);
    }
    for (std::size_t j = 0; j < nb; ++j) {
      const BoundaryBoundaryCoupling& c = b.boundaryBoundary[j];
      boundaryCoupling[j] = c.coupling;
      boundaryA[j] = static_cast<std::uint8_t>(c.a);
      boundaryB[j] = static_cast<std::uint8_t>(c.b);
    }
    // The record's last bytes up to its double boundary.
    std::uint8_t* end = boundaryB + nb;
    std::fill(end, reinterpret_cast<std::uint8_t*>(out + rec.Size()), std::uint8_t{0});
    return bad == 0;
  }

  static constexpr std::size_t kRunDoubles = 8192;

  std::vector<SolverBlock*> blocks_;
  std::vector<Record> records_;
  std::vector<std::unique_ptr<double[]>> runs_;
};

/// PackedBlockProducts sized on other threads while this one gathers the interface lists and
/// the flat vectors, which go step by step through serial passes: the records' memory, tens of
/// megabytes whose fresh pages the kernel clears first, is taken meanwhile. The blocks' factors
/// are complete before it starts; nothing that the lists write is read.
class ProductsAhead {
public:
  void Start(std::vector<SolverBlock*> blocks) {
    blocks_ = std::move(blocks);
    started_ = true;
    group_.run([this] {
      try {
        made_.emplace(blocks_);
      } catch (...) {
        error_ = std::current_exception();
      }
    });
  }
  /// The products of `blocks`: those made ahead when they are of the same blocks, else made now.
  PackedBlockProducts Take(const std::vector<SolverBlock*>& blocks) {
    Wait();
    if (started_ && blocks == blocks_) {
      started_ = false;
      if (error_) std::rethrow_exception(error_);
      return std::move(*made_);
    }
    return PackedBlockProducts(blocks);
  }
  void Wait() {
    if (started_) group_.wait();
  }
  ~ProductsAhead() { Wait(); }

private:
  tbb::task_group group_;
  std::vector<SolverBlock*> blocks_;
  std::optional<PackedBlockProducts> made_;
  std::exception_ptr error_;
  bool started_ = false;
};

/// The iteration's vectors in flat arrays, one slot per interface unknown in the order of the
/// unknowns list, then one per other node that the iteration reads or writes (fixed end
/// vertices of chains): the passes walk contiguous memory instead of the node records. Built
/// for systems without matched groups, ties or dependents, which keep the node records path;
/// the arithmetic and its order are those of that path, so the bits are the same.
struct FlatInterface {
  struct Chain {
    std::int32_t begin = 0, count = 0;  ///< slots of the edge's inner nodes
    std::int32_t first = -1, last = -1; ///< slots of its end vertices (-1: none)
    bool factor = false;                ///< EdgeHasChainFactor
    const std::vector<std::int32_t>* anchors = nullptr;
    ChainNode* inner = nullptr;         ///< the edge's records (spare end entries)
    double opEnd = 0;                   ///< operator coupling first vertex - inner node 0
  };

  std::vector<ChainNode*> records;  ///< per slot
  std::size_t unknowns = 0, freeUnknowns = 0, vertices = 0;
  // Sized unset: every slot is written (in parallel) before it is read.
  UnsetVector<double> work, product, load, residual, prevIterate, prevResidual;
  UnsetVector<double> diagA, diagB, firstEndFill, auxChain, opChain;
  std::vector<Chain> chains;               ///< the free edges, in order
  std::vector<std::int32_t> sigma;         ///< slots of the sigma sum when not all unknowns
  bool sigmaAll = true;
  UnsetVector<std::int32_t> ringSlot;      ///< per block ring entry, blocks one after another (-1: none)
  std::vector<std::size_t> ringStart;      ///< per used block, into ringSlot, ringWork and ringDelta
  UnsetVector<double> ringWork, ringDelta; ///< the blocks' ring values (blocks not packed) and product increments
  std::optional<PackedBlockProducts> packed;  ///< the block products' data
  bool packedFilled = false;                  ///< its records written (BeginLoads)
  std::vector<std::uint32_t> scatterStart; ///< per slot, into scatterTerm (ring entries: below INT32_MAX)
  UnsetVector<std::int32_t> scatterTerm;   ///< ring entries, grouped by slot
  std::vector<std::int32_t> chainEndSlot;  ///< per chainEnds node
  /// Per chain, what the operator product gives its two spare end entries and the end values
  /// it read, in flat lists rather than the edges' records: the records get them on CopyOut.
  UnsetVector<double> endProduct, endWork;  ///< 2 per chain: first, last
  bool endsSet = false;                     ///< a product has filled them
  /// The spare entries that each slot (an end vertex) takes, in edge order: endProduct
  /// [endTerm[endStart[s]] ..] up to endStart[s + 1].
  std::vector<std::uint32_t> endStart;
  std::vector<std::uint32_t> endTerm;
  /// With threads to share them, a step leaves its update of the iterates (load, prevIterate)
  /// to run beside the next vertex factor solve, which keeps few of them busy: that update
  /// reads the step's residuals from prevResidual, and nothing reads the iterates before it.
  bool deferIterates = tbb::this_task_arena::max_concurrency() > 1;
  bool iteratesPending = false;
  double iterateC = 0, iterateG = 1;  ///< the pending update's coefficients
  std::vector<std::int32_t> factorSlot;    ///< per vertex factor position (BindVertexFactor)
  std::shared_ptr<const FactorTree> vertexTree;  ///< the vertex factor's tree (may be null)
  std::vector<double> vertexForward;             ///< room for its forward values
  // Pointer -> slot (Find).
  struct Range {
    const ChainNode* begin;
    std::int32_t count, slot;
  };
  const ChainNode* nodesBegin = nullptr;
  const ChainNode* nodesEnd = nullptr;
  std::vector<std::int32_t> vertexSlot;
  std::vector<Range> ranges;
  std::vector<std::pair<const ChainNode*, std::int32_t>> others;  ///< further slots (few)

  static bool Applies(const SolverMesh& mesh, const InterfaceLists& l) {
    // Slots and ring entries are numbered in 32 bits.
    std::size_t ringEntries = 0;
    for (const SolverBlock* b : l.blocks) ringEntries += b->ringNodes.size();
    return mesh.groups.empty() && l.virtualEdges.empty() && l.dependents.empty() && l.tiedMembers.empty() &&
           l.tieEdges.empty() && l.unknowns.size() < static_cast<std::size_t>(INT32_MAX / 2) &&
           ringEntries < static_cast<std::size_t>(INT32_MAX);
  }

  /// `productsLater`: the block products are left to the caller (TakeProducts), else made here.
  FlatInterface(SolverMesh& mesh, const InterfaceLists& l, bool productsLater = false) {
    unknowns = l.unknowns.size();
    freeUnknowns = l.freeUnknowns;
    vertices = l.vertices.size();
    records.assign(l.unknowns.begin(), l.unknowns.end());
    // Pointer -> slot: vertices by their index in the mesh, edge inner nodes by their edge's
    // range (the last range found is tried first: lookups come along the edges).
    nodesBegin = mesh.nodes.data();
    nodesEnd = mesh.nodes.data() + mesh.nodes.size();
    vertexSlot.assign(mesh.nodes.size(), -2);
    for (std::size_t k = 0; k < vertices; ++k)
      vertexSlot[static_cast<std::size_t>(static_cast<const SolverNode*>(l.vertices[k]) - mesh.nodes.data())] = static_cast<std::int32_t>(k);
    // The edge records read in parallel; the slots then numbered in edge order.
    chains.resize(l.freeEdges.size());
    ParallelForChunks(chains.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t j = begin; j < end; ++j) {
        SolverEdge& e = *l.freeEdges[j];
        Chain& c = chains[j];
        c.count = e.innerCount;
        c.factor = EdgeHasChainFactor(e);
        c.anchors = &e.anchors;
        c.inner = e.inner;
        c.opEnd = e.opEndCoupling;
      }
    });
    std::size_t next = vertices;
    for (Chain& c : chains) {
      c.begin = static_cast<std::int32_t>(next);
      next += static_cast<std::size_t>(c.count);
      if (c.count > 0) ranges.push_back({c.inner, c.count, c.begin});
    }
    const std::less<const ChainNode*> before;
    std::sort(ranges.begin(), ranges.end(), [&](const Range& a, const Range& b) { return before(a.begin, b.begin); });
    const auto find = [&](const ChainNode* n, std::size_t& hint) { return Find(n, hint); };
    std::size_t serialHint = 0;
    const auto slotOf = [&](ChainNode* n) -> std::int32_t {
      if (!n) return -1;
      const std::int32_t s = find(n, serialHint);
      if (s >= 0) return s;
      for (const auto& o : others)
        if (o.first == n) return o.second;
      others.emplace_back(n, static_cast<std::int32_t>(records.size()));
      records.push_back(n);
      return others.back().second;
    };
    // Lookups in parallel; nodes outside the unknowns get their slots after, in order.
    const auto slotsOf = [&](std::size_t count, auto&& nodeAt, std::vector<std::int32_t>& out) {
      out.assign(count, -1);
      ParallelForChunks(count, [&](std::size_t begin, std::size_t end) {
        std::size_t hint = 0;
        for (std::size_t k = begin; k < end; ++k)
          if (const ChainNode* n = nodeAt(k)) out[k] = find(n, hint);
      });
      for (std::size_t k = 0; k < count; ++k)
        if (out[k] == -2) out[k] = slotOf(nodeAt(k));
    };

    {
      // First then last end of each edge, in edge order.
      std::vector<std::int32_t> endSlot;
      slotsOf(2 * chains.size(), [&](std::size_t k) -> ChainNode* {
        SolverEdge& e = *l.freeEdges[k / 2];
        return k % 2 ? e.Last() : e.First();
      }, endSlot);
      for (std::size_t j = 0; j < chains.size(); ++j) {
        chains[j].first = endSlot[2 * j];
        chains[j].last = endSlot[2 * j + 1];
      }
    }
    // The rings' sizes read in parallel, their starts then summed in block order.
    ringStart.resize(l.blocks.size() + 1);
    ringStart[0] = 0;
    ParallelForChunks(l.blocks.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) ringStart[i + 1] = l.blocks[i]->ringNodes.size();
    });
    for (std::size_t i = 0; i < l.blocks.size(); ++i) ringStart[i + 1] += ringStart[i];
    const std::size_t ringCount = ringStart.back();
    ringSlot.resize(ringCount);
    // Each block notes whether its ring has nodes outside the unknowns: only those blocks are
    // read again, in block order, to number them.
    std::vector<std::uint8_t> outside(l.blocks.size());
    ParallelForBlocks(l.blocks.size(), [&](std::size_t i) {
      const std::vector<ChainNode*>& nodes = l.blocks[i]->ringNodes;
      std::int32_t* out = ringSlot.data() + ringStart[i];
      std::size_t hint = 0;
      bool any = false;
      for (std::size_t r = 0; r < nodes.size(); ++r) {
        out[r] = nodes[r] ? find(nodes[r], hint) : -1;
        any = any || out[r] == -2;
      }
      outside[i] = any;
    });
    for (std::size_t i = 0; i < l.blocks.size(); ++i) {
      if (!outside[i]) continue;
      const std::vector<ChainNode*>& nodes = l.blocks[i]->ringNodes;
      for (std::size_t r = 0; r < nodes.size(); ++r)
        if (ringSlot[ringStart[i] + r] == -2) ringSlot[ringStart[i] + r] = slotOf(nodes[r]);
    }
    slotsOf(l.chainEnds.nodes.size(), [&](std::size_t k) { return l.chainEnds.nodes[k]; }, chainEndSlot);
    endProduct.resize(2 * chains.size());
    endWork.resize(2 * chains.size());
    sigmaAll = l.sigmaNodes.size() == unknowns;
    for (std::size_t k = 0; k < unknowns && sigmaAll; ++k) sigmaAll = l.sigmaNodes[k] == l.unknowns[k];
    if (!sigmaAll) slotsOf(l.sigmaNodes.size(), [&](std::size_t k) { return l.sigmaNodes[k]; }, sigma);

    // The ring increments by slot in the order of a serial pass (block order, ring order):
    // the terms of slot s are scatterTerm[scatterStart[s] .. scatterStart[s + 1]).
    // Counted and placed in parallel, each slot's few terms then sorted: the lists of the
    // serial counting pass.
    const std::size_t n = records.size();
    // The pairs of InterfaceLists::GroupEndTerms by slot: each end vertex's terms in edge order.
    endStart.assign(n + 1, 0);
    for (const Chain& c : chains) {
      if (c.first >= 0) ++endStart[static_cast<std::size_t>(c.first) + 1];
      if (c.last >= 0) ++endStart[static_cast<std::size_t>(c.last) + 1];
    }
    for (std::size_t k = 0; k < n; ++k) endStart[k + 1] += endStart[k];
    endTerm.resize(endStart.back());
    {
      std::vector<std::uint32_t> at(endStart.begin(), endStart.end() - 1);
      for (std::size_t j = 0; j < chains.size(); ++j) {
        if (chains[j].first >= 0) endTerm[at[static_cast<std::size_t>(chains[j].first)]++] = static_cast<std::uint32_t>(2 * j);
        if (chains[j].last >= 0) endTerm[at[static_cast<std::size_t>(chains[j].last)]++] = static_cast<std::uint32_t>(2 * j + 1);
      }
    }
    {
      std::vector<std::atomic<std::int32_t>> count(n);
      ParallelForChunks(ringCount, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r)
          if (const std::int32_t s = ringSlot[r]; s >= 0) count[static_cast<std::size_t>(s)].fetch_add(1, std::memory_order_relaxed);
      });
      scatterStart.resize(n + 1);
      scatterStart[0] = 0;
      for (std::size_t k = 0; k < n; ++k) scatterStart[k + 1] = scatterStart[k] + static_cast<std::uint32_t>(count[k].load(std::memory_order_relaxed));
      scatterTerm.resize(scatterStart[n]);
      ParallelForChunks(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) count[k].store(0, std::memory_order_relaxed);
      });
      ParallelForChunks(ringCount, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r)
          if (const std::int32_t s = ringSlot[r]; s >= 0) {
            const std::size_t k = static_cast<std::size_t>(s);
            scatterTerm[scatterStart[k] + static_cast<std::size_t>(count[k].fetch_add(1, std::memory_order_relaxed))] = static_cast<std::int32_t>(r);
          }
      });
      ParallelForChunks(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
          std::sort(scatterTerm.begin() + static_cast<std::ptrdiff_t>(scatterStart[k]), scatterTerm.begin() + static_cast<std::ptrdiff_t>(scatterStart[k + 1]));
      });
    }
    ringWork.resize(ringCount);
    ringDelta.resize(ringCount);

    // Sized side by side: a list of a few megabytes comes from the allocator's heap, whose
    // bookkeeping writes at its end fault in (and clear) the huge page there on the thread
    // that asks, so one thread sizing them all would clear most of their pages alone.
    UnsetVector<double>* const perSlot[] = {&work, &product, &load, &residual, &prevIterate, &prevResidual,
                                            &diagA, &diagB, &firstEndFill, &auxChain, &opChain};
    ParallelForBlocks(std::size(perSlot), [&](std::size_t k) { perSlot[k]->resize(n); });
    ParallelForChunks(n, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        const ChainNode& r = *records[k];
        work[k] = r.work;
        product[k] = r.product;
        load[k] = r.load;
        residual[k] = r.residual;
        prevIterate[k] = r.prevIterate;
        prevResidual[k] = r.prevResidual;
        diagA[k] = r.diagA;
        diagB[k] = r.diagB;
        firstEndFill[k] = r.firstEndFill;
        auxChain[k] = r.auxChain;
        opChain[k] = r.opChain;
      }
    });
    if (!productsLater) packed.emplace(l.blocks);
  }

  void TakeProducts(ProductsAhead& ahead, const InterfaceLists& l) { packed.emplace(ahead.Take(l.blocks)); }

  /// The slot of a node: -2 for one that has none.
  std::int32_t Find(const ChainNode* n, std::size_t& hint) const {
    const std::less<const ChainNode*> before;
    if (!before(n, nodesBegin) && before(n, nodesEnd))
      return vertexSlot[static_cast<std::size_t>(static_cast<const SolverNode*>(n) - static_cast<const SolverNode*>(nodesBegin))];
    const auto inRange = [&](std::size_t r) {
      return r < ranges.size() && !before(n, ranges[r].begin) && before(n, ranges[r].begin + ranges[r].count);
    };
    if (!inRange(hint)) {
      const auto it = std::upper_bound(ranges.begin(), ranges.end(), n, [&](const ChainNode* p, const Range& r) { return before(p, r.begin); });
      if (it == ranges.begin()) return -2;
      hint = static_cast<std::size_t>(it - ranges.begin()) - 1;
      if (!inRange(hint)) return -2;
    }
    return ranges[hint].slot + static_cast<std::int32_t>(n - ranges[hint].begin);
  }

  /// The slots of the vertex factor's positions, once the factor is there: the vertex
  /// system's elimination may run while the vectors are built. Its nodes are interface
  /// unknowns (free vertices and the anchors of free edges) or the further nodes found before.
  void BindVertexFactor(const SparseFactor& vf) {
    factorSlot.assign(vf.nodes.size(), -1);
    ParallelForChunks(vf.nodes.size(), [&](std::size_t begin, std::size_t end) {
      std::size_t hint = 0;
      for (std::size_t k = begin; k < end; ++k) factorSlot[k] = Find(static_cast<const ChainNode*>(vf.nodes[k]), hint);
    });
    for (std::size_t k = 0; k < factorSlot.size(); ++k) {
      if (factorSlot[k] != -2) continue;
      for (const auto& o : others)
        if (o.first == static_cast<const ChainNode*>(vf.nodes[k])) factorSlot[k] = o.second;
      if (factorSlot[k] == -2) throw SolverMessage(kMsgCorruptMesh, "FlatInterface", "vertex factor node outside the interface");
    }
  }

  /// The vertex factor's tree, when the mesh has one for it.
  void BindVertexTree(const SolverMesh& mesh) {
    vertexTree = mesh.vertexTree;
    if (vertexTree) vertexForward.resize(mesh.vertexFactor.nodes.size());
  }

  /// The ring increments of slots [begin, end) into their products; with `ends`, the chains'
  /// spare entries before them (the end vertices' terms, in edge order).
  void ScatterRange(std::size_t begin, std::size_t end, bool ends) {
    const double* delta = ringDelta.data();
    for (std::size_t k = begin; k < end; ++k) {
      const std::size_t from = scatterStart[k], to = scatterStart[k + 1];
      const std::uint32_t endFrom = ends ? endStart[k] : 0, endTo = ends ? endStart[k + 1] : 0;
      if (from == to && endFrom == endTo) continue;
      double v = product[k];
      for (std::uint32_t t = endFrom; t < endTo; ++t) v += endProduct[endTerm[t]];
      for (std::size_t t = from; t < to; ++t) v += delta[scatterTerm[t]];
      product[k] = v;
    }
  }

  /// Every block's ring increments (ringDelta) into the products, slots in parallel.
  void Scatter(bool ends) {
    ParallelForChunks(records.size(), [&](std::size_t begin, std::size_t end) { ScatterRange(begin, end, ends); });
  }

  /// Scatter, and with every unknown in the sigma sum (sigmaAll) that sum too, each chunk's
  /// share taken as soon as the chunk is scattered: the chunks and the order of Sigma().
  double ScatterAndSigma(bool ends) {
    const std::size_t chunks = (unknowns + kNodeChunk - 1) / kNodeChunk;
    std::vector<double> sums(chunks, 0.0);
    ParallelForChunks(records.size(), [&](std::size_t begin, std::size_t end) {
      ScatterRange(begin, end, ends);
      if (begin >= unknowns) return;
      double sum = 0;
      for (std::size_t k = begin; k < std::min(end, unknowns); ++k) sum += (product[k] - residual[k]) * work[k];
      sums[begin / kNodeChunk] = sum;
    });
    if (chunks <= 1) return chunks == 1 ? sums[0] : 0.0;
    double total = 0;
    for (const double part : sums) total += part;
    return total;
  }

  /// The start of BeginImpl: the interior loads' share of the interface products.
  void BeginLoads(const InterfaceLists& l, EquationObserver& observer) {
    observer.CheckCancel();
    ParallelForBlocks(l.blocks.size(), [&](std::size_t i) {
      SolverBlock& b = *l.blocks[i];
      SparseFactor& f = b.factor;
      const std::size_t nodes = f.nodes.size();
      for (std::size_t k = 0; k < nodes; ++k) f.scratch[k] = f.nodes[k]->load;
      SolveScratch(f);
      double* d = ringDelta.data() + ringStart[i];
      std::fill(d, d + (ringStart[i + 1] - ringStart[i]), 0.0);
      const double* x = f.scratch.data();
      for (const BoundaryInnerCoupling& r : b.boundaryInner) d[static_cast<std::size_t>(r.ringEntry)] -= r.coupling * x[r.inner];
      // The block's product record while its factor is in the cache.
      packed->Fill(i);
    });
    packedFilled = true;
    Scatter(false);
  }

  /// The pending update of the iterates, FlatStep's arithmetic; in pieces smaller than the
  /// chunks (no sum), so that a thread of the vertex solve that takes one is soon back.
  void FinishIterates() {
    if (!iteratesPending) return;
    iteratesPending = false;
    const double c = iterateC, g = iterateG;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, unknowns, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t k = r.begin(); k < r.end(); ++k) {
        const double y = load[k], v = prevResidual[k];
        load[k] = y - (v - c * (y - prevIterate[k])) / g;
        prevIterate[k] = y;
      }
    }, tbb::simple_partitioner());
  }

  /// The vectors back into the node records.
  void CopyOut() {
    FinishIterates();
    if (chainsReduced) {
      chainsReduced = false;
      ParallelForChunks(unknowns, [&](std::size_t begin, std::size_t end) {
        std::copy(residual.begin() + static_cast<std::ptrdiff_t>(begin), residual.begin() + static_cast<std::ptrdiff_t>(end),
                  work.begin() + static_cast<std::ptrdiff_t>(begin));
      });
    }
    ParallelForChunks(records.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        ChainNode& r = *records[k];
        r.work = work[k];
        r.product = product[k];
        r.load = load[k];
        r.residual = residual[k];
        r.prevIterate = prevIterate[k];
        r.prevResidual = prevResidual[k];
      }
    });
    if (!endsSet) return;
    ParallelForChunks(chains.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t j = begin; j < end; ++j) {
        const Chain& c = chains[j];
        ChainNode& first = c.inner[-1];
        ChainNode& last = c.inner[c.count];
        first.work = endWork[2 * j];
        first.product = endProduct[2 * j];
        first.opChain = c.opEnd;
        last.work = endWork[2 * j + 1];
        last.product = endProduct[2 * j + 1];
      }
    });
  }

  /// The forward sweep of the chain slots [begin, begin + n) (ReduceChainRange).
  void ReduceRange(std::int32_t begin, std::int32_t n, double& first, double& last) {
    first = last = 0;
    if (n <= 0) return;
    double* w = work.data() + begin;
    const double* dA = diagA.data() + begin;
    const double* fill = firstEndFill.data() + begin;
    const double* aux = auxChain.data() + begin;
    double t = w[0];
    w[0] = t * dA[0];
    double s = t * fill[0];
    double carry = t * aux[0];
    for (std::int32_t k = 1; k < n; ++k) {
      t = w[k] - carry;
      w[k] = t * dA[k];
      s += t * fill[k];
      carry = t * aux[k];
    }
    first = s;
    last = carry;
  }

  void ExpandRange(std::int32_t begin, std::int32_t n, double a, double next) {
    double* w = work.data() + begin;
    const double* fill = firstEndFill.data() + begin;
    const double* aux = auxChain.data() + begin;
    for (std::int32_t k = n - 1; k >= 0; --k) {
      w[k] = w[k] - (next * aux[k] + a * fill[k]);
      next = w[k];
    }
  }

  /// ReduceChainInner on the slots.
  void ReduceChain(const Chain& c, double& first, double& last) {
    first = last = 0;
    if (!c.factor) return;
    if (c.anchors->empty()) {
      ReduceRange(c.begin, c.count, first, last);
      return;
    }
    double* w = work.data() + c.begin;
    std::int32_t begin = 0;
    for (std::size_t r = 0; r <= c.anchors->size(); ++r) {
      const std::int32_t end = r < c.anchors->size() ? (*c.anchors)[r] : c.count;
      double s = 0, carry = 0;
      ReduceRange(c.begin + begin, end - begin, s, carry);
      if (r == 0) first = s;
      else w[begin - 1] -= s;
      if (r < c.anchors->size()) w[end] -= carry;
      else last = carry;
      begin = end + 1;
    }
  }

  /// ExpandEdgeChain on the slots.
  void ExpandChain(const Chain& c) {
    if (!c.factor) return;
    const double a = c.first >= 0 ? work[static_cast<std::size_t>(c.first)] : 0.0;
    const double next = c.last >= 0 ? work[static_cast<std::size_t>(c.last)] : 0.0;
    if (c.anchors->empty()) {
      ExpandRange(c.begin, c.count, a, next);
      return;
    }
    const double* w = work.data() + c.begin;
    std::int32_t begin = 0;
    for (std::size_t r = 0; r <= c.anchors->size(); ++r) {
      const std::int32_t end = r < c.anchors->size() ? (*c.anchors)[r] : c.count;
      ExpandRange(c.begin + begin, end - begin, r == 0 ? a : w[begin - 1], r < c.anchors->size() ? w[end] : next);
      begin = end + 1;
    }
  }

  /// NodeTerms::Apply with the nodes' slots.
  static void ApplyTerms(const NodeTerms& t, const std::vector<std::int32_t>& slots, UnsetVector<double>& field,
                         bool subtract) {
    // In pieces of a few hundred nodes (each node's terms summed alone): the end vertices are
    // only a few chunks.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, t.nodes.size(), 512), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t k = r.begin(); k < r.end(); ++k) {
        double& target = field[static_cast<std::size_t>(slots[k])];
        double v = target;
        if (subtract)
          for (std::size_t i = t.start[k]; i < t.start[k + 1]; ++i) v -= *t.terms[i];
        else
          for (std::size_t i = t.start[k]; i < t.start[k + 1]; ++i) v += *t.terms[i];
        target = v;
      }
    });
  }

  /// SolveFactor on the slots.
  void SolveVertexFactor(SparseFactor& f) {
    const std::size_t n = f.nodes.size();
    double* x = f.scratch.data();
    for (std::size_t k = 0; k < n; ++k) x[k] = work[static_cast<std::size_t>(factorSlot[k])];
    if (vertexTree) SolveFactorOnTree(f, *vertexTree, x, vertexForward.data());
    else SolveFactorOn(f, x);
    for (std::size_t k = 0; k < n; ++k) work[static_cast<std::size_t>(factorSlot[k])] = x[k];
  }

  /// ApplyPreconditioner on the slots.
  double Precondition(SolverMesh& mesh, const InterfaceLists& l, bool withRho) {
    // The chains in pieces of a few hundred: pieces of kNodeChunk chains would be only a few
    // per thread. Each chain writes its own slots and ends alone. A step may have reduced them
    // already (chainsReduced).
    if (chainsReduced)
      chainsReduced = false;
    else
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chains.size(), kChainPiece), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k < r.end(); ++k) ReduceChain(chains[k], l.chainFirst[k], l.chainLast[k]);
      });
    ApplyTerms(l.chainEnds, chainEndSlot, work, true);
    if (iteratesPending)
      tbb::parallel_invoke([&] { SolveVertexFactor(mesh.vertexFactor); }, [&] { FinishIterates(); });
    else
      SolveVertexFactor(mesh.vertexFactor);
    const auto rhoPart = [&](std::size_t begin, std::size_t end) {
      double sum = 0;
      for (std::size_t k = begin; k < end; ++k) sum += work[k] * residual[k];
      return sum;
    };
    const std::size_t chunks = (freeUnknowns + kNodeChunk - 1) / kNodeChunk;
    if (!withRho || chunks <= 1) {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chains.size(), kChainPiece), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k < r.end(); ++k) ExpandChain(chains[k]);
      });
      if (!withRho) return 0;
      return OrderedChunkSum(freeUnknowns, rhoPart);
    }
    // The expansion and the rho sum in one pass over the chunks of the sum: each chunk expands
    // the chains within it and then takes its share (OrderedChunkSum's chunks and order); the
    // chains across a chunk's border are expanded first.
    if (chunkChainStart.empty()) GroupChainsByChunk(chains, chunks, chunkChainStart, chunkChain, crossingChains);
    for (const std::uint32_t j : crossingChains) ExpandChain(chains[j]);
    std::vector<double> sums(chunks);
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
      for (std::size_t j = chunkChainStart[c]; j < chunkChainStart[c + 1]; ++j) ExpandChain(chains[chunkChain[j]]);
      sums[c] = rhoPart(c * kNodeChunk, std::min(freeUnknowns, (c + 1) * kNodeChunk));
    });
    double total = 0;
    for (const double part : sums) total += part;
    return total;
  }

  static constexpr std::size_t kChainPiece = 256;
  /// The chains by the chunk of the unknowns that holds their slots (chunkChain[chunkChainStart
  /// [c] ..] up to chunkChainStart[c + 1]), and those whose slots lie in two chunks or more.
  std::vector<std::uint32_t> chunkChainStart, chunkChain, crossingChains;
  /// The same for the chunks of all the unknowns (FlatStep's sum).
  std::vector<std::uint32_t> stepChainStart, stepChain, stepCrossing;
  /// The chains reduced ahead by the step that left the residuals in the work (FlatStep):
  /// the next Precondition starts from them; the work then differs from the residuals on the
  /// chains' slots, which CopyOut puts back.
  bool chainsReduced = false;

  static void GroupChainsByChunk(const std::vector<Chain>& chains, std::size_t chunks, std::vector<std::uint32_t>& chunkChainStart,
                                 std::vector<std::uint32_t>& chunkChain, std::vector<std::uint32_t>& crossingChains) {
    chunkChainStart.assign(chunks + 1, 0);
    chunkChain.clear();
    crossingChains.clear();
    // Chains take consecutive slots in their order, so each chunk's chains follow one another.
    for (std::size_t j = 0; j < chains.size(); ++j) {
      const Chain& c = chains[j];
      if (c.count <= 0) continue;
      const std::size_t first = static_cast<std::size_t>(c.begin) / kNodeChunk;
      const std::size_t last = static_cast<std::size_t>(c.begin + c.count - 1) / kNodeChunk;
      if (first != last || last >= chunks) {
        crossingChains.push_back(static_cast<std::uint32_t>(j));
        continue;
      }
      ++chunkChainStart[first + 1];
      chunkChain.push_back(static_cast<std::uint32_t>(j));
    }
    for (std::size_t c = 0; c < chunks; ++c) chunkChainStart[c + 1] += chunkChainStart[c];
  }

  /// MultiplyOperator on the slots, the chains' spare end entries in endProduct and endWork.
  /// `sigmaOut`: Sigma() as well (sigmaAll only).
  void Multiply(const InterfaceLists& l, EquationObserver& observer, double* sigmaOut = nullptr) {
    observer.CheckCancel();
    if (!packedFilled) {
      packed->FillAll();
      packedFilled = true;
    }
    // The vertices' and the chains' products and the block products side by side in one
    // pass: they read the work alone and write apart. The end vertices take the chains'
    // spare entries with the ring increments (Scatter).
    const std::size_t vertexChunks = (vertices + kNodeChunk - 1) / kNodeChunk;
    const std::size_t chainChunks = (chains.size() + kNodeChunk - 1) / kNodeChunk;
    ParallelForBlocks(vertexChunks + chainChunks + l.blocks.size(), [&](std::size_t t) {
      if (t < vertexChunks) {
        const std::size_t end = std::min(vertices, (t + 1) * kNodeChunk);
        for (std::size_t k = t * kNodeChunk; k < end; ++k) product[k] = diagB[k] * work[k];
      } else if (t < vertexChunks + chainChunks) {
        const std::size_t c = t - vertexChunks;
        ChainProducts(c * kNodeChunk, std::min(chains.size(), (c + 1) * kNodeChunk));
      } else {
        BlockProductAt(l, t - vertexChunks - chainChunks);
      }
    });
    endsSet = true;
    if (sigmaOut) *sigmaOut = ScatterAndSigma(true);
    else Scatter(true);
  }

  /// The products of the chains [begin, end) into their slots and spare entries.
  void ChainProducts(std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j) {
      const Chain& c = chains[j];
      const std::int32_t n = c.count;
      double* w = work.data() + c.begin;
      double* p = product.data() + c.begin;
      const double* dB = diagB.data() + c.begin;
      const double* op = opChain.data() + c.begin;
      for (std::int32_t k = 0; k < n; ++k) p[k] = dB[k] * w[k];
      const double firstWork = c.first >= 0 ? work[static_cast<std::size_t>(c.first)] : 0;
      const double lastWork = c.last >= 0 ? work[static_cast<std::size_t>(c.last)] : 0;
      endWork[2 * j] = firstWork;
      endWork[2 * j + 1] = lastWork;
      // Position k - 1 then k, positions -1 and n being the spare entries (products from 0).
      double aWork = firstWork, aProduct = 0, aOp = c.opEnd;
      for (std::int32_t k = 0; k <= n; ++k) {
        const double bWork = k < n ? w[k] : lastWork;
        double bProduct = k < n ? p[k] : 0;
        aProduct += aOp * bWork;
        bProduct += aOp * aWork;
        if (k == 0) endProduct[2 * j] = aProduct;
        else p[k - 1] = aProduct;
        aWork = bWork;
        aProduct = bProduct;
        aOp = k < n ? op[k] : 0;
      }
      endProduct[2 * j + 1] = aProduct;
    }
  }

  /// Block i's ring increments from the work.
  void BlockProductAt(const InterfaceLists& l, std::size_t i) {
    SolverBlock& b = *l.blocks[i];
    const std::size_t from = ringStart[i], nr = ringStart[i + 1] - from;
    const std::int32_t* slot = ringSlot.data() + from;
    double* d = ringDelta.data() + from;
    if (packed->Packed(i)) {
      packed->Prefetch(i + 1);
      // The ring values on the stack: only the product reads them.
      double ring[PackedBlockProducts::kMaxEntries];
      for (std::size_t r = 0; r < nr; ++r) {
        ring[r] = slot[r] >= 0 ? work[static_cast<std::size_t>(slot[r])] : 0.0;
        d[r] = 0;
      }
      packed->Product(i, ring, d);
      return;
    }
    double* w = ringWork.data() + from;
    if (i + 1 < l.blocks.size() && !packed->Packed(i + 1)) PrefetchBlockProduct(*l.blocks[i + 1]);
    for (std::size_t r = 0; r < nr; ++r) {
      w[r] = slot[r] >= 0 ? work[static_cast<std::size_t>(slot[r])] : 0.0;
      d[r] = 0;
    }
    BlockProduct(b, w, d);
  }

  double Sigma() const {
    const std::size_t count = sigmaAll ? unknowns : sigma.size();
    return OrderedChunkSum(count, [&](std::size_t begin, std::size_t end) {
      double sum = 0;
      for (std::size_t i = begin; i < end; ++i) {
        const std::size_t k = sigmaAll ? i : static_cast<std::size_t>(sigma[i]);
        sum += (product[k] - residual[k]) * work[k];
      }
      return sum;
    });
  }
};

[[noreturn]] void NonFinite(const char* place) { throw SolverMessage(kMsgNonFinite, place, "NaN or infinity in the solution"); }

/// `workHoldsResidual`: the previous step left every unknown's work equal to its residual.
void PreconditionAndMultiplyImpl(SolverMesh& mesh, const InterfaceLists& l, double& rho, double& sigma,
                                 EquationObserver& observer, bool workHoldsResidual = false) {
  if (!workHoldsResidual)
    ParallelForChunks(l.unknowns.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) l.unknowns[k]->work = l.unknowns[k]->residual;
    });
  rho = ApplyPreconditioner(mesh, l, true);
  sigma = 0;
  if (rho == 0) return;
  MultiplyOperator(mesh, l, observer);
  sigma = OrderedChunkSum(l.sigmaNodes.size(), [&](std::size_t begin, std::size_t end) {
    double sum = 0;
    for (std::size_t k = begin; k < end; ++k) {
      const ChainNode* n = l.sigmaNodes[k];
      sum += (n->product - n->residual) * n->work;
    }
    return sum;
  });
}

/// The interior loads' share of the interface products (the start of BeginImpl).
void BeginLoads(SolverMesh& mesh, const InterfaceLists& l, EquationObserver& observer) {
  for (const auto& g : mesh.groups) MoveGroupLoads(*g);
  observer.CheckCancel();
  ForBlocksThenScatter(l, [](SolverBlock& b) {
    SparseFactor& f = b.factor;
    const std::size_t n = f.nodes.size();
    for (std::size_t k = 0; k < n; ++k) f.scratch[k] = f.nodes[k]->load;
    SolveScratch(f);
    std::fill(b.ringDelta.begin(), b.ringDelta.end(), 0.0);
    const double* x = f.scratch.data();
    for (const BoundaryInnerCoupling& r : b.boundaryInner) b.ringDelta[static_cast<std::size_t>(r.ringEntry)] -= r.coupling * x[r.inner];
  });
  GatherTiedProducts(l);
  for (const auto& g : mesh.groups) RestrictGroupProducts(*g);
}

double BeginImpl(SolverMesh& mesh, const InterfaceLists& l, EquationObserver& observer) {
  BeginLoads(mesh, l, observer);
  ParallelForChunks(l.unknowns.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      ChainNode* n = l.unknowns[k];
      n->load = n->load + n->product;
      n->residual = n->load;
      n->prevIterate = 0;
      n->prevResidual = 0;
    }
  });
  double rho = 0, sigma = 0;
  PreconditionAndMultiplyImpl(mesh, l, rho, sigma, observer);
  if (rho == 0) return 0;
  return OrderedChunkSum(l.unknowns.size(), [&](std::size_t begin, std::size_t end) {
    double sum = 0;
    for (std::size_t k = begin; k < end; ++k) {
      ChainNode* n = l.unknowns[k];
      n->residual = n->product - n->residual;
      sum += n->residual * n->residual;
    }
    return sum;
  });
}

/// One step. With `workHoldsResidual` (the solver's own loop) the new residual is also left in
/// work, where the next step starts from it: one pass over the unknowns fewer per step.
double StepImpl(SolverMesh& mesh, const InterfaceLists& l, double& previousRho, double& gamma, EquationObserver& observer,
                bool* workHoldsResidual = nullptr) {
  double rho = 0, sigma = 0;
  PreconditionAndMultiplyImpl(mesh, l, rho, sigma, observer, workHoldsResidual && *workHoldsResidual);
  const bool keep = workHoldsResidual != nullptr;
  if (keep) *workHoldsResidual = false;
  if (rho == 0) return 0;
  const double c = gamma != 0 ? gamma * rho / previousRho : 0.0;
  gamma = sigma / rho + 1 - c;
  const double g = gamma;
  const double sum = OrderedChunkSum(l.unknowns.size(), [&](std::size_t begin, std::size_t end) {
    double part = 0;
    for (std::size_t k = begin; k < end; ++k) {
      ChainNode* n = l.unknowns[k];
      const double y = n->load, v = n->residual;
      const double ynew = y - (v - c * (y - n->prevIterate)) / g;
      const double vnew = v - (n->product - c * (v - n->prevResidual)) / g;
      n->prevIterate = y;
      n->load = ynew;
      n->prevResidual = v;
      n->residual = vnew;
      if (keep) n->work = vnew;
      part += vnew * vnew;
    }
    return part;
  });
  if (keep) *workHoldsResidual = true;
  previousRho = rho;
  return sum;
}

std::size_t CompleteBlocks(const InterfaceLists& l, EquationObserver& observer);

/// Returns CompleteBlocks' count.
std::size_t CompleteImpl(SolverMesh& mesh, const InterfaceLists& l, EquationObserver& observer) {
  ParallelForChunks(l.unknowns.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) l.unknowns[k]->work = l.unknowns[k]->load;
  });
  ApplyPreconditioner(mesh, l, false);
  return CompleteBlocks(l, observer);
}

/// The block inner nodes from the interface solution (the end of CompleteImpl). Returns how
/// many of the blocks' inner values are not finite: each block's are counted right after its
/// solve, while they are in the cache, rather than in a pass of their own over all blocks.
std::size_t CompleteBlocks(const InterfaceLists& l, EquationObserver& observer) {
  observer.CheckCancel();
  std::atomic<std::size_t> nonFinite{0};
  // Interior values only: nothing to add back to the products.
  ParallelForBlocks(l.blocks.size(), [&](std::size_t i) {
    SolverBlock& b = *l.blocks[i];
    GatherRingWork(b);
    SparseFactor& f = b.factor;
    const std::size_t n = f.nodes.size();
    for (std::size_t k = 0; k < n; ++k) f.scratch[k] = f.nodes[k]->load;
    for (const BoundaryInnerCoupling& r : b.boundaryInner)
      f.scratch[static_cast<std::size_t>(r.inner)] -= r.coupling * b.ringWork[static_cast<std::size_t>(r.ringEntry)];
    SolveScratch(f);
    for (std::size_t k = 0; k < n; ++k) f.nodes[k]->work = f.scratch[k];
    std::size_t count = 0;
    for (const NodeCore& node : b.inner) count += !std::isfinite(node.work);
    if (count > 0) nonFinite.fetch_add(count, std::memory_order_relaxed);
  });
  return nonFinite.load(std::memory_order_relaxed);
}

/// PreconditionAndMultiplyImpl, BeginImpl, StepImpl and CompleteImpl on the flat vectors.
void FlatPreconditionAndMultiply(SolverMesh& mesh, const InterfaceLists& l, FlatInterface& f, double& rho, double& sigma,
                                 EquationObserver& observer, bool workHoldsResidual) {
  if (!workHoldsResidual) {
    ParallelForChunks(f.unknowns, [&](std::size_t begin, std::size_t end) {
      std::copy(f.residual.begin() + static_cast<std::ptrdiff_t>(begin), f.residual.begin() + static_cast<std::ptrdiff_t>(end),
                f.work.begin() + static_cast<std::ptrdiff_t>(begin));
    });
    f.chainsReduced = false;
  }
  rho = f.Precondition(mesh, l, true);
  sigma = 0;
  if (rho == 0) return;
  if (f.sigmaAll) {
    f.Multiply(l, observer, &sigma);
  } else {
    f.Multiply(l, observer);
    sigma = f.Sigma();
  }
}

double FlatBegin(SolverMesh& mesh, const InterfaceLists& l, FlatInterface& f, EquationObserver& observer) {
  ParallelForChunks(f.unknowns, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      f.load[k] = f.load[k] + f.product[k];
      f.residual[k] = f.load[k];
      f.prevIterate[k] = 0;
      f.prevResidual[k] = 0;
    }
  });
  double rho = 0, sigma = 0;
  FlatPreconditionAndMultiply(mesh, l, f, rho, sigma, observer, false);
  if (rho == 0) return 0;
  return OrderedChunkSum(f.unknowns, [&](std::size_t begin, std::size_t end) {
    double sum = 0;
    for (std::size_t k = begin; k < end; ++k) {
      f.residual[k] = f.product[k] - f.residual[k];
      sum += f.residual[k] * f.residual[k];
    }
    return sum;
  });
}

double FlatStep(SolverMesh& mesh, const InterfaceLists& l, FlatInterface& f, double& previousRho, double& gamma,
                EquationObserver& observer, bool& workHoldsResidual) {
  double rho = 0, sigma = 0;
  FlatPreconditionAndMultiply(mesh, l, f, rho, sigma, observer, workHoldsResidual);
  workHoldsResidual = false;
  if (rho == 0) return 0;
  const double c = gamma != 0 ? gamma * rho / previousRho : 0.0;
  gamma = sigma / rho + 1 - c;
  const double g = gamma;
  double* load = f.load.data();
  double* residual = f.residual.data();
  double* prevIterate = f.prevIterate.data();
  double* prevResidual = f.prevResidual.data();
  double* work = f.work.data();
  const double* product = f.product.data();
  const bool defer = f.deferIterates;
  const auto update = [&](std::size_t begin, std::size_t end) {
    double part = 0;
    if (defer) {
      for (std::size_t k = begin; k < end; ++k) {
        const double v = residual[k];
        const double vnew = v - (product[k] - c * (v - prevResidual[k])) / g;
        prevResidual[k] = v;
        residual[k] = vnew;
        work[k] = vnew;
        part += vnew * vnew;
      }
      return part;
    }
    for (std::size_t k = begin; k < end; ++k) {
      const double y = load[k], v = residual[k];
      const double ynew = y - (v - c * (y - prevIterate[k])) / g;
      const double vnew = v - (product[k] - c * (v - prevResidual[k])) / g;
      prevIterate[k] = y;
      load[k] = ynew;
      prevResidual[k] = v;
      residual[k] = vnew;
      work[k] = vnew;
      part += vnew * vnew;
    }
    return part;
  };
  double sum = 0;
  const std::size_t chunks = (f.unknowns + kNodeChunk - 1) / kNodeChunk;
  if (chunks <= 1) {
    sum = OrderedChunkSum(f.unknowns, update);
  } else {
    // The next step's chain reduction in the same pass: each chunk reduces the chains within
    // it once its work is written (OrderedChunkSum's chunks and order for the sum); the chains
    // across a chunk's border after. Chains without slots keep the zero ends that every
    // reduction gives them.
    if (f.stepChainStart.empty()) FlatInterface::GroupChainsByChunk(f.chains, chunks, f.stepChainStart, f.stepChain, f.stepCrossing);
    std::vector<double> sums(chunks);
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
      sums[c] = update(c * kNodeChunk, std::min(f.unknowns, (c + 1) * kNodeChunk));
      for (std::size_t i = f.stepChainStart[c]; i < f.stepChainStart[c + 1]; ++i) {
        const std::size_t j = f.stepChain[i];
        f.ReduceChain(f.chains[j], l.chainFirst[j], l.chainLast[j]);
      }
    });
    for (const std::uint32_t j : f.stepCrossing) f.ReduceChain(f.chains[j], l.chainFirst[j], l.chainLast[j]);
    f.chainsReduced = true;
    for (const double part : sums) sum += part;
  }
  if (defer) {
    f.iteratesPending = true;
    f.iterateC = c;
    f.iterateG = g;
  }
  workHoldsResidual = true;
  previousRho = rho;
  return sum;
}

/// Returns CompleteBlocks' count.
std::size_t FlatComplete(SolverMesh& mesh, const InterfaceLists& l, FlatInterface& f, EquationObserver& observer) {
  f.FinishIterates();
  ParallelForChunks(f.unknowns, [&](std::size_t begin, std::size_t end) {
    std::copy(f.load.begin() + static_cast<std::ptrdiff_t>(begin), f.load.begin() + static_cast<std::ptrdiff_t>(end),
              f.work.begin() + static_cast<std::ptrdiff_t>(begin));
  });
  f.chainsReduced = false;
  f.Precondition(mesh, l, false);
  f.CopyOut();
  return CompleteBlocks(l, observer);
}

/// `blockNonFinite`: the count of the blocks' inner values that are not finite (CompleteBlocks).
void CheckFinite(SolverMesh& mesh, const InterfaceLists& l, std::size_t blockNonFinite) {
  // Counted in parallel: the verdict is the same however the work is split.
  const std::size_t bad = OrderedChunkSum(l.unknowns.size(), [&](std::size_t begin, std::size_t end) {
    std::size_t count = 0;
    for (std::size_t k = begin; k < end; ++k) count += !std::isfinite(l.unknowns[k]->work);
    return count;
  }) + blockNonFinite;
  if (bad) NonFinite("SolveLayerEquations");
  (void)mesh;
}

}  // namespace

void ReduceEdgeChain(SolverEdge& edge) {
  if (!EdgeHasChainFactor(edge)) return;
  double s = 0, carry = 0;
  ReduceChainInner(edge, s, carry);
  if (SolverNode* F = edge.First()) F->work -= s;
  if (SolverNode* L = edge.Last()) L->work -= carry;
}

void ExpandEdgeChain(SolverEdge& edge) {
  if (!EdgeHasChainFactor(edge)) return;
  ChainNode* w = edge.inner;
  const std::int32_t n = edge.innerCount;
  const double a = edge.First() ? edge.First()->work : 0.0;
  const double next = edge.Last() ? edge.Last()->work : 0.0;
  if (edge.anchors.empty()) {
    ExpandChainRange(w, n, a, next);
    return;
  }
  std::int32_t begin = 0;
  for (std::size_t r = 0; r <= edge.anchors.size(); ++r) {
    const std::int32_t end = r < edge.anchors.size() ? edge.anchors[r] : n;
    ExpandChainRange(w + begin, end - begin, r == 0 ? a : w[begin - 1].work, r < edge.anchors.size() ? w[end].work : next);
    begin = end + 1;
  }
}

std::int64_t CountInterfaceUnknowns(const SolverMesh& mesh) {
  return static_cast<std::int64_t>(InterfaceLists(const_cast<SolverMesh&>(mesh)).unknowns.size());
}

double BeginInterfaceIteration(SolverMesh& mesh, EquationObserver& observer) {
  FinishVertexSystem(mesh);
  InterfaceLists l(mesh);
  return BeginImpl(mesh, l, observer);
}

double InterfaceIterationStep(SolverMesh& mesh, double& previousRho, double& gamma, EquationObserver& observer) {
  FinishVertexSystem(mesh);
  InterfaceLists l(mesh);
  return StepImpl(mesh, l, previousRho, gamma, observer);
}

void PreconditionAndMultiply(SolverMesh& mesh, double& rho, double& sigma, EquationObserver& observer) {
  FinishVertexSystem(mesh);
  InterfaceLists l(mesh);
  PreconditionAndMultiplyImpl(mesh, l, rho, sigma, observer);
}

void CompleteSolution(SolverMesh& mesh, EquationObserver& observer) {
  FinishVertexSystem(mesh);
  InterfaceLists l(mesh);
  CompleteImpl(mesh, l, observer);
}

int SolveLayerEquations(SolverMesh& mesh, double tolerance, EquationObserver& observer, const EquationLimits& limits) {
  // The block products' records are sized on other threads beside the lists when the flat
  // vectors are likely (no matched groups); this thread's waits inside the lists' parallel
  // loops take none of that work, which would hold up the serial passes between them.
  ProductsAhead ahead;
  std::vector<SolverBlock*> ringBlocks;
  if (mesh.groups.empty() && tbb::this_task_arena::max_concurrency() > 1) {
    WaitBlockFactors(mesh);
    ringBlocks = RingBlocks(mesh);
    ahead.Start(ringBlocks);
  }
  std::optional<InterfaceLists> lists;
  tbb::this_task_arena::isolate([&] { lists.emplace(mesh, false, ringBlocks.empty() ? nullptr : &ringBlocks); });
  InterfaceLists& l = *lists;
  const std::int64_t unknowns = static_cast<std::int64_t>(l.unknowns.size());
  const std::int64_t maxIterations =
      limits.maxIterations > 0 ? limits.maxIterations : std::max<std::int64_t>(2000, std::min<std::int64_t>(2 * unknowns, 50000));
  const std::int64_t window =
      limits.stagnationWindow > 0 ? limits.stagnationWindow : std::max<std::int64_t>(500, std::min<std::int64_t>(unknowns / 4, 20000));

  observer.OnStart();
  // The flat vectors where the system allows; they go back to the node records on the way out.
  std::optional<FlatInterface> flat;
  struct CopyOutOnThrow {
    std::optional<FlatInterface>& flat;
    bool done = false;
    ~CopyOutOnThrow() {
      if (flat && !done) flat->CopyOut();
    }
  } copyOut{flat};
  double r0 = 0;
  // The vertex system may still be factored beside the lists, the vectors and the interior
  // loads, none of which need it.
  if (FlatInterface::Applies(mesh, l)) {
    tbb::this_task_arena::isolate([&] { flat.emplace(mesh, l, true); });
    flat->TakeProducts(ahead, l);
    flat->BeginLoads(l, observer);
    FinishVertexSystem(mesh);
    flat->BindVertexFactor(mesh.vertexFactor);
    flat->BindVertexTree(mesh);
    r0 = FlatBegin(mesh, l, *flat, observer);
  } else {
    ahead.Wait();
    l.GroupRingTerms();
    FinishVertexSystem(mesh);
    r0 = BeginImpl(mesh, l, observer);
  }
  if (!std::isfinite(r0)) NonFinite("SolveLayerEquations");
  const double logTol = std::log(tolerance);
  observer.CheckCancel();
  observer.OnIteration(1, 1, 0.02);
  int k = 2;
  if (r0 != 0) {
    double previousRho = 0, gamma = 0;
    double best = 1;
    std::int64_t bestAt = 1;
    bool workHoldsResidual = false;
    while (true) {
      const double e = (flat ? FlatStep(mesh, l, *flat, previousRho, gamma, observer, workHoldsResidual)
                             : StepImpl(mesh, l, previousRho, gamma, observer, &workHoldsResidual)) /
                       r0;
      if (!std::isfinite(e) || !std::isfinite(gamma)) NonFinite("SolveLayerEquations");
      double g = std::log(e) / logTol;
      if (std::isnan(g) || g < 0.02) g = 0.02;
      if (g > 1) g = 1;
      observer.OnIteration(k, static_cast<int>(k / g), g);
      const int done = k;
      ++k;
      observer.CheckCancel();
      if (!(e > tolerance)) break;
      if (e < best * limits.stagnationFactor) {
        best = e;
        bestAt = done;
      }
      if (done - 1 >= maxIterations)
        throw SolverMessage(kMsgNotConverged, "SolveLayerEquations",
                            "no convergence in " + std::to_string(done - 1) + " iterations");
      if (limits.stagnationWindow >= 0 && done - bestAt > window)
        throw SolverMessage(kMsgNotConverged, "SolveLayerEquations",
                            "residual stagnates after " + std::to_string(done - 1) + " iterations");
    }
  }
  std::size_t blockNonFinite = 0;
  if (flat) {
    blockNonFinite = FlatComplete(mesh, l, *flat, observer);
    copyOut.done = true;
  } else {
    blockNonFinite = CompleteImpl(mesh, l, observer);
  }
  CheckFinite(mesh, l, blockNonFinite);
  observer.OnFinished();
  return k - 2;
}

}  // namespace SolverSpace

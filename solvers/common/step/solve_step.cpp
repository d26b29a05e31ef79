#include "solvers/common/step/solve_step.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "common/problem_kind.h"
#include "core/progress/exception.h"
#include "model/file/model_file_records.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/services/prompt.h"
#include "results/results_file.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/elements/assemble_block.h"
#include "solvers/common/factor/factor.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/mesh/load_solver_mesh.h"
#include "solvers/common/skeleton/coupling_flags.h"
#include "solvers/common/skeleton/results_driver.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/common/skeleton/solver_variant.h"
#include "solvers/common/step/conditions.h"
#include "solvers/common/step/layer_loop.h"
#include "solvers/common/equations/parallel_blocks.h"

namespace SolverSpace {

namespace {

void ReadExact(kv::base::File& file, void* buffer, std::size_t size) { file.ReadExact(buffer, size); }

/// A number of the linked input; one that is not finite marks a damaged file (the linked-input
/// step never writes one, its no-value marker is the most negative float).
float ReadLinkedFloat(kv::base::File& file) {
  float v = 0;
  file.ReadExact(&v, 4);
  if (!std::isfinite(v))
    throw kv::base::ArchiveException(kv::base::ArchiveException::badIndex, file.PathText(), "A linked value is not a number.");
  return v;
}

void Skip(kv::base::File& file, std::uint64_t bytes) {
  if (bytes == 0) return;
  if (file.GetPosition() + bytes > file.GetLength()) kv::base::FileException::ThrowEndOfFile(file.PathText());
  file.Seek(static_cast<std::int64_t>(bytes), kv::base::File::current);
}

float GetFloat(const std::uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
std::int16_t GetShort(const std::uint8_t* p) {
  std::int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void CopyKeepingRing(ChainNode& to, const ChainNode& from) {
  HalfEdge* ring = to.ring;
  to = from;
  to.ring = ring;
}

/// Walks a half-edge ring, bounded by the block's items.
template <class Fn>
void ForEachHalf(HalfEdge* start, std::int64_t bound, Fn&& fn) {
  HalfEdge* h = start;
  std::int64_t steps = 0;
  while (h) {
    if (++steps > bound) ThrowCorruptMesh("LoadBlockMesh", "ring does not close");
    fn(h);
    h = h->next;
    if (h == start) break;
  }
}

bool IsConductorBlock(const SolverBlock& b) {
  return b.conductor != nullptr && (b.flags & (kBlockInduced | kBlockOwnConductor)) != 0;
}

/// The conductor-area rule of one side of an edge; returns what the segment adds to the
/// side's conductor (the caller gives the sign).
double AreaShare(const SolveContext& ctx, const SolverBlock* h, const SolverBlock* k, double u, double ya, double yb,
                 double xa, double xb, const SolverBlock* side) {
  const double v = u / 2;
  double a = v;
  if (ctx.IsAxisymmetric() && ((h && (h->flags & (kBlockOwnConductor | kBlockInverseRadius))) ||
                               (k && (k->flags & (kBlockOwnConductor | kBlockInverseRadius))))) {
    if (yb != ya)
      a = double(std::log(static_cast<float>(yb / ya))) * u / (yb - ya);
    else
      a = xa - xb;
  }
  const std::uint16_t f = side->flags;
  if ((f & kBlockInverseRadius) || ((f & kBlockOwnConductor) && !(f & kBlockInduced))) return a;
  if ((f & kBlockTotalCurrent) && !(f & (kBlockInduced | kBlockOwnConductor))) return v;
  return 0;
}

void AddConductorAreas(SolveContext& ctx, SolverEdge& edge) {
  SolverBlock* h = edge.ends[0].block;
  SolverBlock* k = edge.ends[1].block;
  ConductorRecord* ch = h ? h->conductor : nullptr;
  ConductorRecord* ck = k ? k->conductor : nullptr;
  if (ch == ck) return;
  const bool need = (ch && !(h->flags & kBlockInduced)) || (ck && !(k->flags & kBlockInduced)) ||
                    (h && (h->flags & kBlockInverseRadius)) || (k && (k->flags & kBlockInverseRadius));
  if (!need) return;
  const std::int32_t n = edge.innerCount;
  CopyKeepingRing(edge.inner[-1], *edge.First());
  CopyKeepingRing(edge.inner[n], *edge.Last());
  for (std::int32_t i = 0; i <= n; ++i) {
    const ChainNode& a = edge.inner[i - 1];
    const ChainNode& b = edge.inner[i];
    const double u = double(b.y) * a.x - double(a.y) * b.x;
    if (ch) ch->area += AreaShare(ctx, h, k, u, a.y, b.y, a.x, b.x, h);
    if (ck) ck->area -= AreaShare(ctx, h, k, u, a.y, b.y, a.x, b.x, k);
  }
}

/// Dialog status of the step and the equation solver: 1005, or 1006 in transient problems.
int StatusControl(const SolveContext& ctx) {
  return ctx.IsTransient() ? SolveDialog::kSolverDetailLine : SolveDialog::kStatusLine;
}

void ResetConductorSums(SolveContext& ctx) {
  if (ctx.IsTransient() && !ctx.IsFirstLayer()) {
    for (SolverEdge& e : ctx.mesh.edges) {
      e.ends[0].conductorWeight = e.ends[1].conductorWeight = 0;
      if (e.inner)
        for (std::int32_t i = 0; i < e.innerCount; ++i) e.inner[i].conductorWeight = e.inner[i].otherWeight = 0;
    }
    for (SolverBlock& b : ctx.mesh.blocks)
      if (b.flags >= 0x40)
        for (NodeCore& n : b.inner) n.conductorWeight = 0;
  }
  for (ConductorRecord& c : ctx.conductors) {
    c.weight = 0;
    if ((c.flags & ConductorFlag::kSeparate) && c.label) c.label->inverseWeightSum = 0;
  }
}

void AddConductorWeights(SolveContext& ctx, SolverBlock& block) {
  ConductorRecord* c = block.conductor;
  auto addTo = [&](NodeCore* n, double w) {
    n->conductorWeight = static_cast<float>(n->conductorWeight + w);
    c->weight += w;
  };
  std::int32_t ordinal = 0;
  block.items.ForEach([&](EdgeItem& item) {
    const bool segment = ordinal++ < block.segmentCount;  // one triangle, on the side of half 1
    NodeCore* t = item.half[1].far;
    NodeCore* u = item.half[0].far;
    if (!t || !u) return;
    double w = 0;
    for (int side = segment ? 1 : 0; side < 2; ++side) {
      HalfEdge* next = item.half[side].next;
      if (!next || !next->far) continue;
      const NodeCore* v = next->far;
      const float dxt = t->x - v->x, dyt = t->y - v->y, dxu = u->x - v->x, dyu = u->y - v->y;
      w += std::fabs(dxt * dyu - dxu * dyt);
    }
    addTo(t, ConductivityAtNode(ctx, block, *t) * w / 12);
    addTo(u, ConductivityAtNode(ctx, block, *u) * w / 12);
  });
  if (c->weight == 0 && block.label) RaiseMessageText(kMsgConductorWithoutWeight, std::string(block.label->name));
}

/// Coefficients of a block for the assembly, from its label.
}  // namespace

BlockCoefficients CoefficientsOf(SolveContext& ctx, SolverBlock& block) {
  BlockCoefficients c;
  const BlockLabelRecord& l = *block.label;
  const double t = ctx.CurrentTime();
  c.flags = block.flags;
  c.kx = l.xProperty;
  c.ky = l.yProperty;
  c.sx = l.secondProperty[0];
  c.sy = l.secondProperty[1];
  c.cA = l.coefficientA;
  c.cB = l.coefficientB;
  c.pairNonzero = l.HasConductivity();
  BlockSourceInputs in;
  in.blockFlags = block.flags;
  in.pairNonzero = c.pairNonzero;
  in.circuit = ctx.hasCircuit;
  in.sourceConstant = l.source.DefaultValue();
  in.conductorArea = block.conductor ? block.conductor->area : 0;
  in.ownConductorLabel = (l.flags & BlockLabelFlag::kSeparate) != 0;
  in.conductorWeight = block.conductor ? block.conductor->weight : 0;
  in.inverseWeightSum = l.inverseWeightSum;
  in.axisymmetric = ctx.IsAxisymmetric();
  in.depthFactor = ctx.DepthFactor();
  c.source = ResolveBlockSource(in);
  const BlockLabelRecord* label = &l;
  c.sourceAt = [label, t](double x, double y) { return double(label->source.GetValue(t, x, y, kUnset)); };
  c.conductivityAtMidpoint = [label, t](const NodeCore& a, const NodeCore& b) {
    const double x = (double(a.x) + b.x) / 2, y = (double(a.y) + b.y) / 2;
    return double(label->propertyPair.value.GetValue(t, x, y, label->propertyPair.TemperatureAt(x, y, t)));
  };
  const SolveContext* context = &ctx;
  const SolverBlock* owner = &block;
  c.conductivityAtNode = [context, owner](const NodeCore& n) { return ConductivityAtNode(*context, *owner, n); };
  c.magnetisationAt = [label, t](double x, double y) {
    const std::pair<float, float> v = label->direction.CartesianAt(t, x, y);
    return std::pair<double, double>(v.first, v.second);
  };
  return c;
}

double ConductivityAtNode(const SolveContext& ctx, const SolverBlock& block, const NodeCore& n) {
  if (!block.label || !block.label->HasConductivity()) return 1.0;
  const DataItemPairRO& pair = block.label->propertyPair;
  const double t = ctx.CurrentTime();
  double temperature;
  // Both markers of a node without a temperature (the linked input writes the most negative float).
  if ((ctx.couplingFlags & 0x80) && n.linkedTemperature > kNoLinkedTemperature)
    temperature = n.linkedTemperature;
  else
    temperature = pair.TemperatureAt(n.x, n.y, t);
  double s = pair.value.GetValue(t, n.x, n.y, temperature);
  if (ctx.IsAxisymmetric()) s = n.y != 0 ? s / n.y : 0.0;
  return s;
}

void CheckSolveCancel(SolveContext& ctx) {
  if (!ctx.problem.IsSolving()) throw kv::lib::Exception::Cancelled();
  if (!ctx.dialog.CheckCancel()) return;
  if (ctx.dialog.IsStopRequested()) throw kv::lib::Exception::Cancelled();
  kv::base::Prompt prompt;
  prompt.icon = kv::base::Icon::Warning;
  if (ctx.IsTransient() && ctx.CurrentTime() > ctx.schedule.outputStart) {
    prompt.text = FormatSolverMessage(kMsgStopTransientQuestion, {});
    prompt.buttons = kv::base::Buttons::YesNoCancel;
    const int answer = kv::base::AskPrompt(prompt);
    if (answer == kv::base::IDYES) throw StopKeepingLayers();
    if (answer == kv::base::IDNO) throw kv::lib::Exception::Cancelled();
    return;
  }
  prompt.text = FormatSolverMessage(kMsgStopQuestion, {});
  prompt.buttons = kv::base::Buttons::YesNo;
  if (kv::base::AskPrompt(prompt) == kv::base::IDYES) throw kv::lib::Exception::Cancelled();
}

void ReadLinkedNodeData(SolveContext& ctx, NodeCore& node) {
  const std::uint32_t f = ctx.couplingFlags;
  if (f & ~std::uint32_t{0x10 | 0x40 | 0x80}) node.load = ReadLinkedFloat(ctx.linked);
  if (f & 0x80) node.linkedTemperature = ReadLinkedFloat(ctx.linked);
  const bool laterLayered = ctx.IsTransient() && !ctx.IsFirstLayer() && (f & 0x20);
  if ((f & 0x10) && !laterLayered) {
    const float v = ReadLinkedFloat(ctx.linked);
    if (ctx.freshLayer && ctx.IsFirstLayer() && v != kNoLinkedTemperature) node.value = v;
  }
}

void ReadLinkedLayer(SolveContext& ctx) {
  kv::base::File& f = ctx.linked;
  if (!ctx.linkedHeaderRead) {
    f.SeekToBegin();
    kv::post::ReadResultsFrame(f);
    ctx.linkedHeaderRead = true;
    ctx.linkedPosition = static_cast<std::int64_t>(f.GetPosition());
  } else if (!ctx.freshLayer) {
    f.Seek(ctx.linkedPosition, kv::base::File::begin);
  } else if (ctx.couplingFlags & 0x20) {
    ctx.linkedPosition = static_cast<std::int64_t>(f.GetPosition());
  } else {
    f.Seek(ctx.linkedPosition, kv::base::File::begin);
  }
  if (ctx.couplingFlags & 0x40) {
    for (SolverBlock& b : ctx.mesh.blocks) {
      if (!(b.flags & kBlockUsed)) continue;
      std::int32_t c = 0, d = 0;
      ReadExact(f, &c, 4);
      ReadExact(f, &d, 4);
      // 0: the stored pair follows; 1: values per triangle follow in the assembly pass.
      if (c != 0 && c != 1)
        throw kv::base::ArchiveException(kv::base::ArchiveException::badIndex, f.PathText(), "A linked block is neither linear nor nonlinear.");
      if (c & 1) b.flags |= kBlockPerTriangle; else b.flags &= ~kBlockPerTriangle;
      if (b.label) {
        b.label->flags &= ~BlockLabelFlag::kCurve;
        if (c == 0) {
          // The pair comes as the data files hold it, in the units of the equations.
          for (float& v : b.linkedPair) v = ReadLinkedFloat(f);
          b.label->xProperty = b.linkedPair[0];
          b.label->yProperty = b.linkedPair[1];
          if (d & 1) b.label->flags |= BlockLabelFlag::kPolar; else b.label->flags &= ~BlockLabelFlag::kPolar;
        }
      } else if (c == 0) {
        Skip(f, 8);
      }
    }
  }
  if (ctx.couplingFlags & ~std::uint32_t{0x40})
    for (SolverNode& n : ctx.mesh.nodes)
      if (n.flags & kNodeUsed) ReadLinkedNodeData(ctx, n);
}

namespace {

/// Reads an edge's inner nodes from its 8 bytes per node; they are fixed on a potential edge.
void DecodeEdgeNodes(const SolveContext& ctx, SolverEdge& edge, const std::uint8_t* p) {
  const bool first = !ctx.firstLayerDone;
  const std::int32_t n = edge.innerCount;
  if (!edge.inner) edge.AllocateInner(n);
  for (std::int32_t i = 0; i < n; ++i) {
    ChainNode& node = edge.inner[i];
    if (!first) {
      node.diagA = node.diagB = node.load = 0;
      node.auxChain = node.opChain = node.firstEndFill = node.product = 0;
    }
    node.x = GetFloat(p + 8u * static_cast<std::size_t>(i));
    node.y = GetFloat(p + 8u * static_cast<std::size_t>(i) + 4);
    if (!ModelSpace::IsModelPoint(node.x, node.y)) ThrowCorruptMesh("LoadEdgeNodes", "inner node outside the model's range");
    if (ctx.IsAxisymmetric() && node.y < 0) RaiseMessage(kMsgBelowAxis);
    node.fixed = (edge.flags & kEdgePotential) ? 1 : 0;
  }
}

}  // namespace

void LoadEdgeNodes(SolveContext& ctx, kv::base::File& model) {
  const bool first = !ctx.firstLayerDone;
  const bool readLinked = ctx.couplingFlags & ~std::uint32_t{0x40};
  std::vector<SolverEdge>& edges = ctx.mesh.edges;
  // The edges' nodes follow each other in the file: when the file holds them all, every run
  // of edges reads its own part at its offset and decodes it in parallel (so the copying is
  // shared out), each edge's failure kept to be raised in edge order by the pass below, as
  // the edge-by-edge reading raised it.
  std::vector<std::size_t> start(edges.size() + 1, 0);
  for (std::size_t k = 0; k < edges.size(); ++k)
    start[k + 1] = start[k] + 8u * static_cast<std::size_t>(std::max<std::int32_t>(edges[k].innerCount, 0));
  std::vector<std::exception_ptr> failure;
  const std::uint64_t base = model.GetPosition();
  const bool whole = base + start.back() <= model.GetLength();
  if (whole) {
    failure.resize(edges.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, edges.size(), 256), [&](const tbb::blocked_range<std::size_t>& r) {
      const std::size_t from = start[r.begin()], size = start[r.end()] - from;
      const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);  // read over whole
      if (size != 0) model.ReadExactAt(base + from, bytes.get(), size);
      for (std::size_t k = r.begin(); k != r.end(); ++k) {
        if (!(edges[k].flags & kEdgeUsed)) continue;
        try {
          DecodeEdgeNodes(ctx, edges[k], bytes.get() + (start[k] - from));
        } catch (...) {
          failure[k] = std::current_exception();
        }
      }
    });
    model.Seek(static_cast<std::int64_t>(base + start.back()), kv::base::File::begin);
  }
  std::vector<std::uint8_t> buffer;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    SolverEdge& edge = edges[k];
    const std::int32_t n = edge.innerCount;
    if (!(edge.flags & kEdgeUsed)) {
      if (!whole) Skip(model, 8ull * static_cast<std::uint64_t>(n > 0 ? n : 0));
      continue;
    }
    if (whole) {
      if (failure[k]) std::rethrow_exception(failure[k]);
    } else {
      buffer.resize(8u * static_cast<std::size_t>(n > 0 ? n : 0));
      if (n > 0) ReadExact(model, buffer.data(), buffer.size());
      DecodeEdgeNodes(ctx, edge, buffer.data());
    }
    if (ctx.IsFirstLayer() && ctx.freshLayer && ctx.initialValue.IsSet())
      ctx.initialValue.ApplyToNodes(edge.inner, n);
    if (readLinked)
      for (std::int32_t i = 0; i < n; ++i) ReadLinkedNodeData(ctx, edge.inner[i]);
    if (edge.flags & kEdgePotential) {
      if (ctx.variant && ctx.variant->setEdgeFixedValues) ctx.variant->setEdgeFixedValues(ctx, edge);
      else SetEdgeFixedValues(ctx, edge);
    }
    if (first && ctx.freshLayer) AddConductorAreas(ctx, edge);
  }
}

void GatherBlockBoundary(SolveContext&, SolverBlock& block, bool allocate) {
  if (block.ring.size() != static_cast<std::size_t>(block.segmentCount))
    block.ring.assign(static_cast<std::size_t>(block.segmentCount), ChainNode{});
  std::int32_t k = 0;
  const EdgeEnd* current = nullptr;
  ForEachBoundaryNode(block, [&](ChainNode* node, EdgeEnd* end, std::int32_t i) {
    ChainNode& entry = block.ring[static_cast<std::size_t>(k)];
    SolverEdge& edge = *end->edge;
    const std::int32_t n = edge.innerCount;
    if (i < 0) {
      current = end;
      CopyKeepingRing(entry, *node);
      entry.conductorWeight = end->conductorWeight;
      if (end->side == 0) {
        entry.auxChain = edge.auxCoupling;
        entry.opChain = edge.opEndCoupling;
      } else if (n > 0) {
        entry.auxChain = edge.inner[n - 1].auxChain;
        entry.opChain = edge.inner[n - 1].opChain;
      } else {
        entry.auxChain = edge.auxCoupling;
        entry.opChain = edge.opEndCoupling;
      }
    } else {
      CopyKeepingRing(entry, *node);
      if (current->side == 1) {
        std::swap(entry.conductorWeight, entry.otherWeight);
        if (i > 0) {
          entry.auxChain = edge.inner[i - 1].auxChain;
          entry.opChain = edge.inner[i - 1].opChain;
        } else {
          entry.auxChain = edge.auxCoupling;
          entry.opChain = edge.opEndCoupling;
        }
      }
    }
    ++k;
  });
  if (allocate) AllocateSegmentItems(block);
}

void AllocateSegmentItems(SolverBlock& block) {
  if (block.ring.size() != static_cast<std::size_t>(block.segmentCount))
    block.ring.assign(static_cast<std::size_t>(block.segmentCount), ChainNode{});
  // One chunk of exactly the block's edge items: every block holds its items from the first
  // block pass to its assembly, so fixed large chunks would multiply the memory of small blocks.
  if (block.items.Count() == 0)
    block.items = SolverPool<EdgeItem>(static_cast<std::size_t>(std::max<std::int32_t>(block.itemCount, 1)));
  const std::int32_t s = block.segmentCount;
  for (std::int32_t j = 0; j < s; ++j) {
    EdgeItem* item = block.items.Alloc();
    item->half[0].side = 0;
    item->half[1].side = 1;
    item->half[0].far = &block.ring[static_cast<std::size_t>((j + 1) % s)];
    item->half[1].far = &block.ring[static_cast<std::size_t>(j)];
    block.ring[static_cast<std::size_t>(j)].ring = &item->half[0];
  }
}

void ScatterBlockBoundary(SolveContext&, SolverBlock& block) {
  std::int32_t k = 0;
  const EdgeEnd* current = nullptr;
  ForEachBoundaryNode(block, [&](ChainNode* node, EdgeEnd* end, std::int32_t i) {
    const ChainNode& entry = block.ring[static_cast<std::size_t>(k)];
    SolverEdge& edge = *end->edge;
    const std::int32_t n = edge.innerCount;
    if (i < 0) {
      current = end;
      end->conductorWeight = entry.conductorWeight;
      if (!node->fixed) {
        const double aux = node->auxChain, op = node->opChain;
        CopyKeepingRing(*node, entry);
        node->auxChain = aux;
        node->opChain = op;
      }
      if (end->side == 0 || n == 0) {
        edge.auxCoupling = entry.auxChain;
        edge.opEndCoupling = entry.opChain;
      } else {
        edge.inner[n - 1].auxChain = entry.auxChain;
        edge.inner[n - 1].opChain = entry.opChain;
      }
    } else if (current->side == 0) {
      CopyKeepingRing(*node, entry);
    } else {
      const double aux = node->auxChain, op = node->opChain;
      CopyKeepingRing(*node, entry);
      std::swap(node->conductorWeight, node->otherWeight);
      node->auxChain = aux;
      node->opChain = op;
      if (i > 0) {
        edge.inner[i - 1].auxChain = entry.auxChain;
        edge.inner[i - 1].opChain = entry.opChain;
      } else {
        edge.auxCoupling = entry.auxChain;
        edge.opEndCoupling = entry.opChain;
      }
    }
    ++k;
  });
}

std::size_t BlockMeshBytes(const SolverBlock& block) {
  return 4u * static_cast<std::size_t>(block.itemCount) + 10u * static_cast<std::size_t>(block.innerCount);
}

void LoadBlockMesh(SolveContext& ctx, SolverBlock& block, kv::base::File& model) {
  const std::size_t bytes = BlockMeshBytes(block);
  std::vector<std::uint8_t> buffer(bytes);
  if (bytes) ReadExact(model, buffer.data(), bytes);
  DecodeBlockMesh(ctx, block, buffer.data());
  FillBlockInnerValues(ctx, block);
}

void DecodeBlockMesh(const SolveContext& ctx, SolverBlock& block, const std::uint8_t* p) {
  const bool first = !ctx.firstLayerDone;
  if (block.inner.size() != static_cast<std::size_t>(block.innerCount))
    block.inner.assign(static_cast<std::size_t>(block.innerCount), NodeCore{});
  std::vector<EdgeItem*> items;
  items.reserve(static_cast<std::size_t>(block.itemCount));
  block.items.ForEach([&](EdgeItem& item) { items.push_back(&item); });
  if (items.size() != static_cast<std::size_t>(block.segmentCount)) ThrowCorruptMesh("LoadBlockMesh", "segments");
  for (std::int32_t j = block.segmentCount; j < block.itemCount; ++j) items.push_back(block.items.Alloc());
  for (EdgeItem* item : items) {
    item->half[0].side = 0;
    item->half[1].side = 1;
    item->half[0].next = HalfEdgeAt(items, GetShort(p));
    item->half[1].next = HalfEdgeAt(items, GetShort(p + 2));
    p += 4;
  }
  const std::int64_t bound = 2 * static_cast<std::int64_t>(block.itemCount) + 1;
  for (NodeCore& n : block.inner) {
    if (!first) n.diagA = n.work = n.load = 0;
    n.x = GetFloat(p);
    n.y = GetFloat(p + 4);
    if (!ModelSpace::IsModelPoint(n.x, n.y)) ThrowCorruptMesh("LoadBlockMesh", "inner node outside the model's range");
    n.ring = HalfEdgeAt(items, GetShort(p + 8));
    p += 10;
    if (ctx.IsAxisymmetric() && n.y < 0) RaiseMessage(kMsgBelowAxis);
    ForEachHalf(n.ring, bound, [&](HalfEdge* h) { TwinOf(h)->far = &n; });
  }
  for (ChainNode& entry : block.ring) ForEachHalf(entry.ring, bound, [&](HalfEdge* h) { TwinOf(h)->far = &entry; });
  ValidateBlockRings(block);
}

void FillBlockInnerValues(SolveContext& ctx, SolverBlock& block) {
  if (ctx.IsFirstLayer() && ctx.freshLayer && ctx.initialValue.IsSet() && !block.inner.empty())
    ctx.initialValue.ApplyToNodes(block.inner.data(), block.innerCount);
  if (ctx.couplingFlags & ~std::uint32_t{0x40})
    for (NodeCore& n : block.inner) ReadLinkedNodeData(ctx, n);
}

namespace {

/// Whether a block's assembly reads only its own records and constant coefficients (no
/// callbacks, which may evaluate formulas, whose variables are per thread; no linked input).
bool AssemblesOnAnyThread(const SolveContext& ctx, const AssemblyContext& actx, const BlockCoefficients& coef) {
  if (ctx.variant && ctx.variant->assembleBlock) return false;
  if (ctx.couplingFlags || actx.transient) return false;
  if (coef.flags & (kBlockPerTriangle | kBlockMagnetisation)) return false;
  const SourceMode mode = (coef.flags & kBlockSource) ? coef.source.mode : SourceMode::None;
  return mode == SourceMode::None || mode == SourceMode::Uniform;
}

/// Every block's assembly coefficients, in runs of kRun blocks each sized by one task: one array
/// of them all would take its fresh pages on one thread.
class BlockCoefficientRuns {
public:
  static constexpr std::size_t kRun = 256;
  explicit BlockCoefficientRuns(std::size_t blocks) : blocks_(blocks), runs_((blocks + kRun - 1) / kRun) {}
  std::size_t Runs() const { return runs_.size(); }
  /// Sizes run r (blocks r * kRun on) and gives its slots.
  std::span<BlockCoefficients> Run(std::size_t r) {
    runs_[r].resize(std::min(kRun, blocks_ - r * kRun));
    return runs_[r];
  }
  BlockCoefficients& operator[](std::size_t block) { return runs_[block / kRun][block % kRun]; }

private:
  std::size_t blocks_;
  std::vector<std::vector<BlockCoefficients>> runs_;
};

/// Whether every used block's coefficients may be made on any thread, and are worth making
/// before the blocks are known to go level by level: no block formula to evaluate (a source's
/// value at the label's own context), and an assembly that may go level by level at all.
bool CoefficientsOnAnyThread(const SolveContext& ctx, const AssemblyContext& actx) {
  if ((ctx.variant && ctx.variant->assembleBlock) || ctx.couplingFlags || actx.transient) return false;
  return std::all_of(ctx.mesh.blocks.begin(), ctx.mesh.blocks.end(), [](const SolverBlock& b) {
    return !(b.flags & kBlockUsed) || (b.label && !b.label->source.IsFormula());
  });
}

/// The used blocks in levels: a block's level is one more than the highest level of the earlier
/// blocks that share a boundary node or edge with it. Blocks of one level share nothing, and
/// every shared record meets its blocks in block order, so assembling level by level, the
/// blocks of a level in parallel, adds exactly what the serial pass adds. An edge's inner
/// nodes meet the same blocks as the edge, so the vertices and edges decide; their last levels
/// are kept in arrays by record number.
std::vector<std::vector<SolverBlock*>> AssemblyLevels(SolverMesh& mesh) {
  constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<std::size_t> nodeLevel(mesh.nodes.size(), kNone), edgeLevel(mesh.edges.size(), kNone);
  std::vector<std::vector<SolverBlock*>> levels;
  std::vector<std::size_t*> slots;
  const auto slotOf = [](auto& records, std::vector<std::size_t>& last, const auto* record) {
    const auto index = record - records.data();
    if (index < 0 || static_cast<std::size_t>(index) >= records.size())
      ThrowCorruptMesh("AssemblyLevels", "boundary record outside the mesh");
    return &last[static_cast<std::size_t>(index)];
  };
  for (SolverBlock& block : mesh.blocks) {
    if (!(block.flags & kBlockUsed)) continue;
    slots.clear();
    ForEachBoundaryNode(block, [&](ChainNode* node, EdgeEnd* end, std::int32_t inner) {
      if (inner >= 0) return;
      slots.push_back(slotOf(mesh.nodes, nodeLevel, static_cast<SolverNode*>(node)));
      slots.push_back(slotOf(mesh.edges, edgeLevel, end->edge));
    });
    std::size_t level = 0;
    for (const std::size_t* k : slots)
      if (*k != kNone) level = std::max(level, *k + 1);
    for (std::size_t* k : slots) *k = level;
    if (levels.size() <= level) levels.resize(level + 1);
    levels[level].push_back(&block);
  }
  return levels;
}

/// AssemblyLevels made on another thread while the blocks' meshes are decoded: it reads only
/// the boundary walks (edge ends, edges), which the decoding does not touch. Taken when the
/// assembly goes level by level; a failure is raised then, where the levels were made before.
struct LevelsAhead {
  tbb::task_group group;
  std::vector<std::vector<SolverBlock*>> levels;
  std::exception_ptr error;
  bool started = false;

  void Start(SolverMesh& mesh) {
    started = true;
    group.run([this, &mesh] {
      try {
        levels = AssemblyLevels(mesh);
      } catch (...) {
        error = std::current_exception();
      }
    });
  }
  void Wait() {
    if (started) group.wait();
  }
  /// The levels, made again when the walks may have changed since (matched groups).
  std::vector<std::vector<SolverBlock*>> Take(SolverMesh& mesh) {
    Wait();
    if (!started || !mesh.groups.empty()) return AssemblyLevels(mesh);
    started = false;
    if (error) std::rethrow_exception(error);
    return std::move(levels);
  }
  ~LevelsAhead() { Wait(); }
};

bool IsChainedEdge(const SolverEdge& e) {
  return (e.flags & kEdgeUsed) && !(e.flags & (kEdgePotential | kEdgeTied | kEdgeMatched));
}

/// The edges' diagonal exchange, conditions and chain factors edge by edge side by side
/// (ApplyEdgeConditionsSideBySide), the end pivots lowered after in edge order. False, with
/// nothing done, for a mesh whose edges must go one by one.
bool EdgesSideBySide(SolveContext& ctx, SolverMesh& mesh) {
  if ((ctx.variant && ctx.variant->applyEdgeConditions) || !mesh.groups.empty()) return false;
  std::vector<ChainEndPivots> ends(mesh.edges.size());
  const bool done = ApplyEdgeConditionsSideBySide(
      ctx, mesh,
      [](std::size_t, SolverEdge& e) {
        for (std::int32_t i = 0; i < e.innerCount; ++i) std::swap(e.inner[i].diagA, e.inner[i].diagB);
      },
      [&ends](std::size_t k, SolverEdge& e) {
        if (!IsChainedEdge(e)) return;
        SetChainAnchors(e);
        ends[k] = FactorEdgeChainInner(e);
      });
  if (!done) return false;
  for (std::size_t k = 0; k < mesh.edges.size(); ++k)
    if (IsChainedEdge(mesh.edges[k])) LowerChainEndPivots(mesh.edges[k], ends[k]);
  return true;
}

}  // namespace

void SolveStep(SolveContext& ctx, kv::base::File& model) {
  const bool initialOutput = ctx.WritesInitialLayer();
  const bool first = !ctx.firstLayerDone;
  SolverMesh& mesh = ctx.mesh;
  if (!first) {
    for (SolverNode& n : mesh.nodes)
      if (n.flags & kNodeUsed) n.diagA = n.diagB = n.load = n.product = 0;
    for (SolverEdge& e : mesh.edges)
      if (e.flags & kEdgeUsed) e.auxCoupling = e.opEndCoupling = 0;
  }
  if (ctx.IsFirstLayer() && ctx.freshLayer && ctx.initialValue.IsSet())
    for (SolverNode& n : mesh.nodes)
      if (n.flags & kNodeUsed) ctx.initialValue.ApplyToNode(n);
  if (ctx.couplingFlags) ReadLinkedLayer(ctx);
  LoadEdgeNodes(ctx, model);

  ctx.dialog.SetProgress(0, SolveDialog::kSimpleBar);
  if (ctx.freshLayer) ResetConductorSums(ctx);
  LevelsAhead levelsAhead;
  {
    // The blocks' meshes follow each other in the file: every block reads its own part at its
    // offset and decodes it (its items, rings and inner nodes) in parallel, so the copying and
    // the fresh pages it lands in are shared out; the steps that read shared nodes, formulas or
    // the linked input follow block by block in order.
    std::vector<std::size_t> start(mesh.blocks.size() + 1, 0);
    for (std::size_t i = 0; i < mesh.blocks.size(); ++i) start[i + 1] = start[i] + BlockMeshBytes(mesh.blocks[i]);
    const std::size_t total = start.back();
    const std::uint64_t base = model.GetPosition();
    if (base + total > model.GetLength()) kv::base::FileException::ThrowEndOfFile(model.PathText());
    model.Seek(static_cast<std::int64_t>(base + total), kv::base::File::begin);
    CheckSolveCancel(ctx);
    std::vector<SolverBlock*> used;
    for (SolverBlock& block : mesh.blocks)
      if (block.flags & kBlockUsed) used.push_back(&block);
    // The assembly's levels beside the decoding when it is likely to go level by level.
    if (mesh.blocks.size() > 1 && !(ctx.variant && ctx.variant->assembleBlock) && !ctx.couplingFlags && !ctx.IsTransient())
      levelsAhead.Start(mesh);
    ParallelForBlocks(used.size(), [&](std::size_t k) {
      SolverBlock& block = *used[k];
      const std::size_t i = static_cast<std::size_t>(&block - mesh.blocks.data());
      // Not cleared first: every byte is read over.
      const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(start[i + 1] - start[i]);
      if (start[i + 1] > start[i]) model.ReadExactAt(base + start[i], bytes.get(), start[i + 1] - start[i]);
      AllocateSegmentItems(block);
      DecodeBlockMesh(ctx, block, bytes.get());
    });
    levelsAhead.Wait();
    // Only blocks with initial values, linked input or conductor weights need this pass: for
    // the others gathering and scattering the boundary changes nothing that the assembly does
    // not gather and scatter again in the same block order.
    const bool fillsInner = (ctx.IsFirstLayer() && ctx.freshLayer && ctx.initialValue.IsSet()) || (ctx.couplingFlags & ~std::uint32_t{0x40});
    CheckSolveCancel(ctx);
    for (SolverBlock* block : used) {
      const bool weights = ctx.freshLayer && IsConductorBlock(*block);
      if (!weights && !fillsInner) continue;
      CheckSolveCancel(ctx);
      GatherBlockBoundary(ctx, *block, false);
      FillBlockInnerValues(ctx, *block);
      if (weights) AddConductorWeights(ctx, *block);
      ScatterBlockBoundary(ctx, *block);
    }
  }
  if (ctx.freshLayer)
    for (ConductorRecord& c : ctx.conductors)
      if ((c.flags & ConductorFlag::kSeparate) && c.label && c.weight != 0) c.label->inverseWeightSum += 1 / c.weight;
  if (ctx.IsTransient() && ctx.schedule.computationStep <= 0 && ctx.CurrentTime() == 0) {
    const double d = ctx.variant && ctx.variant->chooseTimeStep ? ctx.variant->chooseTimeStep(ctx) : ChooseTimeStep(ctx);
    AdvanceTime(ctx, d);
  }
  BuildMatchedGroups(ctx);

  AssemblyContext actx;
  actx.kind = ctx.Kind();
  actx.axisymmetric = ctx.IsAxisymmetric();
  actx.transient = ctx.IsTransient();
  actx.dt = ctx.TimeStep();
  actx.time = ctx.CurrentTime();
  actx.couplingFlags = ctx.couplingFlags;
  const int control = StatusControl(ctx);
  const SolveDialog::Bar bar = ctx.IsTransient() ? SolveDialog::kStepBar : SolveDialog::kSimpleBar;
  const std::size_t blockCount = mesh.blocks.size();
  // Blocks share their boundary nodes: they are assembled in block order, or level by level
  // when every block's assembly is its own (the same sums). Each interior factorisation reads
  // the block's graph, releases its edge items and eliminates in the background until the
  // vertex factor waits for it.
  bool levelled = blockCount > 1;
  BlockCoefficientRuns coefficients(levelled ? blockCount : 0);
  // The runs are sized in parallel; without a formula to evaluate (formulas are evaluated on this
  // thread) their coefficients are made there too, else in block order below. Either way the
  // blocks go level by level when every used block may be assembled on any thread.
  const bool anyThread = levelled && CoefficientsOnAnyThread(ctx, actx);
  ParallelForBlocks(coefficients.Runs(), [&](std::size_t r) {
    const std::span<BlockCoefficients> run = coefficients.Run(r);
    if (!anyThread) return;
    const std::size_t first = r * BlockCoefficientRuns::kRun;
    for (std::size_t k = 0; k < run.size(); ++k)
      if (mesh.blocks[first + k].flags & kBlockUsed) run[k] = CoefficientsOf(ctx, mesh.blocks[first + k]);
  });
  for (std::size_t i = 0; i < blockCount && levelled; ++i) {
    SolverBlock& block = mesh.blocks[i];
    if (!(block.flags & kBlockUsed)) continue;
    if (!anyThread) coefficients[i] = CoefficientsOf(ctx, block);
    levelled = AssemblesOnAnyThread(ctx, actx, coefficients[i]);
  }
  if (levelled) {
    const std::vector<std::vector<SolverBlock*>> levels = levelsAhead.Take(mesh);
    std::size_t used = 0, done = 0;
    for (const auto& level : levels) used += level.size();
    for (const std::vector<SolverBlock*>& level : levels) {
      CheckSolveCancel(ctx);
      ParallelForBlocks(level.size(), [&](std::size_t k) {
        SolverBlock& block = *level[k];
        GatherBlockBoundary(ctx, block, false);
        AssembleBlock(actx, coefficients[static_cast<std::size_t>(&block - mesh.blocks.data())], block);
        EliminateFixedBoundaryValues(block);
        ScatterBlockBoundary(ctx, block);
        DetachBlockBoundary(block);
      });
      for (SolverBlock* block : level) FactorBlockInteriorReleasingItems(*block);
      done += level.size();
      ctx.dialog.SetControlStatus(control, static_cast<unsigned>(kMsgAssembling), static_cast<int>(100 * done / used), '%');
      ctx.dialog.SetProgress(static_cast<int>(double(done) / double(used) * 100 + 0.5), bar);
      ctx.dialog.SetPhase(3);
    }
  }
  for (std::size_t i = 0; i < blockCount && !levelled; ++i) {
    SolverBlock& block = mesh.blocks[i];
    if (block.flags & kBlockUsed) {
      CheckSolveCancel(ctx);
      GatherBlockBoundary(ctx, block, false);
      if (ctx.variant && ctx.variant->assembleBlock) {
        ctx.variant->assembleBlock(ctx, block);
      } else {
        // A nonlinear block of a linked permeability source: its reluctivity per triangle
        // follows in the linked input, block by block in this pass's order.
        const bool imported = (ctx.couplingFlags & Coupling::kBlockMaterial) && (block.flags & kBlockPerTriangle) && ctx.Kind() != ProblemKind::DcConduction;
        if (imported) ReadBlockElementTable(block, ctx.linked);
        AssembleBlock(actx, CoefficientsOf(ctx, block), block);
        if (imported) ReleaseBlockElementTable(block);
        EliminateFixedBoundaryValues(block);
      }
      ScatterBlockBoundary(ctx, block);
      DetachBlockBoundary(block);
      FactorBlockInteriorReleasingItems(block);
    }
    const int percent = static_cast<int>(100 * (i + 1) / blockCount);
    ctx.dialog.SetControlStatus(control, static_cast<unsigned>(kMsgAssembling), percent, '%');
    ctx.dialog.SetProgress(static_cast<int>(double(i + 1) / double(blockCount) * 100 + 0.5), bar);
    ctx.dialog.SetPhase(3);
  }
  ctx.dialog.SetControlStatus(control, static_cast<unsigned>(kMsgFactorising));
  ctx.dialog.SetPhase(4);
  // The diagonals are exchanged record by record in parallel (each edge's inner nodes are its
  // own). The edges' conditions and chain factors go side by side where they allow; otherwise
  // the conditions, which copy the end vertices in and out and may evaluate formulas, follow in
  // edge order on this thread, then the chains side by side.
  ParallelForChunks(mesh.nodes.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k)
      if (mesh.nodes[k].flags & kNodeUsed) std::swap(mesh.nodes[k].diagA, mesh.nodes[k].diagB);
  });
  if (!EdgesSideBySide(ctx, mesh)) {
    ParallelForChunks(mesh.edges.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        SolverEdge& e = mesh.edges[k];
        if (!(e.flags & kEdgeUsed)) continue;
        for (std::int32_t i = 0; i < e.innerCount; ++i) std::swap(e.inner[i].diagA, e.inner[i].diagB);
      }
    });
    for (SolverEdge& e : mesh.edges) {
      if (!(e.flags & kEdgeUsed)) continue;
      if (ctx.variant && ctx.variant->applyEdgeConditions) ctx.variant->applyEdgeConditions(ctx, e);
      else ApplyEdgeConditions(ctx, e);
    }
    for (auto& group : mesh.groups) CoupleMatchedGroup(ctx, *group);
    // What each chain takes from its end vertices' pivots, in edge order.
    std::vector<SolverEdge*> chained;
    for (SolverEdge& e : mesh.edges)
      if (IsChainedEdge(e)) chained.push_back(&e);
    std::vector<ChainEndPivots> ends(chained.size());
    ParallelForBlocks(chained.size(), [&](std::size_t k) {  // a failure: the first in edge order
      SetChainAnchors(*chained[k]);
      ends[k] = FactorEdgeChainInner(*chained[k]);
    });
    for (std::size_t k = 0; k < chained.size(); ++k) LowerChainEndPivots(*chained[k], ends[k]);
  }
  for (SolverNode& n : mesh.nodes) {
    if (!(n.flags & kNodeUsed)) continue;
    if (n.fixed || (n.flags & kNodePointLoad)) ApplyVertexConditions(ctx, n);
    if ((n.flags & kNodeDependent) && n.joinTarget) {
      n.joinTarget->diagA += n.diagA;
      n.diagA = 0;
    }
  }
  for (SolverNode& n : mesh.nodes)
    if ((n.flags & kNodeUsed) && (n.flags & kNodeTied)) n.flags |= kNodeRepresentative;
  for (SolverEdge& e : mesh.edges)
    if ((e.flags & kEdgeUsed) && (e.flags & kEdgeTied)) e.flags &= ~kEdgeJoined;
  for (SolverNode& n : mesh.nodes)
    if ((n.flags & kNodeUsed) && (n.flags & kNodeTied) && (n.flags & kNodeRepresentative)) TieVertexGroup(ctx, n);
  CheckSolveCancel(ctx);
  // The vertex system is eliminated on another thread while the equation solver gets ready;
  // it finishes it (and raises its failure) before the first use of the factor.
  BeginVertexSystem(mesh);
  if (initialOutput) {
    FinishVertexSystem(mesh);
    WriteInitialLayer(ctx);
  }
  ctx.firstLayerDone = true;
}

}  // namespace SolverSpace

/*
 * Turns a contour on a plane or a chain of model edges into an ordered list of field samples.
 * sample() drops the previous result, then follows one of two ways: samplingLine() places points
 * on the contour and probePoints() interpolates the grids there, or sampleEdges() reads the
 * solution at mesh nodes. Either way may record the distances itself and tell so through
 * distancesSet_; otherwise sample() sums them afterwards. pathLength() and, for edges,
 * segmentLength() read what the last sample() left, so they need that call first.
 */
#include "plot3d/probe/path_probe.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <vtkCellData.h>
#include <vtkCellDataToPointData.h>
#include <vtkCompositeDataProbeFilter.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkCellArray.h>

#include "geom3d/model/hyper_model.h"
#include "plot3d/context/plot_context.h"
#include "plot3d/present/plane_sections.h"

namespace kv::plot3d {

namespace {

double distance(const Point3& a, const Point3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

// The sample's k is already divided by the field scale, so the components that are products with k
// take the scale to restore physical units, while 9 returns k as stored. For k = 2, gradient (3,
// 0, 4) and scale 10, component 1 gives 5, component 5 gives 100 and component 6 gives 60.
double value(const PathSample& s, int component, double scale) {
  const double g = std::sqrt(s.gx * s.gx + s.gy * s.gy + s.gz * s.gz);
  switch (component) {
    case 0: return s.u;
    case 1: return g;
    case 2: return s.gx;
    case 3: return s.gy;
    case 4: return s.gz;
    case 5: return s.k * g * scale;
    case 6: return s.k * s.gx * scale;
    case 7: return s.k * s.gy * scale;
    case 8: return s.k * s.gz * scale;
    case 9: return s.k;
    case 11: return s.x;
    case 12: return s.y;
    case 13: return s.z;
    case 14: return s.distance;
    default: return 0.0;
  }
}

SamplingLine samplingLine(const std::vector<Point3>& contour, const SamplingSettings& settings) {
  SamplingLine out;
  auto line = ContourPolyline(contour).samplingLine(settings, out.distances);
  // A line needs two points; anything less returns both lists empty, which sample() takes as no
  // usable path.
  if (!line->GetPoints() || line->GetPoints()->GetNumberOfPoints() < 2) {
    out.distances.clear();
    return out;
  }
  // Per part by count the line source divides each segment itself.
  line->Update();
  vtkPolyData* polyline = line->GetOutput();
  for (vtkIdType i = 0; i < polyline->GetNumberOfPoints(); ++i) {
    double p[3];
    polyline->GetPoint(i, p);
    out.points.push_back({p[0], p[1], p[2]});
  }
  return out;
}

// Returns one sample per given point in the same order, also for points outside the grids.
// sample() relies on this when it pairs the samples with the distances of the sampling line by
// index.
std::vector<PathSample> PathProbe::probePoints(const std::vector<Point3>& where) const {
  std::vector<PathSample> out;
  auto input = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  for (const auto& p : where) points->InsertNextPoint(p.data());
  input->SetPoints(points);
  // The probe interpolates point arrays, so values stored per cell are first averaged to the
  // points; U, GradU and K can then all be read from the point data of the result.
  vtkNew<vtkCellDataToPointData> toPoints;
  toPoints->SetInputData(context_->domainRegionBlocks());
  toPoints->PassCellDataOff();
  toPoints->Update();
  vtkNew<vtkCompositeDataProbeFilter> probe;
  probe->SetSourceConnection(toPoints->GetOutputPort());
  probe->SetInputData(input);
  probe->SpatialMatchOn();
  probe->ComputeToleranceOn();
  probe->Update();
  vtkDataSet* result = probe->GetOutput();
  vtkPointData* pd = result->GetPointData();
  vtkDataArray* u = pd->GetArray("U");
  vtkDataArray* g = pd->GetArray("GradU");
  vtkDataArray* k = pd->GetArray("K");
  vtkDataArray* valid = pd->GetArray(probe->GetValidPointMaskArrayName());
  for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i) {
    PathSample s;
    double p[3];
    result->GetPoint(i, p);
    s.x = p[0], s.y = p[1], s.z = p[2];
    // A point that no cell holds keeps its position but has zero potential, gradient and k, so it
    // still counts in the path and its length.
    const bool inside = !valid || valid->GetComponent(i, 0) != 0;
    if (inside && u) s.u = u->GetComponent(i, 0);
    if (inside && g) s.gx = g->GetComponent(i, 0), s.gy = g->GetComponent(i, 1), s.gz = g->GetComponent(i, 2);
    if (inside && k) s.k = k->GetComponent(i, 0);
    out.push_back(s);
  }
  return out;
}

// The flag and the samples are reset before any return, so a failed call leaves no samples from an
// earlier path behind.
int PathProbe::sample(const SamplingSettings& settings) {
  samples_.clear();
  distancesSet_ = false;
  if (!context_) return 0;
  int segments = 0;
  if (!onPlane_) {
    segments = sampleEdges(settings);
  } else if (contour_) {
    const std::vector<Point3> contour = contour_->contourPoints();
    const SamplingLine line = samplingLine(contour, settings);
    if (line.points.size() < 2) return 0;
    samples_ = probePoints(line.points);
    if (samples_.size() < 2) samples_.clear();
    // The distances are taken over only if they match the samples one to one; they are empty when
    // sampling per part, and then the sum below applies.
    if (!line.distances.empty() && line.distances.size() == samples_.size()) {
      for (std::size_t i = 0; i < samples_.size(); ++i) samples_[i].distance = line.distances[i];
      distancesSet_ = true;
    }
    segments = static_cast<int>(contour.size()) - 1;
  }
  // Adds up the straight lines between neighbouring samples, starting from the first sample's 0.
  // Samples at x = 0, 3 and 7 on a line get distances 0, 3 and 7.
  if (!distancesSet_)
    for (std::size_t i = 1; i < samples_.size(); ++i)
      samples_[i].distance = samples_[i - 1].distance + distance({samples_[i - 1].x, samples_[i - 1].y, samples_[i - 1].z},
                                                                {samples_[i].x, samples_[i].y, samples_[i].z});
  return segments;
}

namespace {

/// The region whose gradient and coefficient the nodes of a user edge take: from the faces
/// around the edge with a field region beside them, the first of the best rank: a face with a
/// field region on each side of which one is hidden (3, that region), a face on the boundary
/// of the field or beside a single one (2, its region), a face between two shown field
/// regions (1, the first).
RegionEntity* sideRegion(PlotContext& c, const EdgeEntity& edge) {
  RegionEntity* best = nullptr;
  int bestRank = 0;
  for (int f : c.adjacent(edge, 2)) {
    std::vector<RegionEntity*> domain, hidden;
    for (int r : c.adjacent(c.faces[static_cast<std::size_t>(f)], 3)) {
      RegionEntity& region = c.regions[static_cast<std::size_t>(r)];
      if (!region.inDomain) continue;
      domain.push_back(&region);
      if (!region.shown) hidden.push_back(&region);
    }
    if (domain.empty()) continue;
    // One field region beside the face gives 2 even if it is hidden; hiding matters only between
    // two of them. Since the comparison below is strict, the first face of equal rank wins.
    const int rank = domain.size() == 2 ? (hidden.empty() ? 1 : 3) : 2;
    if (rank > bestRank) {
      bestRank = rank;
      best = rank == 3 ? hidden.front() : domain.front();
    }
  }
  return best;
}

/// The meshed part of the region beside a face around the edge that holds the node, and the
/// node's region-local number there; null when no such part holds it.
std::pair<const geom3d::HyperEntityN<3>*, int> locate(PlotContext& c, const EdgeEntity& edge, RegionEntity& region,
                                                      const geom3d::MicroNode* node) {
  const auto& map = c.model().hyperModel().map();
  for (int f : c.adjacent(edge, 2)) {
    const FaceEntity& face = c.faces[static_cast<std::size_t>(f)];
    if (std::find(c.adjacent(face, 3).begin(), c.adjacent(face, 3).end(), region.index) == c.adjacent(face, 3).end())
      continue;
    for (geom3d::HyperEntity* h : face.modelEntity->hyperEntities) {
      if (h->dimension != 2) continue;
      auto* piece = static_cast<geom3d::HyperEntityN<2>*>(h);
      // A mesh face can have a volume part on both sides, so both are tried, and the part has to
      // belong to the wanted region. This keeps a node on an interface from getting the
      // neighbour's gradient.
      for (int side : {1, -1}) {
        auto* part = static_cast<const geom3d::HyperEntityN<3>*>(piece->regionOnSide(map, side));
        if (!part || c.regionOf(part) != &region) continue;
        if (const int local = c.localNumber(*part, node); local >= 0) return {part, local};
      }
    }
  }
  return {nullptr, -1};
}

/// The samples of two nodes mixed: f of the way from a to b.
PathSample mix(const PathSample& a, const PathSample& b, double f) {
  auto at = [f](double x, double y) { return x + (y - x) * f; };
  // The distance stays 0 here, because the caller records it separately and fills it in at the
  // end.
  PathSample s;
  s.x = at(a.x, b.x), s.y = at(a.y, b.y), s.z = at(a.z, b.z);
  s.u = at(a.u, b.u);
  s.gx = at(a.gx, b.gx), s.gy = at(a.gy, b.gy), s.gz = at(a.gz, b.gz);
  s.k = at(a.k, b.k);
  return s;
}

}  // namespace

// Works in stages: collect the edges, order their mesh pieces into one chain, list the nodes along
// it, read the field at each node, then return the nodes themselves or resample between them. The
// result is the number of user edges walked, or 0 if the pieces do not form a single open or
// closed chain.
int PathProbe::sampleEdges(const SamplingSettings& settings) {
  nodes_.clear();
  segments_.clear();
  PlotContext& c = *context_;
  // The edges: the selected ones, else the boundary of the selected faces.
  std::vector<std::uint64_t> edges = c.selectedEdgeIds();
  if (edges.empty())
    for (std::uint64_t f : c.selectedFaceIds())
      for (int e : c.adjacent(c.faces[f], 1)) {
        // An edge met a second time is removed again, so the edge shared by two neighbouring faces
        // cancels and the outline of both remains. Two rectangles with one common edge leave 6 of
        // their 8 entries.
        auto it = std::find(edges.begin(), edges.end(), static_cast<std::uint64_t>(e));
        if (it == edges.end()) edges.push_back(static_cast<std::uint64_t>(e));
        else edges.erase(it);
      }
  if (edges.empty()) return 0;
  // The meshed pieces by their end positions.
  const auto& map = c.model().hyperModel().map();
  struct Piece {
    const geom3d::HyperEntityN<1>* hyper;
    std::size_t edge;
    Point3 start, end;
  };
  std::vector<Piece> pieces;
  for (std::uint64_t e : edges)
    for (geom3d::HyperEntity* h : c.edges[e].modelEntity->hyperEntities) {
      if (h->dimension != 1) continue;
      auto* piece = static_cast<geom3d::HyperEntityN<1>*>(h);
      const geom3d::MicroNode* a = piece->startNode(map);
      const geom3d::MicroNode* b = piece->endNode(map);
      if (a && b) pieces.push_back({piece, static_cast<std::size_t>(e), {a->x, a->y, a->z}, {b->x, b->y, b->z}});
    }
  // Pieces are joined by exactly equal end coordinates, without a tolerance. The map's order also
  // fixes where a walk begins: a closed loop starts at its lexicographically smallest end
  // position.
  std::map<Point3, std::vector<std::size_t>> ends;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    ends[pieces[i].start].push_back(i);
    ends[pieces[i].end].push_back(i);
  }
  std::vector<Point3> loose;
  for (const auto& [at, list] : ends) {
    if (list.size() > 2) return 0;  // branched
    if (list.size() == 1) loose.push_back(at);
  }
  // No loose end means a closed loop and two mean an open chain; more can only come from separate
  // chains.
  if (ends.empty() || (loose.size() != 0 && loose.size() != 2)) return 0;
  Point3 start = loose.empty() ? ends.begin()->first : loose[0], end = loose.empty() ? start : loose[1];
  // If the piece at the chosen end does not start there, the walk begins at the other end, so a
  // single piece is followed in its own direction.
  if (!loose.empty() && pieces[ends[start].front()].start != start) std::swap(start, end);
  // Walk the chain.
  std::vector<std::pair<std::size_t, int>> walk;
  Point3 at = start;
  std::size_t used = pieces.size();
  while (true) {
    auto it = ends.find(at);
    if (it == ends.end()) break;
    std::size_t next = pieces.size();
    for (std::size_t p : it->second)
      if (p != used) {
        next = p;
        break;
      }
    // Visited positions are erased as the walk goes on. Whatever is left in the map afterwards
    // belongs to another chain, which is how the check after the loop detects it.
    ends.erase(it);
    if (next == pieces.size()) break;
    const int direction = pieces[next].start == at ? 1 : pieces[next].end == at ? -1 : 0;
    walk.emplace_back(next, direction);
    used = next;
    at = direction == 1 ? pieces[next].end : pieces[next].start;
    if (at == end && !loose.empty()) {
      ends.erase(at);
      break;
    }
    if (loose.empty() && at == start) break;
  }
  if (!ends.empty() || walk.empty()) return 0;  // more than one chain
  // The mesh nodes along it, one segment per user edge.
  std::vector<const geom3d::MicroNode*> meshNodes;
  std::vector<std::size_t> edgeOfNode;
  // Lies beyond any edge index, so the first piece opens a segment.
  std::size_t previousEdge = pieces.size() + c.edges.size();
  for (std::size_t w = 0; w < walk.size(); ++w) {
    const Piece& piece = pieces[walk[w].first];
    const std::size_t n = piece.hyper->innerNodeCount();
    std::vector<const geom3d::MicroNode*> along{piece.hyper->startNode(map)};
    for (std::size_t j = 0; j < n; ++j) along.push_back(piece.hyper->innerNode(j));
    along.push_back(piece.hyper->endNode(map));
    if (walk[w].second < 0) std::reverse(along.begin(), along.end());
    if (piece.edge != previousEdge) {
      if (!segments_.empty()) segments_.back().second = nodes_.size() - 1;
      // Neighbouring segments share the node where they meet. An edge of 3 nodes followed by one
      // of 4 gives 6 nodes and the segments (0, 2) and (2, 5).
      segments_.emplace_back(nodes_.empty() ? 0 : nodes_.size() - 1, 0);
      previousEdge = piece.edge;
    }
    // Later pieces skip their first node, which the piece before has already added. The shared
    // node therefore stays assigned to the earlier edge and takes that edge's region.
    for (std::size_t j = w == 0 ? 0 : 1; j < along.size(); ++j) {
      nodes_.push_back({along[j]->x, along[j]->y, along[j]->z});
      meshNodes.push_back(along[j]);
      edgeOfNode.push_back(piece.edge);
    }
  }
  segments_.back().second = nodes_.size() - 1;
  // Each node's own potential, and the gradient and coefficient of the region its edge is
  // seen from.
  std::map<std::size_t, RegionEntity*> sideOf;
  // The region is chosen per user edge and not per node, so the gradient does not switch from one
  // side of an interface to the other along an edge.
  for (std::size_t e : edgeOfNode) sideOf.try_emplace(e, sideRegion(c, c.edges[e]));
  std::vector<PathSample> node(nodes_.size());
  const solver::Solution* solution = c.solution();
  for (std::size_t i = 0; i < node.size(); ++i) {
    PathSample& s = node[i];
    s.x = nodes_[i][0], s.y = nodes_[i][1], s.z = nodes_[i][2];
    if (!solution) continue;
    // The potential is a value of the node alone, while the gradient depends on the volume part it
    // is seen from. A node for which no region or part is found keeps its potential with zero
    // gradient and k.
    s.u = nodePotential(*solution, *meshNodes[i]);
    RegionEntity* region = sideOf[edgeOfNode[i]];
    if (!region) continue;
    const auto [part, local] = locate(c, c.edges[edgeOfNode[i]], *region, meshNodes[i]);
    if (!part) continue;
    const auto& g = solution->field.at(static_cast<std::size_t>(part->index)).at(static_cast<std::size_t>(local));
    s.gx = g[0], s.gy = g[1], s.gz = g[2];
    s.k = c.coefficient(region->name) / c.fieldScale();
  }
  // These samples carry no distances yet; distancesSet_ stays false and sample() sums them from
  // node to node.
  if (settings.useOwnPoints) {
    samples_ = node;
    return static_cast<int>(segments_.size());
  }
  // Resampling along the segments' polylines.
  std::vector<double> recorded;
  auto addNode = [&](std::size_t i, double d) {
    // A node where two segments meet can be offered twice, as the end of one and the start of the
    // next. Both distances come from the same sums, so exact equality is enough to drop the
    // second.
    if (!recorded.empty() && recorded.back() == d) return;
    samples_.push_back(node[i]);
    recorded.push_back(d);
  };
  auto segmentLengthOf = [&](const std::pair<std::size_t, std::size_t>& s) {
    double l = 0;
    for (std::size_t i = s.first; i < s.second; ++i) l += distance(nodes_[i], nodes_[i + 1]);
    return l;
  };
  double total = 0;
  for (const auto& s : segments_) total += segmentLengthOf(s);
  const bool recordStarts = settings.perPart || settings.nodesToo;
  // Samples one segment from position x in steps of h and returns how far the next position lies
  // past its end. With a step of 30 mm on a 100 mm segment the positions are 0, 30, 60 and 90; the
  // next, 120, returns 20, where the following segment goes on.
  auto sampleSegment = [&](const std::pair<std::size_t, std::size_t>& seg, double x, double h, double offset) {
    const double length = segmentLengthOf(seg), e = h * 1e-4;
    if (recordStarts) addNode(seg.first, offset);
    for (; x < length; x += h) {
      double t = 0;
      std::size_t a = seg.first;
      // Finds the chord that holds x, with t the length before it. The search stops at the last
      // chord, so rounding cannot lead it past the segment's end node.
      for (; a + 1 < seg.second && x >= t + distance(nodes_[a], nodes_[a + 1]); ++a) t += distance(nodes_[a], nodes_[a + 1]);
      const double v = distance(nodes_[a], nodes_[a + 1]);
      // Within a ten-thousandth of a step from either end, the end node itself is taken, so
      // rounding does not produce a near duplicate beside it.
      if (x < e) addNode(seg.first, offset);
      else if (x > length - e) addNode(seg.second, offset + length);
      else {
        samples_.push_back(mix(node[a], node[a + 1], v > 0 ? std::clamp((x - t) / v, 0.0, 1.0) : 0.0));
        recorded.push_back(x + offset);
      }
    }
    return x - length;
  };
  double offset = 0, carried = 0;
  for (const auto& seg : segments_) {
    const double length = segmentLengthOf(seg);
    // By count, a whole path of 100 mm with 21 points gets 5 mm steps, as both ends count. Per
    // part, a count of 4 divides each 100 mm segment into 25 mm steps.
    const double h = settings.usesStep() ? settings.step
                     : settings.perPart  ? length / static_cast<double>(std::max<std::uint64_t>(settings.count, 1))
                                         : total / static_cast<double>(std::max<std::uint64_t>(settings.count, 2) - 1);
    if (!(h > 0)) return 0;
    // Per part, sampling restarts one step into every segment because its start node has already
    // been recorded at 0. Otherwise the remainder of the previous segment carries over and the
    // spacing runs evenly across corners.
    carried = sampleSegment(seg, settings.perPart ? h : carried, h, offset);
    if (settings.perPart) carried = 0;
    offset += length;
  }
  // Closes the path with its last node even if the step does not divide the length; if sampling
  // already ended there, the equal distance drops it.
  addNode(nodes_.size() - 1, total);
  if (recorded.size() == samples_.size()) {
    // The recorded distances follow the mesh polyline. Summing straight lines between the samples
    // instead would cut its corners and come out too short.
    for (std::size_t i = 0; i < samples_.size(); ++i) samples_[i].distance = recorded[i];
    distancesSet_ = true;
  }
  return static_cast<int>(segments_.size());
}

double PathProbe::pathLength() const { return samples_.size() >= 2 ? samples_.back().distance : 0.0; }

// For edges this sums the node distances of the last sampling; on a plane it asks the contour for
// its current points, which may have changed since. An index past the last segment gives 0.
double PathProbe::segmentLength(std::size_t k) const {
  if (!onPlane_) {
    if (k >= segments_.size()) return 0.0;
    double l = 0;
    for (std::size_t i = segments_[k].first; i < segments_[k].second; ++i) l += distance(nodes_[i], nodes_[i + 1]);
    return l;
  }
  if (!contour_) return 0.0;
  const auto c = contour_->contourPoints();
  return k + 1 < c.size() ? distance(c[k], c[k + 1]) : 0.0;
}

}  // namespace kv::plot3d

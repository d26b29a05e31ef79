/*
 * Builds the conductor lists from which impedance and inductance are worked out, and does the
 * closing arithmetic. The list builders read label records and block integrals of an open AC
 * magnetics document and return an empty list for anything else. Selected impedance entries then
 * go to ComputeImpedance, while an energy or a pair of side fluxes goes with a current into one of
 * the inductance formulas. Nothing is kept between calls, and a zero current is answered with zero
 * in place of a division.
 */
#include "post/acvalues/ac_wizards.h"

#include <cmath>
#include <numbers>
#include "common/problem_kind.h"

namespace DavuZaduzEddy {

namespace {

std::vector<int> BlocksOf(const ShowDoc& doc, int record) {
  std::vector<int> blocks;
  if (!doc.IsOpen()) return blocks;
  // Inactive blocks are left out, so a label whose blocks are all inactive gives an empty list,
  // the same as a closed document.
  for (std::size_t b = 0; b < doc.Model().Mesh().blocks.size(); ++b)
    if (doc.Model().Active(b) && doc.BlockLabelIndex(b) == record) blocks.push_back(static_cast<int>(b));
  return blocks;
}

// Slots 2 and 3 of the integral are taken as the real and imaginary parts. For a label flagged per
// block the sum over its blocks is shared out evenly: a total of 12 over 4 conductor blocks yields
// 3. The record must be a valid index into BlockRecords().
Phasor TotalCurrent(const ShowDoc& doc, int record) {
  const IntegralResult r = IntegrateOverBlocks(doc, 18, BlocksOf(doc, record));
  Phasor i(r.value[2], r.value[3]);
  const HarmonicBlockRecord& rec = doc.BlockRecords()[static_cast<std::size_t>(record)];
  if (rec.flags & BlockRecordFlags::kPerBlock) i /= static_cast<double>(doc.CountConductorBlocks(record));
  return i;
}

}  // namespace

std::vector<ImpedanceConductor> BuildImpedanceConductorList(const ShowDoc& doc) {
  std::vector<ImpedanceConductor> out;
  if (!doc.IsOpen() || doc.Kind() != ProblemKind::AcMagnetics) return out;
  const bool axi = doc.Props().geometryClass == 1;
  // In the axisymmetric class the angle of a full turn takes the place of the model's length.
  const double depth = axi ? 2 * std::numbers::pi : doc.Props().zLength;
  const auto& records = doc.BlockRecords();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const HarmonicBlockRecord& r = records[i];
    if (!r.Conducting(KindCode(ProblemKind::AcMagnetics))) continue;
    ImpedanceConductor c;
    c.name = r.name;
    c.record = static_cast<int>(i);
    if (r.flags & BlockRecordFlags::kSource) c.flags |= 0x1;
    Phasor v0;
    if (r.flags & BlockRecordFlags::kConductor) {
      // The solved source densities of the conductors the label makes.
      for (const Conductor& k : doc.Conductors())
        if (k.record == static_cast<int>(i)) v0 += Phasor(k.density);
    } else if (r.flags & BlockRecordFlags::kSource) {
      const double a = r.source.amplitude.GetValue(0, 0, 0, kUnset);
      const double th = r.source.phase.GetValue(0, 0, 0, kUnset) * std::numbers::pi / 180;
      v0 = std::polar(a, th);
    }
    const double sigma = r.pair.ValueAtOwnTemperature();
    // Density over conductivity is the field along the conductor, and the depth turns it into a
    // voltage: 1e6 / 5e7 * 2 gives 0.04. A zero conductivity leaves the voltage at zero.
    c.voltage = sigma != 0 ? v0 / sigma * depth : Phasor(0);
    c.current = TotalCurrent(doc, c.record);
    out.push_back(std::move(c));
  }
  return out;
}

ImpedanceResult ComputeImpedance(const std::vector<const ImpedanceConductor*>& selected, double frequency) {
  bool S = true, P = true;
  Phasor Is, Vs, Zs;
  for (const ImpedanceConductor* c : selected) {
    // Null entries are passed over, and an empty selection ends with zero impedance.
    if (!c) continue;
    if (c->current != Is) S = false;
    if (c->voltage != Vs) P = false;
    if (S) {
      Vs += c->voltage;
    } else if (P) {
      Is += c->current;
      S = false;
    } else {
      Zs += c->current != Phasor(0) ? c->voltage / c->current : Phasor(0);
      S = P = false;
    }
  }
  ImpedanceResult r;
  if (S || P) r.z = Is != Phasor(0) ? Vs / Is : Phasor(0);
  else r.z = Zs;
  r.resistance = r.z.real(), r.reactance = r.z.imag();
  r.magnitude = std::hypot(r.resistance, r.reactance);
  // The reactance keeps its sign, so a negative one gives a negative inductance. A reactance of
  // 3.1416 at frequency 50 gives about 0.01; frequency zero gives 0.
  r.inductance = frequency != 0 ? r.reactance / (2 * std::numbers::pi * frequency) : 0.0;
  return r;
}

namespace {

/// The length of a model edge in metres: straight by distance, an arc by angle times radius
/// (the way round that passes its first inner node, else the shorter one).
double EdgeLengthOf(const kv::post::ResultsMesh& mesh, const kv::post::MeshEdge& e) {
  if (e.vertex[0] < 0 || e.vertex[1] < 0) return 0;
  const auto& a = mesh.vertices[static_cast<std::size_t>(e.vertex[0])];
  const auto& b = mesh.vertices[static_cast<std::size_t>(e.vertex[1])];
  if (e.IsStraight()) return std::hypot(b.x - a.x, b.y - a.y);
  const double ta = std::atan2(a.y - e.cy, a.x - e.cx), tb = std::atan2(b.y - e.cy, b.x - e.cx);
  double turn = std::remainder(tb - ta, 2 * std::numbers::pi);  // shorter way, signed
  if (e.inner.size() >= 2) {
    const double tm = std::remainder(std::atan2(e.inner[1] - e.cy, e.inner[0] - e.cx) - ta, 2 * std::numbers::pi);
    // The inner coordinates are x, y pairs, and only the first node is used; it must lie less than
    // half a turn from the start for its sign to show the direction. If it lies on the other side,
    // the complement is taken: a turn of +90 degrees with the node at -90 becomes -270.
    if ((tm > 0) != (turn > 0)) turn = turn > 0 ? turn - 2 * std::numbers::pi : turn + 2 * std::numbers::pi;
  }
  // Coinciding ends give a turn of zero above, but such an arc is a whole circle. The test comes
  // last so that it overrides the choice of direction.
  if (a.x == b.x && a.y == b.y) turn = 2 * std::numbers::pi;
  return std::fabs(turn) * std::fabs(e.radius);
}

}  // namespace

// The record number indexes a different table by entry: block records for labels of blocks, edge
// records where kind is 0x2, vertex records where it is 0x4. Bit 0x8 marks a block entry whose
// current is per conductor block.
std::vector<InductanceConductor> BuildInductanceConductorList(const ShowDoc& doc) {
  std::vector<InductanceConductor> out;
  if (!doc.IsOpen() || doc.Kind() != ProblemKind::AcMagnetics) return out;
  const auto& records = doc.BlockRecords();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const HarmonicBlockRecord& r = records[i];
    if (!(r.flags & BlockRecordFlags::kBasic)) continue;
    InductanceConductor c;
    c.name = r.name;
    c.record = static_cast<int>(i);
    if (r.flags & BlockRecordFlags::kSource) {
      if (r.Conducting(KindCode(ProblemKind::AcMagnetics))) {
        c.current = TotalCurrent(doc, c.record);
        if (r.flags & BlockRecordFlags::kPerBlock) c.kind |= 0x8;
      } else {
        // The source density over the label's blocks: exact for a density linear in position.
        const AcEvaluator e(doc);
        for (int b : BlocksOf(doc, c.record)) {
          const auto& t = doc.Model().Table(static_cast<std::size_t>(b));
          for (const auto& tri : t.triangles) {
            AcPoint p[3];
            for (int j = 0; j < 3; ++j) p[j] = doc.NodePoint(static_cast<std::size_t>(b), static_cast<std::size_t>(tri[static_cast<std::size_t>(j)]));
            // K is twice the signed area, so |K| / 6 gives each edge midpoint a third of the
            // triangle's area, whichever way the corners run.
            const double K = (p[1].y - p[2].y) * (p[0].x - p[2].x) - (p[0].y - p[2].y) * (p[1].x - p[2].x);
            for (int j = 0; j < 3; ++j) {
              const int k = (j + 1) % 3;
              const double xm = e.Metres((p[j].x + p[k].x) / 2), ym = e.Metres((p[j].y + p[k].y) / 2);
              c.current += e.SourceValue(b, xm, ym) * (std::fabs(K) / 6);
            }
          }
        }
        const double a = doc.Model().Factor();
        // The areas were summed in document units while the density was taken at positions in
        // metres. With a factor of 1000, a triangle with legs 30 and 40 and density 2 sums to
        // 1200, which becomes 0.0012.
        if (a > 0) c.current /= a * a;
      }
    }
    out.push_back(std::move(c));
  }
  // Edge and vertex labels with a current: the amplitude and phase at the origin, an edge
  // label's times the total length of its edges (metres).
  const auto phasor = [](const DataTrigRO& item) {
    return std::polar(static_cast<double>(item.parts[0].GetValue(0, 0, 0, kUnset)),
                      item.parts[1].GetValue(0, 0, 0, kUnset) * std::numbers::pi / 180);
  };
  const kv::post::ResultsMesh& mesh = doc.Model().Mesh();
  const auto& edges = doc.EdgeRecords();
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (!(edges[i].flags & 0x4) || edges[i].load.parts[0].IsZero()) continue;
    double length = 0;
    // Edges without a label carry a negative number and are kept out of the sum; a label that no
    // edge bears is still listed, with zero current.
    for (const auto& e : mesh.edges)
      if (e.label >= 0 && e.label == edges[i].label) length += EdgeLengthOf(mesh, e);
    out.push_back({edges[i].name, static_cast<int>(i), std::uint16_t{0x2}, phasor(edges[i].load) * length});
  }
  const auto& vertices = doc.VertexRecords();
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (!(vertices[i].flags & 0x4) || vertices[i].load.parts[0].IsZero()) continue;
    out.push_back({vertices[i].name, static_cast<int>(i), std::uint16_t{0x4}, phasor(vertices[i].load)});
  }
  return out;
}

// Works on the document's own block selection, unlike FieldEnergyOfRecords, which takes the blocks
// from label records. Both halve slot 4 of the same integral.
double FieldEnergy(const ShowDoc& doc) { return IntegrateOverSelectedBlocks(doc, 13).value[4] / 2; }

double FieldEnergyOfRecords(const ShowDoc& doc, const std::vector<int>& records) {
  std::vector<int> blocks;
  for (int r : records)
    for (int b : BlocksOf(doc, r)) blocks.push_back(b);
  return IntegrateOverBlocks(doc, 13, blocks).value[4] / 2;
}

// Each record is integrated by itself and the complex results are added, so a record given twice
// counts twice.
Phasor SideFlux(const ShowDoc& doc, const std::vector<int>& records) {
  Phasor sum;
  for (int r : records) {
    const IntegralResult v = IntegrateOverBlocks(doc, 17, BlocksOf(doc, r));
    sum += Phasor(v.value[2], v.value[3]);
  }
  return sum;
}

// The factor 4 fits an energy averaged over a period and a current given as peak amplitude, W =
// L|I|^2 / 4. Energy 0.5 with current 3+4i has |I|^2 = 25 and gives 0.08.
double InductanceFromEnergy(double energy, Phasor current) {
  const double i2 = std::norm(current);
  return i2 > 0 ? 4 * energy / i2 : 0.0;
}

// A missing side is taken as the mirror image of the other, equal and opposite, so the difference
// becomes twice the side present; the final magnitude drops the sign. Fluxes 0.03 and -0.01 with
// 100 turns and current 2 give 2, and 0.03 alone gives 3. With neither side valid, b is still
// used.
double InductanceFromFlux(Phasor a, bool aValid, Phasor b, bool bValid, double turns, Phasor current) {
  const Phasor c = !aValid ? 2.0 * b : !bValid ? 2.0 * a : a - b;
  return current != Phasor(0) ? std::abs(turns * c / current) : 0.0;
}

}  // namespace DavuZaduzEddy

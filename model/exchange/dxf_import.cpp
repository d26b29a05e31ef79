/*
 * Reads a DXF text into plain segments and points, then inserts them in the model as one undo
 * step. Parser walks the sections, follows block inserts by seeking back into the text and returns
 * a DxfDrawing; the document is not changed until it has returned, so a format error needs no
 * undo. ImportDxfText then opens the operation, derives a merge tolerance from the drawing's size
 * and adds the geometry through ModelInsertion; a cancel or a broken limit there takes the step
 * back. One start time and one progress scale cover both halves.
 */
#include "model/exchange/dxf_import.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>

#include "common/global_names.h"
#include "common/program_settings.h"
#include "core/progress/escape.h"
#include "core/progress/exception.h"
#include "model/document/edit_operations.h"
#include "model/edit/extent_spacing.h"
#include "model/edit/insert.h"
#include "model/exchange/dxf_groups.h"
#include "platform/base/res/format.h"
#include "platform/base/res/message_box.h"
#include "model/exchange/exchange_messages.h"
#include "model/file/model_file_records.h"
#include "model/records/coordinate_range.h"
#include "res/kelvane.h"

namespace ModelSpace {

DxfImportSettings DxfImportSettings::FromProfile() {
  DxfImportSettings s;
  // With the default of 0 the header's extents are used unless the profile says otherwise.
  s.ignoreExtents = kv::common::ProfileSection().GetInt(kv::common::kIgnoreDxfExtentsName, 0) != 0;
  kv::common::AppSettings app;
  app.Load();
  s.relativeTolerance = app.GetDxfImportTolerance();
  return s;
}

namespace {

using namespace dxf;

// Has to stay a power of two: the insertion picks its report steps with the mask kItemsPerReport -
// 1.
constexpr std::size_t kItemsPerReport = 256;  // segments and points inserted between two reports

/// Cosine and sine of degrees, exact at multiples of 90.
void CosSinDeg(double degrees, double& c, double& s) {
  // fmod keeps the sign, so -90 is lifted to 270 and gives exactly (0, -1). The library cosine of
  // pi / 2 is about 6e-17 instead of 0, and ends meant to meet would differ by such remainders.
  double r = std::fmod(degrees, 360.0);
  if (r < 0) r += 360.0;
  if (r == 0) { c = 1; s = 0; }
  else if (r == 90) { c = 0; s = 1; }
  else if (r == 180) { c = -1; s = 0; }
  else if (r == 270) { c = 0; s = -1; }
  else {
    c = std::cos(r * std::numbers::pi / 180);
    s = std::sin(r * std::numbers::pi / 180);
  }
}

/// An affine map of the plane: p' = A p + t.
struct Affine {
  // The defaults are the identity, with which the entities outside blocks are read.
  double a00 = 1, a01 = 0, a10 = 0, a11 = 1, tx = 0, ty = 0;

  V2D<double> Apply(V2D<double> p) const { return {a00 * p.x + a01 * p.y + tx, a10 * p.x + a11 * p.y + ty}; }
  /// outer after this.
  Affine Then(const Affine& o) const {
    // A point goes through this map first and then through o. With this a move by (1, 0) and o a
    // scale by 2, tx is 2 * 1 + 0 = 2, so the origin ends at (2, 0); the other order would leave
    // it at (1, 0).
    return {o.a00 * a00 + o.a01 * a10, o.a00 * a01 + o.a01 * a11, o.a10 * a00 + o.a11 * a10,
            o.a10 * a01 + o.a11 * a11, o.a00 * tx + o.a01 * ty + o.tx, o.a10 * tx + o.a11 * ty + o.ty};
  }
  // Negative when the map mirrors the plane, which makes arcs turn the other way.
  double Det() const { return a00 * a11 - a01 * a10; }
  /// A similarity (rotation, uniform scale, reflection): circles stay circles.
  bool Similar() const {
    // c0 and c1 are the squared lengths of the mapped x and y unit vectors, dot is their scalar
    // product; equal lengths at a right angle make a similarity. Scales 2 and 2 give 4, 4 and 0
    // and pass, scales 2 and 1 give 4 and 1 and fail. The tolerance is relative to the larger one,
    // so the size of the scale does not matter.
    const double c0 = a00 * a00 + a10 * a10, c1 = a01 * a01 + a11 * a11, dot = a00 * a01 + a10 * a11;
    const double s = std::max(c0, c1);
    return s > 0 && std::fabs(c0 - c1) <= 1e-9 * s && std::fabs(dot) <= 1e-9 * s;
  }
};

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// An entity without a group 6 has an empty linetype and counts as continuous. For other names the
// callers leave the geometry out and count it as skipped.
bool Continuous(const std::string& linetype) { return linetype.empty() || EqualNoCase(linetype, "CONTINUOUS"); }

/// The place of a new segment or point: in the model's range, where the model file can hold it.
bool InModelRange(V2D<double> p, double unit) {
  // Tested as float after scaling, the same form in which ImportDxfText hands the point to the
  // insertion.
  return IsModelPoint(static_cast<float>(p.x * unit), static_cast<float>(p.y * unit));
}

/// An arc's centre and radius in metres lie where the model file can hold them. Far out they
/// belong to arcs so flat that the model cannot tell them from their chords.
bool ArcInModelRange(V2D<double> a, V2D<double> b, double angle, double unit) {
  const double dx = (b.x - a.x) * unit, dy = (b.y - a.y) * unit, chord = std::hypot(dx, dy);
  // For a chord of 1 and an angle of pi / 2, half is pi / 4, so r = 1 / (2 * 0.7071) = 0.7071 and
  // d = 1 / (2 * 1) = 0.5.
  const double half = std::fabs(angle) / 2, s = std::sin(half);
  // The negated comparisons turn down a NaN along with zero.
  if (!(chord > 0) || !(s > 0)) return false;
  const double r = chord / (2 * s), d = chord / (2 * std::tan(half));  // centre's distance off the chord
  const double mx = (a.x + b.x) / 2 * unit, my = (a.y + b.y) / 2 * unit;
  const double limit = 0.5 * kMaxArcCentreOrRadius;  // room for the model's own rounding
  // The centre lies d away from the chord's middle, in a direction not worked out here, so d is
  // added in full to both coordinates. A centre just inside the limit may be refused, but one
  // beyond it does not pass.
  return std::isfinite(r) && r <= limit && std::fabs(mx) + std::fabs(d) <= limit &&
         std::fabs(my) + std::fabs(d) <= limit;
}

bool OverTime(std::chrono::steady_clock::time_point start, double seconds) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds;
}

std::string OverTimeText(double seconds) {
  char text[80];
  std::snprintf(text, sizeof text, "the import takes longer than %g s", seconds);
  return text;
}

// One Parser serves one Run, which moves the result out. The text and the progress function are
// not copied and must outlive it. The methods that read an entity start with its code 0 group as
// the current one and end with the next code 0 group as the current one; the loop in ReadEntities
// depends on this.
class Parser {
public:
  Parser(std::string_view text, const DxfImportSettings& settings, double unit, const DxfProgress& progress,
         std::chrono::steady_clock::time_point start)
      : reader_(text), settings_(settings), unit_(unit), progress_(progress),
        size_(std::max<std::size_t>(text.size(), 1)), start_(start) {}

  DxfDrawing Run() {
    bool atSection = SkipToSection();
    bool headerSeen = false;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    unsigned given = 0;  // bits: xmin, ymin, xmax, ymax read from the header
    while (atSection) {
      const Group& g = Next();
      // Reading of sections stops at the first ENTITIES, so extents count only from a header that
      // comes before it.
      if (g.code == 2 && g.Is(Name::kEntities)) {
        out_.hasEntities = true;
        break;
      }
      if (settings_.ignoreExtents || !g.Is(Name::kHeader)) {
        // BLOCKS is passed over here as well; IndexBlocks comes back for it when an insert first
        // needs it.
        SkipSection();
        atSection = SkipToSection();
        continue;
      }
      headerSeen = true;
      Next();
      for (;;) {
        const Group& h = reader_.Current();
        if (h.code == 0 && h.Is(Name::kEndSec)) break;
        const Name n = LookupName(h.text);
        if (n == Name::kExtMin || n == Name::kExtMax) {
          const bool min = n == Name::kExtMin;
          for (;;) {
            const Group& v = Next();
            // The group that ends the variable stays current, and the continue after this loop
            // lets the outer loop look at it without another read. Otherwise an $EXTMAX right
            // behind $EXTMIN would be lost.
            if (v.code == 9 || v.code == 0) break;
            // given collects 1 and 2 for the minimum's x and y, 4 and 8 for the maximum's, so 15
            // means that four numbers were read.
            if (v.code == 10) (min ? xmin : xmax) = static_cast<float>(v.Real()), given |= min ? 1u : 4u;
            if (v.code == 20) (min ? ymin : ymax) = static_cast<float>(v.Real()), given |= min ? 2u : 8u;
          }
          continue;
        }
        Next();
      }
      atSection = SkipToSection();
    }
    // A file that reaches EOF without an ENTITIES section is no format error; ImportDxfText sees
    // the flag and returns without a message.
    if (!out_.hasEntities) return std::move(out_);
    // Extents count only when the header gives both corners the right way round and they
    // span something: CAD programs write min 1e+20 and max -1e+20 for "not set".
    out_.useExtents = headerSeen && given == 15 && xmin <= xmax && ymin <= ymax && (xmax > xmin || ymax > ymin) &&
                      std::isfinite(xmax - xmin) && std::isfinite(ymax - ymin);
    if (out_.useExtents) out_.xmin = xmin, out_.ymin = ymin, out_.xmax = xmax, out_.ymax = ymax;
    NextEntity();
    ReadEntities(Affine{}, 0, false);
    return std::move(out_);
  }

private:
  const Group& Next() {
    // Repeated reads count too: a block of 1000 groups inserted 50 times costs 50000. Nested
    // inserts multiply, so the length of the text alone would not bound the work.
    if (++groupsRead_ > settings_.maxGroupsRead)
      throw FormatError("its block inserts expand to more than " + std::to_string(settings_.maxGroupsRead) +
                            " groups to read",
                        reader_.Line());
    // kGroupsPerReport is a power of two, so the mask picks every 16384th group for the progress
    // call and the clock. The fraction can fall back, because an insert moves the position to its
    // block.
    if ((groupsRead_ & (kGroupsPerReport - 1)) == 0) {
      if (progress_) progress_(std::min(1.0, static_cast<double>(reader_.Tell().pos) / static_cast<double>(size_)));
      if (OverTime(start_, settings_.maxSeconds)) throw FormatError(OverTimeText(settings_.maxSeconds), reader_.Line());
    }
    // Taken before the read, so that a Seek to groupStart_ followed by Next brings the current
    // group back.
    groupStart_ = reader_.Tell();
    return reader_.Next();
  }
  // Goes through this class's Next and not through the Reader's own NextEntity, so that the limits
  // and groupStart_ are kept up.
  const Group& NextEntity() {
    do Next();
    while (reader_.Current().code != 0);
    return reader_.Current();
  }
  bool SkipToSection() {
    for (;;) {
      const Group& g = Next();
      if (g.code != 0) continue;
      if (g.Is(Name::kSection)) return true;
      if (g.Is(Name::kEof)) return false;
    }
  }
  void SkipSection() {
    for (;;) {
      const Group& g = Next();
      if (g.code == 0 && g.Is(Name::kEndSec)) return;
    }
  }
  /// Reads the groups of the current entity up to the next code 0, handing each to fn.
  template <class Fn>
  void ReadGroups(Fn&& fn) {
    for (;;) {
      const Group& g = Next();
      if (g.code == 0) return;
      // g refers to the reader's one group, which the next round overwrites; fn has to copy what
      // it wants to keep.
      fn(g);
    }
  }

  /// An entity of the kind that adds nothing to the model (or not all it describes).
  void Skipped(std::string_view kind) {
    if (kind.empty()) return;
    // Kinds are told apart by their first 32 characters, and at most kMaxNamedKinds get a count of
    // their own. Entities of further kinds share otherSkipped, so a file full of different names
    // cannot make the map grow.
    std::string key = Upper(kind.substr(0, 32));
    auto it = out_.skipped.find(key);
    if (it != out_.skipped.end()) ++it->second;
    else if (out_.skipped.size() < kMaxNamedKinds) out_.skipped.emplace(std::move(key), 1);
    else ++out_.otherSkipped;
  }

  void CountPrimitive() {
    if (++primitives_ > settings_.maxPrimitives)
      throw FormatError("the drawing expands to more than " + std::to_string(settings_.maxPrimitives) +
                            " lines, arcs and points",
                        reader_.Line());
  }
  [[noreturn]] void OutOfRange(V2D<double> p) const {
    char at[96];
    std::snprintf(at, sizeof at, "(%.6g, %.6g)", p.x * unit_, p.y * unit_);
    throw FormatError(std::string("a point lies outside the model's range: ") + at + " m", reader_.Line());
  }
  /// A segment in the coordinates of the entity, through the block transforms; false when it
  /// is an arc that the transforms make no arc of (not added).
  bool AddSegment(const Affine& t, V2D<double> a, V2D<double> b, double angle) {
    if (angle != 0) {
      // Decided before CountPrimitive, so an arc that is lost does not use up the limit. Straight
      // lines stay straight under an affine map and need no such test.
      if (!t.Similar()) return false;  // an arc under a non-uniform scale is no arc
      // A mirror turns a counterclockwise arc into a clockwise one: pi / 2 becomes -pi / 2.
      if (t.Det() < 0) angle = -angle;
    }
    CountPrimitive();
    const V2D<double> ta = t.Apply(a), tb = t.Apply(b);
    if (!InModelRange(ta, unit_)) OutOfRange(ta);
    if (!InModelRange(tb, unit_)) OutOfRange(tb);
    // An arc too flat for the model to hold its centre goes in as the straight line between its
    // ends.
    if (angle != 0 && !ArcInModelRange(ta, tb, angle, unit_)) angle = 0;
    out_.segments.push_back({ta, tb, angle});
    return true;
  }
  void AddPoint(const Affine& t, V2D<double> p) {
    CountPrimitive();
    const V2D<double> tp = t.Apply(p);
    if (!InModelRange(tp, unit_)) OutOfRange(tp);
    out_.points.push_back(tp);
  }

  /// Dispatches entities from the current code 0 until the end of the section or block.
  void ReadEntities(const Affine& t, int depth, bool inBlock) {
    for (;;) {
      // Each case has to move the reader on to another code 0 group or leave the loop; otherwise
      // the same entity would be dispatched again without end.
      const Group& g = reader_.Current();
      switch (LookupName(g.text)) {
        case Name::kLine: {
          // Coordinates that the file leaves out stay 0.
          V2D<double> a{0, 0}, b{0, 0};
          std::string linetype;
          ReadGroups([&](const Group& v) {
            switch (v.code) {
              case 10: a.x = v.Real(); break;
              case 20: a.y = v.Real(); break;
              case 11: b.x = v.Real(); break;
              case 21: b.y = v.Real(); break;
              case 6: linetype = v.text; break;
              default: break;
            }
          });
          if (Continuous(linetype)) AddSegment(t, a, b, 0);
          else Skipped("LINE");
          break;
        }
        case Name::kArc:
        case Name::kCircle: {
          // Taken before ReadGroups, since g follows the reader and afterwards holds the name of
          // the next entity.
          const bool circle = LookupName(g.text) == Name::kCircle;
          const std::string_view kind = circle ? "CIRCLE" : "ARC";
          double cx = 0, cy = 0, r = 0, start = 0, end = 360, sign = 1;
          std::string linetype;
          ReadGroups([&](const Group& v) {
            switch (v.code) {
              case 10: cx = v.Real(); break;
              case 20: cy = v.Real(); break;
              case 40: r = v.Real(); break;
              case 50: start = v.Real(); break;
              case 51: end = v.Real(); break;
              // With the extrusion pointing down, the entity's own x axis runs against the
              // world's. So x is multiplied by sign below, and the sweep of an arc changes its
              // direction with it.
              case 230: sign = v.Real() < 0 ? -1 : 1; break;
              case 6: linetype = v.text; break;
              default: break;
            }
          });
          if (!(r > 0) || !Continuous(linetype)) {
            Skipped(kind);
            break;
          }
          if (circle) {
            // A circle becomes two half circles, from one end of its horizontal diameter to the
            // other and back: centre (5, 0) and radius 2 give (7, 0) and (3, 0). The angles need
            // no sign, because mirrored halves still close the same circle.
            const V2D<double> p1{(cx + r) * sign, cy}, p2{(cx - r) * sign, cy};
            // When the first half is refused the second is not tried, and the circle is counted
            // once.
            if (!AddSegment(t, p1, p2, std::numbers::pi) || !AddSegment(t, p2, p1, std::numbers::pi)) Skipped(kind);
            break;
          }
          double c0, s0, c1, s1;
          CosSinDeg(start, c0, s0);
          CosSinDeg(end, c1, s1);
          // An arc runs counterclockwise and may pass 0 degrees: from 350 to 10 the end becomes
          // 370 and the sweep 20 degrees, or 0.349 radians.
          if (end < start) end += 360;
          const double sweep = (end - start) * std::numbers::pi / 180;
          if (sweep == 0 || !std::isfinite(sweep) ||
              !AddSegment(t, {(c0 * r + cx) * sign, s0 * r + cy}, {(c1 * r + cx) * sign, s1 * r + cy}, sweep * sign))
            Skipped(kind);
          break;
        }
        case Name::kPoint: {
          V2D<double> p{0, 0};
          ReadGroups([&](const Group& v) {
            if (v.code == 10) p.x = v.Real();
            if (v.code == 20) p.y = v.Real();
          });
          AddPoint(t, p);
          break;
        }
        case Name::kPolyline:
          ReadPolyline(t);
          break;
        case Name::kInsert:
          ReadInsert(t, depth);
          break;
        case Name::kEndBlk:
          // The end of the block's content; ENDBLK stays current, and ReadInsert then seeks back
          // to where the insert stood. Outside a block it is passed over.
          if (inBlock) return;
          NextEntity();
          break;
        case Name::kEndSec:
        case Name::kEof:
          if (inBlock) throw FormatError("a block has no end", reader_.Line());
          return;
        case Name::kSeqEnd:
        case Name::kVertex:
          NextEntity();  // parts of a polyline (a stray one adds nothing either)
          break;
        default:
          // This name is not in the table of LookupName, so it is compared as text here.
          if (EqualNoCase(g.text, "LWPOLYLINE")) {
            ReadLightPolyline(t);
          } else {
            // The name is recorded first, because NextEntity overwrites the group that g refers
            // to.
            Skipped(g.text);
            NextEntity();
          }
          break;
      }
    }
  }

  void ReadPolyline(const Affine& t) {
    int flags = 0;
    double sign = 1;
    ReadGroups([&](const Group& v) {
      if (v.code == 70) flags = v.Integer();
      if (v.code == 230) sign = v.Real() < 0 ? -1 : 1;
    });
    // Polygon and polyface meshes (flags 16, 64) are surfaces whose vertices are no path.
    const bool mesh = (flags & (16 | 64)) != 0;
    const bool polyline3d = (flags & 8) != 0;
    // The vertices of a 3D polyline are in world coordinates, so the extrusion does not mirror
    // them.
    if (polyline3d) sign = 1;
    // dashed holds from the vertex that names a linetype until another vertex names one. A mesh
    // starts as lost, so it is counted once although its vertices add nothing.
    bool dashed = false, first = true, lost = mesh;
    V2D<double> firstPoint{0, 0}, previous{0, 0};
    double previousBulge = 0;
    while (reader_.Current().code == 0 && reader_.Current().Is(Name::kVertex)) {
      V2D<double> p{0, 0};
      double bulge = 0;
      int vertexFlags = polyline3d ? 32 : 0;
      ReadGroups([&](const Group& v) {
        switch (v.code) {
          case 10: p.x = v.Real(); break;
          case 20: p.y = v.Real(); break;
          case 42: bulge = v.Real(); break;
          case 6: dashed = !Continuous(v.text); break;
          case 70: vertexFlags = v.Integer(); break;
          default: break;
        }
      });
      // The frame of a spline-fit polyline (flag 16) steers the curve but is not on it: the
      // fitted vertices that follow are.
      if (mesh || (vertexFlags & 16)) continue;
      if (!(vertexFlags & 32)) p.x *= sign;
      // The first vertex has no segment behind it; it is kept for closing the polyline at the end.
      if (first) {
        firstPoint = p;
        first = false;
      } else if (dashed) {
        lost = true;
      } else if (!AddSegment(t, previous, p, 4 * std::atan(previousBulge) * sign)) {
        lost = true;
      }
      previous = p;
      // A bulge belongs to the segment that starts at its vertex, so it is used when the next
      // vertex arrives. The angle is 4 * atan(bulge): 1 gives pi, a half circle, 0.4142 gives
      // about pi / 2, and 0 a straight line.
      previousBulge = bulge;
    }
    // Flag 1 closes the polyline with the last vertex's bulge. After a mesh, or without vertices
    // on the path, first is still true and nothing is closed.
    if ((flags & 1) && !first) {
      if (dashed || !AddSegment(t, previous, firstPoint, 4 * std::atan(previousBulge) * sign)) lost = true;
    }
    if (lost) Skipped("POLYLINE");
    // A polyline without its SEQEND is accepted; the entity found instead is dispatched as usual.
    if (reader_.Current().Is(Name::kSeqEnd)) NextEntity();
  }

  /// The compact polyline of later files: repeated 10/20 vertices, each with its own 42 bulge.
  void ReadLightPolyline(const Affine& t) {
    int flags = 0;
    double sign = 1;
    std::string linetype;
    std::vector<std::pair<V2D<double>, double>> vertices;  // point, bulge to the next
    ReadGroups([&](const Group& v) {
      switch (v.code) {
        case 70: flags = v.Integer(); break;
        case 230: sign = v.Real() < 0 ? -1 : 1; break;
        case 6: linetype = v.text; break;
        case 10:
          // Counted already here, since the vector grows before AddSegment is reached. A vertex
          // and the segment drawn from it thus take two from the limit.
          CountPrimitive();
          vertices.push_back({{v.Real(), 0}, 0});
          break;
        // Group 10 opens a vertex, and 20 and 42 belong to the latest one; before the first 10
        // they are ignored.
        case 20: if (!vertices.empty()) vertices.back().first.y = v.Real(); break;
        case 42: if (!vertices.empty()) vertices.back().second = v.Real(); break;
        default: break;
      }
    });
    if (vertices.size() < 2) return;
    if (!Continuous(linetype)) {
      Skipped("LWPOLYLINE");
      return;
    }
    for (auto& v : vertices) v.first.x *= sign;
    const std::size_t n = vertices.size();
    // Four vertices make three segments when open and four when closed; the fourth runs from index
    // 3 to (3 + 1) % 4 = 0.
    const std::size_t segments = (flags & 1) ? n : n - 1;
    bool lost = false;
    for (std::size_t i = 0; i < segments; ++i)
      if (!AddSegment(t, vertices[i].first, vertices[(i + 1) % n].first, 4 * std::atan(vertices[i].second) * sign))
        lost = true;
    if (lost) Skipped("LWPOLYLINE");
  }

  struct Block {
    Reader::Mark start;  ///< the block's first entity
    double baseX = 0, baseY = 0;
  };

  void IndexBlocks() {
    indexed_ = true;
    // The group now current is the one after the insert's own groups; ReadInsert needs it again
    // once the index is built.
    const Reader::Mark backStart = groupStart_;
    reader_.Seek({});
    while (SkipToSection()) {
      if (!Next().Is(Name::kBlocks)) {
        SkipSection();
        continue;
      }
      NextEntity();
      for (;;) {
        const Group& g = reader_.Current();
        if (g.Is(Name::kEndSec) || g.Is(Name::kEof)) break;
        if (!g.Is(Name::kBlock)) {
          NextEntity();
          continue;
        }
        std::string name;
        Block block;
        ReadGroups([&](const Group& v) {
          // ReadInsert puts its name in upper case too, so block names match without regard to
          // case.
          if (v.code == 2) name = Upper(v.text);
          if (v.code == 10) block.baseX = v.Real();
          if (v.code == 20) block.baseY = v.Real();
        });
        // ReadGroups has stopped at the first code 0 behind the block's own groups, and
        // groupStart_ is where that group begins. For an empty block this is its ENDBLK, and an
        // insert of it ends at once.
        block.start = groupStart_;
        blocks_.emplace(name, block);  // the first of a name counts
      }
      break;
    }
    reader_.Seek(backStart);
    Next();
  }

  void ReadInsert(const Affine& t, int depth) {
    std::string name;
    double ix = 0, iy = 0, sx = 1, sy = 1, angle = 0, sign = 1;
    ReadGroups([&](const Group& v) {
      switch (v.code) {
        case 2: name = Upper(v.text); break;
        case 10: ix = v.Real(); break;
        case 20: iy = v.Real(); break;
        case 41: sx = v.Real(); break;
        case 42: sy = v.Real(); break;
        case 50: angle = v.Real(); break;
        case 230: sign = v.Real() < 0 ? -1 : 1; break;
        default: break;
      }
    });
    if (!indexed_) IndexBlocks();
    // The lookup comes after IndexBlocks, which fills the map once; later inserts find it ready.
    auto it = blocks_.find(name);
    if (it == blocks_.end()) return;  // a missing block adds nothing
    // A block that inserts itself, directly or through others, would recurse without end; the
    // depth stops it. The expansion count below bounds inserts that are many and not deep.
    if (depth + 1 > kMaxDxfBlockDepth)
      throw FormatError("block inserts nest deeper than " + std::to_string(kMaxDxfBlockDepth) + " levels",
                        reader_.Line());
    if (++expansions_ > kMaxDxfExpansions)
      throw FormatError("the drawing expands more than " + std::to_string(kMaxDxfExpansions) + " block inserts",
                        reader_.Line());
    const Block& block = it->second;
    double c, s;
    CosSinDeg(angle, c, s);
    // The block is scaled, then rotated, then placed at the insertion point; an insert whose
    // extrusion points down mirrors all that in x.
    const double bx = block.baseX, by = block.baseY;
    // The translation is chosen so that the block's base point lands on the insertion point. Base
    // (1, 0), insertion (10, 0), x scale 2 and 90 degrees give a00 = 0, a10 = 2, tx = 10 and ty =
    // 0 - 2 * 1 = -2. The base goes to (10, 0), and the block's point (2, 0) to (10, 2 * 2 - 2) =
    // (10, 2).
    Affine local;
    local.a00 = sign * c * sx;
    local.a01 = -sign * s * sy;
    local.a10 = s * sx;
    local.a11 = c * sy;
    local.tx = sign * ix - (local.a00 * bx + local.a01 * by);
    local.ty = iy - (local.a10 * bx + local.a11 * by);
    // The insert's own placement comes first and then that of the block around it; the other order
    // would apply the outer placement to the block's raw coordinates.
    const Affine placed = local.Then(t);
    // Scales multiply from level to level and can overflow. Caught here, this is reported as a
    // fault of the inserts before an infinite coordinate reaches a point.
    for (double v : {placed.a00, placed.a01, placed.a10, placed.a11, placed.tx, placed.ty})
      if (!std::isfinite(v))
        throw FormatError("its block inserts scale or move the drawing beyond any number", reader_.Line());
    // Marks the group behind the insert's own groups. After the block has been read, Seek and Next
    // make it current again, as the loop in the calling ReadEntities expects.
    const Reader::Mark back = groupStart_;
    reader_.Seek(block.start);
    Next();
    ReadEntities(placed, depth + 1, true);
    reader_.Seek(back);
    Next();
  }

  static constexpr std::int64_t kGroupsPerReport = 1 << 14;
  static constexpr std::size_t kMaxNamedKinds = 8;
  Reader reader_;
  DxfImportSettings settings_;
  double unit_;
  const DxfProgress& progress_;
  std::size_t size_;
  std::chrono::steady_clock::time_point start_;
  DxfDrawing out_;
  Reader::Mark groupStart_;
  std::map<std::string, Block> blocks_;
  bool indexed_ = false;
  // Totals over the whole read: they are not reset for a block, so its repeated inserts add up.
  std::int64_t groupsRead_ = 0, primitives_ = 0, expansions_ = 0;
};

}  // namespace

DxfDrawing ReadDxfDrawing(std::string_view text, const DxfImportSettings& settings, double unit,
                          const DxfProgress& progress, std::chrono::steady_clock::time_point start) {
  return Parser(text, settings, unit, progress, start).Run();
}

namespace {

/// The kinds that were not imported, with their counts: "2 SPLINE and 1 TEXT".
std::string SkippedList(const DxfDrawing& drawing) {
  std::vector<std::string> parts;
  for (const auto& [kind, count] : drawing.skipped) parts.push_back(std::to_string(count) + " " + kind);
  if (drawing.otherSkipped > 0)
    parts.push_back(ExchangeMessage(kv::res::kelvane::IDS_DXF_OTHER_KINDS, std::to_string(drawing.otherSkipped)));
  if (parts.empty()) return {};
  std::string list = parts.front();
  // Parts before the last are joined by commas and the last one by the resource text. With three
  // parts, i = 1 adds a comma and the second part, and i = 2 takes the final form.
  for (std::size_t i = 1; i < parts.size(); ++i)
    list = i + 1 < parts.size() ? list + ", " + parts[i] : ExchangeMessage(kv::res::kelvane::IDS_DXF_LIST_LAST, list, parts[i]);
  return list;
}

/// A failure of the insertion that takes the import back: the text and the line reached.
struct InsertRefusal {
  // Just the reason travels with the throw; the handler in ImportDxfText supplies the line.
  std::string why;
};

/// Every node and edge lies where the model file can hold it.
bool ModelInRange(CModelDocImpl& doc) {
  // Walks the whole model, including what it held before the import.
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next())
    if (!IsModelPoint(n->x, n->y) || !IsModelSpacing(n->spacing)) return false;
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next())
    if (!IsArcCentreOrRadius(e->radius) || !IsArcCentreOrRadius(e->cx) || !IsArcCentreOrRadius(e->cy)) return false;
  return true;
}

}  // namespace

DxfImportResult ImportDxfText(CModelDocImpl& doc, std::string_view text, const std::string& name,
                              const SelectionContext& context, const DxfImportSettings& settings,
                              kv::lib::Progressor* progress) {
  DxfImportResult result;
  // Only a user's import of its own undo step can be cancelled: the model goes back whole.
  const bool cancellable = context.isView && context.separateSteps != 0;
  // Serves reading and insertion alike. A cancel arrives as an exception, from the progressor if
  // there is one and otherwise from the Escape test here, and unwinds to the handlers below. In a
  // context that cannot be cancelled it does nothing.
  const DxfProgress report = [&](double fraction) {
    if (!cancellable) return;
    if (progress) progress->SetFraction(fraction);  // throws the user's cancel
    else if (kv::lib::IsEscapePressed()) throw kv::lib::Exception::Cancelled();
  };
  auto cancelled = [&] {
    // imported may already be true when the cancel comes from the insertion, so it is set back
    // here; refuse does the same.
    result.imported = false;
    result.cancelled = true;
    result.message = kv::common::LoadResString(kv::res::kelvane::IDS_OPERATION_CANCELLED);
    return result;
  };
  auto refuse = [&](const std::string& why, std::int64_t line) {
    result.imported = false;
    result.message = ExchangeMessage(kv::res::kelvane::IDS_DXF_IMPORT_FAILED, name, why, line);
    if (context.isView)
      kv::base::MessageBoxRes(kv::res::kelvane::IDS_DXF_IMPORT_FAILED, kv::base::Buttons::Ok,
                              kv::base::Icon::Warning, {name, why, line});
    return result;
  };
  if (progress && cancellable) progress->SetText(ExchangeMessage(kv::res::kelvane::IDS_DXF_IMPORTING, name));
  const double unit = doc.UnitFactor();
  // One clock for reading and insertion, so maxSeconds bounds the two together.
  const auto start = std::chrono::steady_clock::now();
  DxfDrawing drawing;
  try {
    // Reading fills the first half of the progress scale; the insertion goes on from 0.5.
    drawing = ReadDxfDrawing(text, settings, unit, [&](double f) { report(0.5 * f); }, start);
  } catch (const FormatError& e) {
    return refuse(e.what(), e.line);
  } catch (const kv::lib::Exception& e) {
    // Exceptions other than the user's cancel go on to the caller.
    if (!e.IsCancel()) throw;
    return cancelled();
  }
  if (!drawing.hasEntities) return result;

  // The drawing's size sets the merge tolerance: the header's extents when it gives them and
  // the model can hold them, else the entities' own (so never zero for a drawing that spans
  // anything), else the model's.
  const bool useExtents =
      drawing.useExtents &&
      IsModelPoint(static_cast<float>(drawing.xmin * unit), static_cast<float>(drawing.ymin * unit)) &&
      IsModelPoint(static_cast<float>(drawing.xmax * unit), static_cast<float>(drawing.ymax * unit));
  double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
  bool any = false;
  auto widen = [&](V2D<double> p) {
    // The first point sets the box. Starting from the zeros would measure a drawing between 1000
    // and 1010 as 1010 wide instead of 10.
    if (!any) bx0 = bx1 = p.x, by0 = by1 = p.y, any = true;
    bx0 = std::min(bx0, p.x), bx1 = std::max(bx1, p.x), by0 = std::min(by0, p.y), by1 = std::max(by1, p.y);
  };
  // The ends of segments count, not how far an arc bulges beyond them.
  for (const DxfDrawing::Segment& s : drawing.segments) widen(s.a), widen(s.b);
  for (const V2D<double>& p : drawing.points) widen(p);
  // From here on the document changes, inside one open undo step; a cancel or a refusal has to run
  // takeBack before it reports.
  doc.DoOperation(std::make_unique<ImportDXFOperation>(), context);
  result.imported = true;
  // Taken back whole: the step is undone and leaves nothing to redo.
  auto takeBack = [&] {
    // The order matters: the step is closed so that the undo finds it, and the entry left for redo
    // is dropped after the undo has made it.
    doc.EndOperation();
    doc.OnEditUndo();
    doc.DiscardUndoneEntries();
  };
  try {
    // Both are in drawing units in the three branches, which is why the model's extent is divided
    // by unit; merge multiplies by it again.
    double w, h;
    if (useExtents) {
      doc.UpdateExtent(RectF{static_cast<float>(drawing.xmin * unit), static_cast<float>(drawing.ymin * unit),
                             static_cast<float>(drawing.xmax * unit), static_cast<float>(drawing.ymax * unit)});
      w = drawing.xmax - drawing.xmin;
      h = drawing.ymax - drawing.ymin;
    } else if (bx1 > bx0 || by1 > by0) {
      w = bx1 - bx0;
      h = by1 - by0;
    } else {
      const RectF r = ComputeModelExtent(doc);
      w = (static_cast<double>(r.right) - r.left) / unit;
      h = (static_cast<double>(r.bottom) - r.top) / unit;
    }
    // A negative or non-finite setting falls back to the built-in default.
    const double relative = std::isfinite(settings.relativeTolerance) && settings.relativeTolerance >= 0
                                ? settings.relativeTolerance : DxfImportSettings{}.relativeTolerance;
    // With a drawing of 200 by 100, a unit of 0.001 and a relative tolerance of 0.0001, this is
    // 0.2 * 0.0001 = 0.00002 in the model's own length.
    const double merge = static_cast<float>(std::max(w, h) * unit) * relative;
    // Never below what float coordinates of the drawing's size can tell apart.
    const double resolution =
        10 * ToleranceOfRect(RectF{static_cast<float>(bx0 * unit), static_cast<float>(by0 * unit),
                                   static_cast<float>(bx1 * unit), static_cast<float>(by1 * unit)});
    // The largest of the three counts, so a relative tolerance of 0 still leaves the floors set by
    // the model and by float resolution.
    double tolerance = std::max({10 * doc.GetTolerance(), merge, resolution});
    // Reached when the three are zero; a tolerance of exactly 0 would ask for equal coordinates.
    if (!(tolerance > 0)) tolerance = 1e-9;
    ModelInsertion insertion(doc);
    auto at = [&](V2D<double> p) {
      return insertion.FindOrAddNode({static_cast<float>(p.x * unit), static_cast<float>(p.y * unit)}, tolerance, context);
    };
    const std::size_t total = drawing.segments.size() + drawing.points.size();
    // The size before the insertion, so that bounded measures what the import adds and not what
    // the model already held.
    const std::int64_t records = doc.GetNodePool().GetCount() + doc.GetEdgePool().GetCount();
    std::size_t done = 0;
    auto step = [&] {
      // Reports at each 256th item: with 1000 items the first report is 0.5 + 0.5 * 0.256 = 0.628.
      // total is not zero here, because step runs once per item.
      if ((++done & (kItemsPerReport - 1)) == 0) report(0.5 + 0.5 * static_cast<double>(done) / static_cast<double>(total));
    };
    // The crossings of the drawing's own lines split them: the model grows faster than the
    // drawing, and that growth is bounded too.
    auto bounded = [&] {
      if (OverTime(start, settings.maxSeconds)) throw InsertRefusal{OverTimeText(settings.maxSeconds)};
      if (doc.GetNodePool().GetCount() + doc.GetEdgePool().GetCount() - records > settings.maxModelGrowth)
        throw InsertRefusal{"its lines cross and split into more than " + std::to_string(settings.maxModelGrowth) +
                            " nodes and edges"};
    };
    for (const DxfDrawing::Segment& s : drawing.segments) {
      step();
      // The node of the end is looked up or made before that of the start, so swapping the two
      // lines would change the order in which new nodes are created.
      maNode* b = at(s.b);
      maNode* a = at(s.a);
      insertion.InsertEdge(a, b, s.angle, tolerance);
      // Checked after each item, because one long line can cross many others and add far more than
      // itself.
      bounded();
    }
    for (const V2D<double>& p : drawing.points) {
      step();
      at(p);
      bounded();
    }
    // The drawing's points are in range; what the insertion made of them must be as well, so
    // that no save writes a model its reader refuses.
    if (!ModelInRange(doc)) throw InsertRefusal{"its geometry lies outside the model's range"};
  } catch (const kv::lib::Exception& e) {
    if (!e.IsCancel()) throw;
    takeBack();
    return cancelled();
  } catch (const InsertRefusal& e) {
    takeBack();
    // The insertion has no reading position, so the number of line ends in the text stands for the
    // line reached.
    return refuse(e.why, static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')));
  }
  // Computed from the finished model and set while the undo step is still open.
  doc.UpdateExtent(ComputeModelExtent(doc));
  doc.EndOperation();
  // Nothing is left out without a word.
  if (const std::string list = SkippedList(drawing); !list.empty()) {
    // The notice is filled in without a user view as well, so a caller that shows no message box
    // can still pass it on.
    result.notice = ExchangeMessage(kv::res::kelvane::IDS_DXF_NOT_IMPORTED, list, name);
    if (context.isView)
      kv::base::MessageBoxRes(kv::res::kelvane::IDS_DXF_NOT_IMPORTED, kv::base::Buttons::Ok,
                              kv::base::Icon::Information, {list, name});
  }
  return result;
}

DxfImportResult ImportDxfFile(CModelDocImpl& doc, const std::filesystem::path& path, const SelectionContext& context,
                              const DxfImportSettings& settings, kv::lib::Progressor* progress) {
  const std::string name = path.filename().string();
  std::error_code ec;
  // The overload with an error code does not throw; on failure it returns the largest value of the
  // type.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in || size > kMaxDxfFileBytes) {
    DxfImportResult result;
    // ec is asked first, since a failed size query also looks like a file that is too large.
    const std::string why = ec ? ec.message() : (size > kMaxDxfFileBytes ? "the file is too large" : "cannot be read");
    result.message = ExchangeMessage(kv::res::kelvane::IDS_DXF_OPEN_FAILED, path.string(), why);
    if (context.isView)
      kv::base::MessageBoxRes(kv::res::kelvane::IDS_DXF_OPEN_FAILED, kv::base::Buttons::Ok, kv::base::Icon::Warning,
                              {path.string(), why});
    return result;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  // Cut to what was really read, so that a file which became shorter after the size query leaves
  // no zero bytes at the end of the text.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return ImportDxfText(doc, text, name, context, settings, progress);
}

}  // namespace ModelSpace

#include "model/exchange/dxf_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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
#include "res/kelvane.h"

namespace ModelSpace {

DxfImportSettings DxfImportSettings::FromProfile() {
  DxfImportSettings s;
  s.ignoreExtents = kv::common::ProfileSection().GetInt(kv::common::kIgnoreDxfExtentsName, 0) != 0;
  kv::common::AppSettings app;
  app.Load();
  s.relativeTolerance = app.GetDxfImportTolerance();
  return s;
}

namespace {

using namespace dxf;

constexpr std::int64_t kMaxGroupsRead = 200'000'000;  // block expansion reads groups again
constexpr std::int64_t kMaxExpansions = 1'000'000;
constexpr std::size_t kItemsPerReport = 256;  // segments and points inserted between two reports

/// Cosine and sine of degrees, exact at multiples of 90.
void CosSinDeg(double degrees, double& c, double& s) {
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
  double a00 = 1, a01 = 0, a10 = 0, a11 = 1, tx = 0, ty = 0;

  V2D<double> Apply(V2D<double> p) const { return {a00 * p.x + a01 * p.y + tx, a10 * p.x + a11 * p.y + ty}; }
  /// outer after this.
  Affine Then(const Affine& o) const {
    return {o.a00 * a00 + o.a01 * a10, o.a00 * a01 + o.a01 * a11, o.a10 * a00 + o.a11 * a10,
            o.a10 * a01 + o.a11 * a11, o.a00 * tx + o.a01 * ty + o.tx, o.a10 * tx + o.a11 * ty + o.ty};
  }
  double Det() const { return a00 * a11 - a01 * a10; }
  /// A similarity (rotation, uniform scale, reflection): circles stay circles.
  bool Similar() const {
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

bool Continuous(const std::string& linetype) { return linetype.empty() || EqualNoCase(linetype, "CONTINUOUS"); }

class Parser {
public:
  Parser(std::string_view text, const DxfImportSettings& settings, const DxfProgress& progress)
      : reader_(text), settings_(settings), progress_(progress), size_(std::max<std::size_t>(text.size(), 1)) {}

  DxfDrawing Run() {
    bool atSection = SkipToSection();
    bool headerSeen = false;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    while (atSection) {
      const Group& g = Next();
      if (g.code == 2 && g.Is(Name::kEntities)) {
        out_.hasEntities = true;
        break;
      }
      if (settings_.ignoreExtents || !g.Is(Name::kHeader)) {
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
          for (;;) {
            const Group& v = Next();
            if (v.code == 9 || v.code == 0) break;
            if (v.code == 10) (n == Name::kExtMin ? xmin : xmax) = static_cast<float>(v.real);
            if (v.code == 20) (n == Name::kExtMin ? ymin : ymax) = static_cast<float>(v.real);
          }
          continue;
        }
        Next();
      }
      atSection = SkipToSection();
    }
    if (!out_.hasEntities) return std::move(out_);
    bool swapped = false;
    if (xmin > xmax) std::swap(xmin, xmax), swapped = true;
    if (ymin > ymax) std::swap(ymin, ymax), swapped = true;
    out_.useExtents = headerSeen && !swapped;
    out_.xmin = xmin, out_.ymin = ymin, out_.xmax = xmax, out_.ymax = ymax;
    NextEntity();
    ReadEntities(Affine{}, 0, false);
    return std::move(out_);
  }

private:
  const Group& Next() {
    if (++groupsRead_ > kMaxGroupsRead) throw FormatError("the block inserts expand too far", reader_.Line());
    if (progress_ && (groupsRead_ & (kGroupsPerReport - 1)) == 0)
      progress_(std::min(1.0, static_cast<double>(reader_.Tell().pos) / static_cast<double>(size_)));
    groupStart_ = reader_.Tell();
    return reader_.Next();
  }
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
      fn(g);
    }
  }

  void CountPrimitive() {
    if (++primitives_ > kMaxDxfPrimitives) throw FormatError("the drawing holds too many entities", reader_.Line());
  }
  /// A segment in the coordinates of the entity, through the block transforms.
  void AddSegment(const Affine& t, V2D<double> a, V2D<double> b, double angle) {
    if (angle != 0) {
      if (!t.Similar()) return;  // an arc under a non-uniform scale is no arc
      if (t.Det() < 0) angle = -angle;
    }
    CountPrimitive();
    out_.segments.push_back({t.Apply(a), t.Apply(b), angle});
  }
  void AddPoint(const Affine& t, V2D<double> p) {
    CountPrimitive();
    out_.points.push_back(t.Apply(p));
  }

  /// Dispatches entities from the current code 0 until the end of the section or block.
  void ReadEntities(const Affine& t, int depth, bool inBlock) {
    for (;;) {
      const Group& g = reader_.Current();
      switch (LookupName(g.text)) {
        case Name::kLine: {
          V2D<double> a{0, 0}, b{0, 0};
          std::string linetype;
          ReadGroups([&](const Group& v) {
            switch (v.code) {
              case 10: a.x = v.real; break;
              case 20: a.y = v.real; break;
              case 11: b.x = v.real; break;
              case 21: b.y = v.real; break;
              case 6: linetype = v.text; break;
              default: break;
            }
          });
          if (Continuous(linetype)) AddSegment(t, a, b, 0);
          break;
        }
        case Name::kArc:
        case Name::kCircle: {
          const bool circle = LookupName(g.text) == Name::kCircle;
          double cx = 0, cy = 0, r = 0, start = 0, end = 360, sign = 1;
          std::string linetype;
          ReadGroups([&](const Group& v) {
            switch (v.code) {
              case 10: cx = v.real; break;
              case 20: cy = v.real; break;
              case 40: r = v.real; break;
              case 50: start = v.real; break;
              case 51: end = v.real; break;
              case 230: sign = v.real < 0 ? -1 : 1; break;
              case 6: linetype = v.text; break;
              default: break;
            }
          });
          if (!(r > 0) || !Continuous(linetype)) break;
          if (circle) {
            const V2D<double> p1{(cx + r) * sign, cy}, p2{(cx - r) * sign, cy};
            AddSegment(t, p1, p2, std::numbers::pi);
            AddSegment(t, p2, p1, std::numbers::pi);
            break;
          }
          double c0, s0, c1, s1;
          CosSinDeg(start, c0, s0);
          CosSinDeg(end, c1, s1);
          if (end < start) end += 360;
          const double sweep = (end - start) * std::numbers::pi / 180;
          if (sweep == 0) break;
          AddSegment(t, {(c0 * r + cx) * sign, s0 * r + cy}, {(c1 * r + cx) * sign, s1 * r + cy}, sweep * sign);
          break;
        }
        case Name::kPoint: {
          V2D<double> p{0, 0};
          ReadGroups([&](const Group& v) {
            if (v.code == 10) p.x = v.real;
            if (v.code == 20) p.y = v.real;
          });
          AddPoint(t, p);
          break;
        }
        case Name::kPolyline:
          ReadPolyline(t);
          break;
        case Name::kInsert:
          if (!out_.useExtents) return;  // without the drawing's extents blocks are not expanded
          ReadInsert(t, depth);
          break;
        case Name::kEndBlk:
          if (inBlock) return;
          NextEntity();
          break;
        case Name::kEndSec:
        case Name::kEof:
          if (inBlock) throw FormatError("a block has no end", reader_.Line());
          return;
        default:
          if (EqualNoCase(g.text, "LWPOLYLINE"))
            ReadLightPolyline(t);
          else
            NextEntity();
          break;
      }
    }
  }

  void ReadPolyline(const Affine& t) {
    int flags = 0;
    double sign = 1;
    ReadGroups([&](const Group& v) {
      if (v.code == 70) flags = v.integer;
      if (v.code == 230) sign = v.real < 0 ? -1 : 1;
    });
    const bool polyline3d = (flags & 8) != 0;
    if (polyline3d) sign = 1;
    bool dashed = false, first = true;
    V2D<double> firstPoint{0, 0}, previous{0, 0};
    double previousBulge = 0;
    while (reader_.Current().code == 0 && reader_.Current().Is(Name::kVertex)) {
      V2D<double> p{0, 0};
      double bulge = 0;
      int vertexFlags = polyline3d ? 32 : 0;
      ReadGroups([&](const Group& v) {
        switch (v.code) {
          case 10: p.x = v.real; break;
          case 20: p.y = v.real; break;
          case 42: bulge = v.real; break;
          case 6: dashed = !Continuous(v.text); break;
          case 70: vertexFlags = v.integer; break;
          default: break;
        }
      });
      if (!(vertexFlags & 32)) p.x *= sign;
      if (first) {
        firstPoint = p;
        first = false;
      } else if (!dashed) {
        AddSegment(t, previous, p, 4 * std::atan(previousBulge) * sign);
      }
      previous = p;
      previousBulge = bulge;
    }
    if ((flags & 1) && !first && !dashed) AddSegment(t, previous, firstPoint, 4 * std::atan(previousBulge) * sign);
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
        case 70: flags = v.integer; break;
        case 230: sign = v.real < 0 ? -1 : 1; break;
        case 6: linetype = v.text; break;
        case 10:
          CountPrimitive();
          vertices.push_back({{v.real, 0}, 0});
          break;
        case 20: if (!vertices.empty()) vertices.back().first.y = v.real; break;
        case 42: if (!vertices.empty()) vertices.back().second = v.real; break;
        default: break;
      }
    });
    if (!Continuous(linetype) || vertices.size() < 2) return;
    for (auto& v : vertices) v.first.x *= sign;
    const std::size_t n = vertices.size();
    const std::size_t segments = (flags & 1) ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i)
      AddSegment(t, vertices[i].first, vertices[(i + 1) % n].first, 4 * std::atan(vertices[i].second) * sign);
  }

  struct Block {
    Reader::Mark start;  ///< the block's first entity
    double baseX = 0, baseY = 0;
  };

  void IndexBlocks() {
    indexed_ = true;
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
          if (v.code == 2) name = Upper(v.text);
          if (v.code == 10) block.baseX = v.real;
          if (v.code == 20) block.baseY = v.real;
        });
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
        case 10: ix = v.real; break;
        case 20: iy = v.real; break;
        case 41: sx = v.real; break;
        case 42: sy = v.real; break;
        case 50: angle = v.real; break;
        case 230: sign = v.real < 0 ? -1 : 1; break;
        default: break;
      }
    });
    if (!indexed_) IndexBlocks();
    auto it = blocks_.find(name);
    if (it == blocks_.end()) return;  // a missing block adds nothing
    if (depth + 1 > kMaxDxfBlockDepth)
      throw FormatError("block inserts nest deeper than " + std::to_string(kMaxDxfBlockDepth) + " levels",
                        reader_.Line());
    if (++expansions_ > kMaxExpansions) throw FormatError("the drawing inserts too many blocks", reader_.Line());
    const Block& block = it->second;
    double c, s;
    CosSinDeg(angle, c, s);
    // The block is scaled, then rotated, then placed at the insertion point; an insert whose
    // extrusion points down mirrors all that in x.
    const double bx = block.baseX, by = block.baseY;
    Affine local;
    local.a00 = sign * c * sx;
    local.a01 = -sign * s * sy;
    local.a10 = s * sx;
    local.a11 = c * sy;
    local.tx = sign * ix - (local.a00 * bx + local.a01 * by);
    local.ty = iy - (local.a10 * bx + local.a11 * by);
    const Reader::Mark back = groupStart_;
    reader_.Seek(block.start);
    Next();
    ReadEntities(local.Then(t), depth + 1, true);
    reader_.Seek(back);
    Next();
  }

  static constexpr std::int64_t kGroupsPerReport = 1 << 14;
  Reader reader_;
  DxfImportSettings settings_;
  const DxfProgress& progress_;
  std::size_t size_;
  DxfDrawing out_;
  Reader::Mark groupStart_;
  std::map<std::string, Block> blocks_;
  bool indexed_ = false;
  std::int64_t groupsRead_ = 0, primitives_ = 0, expansions_ = 0;
};

}  // namespace

DxfDrawing ReadDxfDrawing(std::string_view text, const DxfImportSettings& settings, const DxfProgress& progress) {
  return Parser(text, settings, progress).Run();
}

DxfImportResult ImportDxfText(CModelDocImpl& doc, std::string_view text, const std::string& name,
                              const SelectionContext& context, const DxfImportSettings& settings,
                              kv::lib::Progressor* progress) {
  DxfImportResult result;
  // Only a user's import of its own undo step can be cancelled: the model goes back whole.
  const bool cancellable = context.isView && context.separateSteps != 0;
  const DxfProgress report = [&](double fraction) {
    if (!cancellable) return;
    if (progress) progress->SetFraction(fraction);  // throws the user's cancel
    else if (kv::lib::IsEscapePressed()) throw kv::lib::Exception::Cancelled();
  };
  auto cancelled = [&] {
    result.imported = false;
    result.cancelled = true;
    result.message = kv::common::LoadResString(kv::res::kelvane::IDS_OPERATION_CANCELLED);
    return result;
  };
  if (progress && cancellable) progress->SetText(ExchangeMessage(kv::res::kelvane::IDS_DXF_IMPORTING, name));
  DxfDrawing drawing;
  try {
    drawing = ReadDxfDrawing(text, settings, [&](double f) { report(0.5 * f); });
  } catch (const FormatError& e) {
    result.message = ExchangeMessage(kv::res::kelvane::IDS_DXF_IMPORT_FAILED, name, e.what(), e.line);
    if (context.isView)
      kv::base::MessageBoxRes(kv::res::kelvane::IDS_DXF_IMPORT_FAILED, kv::base::Buttons::Ok,
                              kv::base::Icon::Warning, {name, e.what(), e.line});
    return result;
  } catch (const kv::lib::Exception& e) {
    if (!e.IsCancel()) throw;
    return cancelled();
  }
  if (!drawing.hasEntities) return result;

  const double unit = doc.UnitFactor();
  doc.DoOperation(std::make_unique<ImportDXFOperation>(), context);
  result.imported = true;
  try {
    double w, h;
    if (drawing.useExtents) {
      doc.UpdateExtent(RectF{static_cast<float>(drawing.xmin * unit), static_cast<float>(drawing.ymin * unit),
                             static_cast<float>(drawing.xmax * unit), static_cast<float>(drawing.ymax * unit)});
      w = drawing.xmax - drawing.xmin;
      h = drawing.ymax - drawing.ymin;
    } else {
      const RectF r = ComputeModelExtent(doc);
      w = (static_cast<double>(r.right) - r.left) / unit;
      h = (static_cast<double>(r.bottom) - r.top) / unit;
    }
    const double merge = static_cast<float>(std::max(w, h) * unit) * settings.relativeTolerance;
    const double tolerance = std::max(10 * doc.GetTolerance(), merge);
    ModelInsertion insertion(doc);
    auto at = [&](V2D<double> p) {
      return insertion.FindOrAddNode({static_cast<float>(p.x * unit), static_cast<float>(p.y * unit)}, tolerance, context);
    };
    const std::size_t total = drawing.segments.size() + drawing.points.size();
    std::size_t done = 0;
    auto step = [&] {
      if ((++done & (kItemsPerReport - 1)) == 0) report(0.5 + 0.5 * static_cast<double>(done) / static_cast<double>(total));
    };
    for (const DxfDrawing::Segment& s : drawing.segments) {
      step();
      maNode* b = at(s.b);
      maNode* a = at(s.a);
      insertion.InsertEdge(a, b, s.angle, tolerance);
    }
    for (const V2D<double>& p : drawing.points) {
      step();
      at(p);
    }
  } catch (const kv::lib::Exception& e) {
    if (!e.IsCancel()) throw;
    // Taken back whole: the step is undone and leaves nothing to redo.
    doc.EndOperation();
    doc.OnEditUndo();
    doc.DiscardUndoneEntries();
    return cancelled();
  }
  doc.UpdateExtent(ComputeModelExtent(doc));
  doc.EndOperation();
  return result;
}

DxfImportResult ImportDxfFile(CModelDocImpl& doc, const std::filesystem::path& path, const SelectionContext& context,
                              const DxfImportSettings& settings, kv::lib::Progressor* progress) {
  const std::string name = path.filename().string();
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in || size > kMaxDxfFileBytes) {
    DxfImportResult result;
    const std::string why = ec ? ec.message() : (size > kMaxDxfFileBytes ? "the file is too large" : "cannot be read");
    result.message = ExchangeMessage(kv::res::kelvane::IDS_DXF_OPEN_FAILED, path.string(), why);
    if (context.isView)
      kv::base::MessageBoxRes(kv::res::kelvane::IDS_DXF_OPEN_FAILED, kv::base::Buttons::Ok, kv::base::Icon::Warning,
                              {path.string(), why});
    return result;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return ImportDxfText(doc, text, name, context, settings, progress);
}

}  // namespace ModelSpace

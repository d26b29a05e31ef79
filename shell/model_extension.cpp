// The 3D extension of a 2D model document.

#include "shell/model_extension.h"

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "core/progress/exception.h"
#include "geom3d/model/model.h"
#include "geom3d/model/model_file.h"
#include "model/attributes/level_table.h"
#include "model/document/document_pools.h"
#include "model/document/model_doc.h"
#include "model/document/model_lifecycle.h"
#include "model/records/walks.h"

namespace kv::shell {

namespace {

using ModelSpace::LevelTable;
using ModelSpace::maArea;
using ModelSpace::maEdge;
using ModelSpace::maTip;

/// Refusal codes the 2D/3D switch tells apart: areas with a single level (it selects them),
/// and a model that cannot be built.
constexpr int kSingleLevelRefusal = 2;
constexpr int kCannotBuildRefusal = 3;

/// The loop of a boundary as segments in the loop's own direction; arcs sweep counter-clockwise
/// (positive) along the edge's first tip and clockwise along its second.
std::vector<kernel::Segment2> LoopSegments(const maArea& loop) {
  std::vector<kernel::Segment2> segments;
  ModelSpace::ForEachLoopTip(loop.StartTip(), [&](maTip* t) {
    const ModelSpace::maNode* from = t->Origin();
    const ModelSpace::maNode* to = t->node;
    const maEdge* e = t->edge;
    kernel::Segment2 s;
    s.x0 = from->x;
    s.y0 = from->y;
    s.x1 = to->x;
    s.y1 = to->y;
    if (e->IsArc()) {
      double angle = e->ArcAngleBetween();
      if (angle == 0 && e->FirstNode() == e->SecondNode()) angle = 2 * std::numbers::pi;
      s.sweep = (t->index & 1) ? -angle : angle;
      s.cx = e->cx;
      s.cy = e->cy;
      // The stored centre is a float: the kernel would end the arc beside the next node. The
      // centre is worked out again from the chord and the sweep, so the arc meets it exactly.
      const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
      const double chord = std::hypot(dx, dy);
      const double t2 = std::tan(s.sweep / 2);
      if (chord > 0 && std::abs(t2) > 1e-12) {
        const double k = 0.5 / t2;  // distance to the centre per chord length, along the left normal
        s.cx = (s.x0 + s.x1) / 2 - dy * k;
        s.cy = (s.y0 + s.y1) / 2 + dx * k;
      }
    }
    segments.push_back(s);
    return true;
  });
  return segments;
}

/// The entry of the table at the height; null when the table has no level there.
const ModelSpace::LevelEntry* LevelAt(const LevelTable& table, double height) {
  const auto it = table.find(ModelSpace::LevelKey(height));
  return it == table.end() ? nullptr : &*it;
}

/// The layer text of the table for the layer that starts at the height: the text of the
/// table's highest level at or below it, when the table reaches above it.
std::string LayerTextFrom(const LevelTable& table, double height) {
  auto above = table.upper_bound(ModelSpace::LevelKey(height));
  if (above == table.begin() || above == table.end()) return {};
  return std::prev(above)->layerText;
}

}  // namespace

legacy::model2d::ReferringModel2d ReferringModelOf(ModelSpace::CModelDocImpl& document) {
  struct Source {
    const maArea* area;
    LevelTable levels;
  };
  std::vector<Source> sources;
  LevelTable all;
  ModelSpace::CMaAreaPool::Cursor c;
  for (maArea* a = c.First(document.GetAreaPool()); a; a = c.Next()) {
    // Bounded areas only: the loop around the unbounded outside runs clockwise.
    if (!ModelSpace::IsAnnouncedArea(a) || a->IsPoint() || (a->flags & ModelSpace::kAreaNoInterior)) continue;
    if (!(a->SignedArea() > 0)) continue;
    LevelTable levels = document.GetAreaAttributeSet(a);
    if (levels.empty()) continue;
    for (const auto& level : levels) all.insert(ModelSpace::LevelKey(level.height));
    sources.push_back({a, std::move(levels)});
  }

  legacy::model2d::ReferringModel2d model;
  for (const auto& level : all) model.heights.push_back(level.height);
  for (const Source& source : sources) {
    legacy::model2d::ReferringModel2d::Area area;
    area.outline.push_back(LoopSegments(*source.area));
    // The holes follow the outer loop in its list of inner loops, which closes on it.
    int guard = ModelSpace::kMaxWalkSteps;
    for (const maArea* hole = source.area->next; hole && hole != source.area && --guard > 0; hole = hole->next)
      if (hole->start) area.outline.push_back(LoopSegments(*hole));
    for (double h : model.heights) {
      const ModelSpace::LevelEntry* level = LevelAt(source.levels, h);
      area.levelTexts.push_back(level ? level->levelText : std::string());
    }
    for (std::size_t i = 0; i + 1 < model.heights.size(); ++i)
      area.layerTexts.push_back(LayerTextFrom(source.levels, model.heights[i]));
    model.areas.push_back(std::move(area));
  }
  return model;
}

std::shared_ptr<geom3d::Model> BuildModelExtension(ModelSpace::CModelDocImpl& document) {
  auto model = std::make_shared<geom3d::Model>();
  const std::filesystem::path& path = document.GetPathName();
  if (!path.empty()) {
    const std::filesystem::path archive = ModelSpace::Model3dCompanionPath(path);
    model->fileName = archive.string();
    std::error_code e1, e2;
    const auto modelTime = std::filesystem::last_write_time(path, e1);
    const auto archiveTime = std::filesystem::last_write_time(archive, e2);
    if (!document.kv::doc::Document::IsModified() && !e1 && !e2 && archiveTime >= modelTime) {
      if (geom3d::loadModelFile(archive.string(), *model)) return model;
      // An archive that does not read is built again from the 2D model.
      model = std::make_shared<geom3d::Model>();
      model->fileName = archive.string();
    }
  }
  // An area at a single height has no layer of its own: refused so that the switch selects it.
  ModelSpace::CMaAreaPool::Cursor c;
  for (maArea* a = c.First(document.GetAreaPool()); a; a = c.Next())
    if (ModelSpace::IsAnnouncedArea(a) && !a->IsPoint() && document.GetAreaAttributeSet(a).size() == 1)
      throw lib::Exception(1, kSingleLevelRefusal, "BuildModelExtension", "an area has a single level");
  const legacy::model2d::ReferringModel2d source = ReferringModelOf(document);
  try {
    geom3d::ExtendModelTo3D(source, *model);
  } catch (const lib::Exception& error) {
    // An outline the kernel cannot extrude is a model that cannot be built, not a single level.
    if (error.category != 1 || error.code != geom3d::kExtendBadArea) throw;
    throw lib::Exception(1, kCannotBuildRefusal, error.place, error.message);
  }
  // Made from the 2D records as they stand: nothing of it is unsaved work yet.
  model->modified = false;
  return model;
}

}  // namespace kv::shell

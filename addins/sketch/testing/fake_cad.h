/*
 * Answers the import's CAD interfaces from plain members that a test fills in, so no CAD program
 * is needed. An Application gives a Document, which leads to its chained features, its edited
 * sketch and, for assemblies, a tree of components with documents of their own; sketches hand out
 * their segments one after the other. The reading positions are kept in the objects themselves, so
 * walking a sketch or a feature changes it. Application also logs its calls, which lets a test
 * check their order.
 */
#pragma once
// A fake CAD program for the import's tests: documents of features, sketches of segments and
// components, all built from plain data.

#include <cmath>
#include <deque>
#include <map>

#include "addins/sketch/engine/cad_interface.h"

namespace sketchport::fake {

struct Point final : cad::SketchPoint {
  Point(double ax, double ay, std::vector<std::int32_t> anId) : x(ax), y(ay), id(std::move(anId)) {}
  double X() override { return x; }
  double Y() override { return y; }
  std::vector<std::int32_t> Identifier() override { return id; }
  double x, y;
  std::vector<std::int32_t> id;
};

// One object plays segment, line and arc at once, and kind decides which view it offers: 0 a line,
// 1 an arc, any other value neither. The start and end getters serve both views.
struct Segment final : cad::SketchSegment, cad::SketchLine, cad::SketchArc, std::enable_shared_from_this<Segment> {
  std::int32_t kind = 0;
  std::vector<std::int32_t> id;
  bool skipped = false;
  std::shared_ptr<Point> start, end, centre;
  std::int32_t circle = 0, direction = 1;
  bool failing = false;  ///< the CAD program fails on reading it

  std::int32_t Kind() override { return kind; }
  std::vector<std::int32_t> Identifier() override { return id; }
  bool Skipped() override { return skipped; }
  std::shared_ptr<cad::SketchLine> AsLine() override {
    // Checked before the kind, so a failing segment throws for both views; Kind, Identifier and
    // Skipped still answer.
    if (failing) throw cad::CadError("segment cannot be read");
    // The pointer aims at the line part but shares ownership of the whole segment. This needs a
    // segment that is already held by a shared_ptr, as the helpers below create it; otherwise
    // shared_from_this throws.
    return kind == 0 ? std::shared_ptr<cad::SketchLine>(shared_from_this(), this) : nullptr;
  }
  std::shared_ptr<cad::SketchArc> AsArc() override {
    if (failing) throw cad::CadError("segment cannot be read");
    return kind == 1 ? std::shared_ptr<cad::SketchArc>(shared_from_this(), this) : nullptr;
  }
  std::shared_ptr<cad::SketchPoint> StartPoint() override { return start; }
  std::shared_ptr<cad::SketchPoint> EndPoint() override { return end; }
  std::int32_t IsCircle() override { return circle; }
  // Dereferences start, so a circle needs that point even though it has no end.
  std::vector<double> CircleStart() override { return {start->x, start->y}; }
  std::vector<double> CentreCoordinates() override { return {centre->x, centre->y}; }
  std::int32_t Direction() override { return direction; }
  std::shared_ptr<cad::SketchPoint> CentrePoint() override { return centre; }
};

inline std::shared_ptr<Segment> Line(std::shared_ptr<Point> a, std::shared_ptr<Point> b, std::vector<std::int32_t> id) {
  auto s = std::make_shared<Segment>();
  s->kind = 0, s->start = std::move(a), s->end = std::move(b), s->id = std::move(id);
  return s;
}
// The direction is 1 for counter-clockwise and -1 for clockwise, seen from a to b about c.
inline std::shared_ptr<Segment> Arc(std::shared_ptr<Point> a, std::shared_ptr<Point> b, std::shared_ptr<Point> c,
                                    int direction, std::vector<std::int32_t> id) {
  auto s = std::make_shared<Segment>();
  s->kind = 1, s->start = std::move(a), s->end = std::move(b), s->centre = std::move(c), s->direction = direction;
  s->id = std::move(id);
  return s;
}
// An arc without an end point that starts at the rightmost point: centre (10,0) and radius 2 give
// the start (12,0). Both points have empty identifiers.
inline std::shared_ptr<Segment> Circle(double xc, double yc, double r, std::vector<std::int32_t> id) {
  auto s = Arc(std::make_shared<Point>(xc + r, yc, std::vector<std::int32_t>{}), nullptr,
               std::make_shared<Point>(xc, yc, std::vector<std::int32_t>{}), 1, std::move(id));
  s->circle = 1;
  return s;
}

struct Sketch final : cad::Sketch {
  bool offered = true;
  std::vector<std::shared_ptr<cad::SketchSegment>> segments;
  std::size_t next = 0;
  bool Offered() override { return offered; }
  // The position is never set back, so a sketch gives its segments once; after the last one the
  // answer stays null.
  std::shared_ptr<cad::SketchSegment> NextSegment() override {
    return next < segments.size() ? segments[next++] : nullptr;
  }
};

// A feature with a null sketch acts as a group. The position among the sub-features is a member,
// so two walks over the same feature at one time would disturb each other.
struct Feature final : cad::Feature {
  std::string name;
  std::shared_ptr<Sketch> sketch;
  std::vector<std::shared_ptr<Feature>> subs;
  std::shared_ptr<Feature> next;
  std::size_t sub = 0;
  std::string Name() override { return name; }
  std::shared_ptr<cad::Feature> Next() override { return next; }
  std::shared_ptr<cad::Sketch> AsSketch() override { return sketch; }
  std::shared_ptr<cad::Feature> FirstSubFeature() override {
    // Starting again rewinds, so unlike a sketch a feature can be walked any number of times.
    sub = 0;
    return subs.empty() ? nullptr : subs[0];
  }
  std::shared_ptr<cad::Feature> NextSubFeature() override { return ++sub < subs.size() ? subs[sub] : nullptr; }
};

/// Features chained in order.
inline std::shared_ptr<Feature> Chain(std::vector<std::shared_ptr<Feature>> features) {
  // Written as i + 1 < size because size - 1 would wrap round for an empty list. The given
  // features are linked in place, and the last keeps the next it had.
  for (std::size_t i = 0; i + 1 < features.size(); ++i) features[i]->next = features[i + 1];
  return features.empty() ? nullptr : features[0];
}
inline std::shared_ptr<Feature> SketchFeature(const std::string& name, std::shared_ptr<Sketch> sketch) {
  auto f = std::make_shared<Feature>();
  f->name = name;
  f->sketch = std::move(sketch);
  return f;
}

// Component and Document point to each other, so one has to be declared ahead.
struct Document;

struct Component final : cad::Component {
  std::string name;
  std::shared_ptr<Document> document;
  // Three states are possible: no list at all, an empty list, and a list whose entries may
  // themselves be null.
  std::optional<std::vector<std::shared_ptr<cad::Component>>> children;
  std::optional<std::vector<std::shared_ptr<cad::Component>>> Children() override { return children; }
  std::shared_ptr<cad::Document> ComponentDocument() override;
  std::string Name() override { return name; }
};

struct Document final : cad::Document {
  std::string caption = "Part1", pathText = "C:\\Parts\\Part1.SLDPRT";
  std::shared_ptr<Sketch> edited;
  std::shared_ptr<Feature> first;
  // Null for a part; a test sets it to make the document an assembly.
  std::shared_ptr<Component> root;
  std::shared_ptr<cad::Sketch> EditedSketch() override { return edited; }
  std::string Caption() override { return caption; }
  std::string PathText() override { return pathText; }
  std::shared_ptr<cad::Feature> FirstFeature() override { return first; }
  std::shared_ptr<cad::Component> RootComponent() override { return root; }
};

// Defined only here because the conversion to cad::Document needs the complete Document type.
inline std::shared_ptr<cad::Document> Component::ComponentDocument() { return document; }

struct Application final : cad::Application {
  std::shared_ptr<Document> active;
  std::map<std::string, std::shared_ptr<Document>> files;  ///< path to what opening gives
  std::vector<std::string> calls;
  bool userControl = false;
  std::shared_ptr<cad::Document> ActiveDocument() override { return active; }
  std::shared_ptr<cad::Document> OpenDocument(const std::string& path, std::int32_t kind) override {
    calls.push_back("open " + path + " " + std::to_string(kind));
    // The key joins path and kind: an entry "/parts/a.sldasm#2" opens with kind 2, while kind 1
    // gives null for the same path.
    const auto it = files.find(path + "#" + std::to_string(kind));
    return it == files.end() ? nullptr : it->second;
  }
  void LoadFile(const std::string& path) override { calls.push_back("load " + path); }
  bool UserControl() override {
    calls.push_back("user control");
    return userControl;
  }
  void Exit() override { calls.push_back("exit"); }
};

}  // namespace sketchport::fake

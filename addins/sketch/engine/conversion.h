#pragma once
// One sketch segment of the CAD program drawn into the model as vertices and edges through the
// automation objects, each new vertex and edge tagged with the attribute "KVSW.Import" that
// names the sketch entity it came from ("kind:first:second"; kind 0 a point's vertex, 1 a
// line's edges, 2 an arc's or circle's edges).

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "addins/sketch/engine/cad_interface.h"
#include "automation/idl/autoplex.h"
#include "platform/com/core/com_ptr.h"

namespace sketchport {

inline constexpr const char* kImportAttribute = "KVSW.Import";

/// A failed call into the main program during the import.
struct ImportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Where the segments go: the model's shapes and the application's point maker.
struct DrawTarget {
  Autoplex::Shapes* shapes = nullptr;
  std::function<kv::com::ComPtr<Autoplex::Point>(double x, double y)> makePoint;
};

/// The value of a tag: kind, ":", the first and ":" the second integer of the identifier.
std::string TagText(int kind, const std::vector<std::int32_t>& identifier);

void ConvertLine(const DrawTarget& target, cad::SketchSegment& segment);
/// An arc (clockwise ones swapped to run counter-clockwise) or a full circle (two halves).
void ConvertArc(const DrawTarget& target, cad::SketchSegment& segment);

/// Tags the object unless it has a tag already; never fails.
void TagShape(kv::com::ComPtr<kv::com::IDispatch> object, int kind, const std::vector<std::int32_t>& identifier);
/// Tags every object of the range that has no tag with one shared attribute; never fails.
void TagShapeRange(kv::com::ComPtr<Autoplex::ShapeRange> range, int kind, const std::vector<std::int32_t>& identifier);
/// A new attribute of the model's "KVSW.Import" collection holding the tag; null on failure.
kv::com::ComPtr<Autoplex::Attribute> MakeImportAttribute(Autoplex::IModel* model, int kind,
                                                         const std::vector<std::int32_t>& identifier);

}  // namespace sketchport

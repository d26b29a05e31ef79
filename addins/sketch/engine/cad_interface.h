#pragma once
// The stand-in of the CAD program's automation interface: the objects and calls the sketch
// import makes, and nothing more. The CAD program has no version for this platform, so
// nothing answers it here (ConnectCad finds no program); the tests drive the import through a
// fake source of their own. A failed call of the CAD program raises CadError.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sketchport::cad {

struct CadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SketchPoint {
public:
  virtual ~SketchPoint() = default;
  virtual double X() = 0;
  virtual double Y() = 0;
  /// The integers identifying the point (the first two are used).
  virtual std::vector<std::int32_t> Identifier() = 0;
};

class SketchLine {
public:
  virtual ~SketchLine() = default;
  virtual std::shared_ptr<SketchPoint> StartPoint() = 0;
  virtual std::shared_ptr<SketchPoint> EndPoint() = 0;
};

class SketchArc {
public:
  virtual ~SketchArc() = default;
  /// Non-zero for a full circle.
  virtual std::int32_t IsCircle() = 0;
  /// x and y of a circle's start point (elements 0 and 1).
  virtual std::vector<double> CircleStart() = 0;
  /// x and y of the centre (elements 0 and 1).
  virtual std::vector<double> CentreCoordinates() = 0;
  /// -1 for clockwise.
  virtual std::int32_t Direction() = 0;
  virtual std::shared_ptr<SketchPoint> StartPoint() = 0;
  virtual std::shared_ptr<SketchPoint> EndPoint() = 0;
  virtual std::shared_ptr<SketchPoint> CentrePoint() = 0;
};

class SketchSegment {
public:
  virtual ~SketchSegment() = default;
  /// 0 line, 1 arc; other kinds are not imported.
  virtual std::int32_t Kind() = 0;
  virtual std::vector<std::int32_t> Identifier() = 0;
  /// True for segments the import skips (construction geometry).
  virtual bool Skipped() = 0;
  /// The segment as a line or an arc; null when it is not one.
  virtual std::shared_ptr<SketchLine> AsLine() = 0;
  virtual std::shared_ptr<SketchArc> AsArc() = 0;
};

class Sketch {
public:
  virtual ~Sketch() = default;
  /// False when the sketch's value is empty: such a sketch is not offered.
  virtual bool Offered() = 0;
  /// The segments one at a time; null after the last.
  virtual std::shared_ptr<SketchSegment> NextSegment() = 0;
};

class Feature {
public:
  virtual ~Feature() = default;
  virtual std::string Name() = 0;
  virtual std::shared_ptr<Feature> Next() = 0;
  /// The feature's object as a sketch; null when it is no sketch.
  virtual std::shared_ptr<Sketch> AsSketch() = 0;
  virtual std::shared_ptr<Feature> FirstSubFeature() = 0;
  virtual std::shared_ptr<Feature> NextSubFeature() = 0;
};

class Document;

class Component {
public:
  virtual ~Component() = default;
  /// The child components; none when the value holds no array.
  virtual std::optional<std::vector<std::shared_ptr<Component>>> Children() = 0;
  virtual std::shared_ptr<Document> ComponentDocument() = 0;
  virtual std::string Name() = 0;
};

class Document {
public:
  virtual ~Document() = default;
  /// The sketch being edited, else null.
  virtual std::shared_ptr<Sketch> EditedSketch() = 0;
  /// The caption shown as the root of the selection tree.
  virtual std::string Caption() = 0;
  /// The text written in front of the sketch's path in the model's attribute.
  virtual std::string PathText() = 0;
  virtual std::shared_ptr<Feature> FirstFeature() = 0;
  /// The root component of the document's component source; null for none. A document
  /// without a component source raises CadError.
  virtual std::shared_ptr<Component> RootComponent() = 0;
};

class Application {
public:
  virtual ~Application() = default;
  virtual std::shared_ptr<Document> ActiveDocument() = 0;
  /// Opens the file as document kind 1 (part) or 2 (assembly); null when it is no such file.
  virtual std::shared_ptr<Document> OpenDocument(const std::string& path, std::int32_t kind) = 0;
  /// Loads the file by the program's own rule (the last way of opening it).
  virtual void LoadFile(const std::string& path) = 0;
  /// Whether the user controls the program (asked of an instance the import started).
  virtual bool UserControl() = 0;
  virtual void Exit() = 0;
};

/// The CAD program: the running one, else one started for the import (started = true).
struct Connection {
  std::shared_ptr<Application> application;
  bool started = false;
};

/// Finds the running program or starts one. On this platform nothing answers: an empty
/// connection, unless a connector is installed (tests).
Connection ConnectCad();
/// Installs the connector ConnectCad uses (null: the platform's, which finds nothing).
void SetCadConnector(std::function<Connection()> connector);

}  // namespace sketchport::cad

/*
 * Opens a problem's results in the main program, shows contours in them and reads values from
 * them. The CLProblem methods serve the display: they go through ViewResults and turn a ComError
 * into false, with a message when there is a document. AutomationResults serves the reading of
 * values and lets errors out to its caller; Contour builds the contour that Integral then takes,
 * and field points are read by member name. ApplyActions builds a study's contour for both, strict
 * for values and lenient for display, after the window's contour has been cleared.
 */
#include "variation/model/automation_results.h"

#include "automation/idl/results.h"

#include <cmath>

#include "platform/com/values/safe_array.h"
#include "platform/com/values/variant.h"
#include "variation/model/automation_labels.h"
#include "variation/model/generated_problem.h"
#include "variation/model/main_program.h"
#include "variation/model/tool_texts.h"
#include "variation/model/value_descr.h"

namespace tvl {

using namespace Autoplex;
using kv::com::ComPtr;
using kv::com::VariantBool;

namespace {

// None when object is null or does not answer T, so the caller has to test the pointer; no error
// is raised.
template <typename T>
ComPtr<T> As(kv::com::IUnknown* object) {
  ComPtr<T> typed;
  if (object) object->QueryInterface(T::iid, reinterpret_cast<void**>(typed.Put()));
  return typed;
}

/// Adds (or for a reversed block, removes) a label's edges or blocks. Strict: a label that adds
/// nothing raises its no-value code, for the values read over the contour. A subtracted edge
/// label is added reversed when strict (what the values have always read) and does nothing
/// otherwise.
void AddLabel(Autoplex::Contour* contour, const CLLabel& label, bool remove, bool strict = true) {
  VariantBool done = kv::com::VARIANT_FALSE;
  const kv::com::BString name = ToBString(label.name);
  if (label.kind == 3) {
    Check(remove ? contour->RemoveBlocksByLabel(name, &done) : contour->AddBlocksByLabel(name, &done), "AddBlocksByLabel");
    if (strict && !remove && !done) throw kBlockNotAdded;
  } else if (!remove || strict) {
    Check(contour->AddEdgesByLabel(name, &done), "AddEdgesByLabel");
    if (strict && !done) throw kEdgeNotAdded;
    if (remove) Check(contour->Reverse(), "Reverse");
  }
}

/// A study contour's actions, in order, on the main program's contour.
void ApplyActions(Autoplex::Contour* contour, const CLContour& study, bool strict) {
  for (const CLContourAction& a : study.actions) {
    switch (a.action) {
      case kContourAdd: AddLabel(contour, a.label, false, strict); break;
      case kContourSubtract: AddLabel(contour, a.label, true, strict); break;
      case kContourReverse: Check(contour->Reverse(), "Reverse"); break;
      case kContourClose: {
        // Only the lenient build asks whether the contour is closed. The strict one leaves closed
        // false and so asks for the line to the start point even then.
        VariantBool closed = kv::com::VARIANT_FALSE;
        if (!strict) Check(contour->get_Closed(&closed), "Closed");
        if (closed) break;
        ComPtr<Point> start;
        Check(contour->get_StartPoint(start.Put()), "StartPoint");
        VariantBool added = kv::com::VARIANT_FALSE;
        if (start) Check(contour->AddLineTo(start.Get(), 0, &added), "AddLineTo");
        break;
      }
      default: break;
    }
  }
}

/// Whether a window's caption names it a field window of the results ("Postproc..." or its
/// Russian form), or, as our windows' captions are their documents' names, its type does.
bool NamedFieldWindow(Window* window) {
  kv::com::BString caption;
  Check(window->get_Caption(&caption), "Caption");
  const std::string text = FromBString(caption);
  for (const std::string prefix : {"Postproc", "\xD0\xA0\xD0\xB5\xD0\xB7\xD1\x83\xD0\xBB\xD1\x8C\xD1\x82\xD0\xB0\xD1\x82 "
                                               "\xD1\x80\xD0\xB0\xD1\x81\xD1\x87\xD0\xB5\xD1\x82\xD0\xB0"}) {
    // The caption must be longer than the prefix: "Postproc" alone does not match here and is
    // judged by the window's type below.
    if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0) return true;
  }
  std::int32_t type = 0;
  Check(window->get_WindowType(&type), "WindowType");
  return type == 3;
}

/// The field window object of the index-th window of the results (from 1), or none: the window
/// itself when it answers the field window's interface, else the results' field window of the
/// same place among their field windows.
ComPtr<FieldWindow> FieldWindowAt(IResult* results, std::int32_t index) {
  ComPtr<Windows> windows;
  Check(results->get_Windows(windows.Put()), "Windows");
  Need(windows, "Windows");
  // Counts the field windows up to and including the wanted window. With types 3, 1, 3 and index 3
  // it ends at 2, so the results are asked for their field window 2.
  std::int32_t fieldOrdinal = 0;
  for (std::int32_t i = 1; i <= index; ++i) {
    ComPtr<Window> window;
    Check(windows->get_Item(kv::com::Variant::FromI4(i), window.Put()), "Item");
    Need(window, "Item");
    std::int32_t type = 0;
    Check(window->get_WindowType(&type), "WindowType");
    if (type == 3) ++fieldOrdinal;
    if (i < index) continue;
    if (ComPtr<FieldWindow> field = As<FieldWindow>(window.Get())) return field;
    // Another kind of window gives none; the results are asked by ordinal only when the wanted
    // place really holds a field window.
    if (type != 3) return {};
    ComPtr<kv::com::IDispatch> made;
    Check(results->FieldWindow(fieldOrdinal, made.Put()), "FieldWindow");
    return As<FieldWindow>(made.Get());
  }
  return {};
}

/// The last window of the results named a field window, when it is one.
ComPtr<FieldWindow> LastFieldWindow(IResult* results) {
  ComPtr<Windows> windows;
  Check(results->get_Windows(windows.Put()), "Windows");
  Need(windows, "Windows");
  std::int32_t count = 0, last = 0;
  Check(windows->get_Count(&count), "Count");
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<Window> window;
    Check(windows->get_Item(kv::com::Variant::FromI4(i), window.Put()), "Item");
    if (window && NamedFieldWindow(window.Get())) last = i;
  }
  return last ? FieldWindowAt(results, last) : ComPtr<FieldWindow>();
}

}  // namespace

ComPtr<Autoplex::Contour> BuildInResults(const CLContour& study, IResult* results) {
  ComPtr<FieldWindow> window = FieldWindowAt(results, 1);
  if (!window) throw ComError(kEFail, "The results have no field window.");
  ComPtr<Autoplex::Contour> contour;
  Check(window->get_Contour(contour.Put()), "Contour");
  Need(contour, "Contour");
  // What the window's contour held before would otherwise stay in front of the study's actions.
  Check(contour->Clear(kv::com::VARIANT_TRUE), "Clear");
  // Lenient, so a label that adds no edges or blocks raises nothing and the actions after it still
  // run.
  ApplyActions(contour.Get(), study, false);
  return contour;
}

bool CLProblem::ViewResults(double time) {
  if (!Open(false, false)) return false;
  try {
    VariantBool solved = kv::com::VARIANT_FALSE;
    Check(problem_->get_Solved(&solved), "Solved");
    // Tested before AnalyzeResults, so that an unsolved problem gets its own message instead of a
    // failed call.
    if (!solved) {
      if (document_) document_->ShowMessage(FormatResString(149, GetDisplayName(true, 0).c_str()));
      return false;
    }
    Check(problem_->AnalyzeResults(), "AnalyzeResults");
    ComPtr<IResult> result;
    Check(problem_->get_Result(result.Put()), "Result");
    Need(result, "Result");
    VariantBool layers = kv::com::VARIANT_FALSE;
    // layers stays false when no time is asked for. A time given for a problem without time layers
    // is passed over without a message.
    if (time != kNoTime) Check(problem_->get_StoresTimeLayers(&layers), "StoresTimeLayers");
    if (layers) Check(result->put_Time(time), "Time");
    Check(result->Activate(), "Activate");
    return true;
  } catch (const ComError& e) {
    if (document_) document_->ShowMessage(FormatResString(196, GetDisplayName(false, 0).c_str()) + "\n\n" + e.what());
    return false;
  }
}

// A plot code of -1 means no quantity is picked, so a plot keeps the one it opens with.
bool CLProblem::ShowContourResults(const std::string& name, bool tableWanted, double time) {
  return ShowContour(name, tableWanted, time, -1);
}

bool CLProblem::ShowCircuitResults(double time) {
  if (!ViewResults(time)) return false;
  try {
    ComPtr<IResult> result;
    Check(problem_->get_Result(result.Put()), "Result");
    ComPtr<kv::com::IDispatch> circuit;
    // Results without a circuit part raise an error here, and the catch below turns it into
    // message 196.
    Check(Need(result, "Result")->get_CircuitResult(circuit.Put()), "CircuitResult");
    Need(circuit, "CircuitResult");
    return true;
  } catch (const ComError& e) {
    if (document_) document_->ShowMessage(FormatResString(196, GetDisplayName(false, 0).c_str()) + "\n\n" + e.what());
    return false;
  }
}

bool CLProblem::ShowContourPlot(const std::string& name, double time, int plotCode) {
  return ShowContour(name, false, time, plotCode);
}

bool CLProblem::ShowContour(const std::string& name, bool tableWanted, double time, int plotCode) {
  if (!Open(false, false)) return false;
  // The results open afresh, so that their first field window is the one the contour is built in.
  try {
    VariantBool solved = kv::com::VARIANT_FALSE;
    ComPtr<IResult> open;
    // Closing is tried, not required: a failure at any of these steps is ignored, and ViewResults
    // below opens the results in either case.
    if (problem_->get_Solved(&solved) >= 0 && solved && problem_->get_Result(open.Put()) >= 0 && open)
      open->Close(kv::com::VARIANT_FALSE, kv::com::BString());
  } catch (const ComError&) {
  }
  if (!ViewResults(time)) return false;
  try {
    ComPtr<IResult> result;
    Check(problem_->get_Result(result.Put()), "Result");
    Need(result, "Result");
    ComPtr<Autoplex::Contour> contour;
    // study points into the document's own list and is used only within this call. With two
    // contours of one name the first one counts.
    const CLContour* study = nullptr;
    if (document_)
      for (const CLContour& c : document_->contours)
        if (c.GetName() == name) {
          study = &c;
          break;
        }
    if (study) {
      contour = BuildInResults(*study, result.Get());
    } else {
      // A name that is no contour of the study is taken as a label name. It may name edges, blocks
      // or both, so both are tried and the answers are not checked.
      ComPtr<FieldWindow> window = LastFieldWindow(result.Get());
      if (!window) return false;
      Check(window->get_Contour(contour.Put()), "Contour");
      Need(contour, "Contour");
      Check(contour->Clear(kv::com::VARIANT_FALSE), "Clear");
      VariantBool added = kv::com::VARIANT_FALSE;
      const kv::com::BString label = ToBString(name);
      contour->AddEdgesByLabel(label, &added);
      contour->AddBlocksByLabel(label, &added);
    }
    ComPtr<kv::com::IDispatch> window;
    if (tableWanted) {
      Check(result->TableWindow(contour.Get(), window.Put()), "TableWindow");
    } else {
      // A plot runs along one line, so a contour of several branches is refused with message 166;
      // the table branch has no such limit.
      std::int32_t parts = 0;
      Check(contour->get_BranchCount(&parts), "BranchCount");
      if (parts > 1) {
        if (document_) document_->ShowMessage(LoadResString(166));
        return false;
      }
      Check(result->XYPlotWindow(contour.Get(), window.Put()), "XYPlotWindow");
      ComPtr<XYPlotWindow> plot;
      // A window that does not answer XYPlotWindow leaves plot empty; the plot then stays as it
      // opened and the call still succeeds.
      if (plotCode >= 0 && window) window->QueryInterface(XYPlotWindow::iid, reinterpret_cast<void**>(plot.Put()));
      if (plot) {
        // The value's own quantity: its curve chosen and shown, the picture handed back.
        ComPtr<PlotPicture> picture;
        Check(plot->get_PlotPicture(picture.Put()), "PlotPicture");
        Check(Need(picture, "PlotPicture")->put_Quantity(plotCode), "Quantity");
        Check(picture->put_CurveShown(plotCode, kv::com::VARIANT_TRUE), "CurveShown");
        Check(plot->put_PlotPicture(picture.Get()), "PlotPicture");
      }
    }
    return true;
  } catch (const ComError& e) {
    if (document_)
      document_->ShowMessage(FormatResString(197, name.c_str(), GetDisplayName(false, 0).c_str()) + "\n\n" + e.what());
    return false;
  }
}

AutomationResults::AutomationResults(IProblem* problem, std::vector<CLContour> contours)
    : problem_(problem), contours_(std::move(contours)) {
  Check(problem->AnalyzeResults(), "AnalyzeResults");
  Check(problem->get_Result(result_.Put()), "Result");
  Need(result_, "Result");
}

AutomationResults::~AutomationResults() = default;

bool AutomationResults::StoresTimeLayers() {
  kv::com::SafeArrayPtr times;
  // A failed call or a missing list means no layers. One time alone does not count either: one
  // element gives false, two give true.
  if (result_->get_TimeLayers(&times) < 0 || !times) return false;
  return times->ElementCount() > 1;
}

void AutomationResults::SetTime(double time) { Check(result_->put_Time(time), "Time"); }

void AutomationResults::SetPhase(double degrees) {
  // Here the first window of the results must itself be a field window; a window of another type
  // in front of it makes the call throw.
  ComPtr<FieldWindow> window = FieldWindowAt(result_.Get(), 1);
  if (!window) throw ComError(kEPointer, "The first window of the results is no field window.");
  ComPtr<FieldPicture> picture;
  Check(window->get_FieldPicture(picture.Put()), "FieldPicture");
  Need(picture, "FieldPicture");
  Check(picture->put_Phase(degrees), "Phase");
  // The picture is read, changed in one setting and handed back, which keeps its other settings.
  Check(window->put_FieldPicture(picture.Get()), "FieldPicture");
}

namespace {

/// The field values at a point, read by member name from the main program's field point.
class DispatchFieldPoint : public FieldPoint {
public:
  // values_ wraps the same object with the reader used for label data, whose dotted names give
  // access to the parts of vectors, complex numbers and tensors.
  explicit DispatchFieldPoint(kv::com::IDispatch* point) : point_(point), values_(DispatchContent(point)) {}
  double X() override { return values_->Get("X"); }
  double Y() override { return values_->Get("Y"); }
  double Scalar(const std::string& member) override { return values_->Get(member); }
  std::optional<std::array<double, 2>> Vector(const std::string& member) override {
    // A ComError, as for a quantity the point does not have or one without X and Y, becomes none.
    // Scalar and Complex let the same error through to the caller.
    try {
      return std::array<double, 2>{values_->Get(member + ".X"), values_->Get(member + ".Y")};
    } catch (const ComError&) {
      return std::nullopt;
    }
  }
  std::complex<double> Complex(const std::string& member) override {
    return {values_->Get(member + ".Re"), values_->Get(member + ".Im")};
  }
  std::array<double, 5> Tensor(const std::string& member) override {
    const double xx = values_->Get(member + ".XX"), yy = values_->Get(member + ".YY");
    double xy = 0;
    try {
      xy = values_->Get(member + ".XY");
    } catch (const ComError&) {
      // A diagonal tensor.
    }
    // The principal values, the larger first. With xx 7, yy 1 and xy 4 the mean is 4, the radius
    // hypot(3, 4) = 5, and the two are 9 and -1; a diagonal tensor gives back its own two numbers
    // in that order.
    const double mean = (xx + yy) / 2, radius = std::hypot((xx - yy) / 2, xy);
    return {xx, yy, xy, mean + radius, mean - radius};
  }

private:
  ComPtr<kv::com::IDispatch> point_;
  std::unique_ptr<LabelContent> values_;
};

/// The main program's contour, kept for the integrals over it and the table along it.
class WindowContour : public ResultContour {
public:
  WindowContour(ComPtr<Autoplex::Contour> contour, ComPtr<IResult> result)
      : contour_(std::move(contour)), result_(std::move(result)) {}
  double Length() override {
    double metres = 0;
    Check(contour_->get_Length(&metres), "Length");
    return metres;
  }
  /// The field points of the rows of a table window of the contour; the window is closed
  /// again, also when a row cannot be read.
  std::vector<std::unique_ptr<FieldPoint>> TableRows() override {
    ComPtr<kv::com::IDispatch> made;
    Check(result_->TableWindow(contour_.Get(), made.Put()), "TableWindow");
    ComPtr<TableWindow> table = As<TableWindow>(made.Get());
    Need(table, "TableWindow");
    // closer is declared after table and so destroyed before it, while the window is still held.
    // The result of Close is not checked, as a destructor that runs during an exception must not
    // throw.
    struct Closer {
      TableWindow* window;
      ~Closer() { window->Close(kv::com::VARIANT_FALSE, kv::com::BString()); }
    } closer{table.Get()};
    ComPtr<Rows> rows;
    Check(table->get_Rows(rows.Put()), "Rows");
    Need(rows, "Rows");
    std::int32_t count = 0;
    Check(rows->get_Count(&count), "Count");
    std::vector<std::unique_ptr<FieldPoint>> points;
    for (std::int32_t j = 1; j <= count; ++j) {
      ComPtr<TableRow> row;
      Check(rows->get_Item(kv::com::Variant::FromI4(j), row.Put()), "Item");
      Need(row, "Item");
      ComPtr<kv::com::IDispatch> point;
      Check(row->get_FieldPoint(point.Put()), "FieldPoint");
      // The points are kept as objects and handed out after the window is closed; their numbers
      // are read when a caller asks for them.
      points.push_back(std::make_unique<DispatchFieldPoint>(Need(point, "FieldPoint")));
    }
    return points;
  }
  Autoplex::Contour* Get() const { return contour_.Get(); }

private:
  ComPtr<Autoplex::Contour> contour_;
  ComPtr<IResult> result_;
};

}  // namespace

std::vector<std::unique_ptr<FieldPoint>> AutomationResults::PointsOfVertexLabel(const std::string& name) {
  std::vector<std::unique_ptr<FieldPoint>> points;
  ComPtr<IModel> model;
  Check(problem_->get_Model(model.Put()), "Model");
  Need(model, "Model");
  ComPtr<Shapes> shapes;
  Check(model->get_Shapes(shapes.Put()), "Shapes");
  ComPtr<ShapeRange> labelled, vertices;
  Check(Need(shapes, "Shapes")->Labeled(ToBString(name), kv::com::BString(), kv::com::BString(), labelled.Put()), "Labeled");
  // No shapes with this label means an empty list, not an error.
  if (!labelled) return points;
  Check(labelled->get_Vertices(vertices.Put()), "Vertices");
  // Stays 0 when there is no vertex collection, so the loop does not touch the null pointer.
  std::int32_t count = 0;
  if (vertices) Check(vertices->get_Count(&count), "Count");
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<kv::com::IDispatch> vertex;
    Check(vertices->get_Item(kv::com::Variant::FromI4(i), vertex.Put()), "Item");
    ComPtr<Vertex> shape = As<Vertex>(vertex.Get());
    // A vertex that comes without its interface, a position or field values is left out, so the
    // list can be shorter than count. A call that fails still throws.
    if (!shape) continue;
    ComPtr<Point> position;
    Check(shape->get_Position(position.Put()), "Position");
    if (!position) continue;
    ComPtr<kv::com::IDispatch> values;
    Check(result_->LocalValues(position.Get(), values.Put()), "LocalValues");
    if (values) points.push_back(std::make_unique<DispatchFieldPoint>(values.Get()));
  }
  return points;
}

std::unique_ptr<ResultContour> AutomationResults::Contour(const CLValDescr& value) {
  ComPtr<kv::com::IDispatch> made;
  // Counts field windows only, unlike FieldWindowAt with index 1, which takes the first window of
  // whatever type.
  Check(result_->FieldWindow(1, made.Put()), "FieldWindow");
  ComPtr<FieldWindow> window = As<FieldWindow>(made.Get());
  Need(window, "FieldWindow");
  ComPtr<Autoplex::Contour> contour;
  Check(window->get_Contour(contour.Put()), "Contour");
  Need(contour, "Contour");
  Check(contour->Clear(kv::com::VARIANT_TRUE), "Clear");
  if (value.onCompoundContour) {
    // The number counts from 0 into the list given to the constructor: with two contours 0 and 1
    // are valid, -1 and 2 throw.
    if (value.contourNumber < 0 || static_cast<std::size_t>(value.contourNumber) >= contours_.size())
      throw ComError(kEFail, "The study has no contour " + std::to_string(value.contourNumber) + ".");
    ApplyActions(contour.Get(), contours_[static_cast<std::size_t>(value.contourNumber)], true);
  } else {
    // Strict by default, so a label that adds no edges or blocks raises its code here and does not
    // lead to an integral over an empty contour.
    AddLabel(contour.Get(), value.place, false);
  }
  return std::make_unique<WindowContour>(std::move(contour), result_);
}

IntegralValue AutomationResults::Integral(int number, ResultContour& contour) {
  auto* own = dynamic_cast<WindowContour*>(&contour);
  if (!own) throw ComError(kEFail, "The contour is not the main program's.");
  ComPtr<kv::com::IDispatch> made;
  const kv::com::HRESULT hr = result_->GetQuantity(number, own->Get(), made.Put());
  Check(hr, "GetQuantity");
  ComPtr<Quantity> quantity = As<Quantity>(made.Get());
  // A successful GetQuantity may still give no quantity; As passes the null on, and it ends in
  // this error with the number.
  if (!quantity) throw ComError(kENotImpl, "The main program has no integral " + std::to_string(number) + " here.");
  std::int32_t type = 0;
  Check(quantity->get_Type(&type), "Type");
  kv::com::Variant v;
  Check(quantity->get_Value(&v), "Value");
  IntegralValue out;
  out.type = type;
  // A plain number is taken whatever type says; type matters only when the value is an object.
  if (v.Type() == kv::com::VT_R8) {
    out.v[0] = v.R8();
    return out;
  }
  // A vector, complex or oscillating value is an object of its own: its parts by name (a
  // complex vector by its field ellipse: the major semi-axis, the phase of the peak and the
  // axis ratio).
  const char* const* names = nullptr;
  static const char* const vector[] = {"X", "Y", nullptr};
  static const char* const complex[] = {"Re", "Im", nullptr};
  static const char* const complexVector[] = {"Peak.X", "Peak.Y", "PeakPhase", "AxisRatio", nullptr};
  static const char* const oscillated[] = {"Mean", "Amplitude", nullptr};
  static const char* const oscillatedVector[] = {"Mean.X", "Mean.Y", "Amplitude", nullptr};
  switch (type) {
    case 2: names = vector; break;
    case 6: names = complex; break;
    case 7: names = complexVector; break;
    case 8: names = oscillated; break;
    case 9: names = oscillatedVector; break;
    default: break;
  }
  // A type outside the five, or a value that is neither a double nor an object, ends here.
  if (!names || v.Type() != kv::com::VT_DISPATCH || !v.Dispatch())
    throw ComError(kENotImpl, "The value of integral " + std::to_string(number) + " is not read yet.");
  std::unique_ptr<LabelContent> parts = DispatchContent(v.Dispatch());
  // Each part goes to the place of its name: type 7 puts Peak.X in v[0] and AxisRatio in v[3]. The
  // null at the end of a list stops the loop, and the label reader resolves the dotted names.
  for (std::size_t i = 0; names[i]; ++i) out.v[i] = parts->Get(names[i]);
  return out;
}

// None means there is nothing to read: no circuit result, no devices, no device of this name or a
// value that is not a ComplexValue. A failed call throws instead.
std::optional<std::complex<double>> AutomationResults::DeviceValue(const std::string& element, bool voltage) {
  ComPtr<kv::com::IDispatch> made;
  Check(result_->get_CircuitResult(made.Put()), "CircuitResult");
  ComPtr<CircuitResult> circuit = As<CircuitResult>(made.Get());
  if (!circuit) return std::nullopt;
  ComPtr<Devices> devices;
  Check(circuit->get_Devices(devices.Put()), "Devices");
  if (!devices) return std::nullopt;
  ComPtr<Device> device = FindDevice(devices.Get(), element);
  if (!device) return std::nullopt;
  ComPtr<kv::com::IDispatch> value;
  Check(voltage ? device->get_Voltage(value.Put()) : device->get_Current(value.Put()), voltage ? "Voltage" : "Current");
  ComPtr<ComplexValue> z = As<ComplexValue>(value.Get());
  if (!z) return std::nullopt;
  double re = 0, im = 0;
  Check(z->get_Re(&re), "Re");
  Check(z->get_Im(&im), "Im");
  return std::complex<double>(re, im);
}

}  // namespace tvl

/*
 * Computes the stored energy of a static field from the files of a solved problem. The constructor
 * loads the properties, mesh, labels, final layer and triangles into one Data object, which the
 * later calls only read. Contour turns a value's place into a set of block numbers, and Integral
 * sums over the triangles of those blocks. Requests outside this raise ComError with kENotImpl.
 */
#include "variation/model/results_file_source.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "data/library/data_labels.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "post/processing/general_labels.h"
#include "problem/file/problem_file.h"
#include "problem/props/problem_props.h"
#include "results/results_file.h"
#include "results/results_layout.h"
#include "results/results_mesh.h"
#include "results/results_records.h"
#include "results/results_triangles.h"
#include "variation/model/seams.h"
#include "variation/model/tool_texts.h"
#include "variation/model/value_descr.h"

namespace tvl {

using namespace kv::post;

struct ResultsFileSource::Data {
  ProblemProps props;
  bool axisymmetric = false;
  ResultsMesh mesh;
  DataFileSummary summary;
  GeneralLabels labels;
  std::optional<ResultsLayout> layout;
  GeneralFinalLayer layer;
  ResultsTriangulation triangles;

  /// The model blocks that carry a block label.
  std::set<std::int32_t> BlocksOf(const std::string& name) const {
    // Several blocks may share one label, so a set is returned; a negative label index marks a
    // block without a label. An unknown name gives an empty set, which the callers must handle.
    std::set<std::int32_t> blocks;
    for (std::size_t b = 0; b < mesh.blocks.size(); ++b) {
      const std::int32_t l = mesh.blocks[b].label;
      if (l >= 0 && mesh.labels[static_cast<std::size_t>(l)].name == name) blocks.insert(static_cast<std::int32_t>(b));
    }
    return blocks;
  }
};

namespace {

/// A contour made of whole blocks: the region integrals run over them.
class BlockRegion : public ResultContour {
public:
  explicit BlockRegion(std::set<std::int32_t> blocks, double area) : blocks_(std::move(blocks)), area_(area) {}
  // For a region the length is its area in the model plane, also in axisymmetric problems, where
  // it is not the volume of revolution.
  double Length() override { return area_; }
  std::vector<std::unique_ptr<FieldPoint>> TableRows() override {
    throw ComError(kENotImpl, "Tables along contours are not read from results files.");
  }
  const std::set<std::int32_t>& Blocks() const { return blocks_; }

private:
  std::set<std::int32_t> blocks_;
  double area_;
};

}  // namespace

ResultsFileSource::ResultsFileSource(const std::filesystem::path& problemPath, std::vector<CLContour> contours)
    : data_(std::make_unique<Data>()), contours_(std::move(contours)) {
  // The order of loading matters: the labels need the mesh and the data file's lists, the layout
  // needs the mesh and the label facts, and the layer can be read only through the layout. Any
  // failure leaves the constructor as an exception, so an object that exists has all its data.
  try {
    std::string error;
    std::optional<ProblemProps> read = ReadProblemPropsFromFile(problemPath.string(), &error);
    if (!read) throw ComError(kEFail, error);
    Data& d = *data_;
    d.props = std::move(*read);
    // Checked before any other file is opened, so an unsupported problem is reported as not
    // implemented even when its results are missing.
    if (d.props.IsTransient() || d.props.Is3D() || d.props.kind == 4 || d.props.IsHarmonic())
      throw ComError(kENotImpl, "Only the results of static plane and axisymmetric problems are read.");
    d.axisymmetric = d.props.geometryClass == 1;
    d.mesh = ResultsMesh::Load(d.props.GetModelPath());
    kv::base::File dataFile(d.props.GetDataPath(), kv::base::File::modeRead);
    d.summary = ReadDataFileSummary(dataFile);
    d.labels = LoadGeneralLabels(d.mesh, d.props.kind, [&d](const std::string& name, int list) -> const LabelData* {
      return d.summary.lists[static_cast<std::size_t>(list)].Find(name.c_str());
    });
    kv::base::File file(d.props.GetResultsPath(), kv::base::File::modeRead);
    const ResultsFileHeader header = ReadResultsFrame(file);
    const bool circuit = !d.props.files[kCircuitSlot].empty();
    d.layout.emplace(d.mesh, ResultsProblem{d.props.kind, d.axisymmetric, false, circuit}, d.labels.Facts());
    const LayerTable table = ReadLayerTable(file, header, false);
    file.Seek(static_cast<std::int64_t>(table.RecordOffset(0)), kv::base::File::begin);
    ReadGeneralFinalLayer(file, *d.layout, d.layer, file.GetLength());
    d.triangles = TriangulateResults(*d.layout);
  } catch (const ComError&) {
    // ComError derives from std::runtime_error, so it has to be caught first; the last handler
    // would otherwise replace kENotImpl with kEFail.
    throw;
  } catch (const kv::base::FileException& e) {
    throw ComError(kEFail, e.GetErrorMessage());
  } catch (const kv::base::ArchiveException& e) {
    throw ComError(kEFail, e.GetErrorMessage());
  } catch (const std::exception& e) {
    throw ComError(kEFail, e.what());
  }
}

ResultsFileSource::~ResultsFileSource() = default;

std::vector<std::unique_ptr<FieldPoint>> ResultsFileSource::PointsOfVertexLabel(const std::string&) {
  throw ComError(kENotImpl, "Point values are not read from results files.");
}

std::unique_ptr<ResultContour> ResultsFileSource::Contour(const CLValDescr& value) {
  std::set<std::int32_t> blocks;
  if (value.onCompoundContour) {
    if (value.contourNumber < 0 || static_cast<std::size_t>(value.contourNumber) >= contours_.size())
      throw ComError(kEFail, "The study has no contour " + std::to_string(value.contourNumber) + ".");
    // The actions run in order, so the order decides the result: A+B-A leaves the blocks of B,
    // while -A+A+B keeps both. Closing and reversing have no effect on a set of blocks and are
    // passed over.
    for (const CLContourAction& a : contours_[static_cast<std::size_t>(value.contourNumber)].actions) {
      if (a.label.kind != 3) continue;  // only the blocks of a contour enclose a region here
      const std::set<std::int32_t> of = data_->BlocksOf(a.label.name);
      if (a.action == kContourAdd) {
        // Adding a label that no block carries is thrown as a plain number, not as ComError, so a
        // caller has to catch both. Subtracting such a label changes nothing.
        if (of.empty()) throw kBlockNotAdded;
        blocks.insert(of.begin(), of.end());
      } else if (a.action == kContourSubtract) {
        for (std::int32_t b : of) blocks.erase(b);
      }
    }
  } else if (value.place.kind == 3) {
    blocks = data_->BlocksOf(value.place.name);
    if (blocks.empty()) throw kBlockNotAdded;
  } else {
    throw ComError(kENotImpl, "Edge contours are not read from results files.");
  }
  double area = 0;
  // Degenerate regions are allowed: if the subtractions remove every block, the area is 0 and
  // Integral later gives 0 for the region.
  for (const ResultsTriangle& t : data_->triangles.triangles)
    if (blocks.count(t.block)) area += data_->triangles.DoubleArea(t) / 2;
  return std::make_unique<BlockRegion>(std::move(blocks), area);
}

IntegralValue ResultsFileSource::Integral(int number, ResultContour& contour) {
  auto* region = dynamic_cast<BlockRegion*>(&contour);
  // The cast accepts only a region made by Contour above, because BlockRegion is local to this
  // file.
  if (!region || number != 12) throw ComError(kENotImpl, "This integral is not read from results files.");
  const Data& d = *data_;
  const std::vector<double>& u = d.layer.U;
  double sum = 0;
  for (const ResultsTriangle& t : d.triangles.triangles) {
    if (!region->Blocks().count(t.block)) continue;
    const std::int32_t li = d.mesh.blocks[static_cast<std::size_t>(t.block)].label;
    const GeneralBlockLabel* label = li >= 0 ? d.labels.blocks[static_cast<std::size_t>(li)].get() : nullptr;
    if (!label) continue;
    // One such material refuses the whole integral, since a partial sum would look like a valid
    // energy.
    if (label->flags & (kBlockNonlinear | kBlockPolar)) throw ComError(kENotImpl, "A material this reading does not take.");
    const double twice = d.triangles.DoubleArea(t);
    // The gradient below divides by this doubled area, so a triangle without positive area is left
    // out.
    if (twice <= 0) continue;
    const std::size_t a = t.node[0], b = t.node[1], c = t.node[2];
    const double x1 = d.triangles.x[b] - d.triangles.x[a], y1 = d.triangles.y[b] - d.triangles.y[a];
    const double x2 = d.triangles.x[c] - d.triangles.x[a], y2 = d.triangles.y[c] - d.triangles.y[a];
    const double du1 = u[b] - u[a], du2 = u[c] - u[a];
    // The potential is linear over a triangle, so its gradient is constant and follows from the
    // differences along two edges. With corners (0,0), (1,0), (0,1) and potentials 0, 2, 0 the
    // doubled area is 1, gx is 2 and gy is 0.
    const double gx = (du1 * y2 - du2 * y1) / twice, gy = (x1 * du2 - x2 * du1) / twice;
    double ring = 1;
    // The length of the circle swept by the triangle's centroid, with y as the radius; multiplied
    // by the area it gives the volume of the ring.
    if (d.axisymmetric) ring = 2 * std::numbers::pi * (d.triangles.y[a] + d.triangles.y[b] + d.triangles.y[c]) / 3;
    // Half the area times the weighted squares of the gradient, hence 0.25 of the doubled area.
    // The triangle above with pair[0] equal to 1 adds 0.25 * 1 * 4 = 1 in a plane problem.
    sum += 0.25 * twice * (label->pair[0] * gx * gx + label->pair[1] * gy * gy) * ring;
  }
  IntegralValue value;
  value.type = 1;
  // The ring factor already covers the full turn, so only a plane problem is multiplied by its
  // depth.
  value.v[0] = d.axisymmetric ? sum : sum * d.props.zLength;
  return value;
}

std::optional<std::complex<double>> ResultsFileSource::DeviceValue(const std::string&, bool) {
  throw ComError(kENotImpl, "Circuit values are not read from results files.");
}

double ResultsFileSource::PotentialSpan() const {
  // Only nodes that belong to a triangle count. With no triangles the starting values remain and
  // the result is minus infinity.
  double low = INFINITY, high = -INFINITY;
  for (const ResultsTriangle& t : data_->triangles.triangles)
    for (std::size_t n : t.node) low = std::min(low, data_->layer.U[n]), high = std::max(high, data_->layer.U[n]);
  return high - low;
}

}  // namespace tvl

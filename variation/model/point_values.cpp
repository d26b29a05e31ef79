/*
 * Evaluates a descriptor separately at each point of its vertex label. The real source is asked
 * once for the points; each point is then wrapped with that source in an adapter, so the
 * descriptor's own evaluation sees a label with a single vertex. Time and phase settings pass
 * through to the shared source, so one evaluation can leave them changed for the next.
 */
#include "variation/model/point_values.h"

namespace tvl {

namespace {

/// A results source whose vertex label has the one point given; everything else is the
/// source's own.
class OnePointSource : public ResultSource {
public:
  OnePointSource(ResultSource& source, std::unique_ptr<FieldPoint> point) : source_(source), point_(std::move(point)) {}
  bool StoresTimeLayers() override { return source_.StoresTimeLayers(); }
  void SetTime(double time) override { source_.SetTime(time); }
  void SetPhase(double degrees) override { source_.SetPhase(degrees); }
  // Gives the point away by move, so a second call on the same adapter returns an empty list.
  std::vector<std::unique_ptr<FieldPoint>> PointsOfVertexLabel(const std::string&) override {
    std::vector<std::unique_ptr<FieldPoint>> one;
    if (point_) one.push_back(std::move(point_));
    return one;
  }
  std::unique_ptr<ResultContour> Contour(const CLValDescr& value) override { return source_.Contour(value); }
  IntegralValue Integral(int number, ResultContour& contour) override { return source_.Integral(number, contour); }
  std::optional<std::complex<double>> DeviceValue(const std::string& element, bool voltage) override {
    return source_.DeviceValue(element, voltage);
  }

private:
  ResultSource& source_;
  std::unique_ptr<FieldPoint> point_;
};

}  // namespace

std::vector<PointValue> ValuesAtLabelPoints(ResultSource& source, const CLValDescr& value) {
  std::vector<PointValue> out;
  for (std::unique_ptr<FieldPoint>& point : source.PointsOfVertexLabel(value.place.name)) {
    PointValue p;
    // The coordinates must be read before the move below, which leaves point null.
    p.x = point->X();
    p.y = point->Y();
    OnePointSource one(source, std::move(point));
    CLResult cell;
    // Stays as the result if the evaluation writes no value.
    cell.value = kNotComputed;
    value.Evaluate(one, cell);
    p.value = cell.value;
    out.push_back(p);
  }
  return out;
}

}  // namespace tvl

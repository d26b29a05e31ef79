#pragma once
// Charged particles launched from a point source through the electrostatic field of a result:
// a fan of trajectories integrated triangle by triangle (an adaptive Runge-Kutta-Merson step in
// the field that is linear inside each triangle; where a stage leaves the triangle the piece is
// cut exactly at the edge on its cubic path), each piece kept as a cubic in time, drawn in the
// picture and queried for the point nearest to the cursor. Quantities are SI; the results'
// coordinates are converted with the document's length unit.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/gfx/dc.h"
#include "post/beams/kinematics.h"

namespace kv::post {
class ResultsDocument;
}

namespace kv::post::beams {

using Vec3 = std::array<double, 3>;

struct BeamSettings {
  double charge = -kElementaryCharge;          ///< C
  double mass = kElectronMass;                 ///< kg
  double kineticEnergy = kElementaryCharge;    ///< J (1 eV)
  double speed = SpeedFromEnergy(kElementaryCharge, kElectronMass);  ///< m/s
  double azimuthFirst = 0, azimuthLast = 1.5707963267948966;  ///< rad, from the x axis
  double elevation = 0;                        ///< rad, out of the model plane
  double gravity = 0;                          ///< m/s², subtracted from the y acceleration (plane problems)
  Vec3 source{0, 0, 0};                        ///< m
  int trajectoryCount = 11;
  int crossingLimit = 500;                     ///< triangle crossings before a trajectory ends
};

/// One piece of a trajectory inside one triangle: p(t) = P + V t + A t²/2 + J t³/6.
struct Piece {
  Vec3 startPos{}, startVel{}, accel{}, jerk{};
  double duration = 0, path = 0;
  Vec3 endPos{}, endVel{};
  int block = -1, triangle = -1;
  int enteredSide = -1;  ///< the side it starts on, -1 inside
  unsigned flags = 0;    ///< 1 valid, 2 a stage left the triangle, 4 starts on an edge
  void Evaluate(double t, Vec3* p, Vec3* v, Vec3* a) const;
};

struct Trajectory {
  std::vector<Piece> pieces;
  Vec3 start{}, startVelocity{};
  double pathLength = 0, flightTime = 0;
};

/// The point of a trajectory nearest to a given one.
struct BeamPick {
  int trajectory = -1;
  Vec3 point{}, velocity{}, acceleration{};
  double timeToPoint = 0, pathToPoint = 0, distance = 0;
};

class PointSourceBeam {
public:
  explicit PointSourceBeam(const ResultsDocument& doc);

  BeamSettings settings;
  /// Moves the source to (x, y) in metres; a point outside every meshed triangle, on a mesh
  /// edge or vertex is refused and the old source stays.
  bool SetSource(double x, double y);
  /// Traces every trajectory of the fan; each piece goes to the sink as it is made.
  void Compute(const std::function<void(const Piece&)>& pieceMade = {});
  void Clear();
  bool Computed() const { return computed_; }
  const std::vector<Trajectory>& Trajectories() const { return trajectories_; }
  /// The trajectory point nearest to p (metres); index in range: that trajectory only.
  std::optional<BeamPick> PickNearest(const Vec3& p, int index = -1);
  /// Draws the trajectories (index in range: that one) with the DC's pen; logical = floor(model
  /// × scale + origin), model units = metres / the length unit.
  void Draw(gfx::DC& dc, double scale, float originX, float originY, int index = -1) const;
  /// The azimuth of trajectory i of the fan (rad).
  double Azimuth(int i) const;
  /// Metres per model unit of the results.
  double MetresPerUnit() const { return metresPerUnit_; }
  bool Axisymmetric() const { return axisymmetric_; }

private:
  struct Side {
    int block, triangle, side;
  };
  struct Cache {
    int block = -1, triangle = -1;
    double x[3], y[3], ex[3], ey[3];
    double inverseDet = 0;
  };
  void BuildAdjacency();
  bool Load(int block, int triangle);
  int Derivatives(const double y[7], double dy[7], Piece* write);
  int StepMerson(double y[7], Piece* write);
  bool CutAtExit(Piece& piece, int& exitSide);
  double PathOver(const Piece& piece, double duration);
  void Trace(Trajectory& t, const Vec3& position, const Vec3& velocity, const std::function<void(const Piece&)>& sink);
  double NearestPoint(const Trajectory& t, const Vec3& p, BeamPick& out);
  std::optional<Side> Across(int block, int triangle, int side) const;

  const ResultsDocument& doc_;
  double metresPerUnit_ = 1;
  bool axisymmetric_ = false;
  int sourceBlock_ = -1, sourceTriangle_ = -1;
  std::vector<Trajectory> trajectories_;
  bool computed_ = false;
  double angularMomentum_ = 0;
  double step_ = 0.001, tolerance_ = 1e-5;
  bool adaptive_ = true;
  int attemptLimit_ = 100;
  Cache cache_;
  /// Per block, per triangle, per side: the side across it ((block << 32) | (triangle << 2) |
  /// side), or -1 at the edge of the meshed region.
  std::vector<std::vector<std::array<std::int64_t, 3>>> neighbour_;
};

}  // namespace kv::post::beams

/*
 * Builds a modeless dialog that edits the settings of a point-source beam and shows the kinematics
 * of a picked trajectory point. The beam keeps SI values and radians, while the fields hold
 * rounded text in the chosen unit, so values are converted on the way in by Load and on the way
 * out by Save. Typing an energy, speed or mass updates the dependent field at once but leaves the
 * beam alone. The beam changes in Save, which Apply runs before it asks the view to compute the
 * trajectories. ShowPick fills the read-only page from the trajectories the beam holds at that
 * moment.
 */
#include "post/gui/field/beam_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "post/beams/point_source_beam.h"
#include "post/gui/field/field_view.h"

namespace kv::post::gui {

using namespace kv::post::beams;

namespace {

// SI value of one unit, in the order of the items in the matching unit box; an item added to one
// needs an entry at the same place in the other. The first factor is negative, so an electron
// reads 1 in electron charges and a proton reads -1.
constexpr double kChargeFactors[] = {-kElementaryCharge, kElementaryCharge, 1};
constexpr double kMassFactors[] = {kElectronMass, 1.6806824096130002e-27, 1.6834152265392e-27, 1};
constexpr double kEnergyFactors[] = {kElementaryCharge, 1.602177334e-16, 1.6021773339999998e-13, 1};
constexpr double kSpeedFactors[] = {1, 1000, kSpeedOfLight};
// Radians in one degree: Load divides by it and Save multiplies, so 90 typed is stored as about
// 1.5708.
constexpr double kDegree = 0.017453292519943295;

QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

QComboBox* Units(const char* name, std::initializer_list<const char*> items, QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  for (const char* i : items) c->addItem(QString::fromUtf8(i));
  return c;
}

// Adding the two widgets to the layout reparents them to the new container, so the parent given
// when they were made is only temporary.
QWidget* WithUnit(QLineEdit* edit, QComboBox* unit, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(edit);
  l->addWidget(unit);
  return w;
}

bool Number(const QLineEdit* e, double& out) {
  bool ok = false;
  const double v = e->text().trimmed().toDouble(&ok);
  if (ok && std::isfinite(v)) out = v;
  return ok && std::isfinite(v);
}

// Four significant digits: 123456 becomes "1.235e+05". Number reads the exponent form back, but
// the digits dropped here are gone from whatever is later read from the field.
QString Shown(double v) { return QString::number(v, 'g', 4); }

QLabel* Output(const char* name, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace

BeamSheet::BeamSheet(FieldView& view, PointSourceBeam& beam, QWidget* parent) : QDialog(parent), view_(view), beam_(beam) {
  setObjectName(QStringLiteral("beam-sheet"));
  setWindowTitle(QStringLiteral("Beam"));
  // The field view stays usable while the sheet is open.
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  pages = new QTabWidget(this);
  layout->addWidget(pages);

  auto* particle = new QWidget(pages);
  auto* pf = new QFormLayout(particle);
  preset = Units("preset", {"Electron", "Proton", "Alpha particle", "Other"}, particle);
  charge = Edit("charge", particle);
  chargeUnit = Units("charge-unit", {"electron charges", "elementary charges", "C"}, particle);
  mass = Edit("mass", particle);
  massUnit = Units("mass-unit", {"electron masses", "1845 electron masses", "1848 electron masses", "kg"}, particle);
  energy = Edit("energy", particle);
  energyUnit = Units("energy-unit", {"eV", "keV", "MeV", "J"}, particle);
  speed = Edit("speed", particle);
  speedUnit = Units("speed-unit", {"m/s", "km/s", "c"}, particle);
  gravity = new QCheckBox(QStringLiteral("Gravity"), particle);
  gravity->setObjectName(QStringLiteral("gravity"));
  pf->addRow(QStringLiteral("Particle"), preset);
  pf->addRow(QStringLiteral("Charge"), WithUnit(charge, chargeUnit, particle));
  pf->addRow(QStringLiteral("Mass"), WithUnit(mass, massUnit, particle));
  pf->addRow(QStringLiteral("Kinetic energy"), WithUnit(energy, energyUnit, particle));
  pf->addRow(QStringLiteral("Speed"), WithUnit(speed, speedUnit, particle));
  pf->addRow(gravity);
  pages->addTab(particle, QStringLiteral("Particle"));

  auto* emitter = new QWidget(pages);
  auto* ef = new QFormLayout(emitter);
  sourceX = Edit("source-x", emitter);
  sourceY = Edit("source-y", emitter);
  azimuthFirst = Edit("azimuth-first", emitter);
  azimuthLast = Edit("azimuth-last", emitter);
  count = Edit("count", emitter);
  elevation = Edit("elevation", emitter);
  crossingLimit = Edit("crossing-limit", emitter);
  ef->addRow(QStringLiteral("Source x"), sourceX);
  ef->addRow(QStringLiteral("Source y"), sourceY);
  ef->addRow(QStringLiteral("First direction (°)"), azimuthFirst);
  ef->addRow(QStringLiteral("Last direction (°)"), azimuthLast);
  ef->addRow(QStringLiteral("Trajectories"), count);
  ef->addRow(QStringLiteral("Elevation (°)"), elevation);
  ef->addRow(QStringLiteral("Crossing limit"), crossingLimit);
  pages->addTab(emitter, QStringLiteral("Emitter"));

  auto* kinematic = new QWidget(pages);
  auto* kf = new QFormLayout(kinematic);
  pickAzimuth = Output("pick-azimuth", kinematic);
  flightTime = Output("flight-time", kinematic);
  pathLength = Output("path-length", kinematic);
  timeToPoint = Output("time-to-point", kinematic);
  pathToPoint = Output("path-to-point", kinematic);
  position = Output("position", kinematic);
  velocity = Output("velocity", kinematic);
  acceleration = Output("acceleration", kinematic);
  kf->addRow(QStringLiteral("Direction (°)"), pickAzimuth);
  kf->addRow(QStringLiteral("Flight time (s)"), flightTime);
  kf->addRow(QStringLiteral("Path (m)"), pathLength);
  kf->addRow(QStringLiteral("Time to point (s)"), timeToPoint);
  kf->addRow(QStringLiteral("Path to point (m)"), pathToPoint);
  kf->addRow(QStringLiteral("Position (m)"), position);
  kf->addRow(QStringLiteral("Velocity (m/s)"), velocity);
  kf->addRow(QStringLiteral("Acceleration (m/s²)"), acceleration);
  pages->addTab(kinematic, QStringLiteral("Kinematics"));

  error = new QLabel(this);
  error->setObjectName(QStringLiteral("error"));
  layout->addWidget(error);
  auto* buttons = new QHBoxLayout;
  ok = new QPushButton(QStringLiteral("OK"), this);
  apply = new QPushButton(QStringLiteral("Apply"), this);
  cancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(apply);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // The sheet closes only when the values were accepted; after a refusal it stays open with the
  // message and the focus on the refused field.
  connect(ok, &QPushButton::clicked, this, [this] {
    if (Apply()) hide();
  });
  connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
  // Hides without saving or reloading: the beam is untouched and the typed text stays in the
  // fields until Load fills them again.
  connect(cancel, &QPushButton::clicked, this, [this] { hide(); });
  // textEdited fires for the user's typing but not for setText, so the energy and speed handlers
  // can write each other's field without calling each other in a loop.
  connect(energy, &QLineEdit::textEdited, this, [this] { OnEnergyTyped(); });
  connect(speed, &QLineEdit::textEdited, this, [this] { OnSpeedTyped(); });
  connect(mass, &QLineEdit::textEdited, this, [this] { OnMassTyped(); });
  // activated reports a user's choice even when the item is already current, so choosing the same
  // preset again restores its charge and mass.
  connect(preset, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnPreset(i); });
  // A unit change shows the same value in the new unit.
  struct Pair {
    QLineEdit* edit;
    QComboBox* unit;
    const double* factors;
  };
  for (Pair p : {Pair{charge, chargeUnit, kChargeFactors}, Pair{mass, massUnit, kMassFactors},
                 Pair{energy, energyUnit, kEnergyFactors}, Pair{speed, speedUnit, kSpeedFactors}}) {
    // When the signal arrives the box already holds the new index, so the old one has to be
    // remembered here. It starts at 0, the item a filled box shows first. The shared pointer gives
    // each pair its own value, which lives on in the handler after the constructor returns.
    auto previous = std::make_shared<int>(0);
    connect(p.unit, qOverload<int>(&QComboBox::activated), this, [this, p, previous](int index) {
      double shown = 0;
      // Choosing the same unit again must not rewrite the text, as that would round it. Text that
      // is not a number stays as it is and is from then on taken in the new unit.
      if (index != *previous && Number(p.edit, shown)) {
        // Goes through SI: 1.5 eV switched to keV is 1.5 × 1.602e-19 J, divided by 1.602e-16,
        // which shows 0.0015.
        const double si = shown * p.factors[*previous];
        p.edit->setText(Shown(si / p.factors[index]));
      }
      *previous = index;
    });
  }
  Load();
}

// Takes SI and shows it in the unit now selected. currentIndex is -1 when nothing is selected; the
// first unit then stands in, here and in ReadValue, so both directions agree.
void BeamSheet::ShowValue(QLineEdit* edit, QComboBox* unit, const double* factors, double si) {
  edit->setText(Shown(si / factors[std::max(0, unit->currentIndex())]));
}

bool BeamSheet::ReadValue(QLineEdit* edit, QComboBox* unit, const double* factors, double& si) const {
  double shown = 0;
  if (!Number(edit, shown)) return false;
  si = shown * factors[std::max(0, unit->currentIndex())];
  return true;
}

// Overwrites whatever was typed with the beam's settings, keeping the units the user selected.
void BeamSheet::Load() {
  const BeamSettings& s = beam_.settings;
  ShowValue(charge, chargeUnit, kChargeFactors, s.charge);
  ShowValue(mass, massUnit, kMassFactors, s.mass);
  ShowValue(energy, energyUnit, kEnergyFactors, s.kineticEnergy);
  ShowValue(speed, speedUnit, kSpeedFactors, s.speed);
  gravity->setChecked(s.gravity != 0);
  // Lengths are stored in metres and shown in the problem's unit: with 0.001 metres per unit, a
  // source at 0.05 m shows 50.
  const double f = 1 / beam_.MetresPerUnit();
  sourceX->setText(Shown(s.source[0] * f));
  sourceY->setText(Shown(s.source[1] * f));
  azimuthFirst->setText(Shown(s.azimuthFirst / kDegree));
  azimuthLast->setText(Shown(s.azimuthLast / kDegree));
  count->setText(QString::number(s.trajectoryCount));
  elevation->setText(Shown(s.elevation / kDegree));
  crossingLimit->setText(QString::number(s.crossingLimit));
}

// Keeps the energy and derives the speed from it and the mass. Without a usable mass the speed
// stays as it was, and so does any message already shown.
void BeamSheet::OnEnergyTyped() {
  double e = 0, m = 0;
  if (!ReadValue(energy, energyUnit, kEnergyFactors, e)) return error->setText(QStringLiteral("The energy is not a number."));
  if (e < 0) return error->setText(QStringLiteral("The kinetic energy cannot be negative."));
  if (!ReadValue(mass, massUnit, kMassFactors, m) || !(m > 0)) return;
  error->clear();
  ShowValue(speed, speedUnit, kSpeedFactors, SpeedFromEnergy(e, m));
}

void BeamSheet::OnSpeedTyped() {
  double v = 0, m = 0;
  if (!ReadValue(speed, speedUnit, kSpeedFactors, v)) return error->setText(QStringLiteral("The speed is not a number."));
  if (v < 0) return error->setText(QStringLiteral("The speed cannot be negative."));
  // The limit itself is refused too, since a particle with mass has no finite kinetic energy at
  // the speed of light.
  if (v >= kSpeedOfLight) return error->setText(QStringLiteral("The speed must be below the speed of light."));
  if (!ReadValue(mass, massUnit, kMassFactors, m) || !(m > 0)) return;
  error->clear();
  ShowValue(energy, energyUnit, kEnergyFactors, EnergyFromSpeed(v, m));
}

void BeamSheet::OnMassTyped() {
  double e = 0, m = 0;
  if (!ReadValue(mass, massUnit, kMassFactors, m)) return error->setText(QStringLiteral("The mass is not a number."));
  if (!(m > 0)) return error->setText(QStringLiteral("The mass must be greater than 0."));
  error->clear();
  // A new mass keeps the energy and moves the speed, as the same energy gives another speed.
  if (ReadValue(energy, energyUnit, kEnergyFactors, e) && e >= 0) ShowValue(speed, speedUnit, kSpeedFactors, SpeedFromEnergy(e, m));
}

void BeamSheet::OnPreset(int index) {
  const double charges[] = {-kElementaryCharge, kElementaryCharge, 3.204354668e-19};
  const double masses[] = {kElectronMass, 1.6806824096130002e-27, 6.728195272304401e-27};
  // "Other" is index 3 and leaves the fields for the user to fill.
  if (index < 0 || index > 2) return;
  ShowValue(charge, chargeUnit, kChargeFactors, charges[index]);
  ShowValue(mass, massUnit, kMassFactors, masses[index]);
  // setText does not trigger the mass handler, so the speed for the new mass is derived here, from
  // the energy already in the field.
  OnEnergyTyped();
}

bool BeamSheet::Save(bool withSource) {
  // Fields are read into a copy, so one refused halfway through leaves the beam's settings as they
  // were. The copy also carries over what the fields do not set, such as the old source.
  BeamSettings s = beam_.settings;
  auto refuse = [this](QLineEdit* e, const QString& why) {
    error->setText(why);
    e->setFocus();
    return false;
  };
  if (!ReadValue(charge, chargeUnit, kChargeFactors, s.charge)) return refuse(charge, QStringLiteral("The charge is not a number."));
  if (!ReadValue(mass, massUnit, kMassFactors, s.mass) || !(s.mass > 0))
    return refuse(mass, QStringLiteral("The mass must be a number greater than 0."));
  if (!ReadValue(energy, energyUnit, kEnergyFactors, s.kineticEnergy) || s.kineticEnergy < 0)
    return refuse(energy, QStringLiteral("The kinetic energy must be a number, 0 or more."));
  if (!ReadValue(speed, speedUnit, kSpeedFactors, s.speed) || s.speed < 0 || s.speed >= kSpeedOfLight)
    return refuse(speed, QStringLiteral("The speed must be a number from 0 to below the speed of light."));
  // The check box stands for an acceleration: standard gravity or 0. Load ticks it for a value
  // other than 0.
  s.gravity = gravity->isChecked() ? kStandardGravity : 0;
  double x = 0, y = 0, a = 0, b = 0, n = 0, e = 0, limit = 0;
  if (!Number(sourceX, x)) return refuse(sourceX, QStringLiteral("The source's x is not a number."));
  if (!Number(sourceY, y)) return refuse(sourceY, QStringLiteral("The source's y is not a number."));
  if (!Number(azimuthFirst, a)) return refuse(azimuthFirst, QStringLiteral("The first direction is not a number."));
  if (!Number(azimuthLast, b)) return refuse(azimuthLast, QStringLiteral("The last direction is not a number."));
  if (!Number(count, n)) return refuse(count, QStringLiteral("The number of trajectories is not a number."));
  if (!Number(elevation, e)) return refuse(elevation, QStringLiteral("The elevation is not a number."));
  if (!Number(crossingLimit, limit) || limit < 1) return refuse(crossingLimit, QStringLiteral("The crossing limit must be 1 or more."));
  // Zero or a negative count is corrected to 1 in the field too, rather than refused like a
  // crossing limit below 1.
  if (n <= 0) {
    n = 1;
    count->setText(QStringLiteral("1"));
  }
  s.azimuthFirst = a * kDegree, s.azimuthLast = b * kDegree, s.elevation = e * kDegree;
  // Capped while still a double, because converting one beyond the range of int is undefined. A
  // count of 5000 is stored as 1000; fractions are cut off, so 2.9 becomes 2.
  s.trajectoryCount = static_cast<int>(std::min(n, 1000.0));
  s.crossingLimit = static_cast<int>(std::min(limit, 1e7));
  const double f = beam_.MetresPerUnit();
  const Vec3 oldSource = beam_.settings.source;
  // Has to come before SetSource: the copy still holds the old source and would overwrite a newly
  // placed one.
  beam_.settings = s;
  if (withSource && !beam_.SetSource(x * f, y * f)) {
    beam_.settings.source = oldSource;
    return refuse(sourceX, QStringLiteral("The source must lie inside a meshed triangle (not on an edge)."));
  }
  error->clear();
  return true;
}

bool BeamSheet::Apply() {
  if (!Save()) return false;
  view_.ComputeBeam();
  return true;
}

void BeamSheet::ShowPick(const BeamPick& pick) {
  // A pick that matches no current trajectory is ignored, and the labels keep their last values.
  // The size is cast to int so that a negative index compares as negative.
  if (pick.trajectory < 0 || pick.trajectory >= static_cast<int>(beam_.Trajectories().size())) return;
  const Trajectory& t = beam_.Trajectories()[static_cast<std::size_t>(pick.trajectory)];
  auto g = [](double v) { return QString::number(v, 'g', 5); };
  pickAzimuth->setText(g(beam_.Azimuth(pick.trajectory) / kDegree));
  flightTime->setText(g(t.flightTime));
  pathLength->setText(g(t.pathLength));
  timeToPoint->setText(g(pick.timeToPoint));
  pathToPoint->setText(g(pick.pathToPoint));
  position->setText(g(pick.point[0]) + ", " + g(pick.point[1]));
  velocity->setText(g(pick.velocity[0]) + ", " + g(pick.velocity[1]));
  acceleration->setText(g(pick.acceleration[0]) + ", " + g(pick.acceleration[1]));
}

}  // namespace kv::post::gui

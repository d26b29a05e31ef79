#pragma once
// The beam property sheet: the particle (charge, mass, kinetic energy and speed in selectable
// units, energy and speed kept consistent, presets for the electron, the proton and the alpha
// particle, gravity), the emitter (source point, fan of directions, number of trajectories,
// crossing limit) and the kinematic values at the trajectory point picked with the mouse.
// Modeless: OK and Apply trace the trajectories again, Cancel hides the sheet.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kv::post::beams {
class PointSourceBeam;
struct BeamPick;
}

namespace kv::post::gui {

class FieldView;

class BeamSheet : public QDialog {
public:
  BeamSheet(FieldView& view, beams::PointSourceBeam& beam, QWidget* parent = nullptr);

  /// Shows the beam's values in the pages.
  void Load();
  /// Saves the pages into the beam (the source too unless a click gives it); false (the texts
  /// kept, the reason shown) when refused.
  bool Save(bool withSource = true);
  /// Saves, traces and redraws; false when refused.
  bool Apply();
  /// Shows the kinematic values of a pick.
  void ShowPick(const beams::BeamPick& pick);

  QTabWidget* pages;
  QComboBox *preset, *chargeUnit, *massUnit, *energyUnit, *speedUnit;
  QLineEdit *charge, *mass, *energy, *speed;
  QCheckBox* gravity;
  QLineEdit *sourceX, *sourceY, *azimuthFirst, *azimuthLast, *count, *elevation, *crossingLimit;
  QLabel *pickAzimuth, *flightTime, *pathLength, *timeToPoint, *pathToPoint, *position, *velocity, *acceleration;
  QLabel* error;
  QPushButton *ok, *apply, *cancel;

private:
  void OnEnergyTyped();
  void OnSpeedTyped();
  void OnMassTyped();
  void OnPreset(int index);
  void ShowValue(QLineEdit* edit, QComboBox* unit, const double* factors, double si);
  bool ReadValue(QLineEdit* edit, QComboBox* unit, const double* factors, double& si) const;

  FieldView& view_;
  beams::PointSourceBeam& beam_;
};

}  // namespace kv::post::gui

#pragma once
// The lines dialog of a harmonic or stress field picture: the contour is built from typed points, each
// OK adding a straight or arc part from the contour's last point to the typed one (snapped to
// a model vertex or edge nearby). The first point only marks the start. The dialog stays open
// while points are added and closes by itself when the contour closes; it can also take the
// last step back and reverse the contour. In polar mode the points are radius and angle.

#include <QDialog>
#include <functional>

#include "post/acvalues/ac_pick.h"
#include "post/acvaluesview/ac_contour.h"

namespace DavuZaduzStress {
class ShowDoc;
}

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::post::gui {

class AcLinesDialog : public QDialog {
public:
  /// tolerance: the view's pick tolerance (document units); arcAngle: the frame's, degrees.
  AcLinesDialog(const DavuZaduzEddy::ShowDoc& doc, DavuZaduzEddy::AcContour& contour, double tolerance, double arcAngle,
                QWidget* parent = nullptr);
  /// The same over stress results.
  AcLinesDialog(const DavuZaduzStress::ShowDoc& doc, DavuZaduzEddy::AcContour& contour, double tolerance, double arcAngle,
                QWidget* parent = nullptr);

  /// Adds the typed point; false (the text kept, the reason shown) for a refused entry.
  bool AddPoint();
  void RemoveLastStep();
  void Reverse();
  void reject() override;

  bool Polar() const { return polar_; }
  double ArcAngle() const { return angle_; }
  /// The arc angle typed: a number alone (modulo 360, its sign kept); false otherwise.
  static bool ParseAngle(const QString& text, double& angle);

  QLineEdit *first = nullptr, *second = nullptr;
  QComboBox* angle = nullptr;
  QLabel* error = nullptr;
  QPushButton *ok = nullptr, *remove = nullptr, *reverse = nullptr, *cancel = nullptr;

  /// After every change of the contour; when the contour closed; the angle at the end.
  std::function<void()> onContourChanged, onClosed;
  std::function<void(double)> onArcAngle;

private:
  void ShowLastPoint();
  void UpdateOkText();
  bool OnlyMarker() const;
  /// 3 or 5 by the kind of the last part of a single branch with parts, else 0.
  int StepOfLastPart() const;
  /// Both variants: the model object near a typed point (moved onto it), in document units.
  using Picker = std::function<DavuZaduzEddy::PickResult(double& x, double& y, double tolerance)>;
  AcLinesDialog(Picker pick, bool polar, int lengthUnit, DavuZaduzEddy::AcContour& contour, double tolerance, double arcAngle,
                QWidget* parent);
  Picker pick_;
  DavuZaduzEddy::AcContour& contour_;
  double tolerance_, angle_;
  bool polar_ = false, angleRefused_ = false;
};

}  // namespace kv::post::gui

#pragma once
// The picture-settings dialog of a field view: the colour map with its quantity (a row and a
// component), range and number of colours; isolines with their step and first level; vectors
// with their kind, scale and grid step; the mesh. Apply writes the settings to the view, OK
// writes them and closes, Cancel puts back the settings of the moment the dialog opened. The
// Default button fills the edit that had the focus with the default of the values in view.

#include <QComboBox>
#include <QDialog>
#include <array>
#include <vector>

#include "post/values/picture_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::post::gui {

class FieldView;

/// The quantity rows of the dialog for a kind of analysis (row -> quantity numbers).
const std::vector<std::vector<int>>& QuantityTableOfKind(int kind);

class PictureDialog : public QDialog {
public:
  explicit PictureDialog(FieldView& view, QWidget* parent = nullptr);

  /// The settings as the controls say; false (with the reason shown) when an entry is refused.
  bool Collect(values::PictureSettings& out, QString* why = nullptr) const;
  /// Applies the controls to the view; false when an entry is refused (the text stays).
  bool Apply();
  /// Puts the default of the edit into it (the edit that had the focus).
  void FillDefault(QLineEdit* edit);
  const values::PictureSettings& Opening() const { return opening_; }

  QCheckBox *colourMap, *isolines, *vectors, *mesh;
  QComboBox *row, *component, *vectorKind;
  QLineEdit *minimum, *maximum, *colours, *isolineStep, *firstIsoline, *vectorScale, *gridStep;
  QLabel* error;
  QPushButton *apply, *defaults;

  void done(int result) override;

private:
  void Load();
  void FillComponents();
  void EnableGroups();
  int Quantity() const;

  FieldView& view_;
  values::PictureSettings opening_, working_;
  bool haveDefaults_ = false;
  values::PictureSettings defaults_;
  QLineEdit* target_ = nullptr;
  int shownQuantity_ = -1, shownVector_ = -1;
};

/// The contour-point dialog: typed points (x, y and the arc angle of the part to it) are added
/// to the contour of the view, from the last end point on; the first point starts the part.
class ContourPointDialog : public QDialog {
public:
  explicit ContourPointDialog(FieldView& view, QWidget* parent = nullptr);
  /// Adds the typed point; false (the text kept, the reason shown) for a refused entry.
  bool AddPoint();
  /// Closes the contour with the typed angle (and the dialog with it).
  void CloseContour();
  /// Takes the last part back (this view only) and shows the contour's end point again.
  void UndoPoint();
  /// Reverses the contour (this view only).
  void Reverse();
  /// Closing with only a start point entered asks whether to go on entering points: yes keeps
  /// the dialog open, no forgets the start point and closes.
  void reject() override;
  /// The edits hold radius and angle (degrees) when the document displays polar coordinates.
  bool Polar() const { return polar_; }
  /// The arc angle of the next part (degrees): a chosen item, or the typed number modulo 360.
  double ArcAngle() const { return arcAngle_; }
  /// True while the combo's text is not a number alone; the buttons then only say so.
  bool AngleRefused() const { return angleRefused_; }

  QLineEdit *x, *y;
  /// Editable: straight line, arcs of 90, 180 and 270 degrees, or a typed angle.
  QComboBox* angle;
  QLabel* error;
  QPushButton *add, *close, *undo, *reverse, *done;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void LoadLastPoint();
  bool OnlyStartPoint() const;
  void OnAngleText(const QString& text);
  /// A closed contour takes no more points: the dialog closes as by Cancel.
  void CloseWhenClosed();
  /// The combo shows the arc angle again: its item, or the number with the degree sign.
  void ShowAngle();
  void UpdateAddText();
  /// False (and the reason shown) while the angle's text is refused.
  bool AngleAccepted();
  FieldView& view_;
  bool polar_ = false;
  double arcAngle_ = 0;
  bool angleRefused_ = false, showingAngle_ = false;
};

}  // namespace kv::post::gui

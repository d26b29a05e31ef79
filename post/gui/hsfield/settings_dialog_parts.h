#pragma once
// The pieces the harmonic and stress view settings dialogs share: the six layer check boxes,
// the colour map's range form, the error line with the Default, OK, Apply and Cancel buttons,
// and the checks of the typed numbers (a refused entry keeps its text, the reason shown and the
// focus put in it).

#include <QString>

class QCheckBox;
class QFormLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kv::post::gui {

/// A number as the dialogs show it: six significant digits.
QString DialogNumber(double v);

/// The six layer check boxes (display bits 0 to 5) named in order, three to a column.
QGridLayout* LayerBoxes(QCheckBox* (&layers)[6], const char* const (&names)[6]);
/// The display bits of the layer boxes; and the boxes set from display bits.
int LayerFlags(QCheckBox* const (&layers)[6]);
void ShowLayerFlags(QCheckBox* const (&layers)[6], int flags);

/// The colour map's form: minimum, maximum, the unit and the number of colours.
QFormLayout* RangeForm(QLineEdit*& minimum, QLineEdit*& maximum, QLabel*& unit, QLineEdit*& colours);

/// The error line and below it the row of Default (left) and OK, Apply, Cancel (right), none of
/// them taking Enter.
void AddErrorAndButtons(QVBoxLayout* layout, QLabel*& error, QPushButton*& defaults, QPushButton*& ok,
                        QPushButton*& apply, QPushButton*& cancel);

/// The number in an edit; positive: it must be above 0. False with the reason in error and the
/// focus in the edit when refused.
bool CheckNumber(QLineEdit* edit, QLabel* error, double& value, bool positive);
bool CheckNumber(QLineEdit* edit, QLabel* error, float& value, bool positive);
/// The number of colours: a whole number above 2, refused like CheckNumber.
bool CheckColourCount(QLineEdit* colours, QLabel* error, int& count);

/// A default value into the edit, selected with the focus in it, and the error line cleared.
void FillEdit(QLineEdit* target, QLabel* error, double value);

}  // namespace kv::post::gui

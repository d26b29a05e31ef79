#pragma once
// The copy and move dialog of the 2D model window: how to copy or move the selection (a
// vector, a rotation or scaling about a centre, a reflection in a line through a centre) and,
// for a copy, how many copies. Values are shown in the model's length unit, polar when the
// model is. A refused entry keeps the typed text and says why; OK stays refused meanwhile.

#include <array>

#include <QDialog>

#include "model/exchange/copy_move.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv::sketch2d {

class View2d;

class CopyMoveDialog : public QDialog {
public:
  /// The edits, in the order of their rows.
  enum Field { kVectorX, kVectorY, kCentreX, kCentreY, kAngle, kFactor, kMirrorAngle, kCount, kFieldCount };

  explicit CopyMoveDialog(ModelSpace::CopyMoveData& data, QWidget* parent = nullptr);

  QRadioButton* kindButton(int kind) const { return kinds_[static_cast<std::size_t>(kind)]; }
  QLineEdit* field(Field f) const { return edits_[f]; }
  QLabel* description() const { return description_; }
  QLabel* message() const { return message_; }
  QPushButton* okButton() const { return ok_; }
  int kind() const;
  /// True after OK when the transform changes something.
  bool changes() const { return changes_; }

  /// The message of the first visible entry that is refused; empty when all stand.
  QString validate() const;
  void accept() override;

private:
  void UpdateKind();
  void Revalidate();
  bool Visible(Field f, int kind) const;

  ModelSpace::CopyMoveData& data_;
  std::array<QRadioButton*, 4> kinds_{};
  std::array<QLineEdit*, kFieldCount> edits_{};
  std::array<QLabel*, kFieldCount> captions_{};
  std::array<QLabel*, kFieldCount> units_{};
  QLabel* description_;
  QLabel* message_;
  QPushButton* ok_;
  bool changes_ = false;
};

/// Runs the dialog on the data; true when OK was pressed and the transform changes something.
bool RunCopyMoveDialog(ModelSpace::CopyMoveData& data, QWidget* parent);

/// The window's copy (mode 0) and move (mode 1) commands: the dialog, then the command.
void RunCopyMoveCommand(View2d& view, std::int32_t mode);

}  // namespace kv::sketch2d

#pragma once
// The two small dialogs of the 2D model window: the nodes dialog, which adds a node at typed
// coordinates (one undoable operation per OK, the dialog stays open), and the grid dialog,
// which edits the window's grid (shown, snapping, automatic step, steps and origin). Both show
// lengths in the model's unit, Cartesian or polar as the model says. A refused entry keeps the
// typed text and says why.

#include <optional>

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace kv::sketch2d {

class View2d;

/// A length or angle typed by the user; nothing when the text is not a number.
std::optional<double> ParseNumberText(const QString& text);

class NodesDialog : public QDialog {
public:
  explicit NodesDialog(View2d& view, QWidget* parent = nullptr);
  QLineEdit* first() const { return first_; }
  QLineEdit* second() const { return second_; }
  QLabel* message() const { return message_; }
  /// Adds the node; false (with the reason shown) when a coordinate is refused.
  bool addNode();

private:
  View2d& view_;
  QLineEdit* first_;
  QLineEdit* second_;
  QLabel* message_;
};

class GridDialog : public QDialog {
public:
  explicit GridDialog(View2d& view, QWidget* parent = nullptr);
  QCheckBox* shown() const { return shown_; }
  QCheckBox* snap() const { return snap_; }
  QCheckBox* automatic() const { return automatic_; }
  QCheckBox* separate() const { return separate_; }
  QLineEdit* stepX() const { return stepX_; }
  QLineEdit* stepY() const { return stepY_; }
  QLineEdit* originX() const { return originX_; }
  QLineEdit* originY() const { return originY_; }
  QLabel* message() const { return message_; }
  /// Checks the entries and gives them to the grid; false (the dialog stays) when refused.
  bool applyToGrid();
  void accept() override;

private:
  void UpdateEnabling();
  View2d& view_;
  QCheckBox* shown_;
  QCheckBox* snap_;
  QCheckBox* automatic_;
  QCheckBox* separate_;
  QLineEdit* stepX_;
  QLineEdit* stepY_;
  QLineEdit* originX_;
  QLineEdit* originY_;
  QLabel* message_;
};

void RunGridDialog(View2d& view);
void RunNodesDialog(View2d& view);

}  // namespace kv::sketch2d

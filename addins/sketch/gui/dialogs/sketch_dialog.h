#pragma once
// The selection dialog of the sketch import ("Select Sketch"): the document's caption as the
// root, below it the components, features and sketches of the collection in its order. OK is
// enabled only while a sketch is selected; a double click on a sketch accepts it. F1 opens the
// add-in's help at its index.

#include <QDialog>
#include <filesystem>

#include "addins/sketch/engine/collection.h"

class QPushButton;
class QTreeWidget;

namespace sketchport::gui {

class SketchDialog : public QDialog {
public:
  SketchDialog(const SketchMap& map, const std::string& caption, QWidget* parent = nullptr);
  /// The sketch of the selected item, null when none or a group is selected.
  cad::Sketch* Chosen() const { return chosen_; }

  QTreeWidget* tree = nullptr;  // 301
  QPushButton* ok = nullptr;
  /// The help file F1 opens (the module's; empty: F1 does nothing).
  std::filesystem::path helpFile;

protected:
  void keyPressEvent(QKeyEvent*) override;

private:
  void Exchange();
  cad::Sketch* chosen_ = nullptr;
};

}  // namespace sketchport::gui

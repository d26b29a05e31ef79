#pragma once
// The view settings dialog of a stress field picture: the layers (colour map, deformed shape,
// grid, displacement vectors, principal crosses, mesh), the colour map's quantity, range and
// number of colours, the displacement vectors' scale and grid step, the crosses of the
// stresses or the strains with their scale, and the deformed shape's scale. Apply hands the
// settings to the view without closing, OK keeps them, Cancel gives the view back the
// settings it had at the opening. The Default button fills the value edit that has the focus
// with the default of the values in view. A refused entry keeps its text and says why;
// nothing reaches the view while one is pending.

#include <QDialog>
#include <functional>

#include "post/values/picture_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace DavuZaduzStress {
class ShowDoc;
}

namespace kv::post::gui {

class StressViewDialog : public QDialog {
public:
  /// apply: the settings the view is to show; defaults: the defaults of the values in view.
  StressViewDialog(const DavuZaduzStress::ShowDoc& doc, const values::PictureSettings& current,
                   std::function<void(const values::PictureSettings&)> applyTo,
                   std::function<values::PictureSettings()> makeDefaults, QWidget* parent = nullptr);

  /// The settings of the controls; false with the reason shown when an entry is refused.
  bool Collect(values::PictureSettings& out);
  bool Apply();
  /// The default of the edit that had the focus, into it.
  void FillDefault();
  const values::PictureSettings& Working() const { return working_; }

  QCheckBox* layers[6] = {};  ///< display bits 0 to 5
  QListWidget *quantities = nullptr, *crosses = nullptr;
  QLineEdit *colours = nullptr, *minimum = nullptr, *maximum = nullptr, *vectorScale = nullptr, *gridStep = nullptr,
            *crossScale = nullptr, *deformationScale = nullptr;
  QLabel *error = nullptr, *unit = nullptr;
  QPushButton *ok = nullptr, *apply = nullptr, *cancel = nullptr, *defaults = nullptr;

  void done(int result) override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Show();
  void Enable();

  const DavuZaduzStress::ShowDoc& doc_;
  std::function<void(const values::PictureSettings&)> apply_;
  std::function<values::PictureSettings()> defaults_;
  values::PictureSettings opening_, working_, defaultValues_;
  bool haveDefaults_ = false, filling_ = false;
  /// The quantity and cross kind whose range and scale the edits hold.
  int shownQuantity_ = -1, shownCross_ = -1;
  QLineEdit* target_ = nullptr;
};

}  // namespace kv::post::gui

#pragma once
// The view settings dialog of a harmonic field picture: the layers (colour map, field lines and
// vectors at the phase and a quarter period later, mesh), the colour map's quantity, component,
// range and number of colours, the field-line step, the vector quantity with its scale and grid
// step, and the phase. Apply hands the settings to the view without closing, OK keeps them,
// Cancel gives the view back the settings and the phase it had at the opening. The Default
// button fills the value edit that has the focus with the default of the values in view, taken
// at the dialog's phase. A refused entry keeps its text and says why; nothing reaches the view
// while one is pending.

#include <QDialog>
#include <functional>
#include <vector>

#include "post/values/picture_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace DavuZaduzEddy {
class ShowDoc;
}

namespace kv::post::gui {

/// The colour-map quantities of the dialog's list, in order (kind 8 shows quantity 1 after 18).
const std::vector<int>& AcQuantityOrder(int kind);
/// The vector indices of the dialog's vector list.
const std::vector<int>& AcVectorOrder(int kind);

class AcViewDialog : public QDialog {
public:
  /// apply: the settings the view is to show (the document's phase is set by the dialog);
  /// defaults: the defaults of the values in view at the document's current phase.
  AcViewDialog(DavuZaduzEddy::ShowDoc& doc, const values::PictureSettings& current,
               std::function<void(const values::PictureSettings&)> applyTo,
               std::function<values::PictureSettings()> makeDefaults, QWidget* parent = nullptr);

  /// The settings of the controls; false with the reason shown when an entry is refused.
  bool Collect(values::PictureSettings& out, double& phase);
  bool Apply();
  /// The default of the edit that had the focus, into it.
  void FillDefault();
  const values::PictureSettings& Working() const { return working_; }

  QCheckBox* layers[6] = {};  ///< display bits 0 to 5
  QRadioButton* component[3] = {};
  QListWidget *quantities = nullptr, *vectors = nullptr;
  QLineEdit *colours = nullptr, *minimum = nullptr, *maximum = nullptr, *isolineStep = nullptr, *gridStep = nullptr,
            *vectorScale = nullptr, *phase = nullptr;
  QLabel *error = nullptr, *unit = nullptr;
  QPushButton *ok = nullptr, *apply = nullptr, *cancel = nullptr, *defaults = nullptr;

  void done(int result) override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  int Code() const;
  void Show();
  void Enable();

  DavuZaduzEddy::ShowDoc& doc_;
  std::function<void(const values::PictureSettings&)> apply_;
  std::function<values::PictureSettings()> defaults_;
  values::PictureSettings opening_, working_, defaultValues_;
  double openingPhase_ = 0, defaultsPhase_ = 0;
  bool haveDefaults_ = false, filling_ = false;
  int shownCode_ = -1, shownVector_ = -1;
  QLineEdit* target_ = nullptr;
};

}  // namespace kv::post::gui

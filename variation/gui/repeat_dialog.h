#pragma once
// The repeat dialog ("Edit Repetition Settings"): how often a serial study's step is applied,
// a number of times from 1 to 10000, or as long as it can be.

#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace tvl::gui {

class RepeatDialog : public QDialog {
public:
  explicit RepeatDialog(QWidget* parent = nullptr);
  /// Set before the dialog runs; read after OK.
  int repeatCount = 1;
  bool repeatWhilePossible = false;

  void Open();
  void accept() override;

  QRadioButton* repeatTimes = nullptr;  // 1038
  QLineEdit* count = nullptr;           // 1037
  QRadioButton* whilePossible = nullptr;// 1039

protected:
  void showEvent(QShowEvent* event) override;

private:
  bool opened_ = false;
};

}  // namespace tvl::gui

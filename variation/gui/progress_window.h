#pragma once
// The progress window of the tool's long runs: a caption with the percentage reached, up to
// four lines of text, a bar and Cancel. Shown modally its owner is disabled; the run pumps the
// events through it between its steps and learns whether the user cancelled (the button or
// Esc). Its position is remembered in the settings ("X", "Y").

#include <QWidget>
#include <string>

#include "variation/model/generated_problem.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tvl::gui {

class ProgressWindow : public QWidget, public Progress {
public:
  ProgressWindow();
  ~ProgressWindow() override;

  /// Stores the title, creates the window when needed (owner: the given widget, else the
  /// application's main window), disables the owner. False only when it could not be made.
  bool GoModal(const std::string& title, bool smooth = true, QWidget* owner = nullptr);
  /// Creates the window without the modal state.
  bool Create(QWidget* owner, const std::string& title, bool smooth = true);
  void SetRange(int lower, int upper, int step) override;
  int SetStep(int step);
  /// Shows the window when hidden; the caption changes only with the integer percentage.
  int SetPos(int position);
  int OffsetPos(int amount) { return SetPos(position_ + amount); }
  void StepIt() override { SetPos(position_ + step_); }
  void SetText(const std::string& text) override;
  void Clear();
  void Show();
  void Hide();
  /// Delivers waiting events; Esc cancels when cancelOnEsc. The cancelled flag tells.
  void Pump(bool cancelOnEsc);
  bool PumpMessages() override {
    Pump(true);
    return cancelled;
  }
  /// Saves the position (when persistent), re-enables the owner and closes the window; a
  /// second call does nothing.
  void DestroyWindow();
  /// The Cancel action of the button.
  void CancelRun();

  bool cancelled = false;
  bool persistentPosition = true;

  bool Exists() const { return created_; }
  bool Modal() const { return modal_; }
  QString Caption() const { return windowTitle(); }
  QLabel* text = nullptr;
  QProgressBar* bar = nullptr;
  QPushButton* cancelButton = nullptr;

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* Owner() const;
  void Place();
  bool created_ = false;
  bool modal_ = false;
  bool escWatched_ = false;
  int position_ = 0, percent_ = 0, step_ = 1, upper_ = 100, lower_ = 0;
  QString title_;
  QWidget* owner_ = nullptr;
};

}  // namespace tvl::gui

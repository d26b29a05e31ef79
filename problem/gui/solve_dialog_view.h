#pragma once
// The window of the solve progress dialog: a modeless Qt dialog on the GUI thread that shows a
// SolveDialog progress model, polling it every 250 ms. Cancel asks the solve to stop (the
// window stays open); Enter does nothing; the window closes itself when the solve ends.

#include <memory>
#include <string>

#include <QDialog>

#include "problem/solve/solve_dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class SolveDialogView : public QDialog {
public:
  /// Interval of the polling timer.
  static constexpr int kPollIntervalMs = 250;

  explicit SolveDialogView(std::shared_ptr<SolveDialog> model, QWidget* parent = nullptr);
  ~SolveDialogView() override;

  /// Shows the model's current values (the timer calls it; tests call it directly).
  void Refresh();
  const std::shared_ptr<SolveDialog>& Model() const { return model_; }

protected:
  void accept() override {}
  void reject() override;

private:
  std::shared_ptr<SolveDialog> model_;
  QLabel* statusLine_;
  QLabel* solverStatusLine_;
  QLabel* solverDetailLine_;
  QLabel* elapsedLine_;
  QProgressBar* bars_[3];
  QPushButton* cancel_;
  QTimer* poll_;
  std::uint64_t shownRevision_ = ~std::uint64_t{0};
};

/// Installs the presenter that opens a SolveDialogView on the GUI thread for every solve that
/// may show one (the views delete themselves when their solve ends), and the one that tells a
/// solve's failure in a message box and on the main frame's status bar.
void InstallSolveDialogPresenter();
/// Removes both presenters.
void RemoveSolveDialogPresenter();
/// A solve's failure told on the GUI thread: the status text on the status bar, the text in a
/// message box.
void ShowSolveFailure(const std::string& text, const std::string& status);

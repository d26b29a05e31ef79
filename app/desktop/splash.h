#pragma once
// The splash window: the picture of the resource table centred over the main frame while the
// program starts, gone after four seconds; at most one per start.

#include <QPixmap>
#include <QWidget>

namespace kv::desktop {

inline constexpr unsigned kSplashBitmap = 1500;
inline constexpr int kSplashMilliseconds = 4000;

class CSplashWnd : public QWidget {
public:
  /// The shown splash window, null when none.
  static CSplashWnd* Current();
  /// Loads the picture and makes the window over the owner; false when there is no picture.
  bool Create(QWidget* owner);
  const QPixmap& Picture() const { return picture_; }
  ~CSplashWnd() override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QPixmap picture_;
};

/// Whether the splash may show (the command line decides).
void EnableSplashScreen(bool enable);
/// Shows the splash over the main frame when enabled and none is shown yet.
void ShowSplashScreen(QWidget* mainFrame);

}  // namespace kv::desktop

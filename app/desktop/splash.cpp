/*
 * Shows a frameless start-up picture over the main frame until a timer closes it. ShowSplashScreen
 * records the window in g_current before creating it, so a second call does nothing while one is
 * up. The destructor clears that pointer when the closed window is deleted.
 */
#include "app/desktop/splash.h"

#include <QPainter>
#include <QTimer>

#include "platform/base/res/resource_module.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/resource_images.h"

namespace kv::desktop {
namespace {

bool g_enabled = true;
CSplashWnd* g_current = nullptr;

}  // namespace

void EnableSplashScreen(bool enable) { g_enabled = enable; }

CSplashWnd* CSplashWnd::Current() { return g_current; }

CSplashWnd::~CSplashWnd() {
  if (g_current == this) g_current = nullptr;
}

bool CSplashWnd::Create(QWidget* owner) {
  if (kv::base::FindResImage(kv::base::ResImage::Bitmap, kSplashBitmap) == nullptr) return false;
  picture_ = kv::gui::LoadBitmap(kSplashBitmap);
  if (picture_.isNull()) return false;
  setParent(owner, Qt::SplashScreen | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_DeleteOnClose);
  kv::gui::MarkTransientWindow(*this);  // it closes itself on a timer
  resize(picture_.size());
  // A 300 by 200 picture over an owner centred at (500, 400) lands at (351, 301).
  if (owner != nullptr) move(owner->geometry().center() - rect().center());
  show();
  // With this as context, the timer call is dropped if the window is destroyed first.
  QTimer::singleShot(kSplashMilliseconds, this, [this] { close(); });
  return true;
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

void ShowSplashScreen(QWidget* mainFrame) {
  if (!g_enabled || g_current != nullptr) return;
  auto* splash = new CSplashWnd;
  g_current = splash;
  if (!splash->Create(mainFrame)) {
    g_current = nullptr;
    delete splash;
    return;
  }
  // Paints at once, without waiting for the event loop.
  splash->repaint();
}

}  // namespace kv::desktop

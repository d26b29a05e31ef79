#pragma once
// What the automation objects need of the program's windows, given by the desktop application
// (the object model itself holds no window code). Without a desktop every member is empty: the
// program has no main window, the window collections are empty and window methods answer
// E_NOTIMPL.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/format/float_rect.h"

namespace kv::doc {
class Document;
class Frame;
}

namespace Autoplex {

/// A window's rectangle in the client coordinates of its parent (the screen for the main
/// window): left, top, right, bottom in pixels.
struct WindowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct WindowServices {
  /// The visible document windows of the main window without an owner, in window order.
  std::function<std::vector<kv::doc::Frame*>()> childFrames;
  std::function<std::string(kv::doc::Frame*)> caption;
  std::function<void(kv::doc::Frame*, const std::string&)> setCaption;
  std::function<WindowRect(kv::doc::Frame*)> rect;
  /// Moves or sizes the window; sizes of 10 pixels or less minimise it.
  std::function<bool(kv::doc::Frame*, const WindowRect&)> setRect;
  /// The client rectangle in screen coordinates.
  std::function<RectF(kv::doc::Frame*)> clientRect;
  std::function<bool(kv::doc::Frame*)> visible;
  std::function<void(kv::doc::Frame*, bool)> setVisible;
  /// 1 maximized, 0 minimized, 2 any other state.
  std::function<int(kv::doc::Frame*)> state;
  std::function<void(kv::doc::Frame*, int)> setState;
  /// Cascade (0), tile horizontally (1), vertically (2), arrange icons (3).
  std::function<void(int)> arrange;
  /// Opens another window on the document beside the given frame; the new frame or null.
  std::function<kv::doc::Frame*(kv::doc::Document*, kv::doc::Frame*)> newWindow;
  /// Ends the program the way its main window closes (posted, so the caller is answered first).
  std::function<void()> quit;
  /// The kind of a document window: 1 model, 3 field picture, 4 XY plot, 5 table, 7 time plot,
  /// 8 time table, 6 any other child frame (also when not given).
  std::function<int(kv::doc::Frame*)> windowType;
  /// Puts the picture of a document window on the clipboard in all its formats: S_OK, or
  /// E_NOTIMPL when the window has no picture to give (also when not given).
  std::function<std::int32_t(kv::doc::Frame*)> copyToClipboard;
  /// The same as one device-independent bitmap of the given size in pixels and bits per pixel.
  std::function<std::int32_t(kv::doc::Frame*, int width, int height, int bits)> copyToClipboardSized;
};

void SetWindowServices(WindowServices services);
const WindowServices& GetWindowServices();

/// True while the program has a main window (the collections then list its windows).
bool HasMainWindow();
/// The frame is the main window or one of the document windows that are alive.
bool IsLiveFrame(const kv::doc::Frame* frame);

}  // namespace Autoplex

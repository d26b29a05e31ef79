#pragma once
// Small services of views and documents: the store of equal-size bitmaps kept in a private
// temporary file (animation frames), the descriptor through which a quantity finds its texts, a
// modal popup menu, the wait-cursor-with-status scope, the status-bar progress ticker and the
// automation value wrapper.

#include <QMenu>
#include <QPoint>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/values/variant.h"
#include "platform/gui/frames.h"
#include "platform/gfx/types.h"
#include "kit/format/status_ticker.h"

namespace kv::ui {

/// Equal-size bitmaps in a temporary file that only this process can reach: created 0600 in the
/// temporary folder, unlinked at once, each frame at a multiple of frameBytes (rounded up to the
/// mapping granularity) and read back through a read-only mapping.
class BitmapFrameStore {
public:
  /// granularity: the alignment of frames in the file (0: the system page size).
  explicit BitmapFrameStore(std::size_t granularity = 0);
  ~BitmapFrameStore();
  BitmapFrameStore(const BitmapFrameStore&) = delete;
  BitmapFrameStore& operator=(const BitmapFrameStore&) = delete;

  /// False (earlier frames intact) when the file cannot be made or written, or the frame's
  /// size differs from the first.
  bool Add(const gfx::Bitmap& bitmap);
  /// A copy of frame index; null when out of range or unreadable.
  std::shared_ptr<gfx::Bitmap> Get(std::uint64_t index);
  std::uint64_t GetCount() const { return count_; }
  std::uint64_t FrameBytes() const { return frameBytes_; }
  /// Closes the mapping and the file (which disappears with it).
  void Close();
  /// The file's descriptor (tests look at its mode); -1 when none.
  int Descriptor() const { return file_; }

  struct Header {
    int width = 0, height = 0, bytesPerRow = 0, planes = 1, bitsPerPixel = 32;
  };
  const Header& Description() const { return header_; }

private:
  void Unmap();
  std::uint64_t count_ = 0;
  Header header_;
  std::uint64_t frameBytes_ = 0;
  std::size_t granularity_;
  int file_ = -1;
  void* mapping_ = nullptr;
  std::size_t mappedBytes_ = 0;
};

/// A quantity's texts: line 0 of its string the name, line 1 the prefix of the component list,
/// line 2 the unit; 36000 means none.
class QuantityDescriptor {
public:
  QuantityDescriptor(int stringId, const int componentIds[5]);
  bool IsNone() const { return stringId_ == 36000; }
  std::string GetName() const;
  std::string GetComponentNames(int coordinateSystem, bool polar, int lengthUnit) const;
  std::string GetUnit(int coordinateSystem, bool polar, int lengthUnit) const;

private:
  int stringId_;
  int componentIds_[5];
};

/// The context menu of views, trees and lists: sub-menu 0 of a menu resource, its update pass
/// run against the owner and the add-in commands of its name merged in, shown at a point.
class PopupMenu {
public:
  /// owner: the window receiving the commands (a command target); name: the add-ins' popup name.
  PopupMenu(unsigned menuId, QWidget* owner, std::string name = {});
  bool Loaded() const { return menu_.Loaded(); }
  /// point in the owner's client coordinates when clientCoordinates, else on the screen.
  /// Returns the chosen command (already sent to the owner) or 0.
  unsigned Track(QPoint point, bool clientCoordinates);
  QMenu* Prepared() { return menu_.Prepared(); }

private:
  QWidget* owner_;
  gui::PopupMenu menu_;
};

/// The update pass of a menu's items against a command target: sub-menus recursively,
/// separators skipped, items without a handler below 0xF000 disabled.
void UpdateMenuCommandUI(QMenu& menu, kv::doc::CommandTarget& target);

/// Shows a menu and waits for its choice inside a modal scope; the chosen command or 0.
unsigned TrackPopupMenuModal(QMenu& menu, QPoint screenPoint);

/// The wait cursor for a scope, with a status message of a string id (optionally formatted with
/// a text); the message goes and the cursor ends on every path.
class WaitStatus {
public:
  WaitStatus();
  explicit WaitStatus(unsigned messageId);
  WaitStatus(unsigned messageId, const std::string& text);
  ~WaitStatus();
  WaitStatus(const WaitStatus&) = delete;
  WaitStatus& operator=(const WaitStatus&) = delete;

private:
  void Start(unsigned id, const std::string* text);
  bool cursor_ = false;
  bool message_ = false;
};

/// The record a long operation keeps for its status-bar ticker.
struct ProgressTicker {
  int total = 0;
  int start = 0;
  int lastTick = -1;
  std::string title;
  std::string tickChars = "*";
  int period = 20;
  std::string text;
  /// The title followed by one more tick character each call, restarting every period.
  const std::string& Text(int value, int startValue);
};

/// The automation value wrapper of the accessors.
class CKVComVariant : public com::Variant {
public:
  using com::Variant::Variant;
  CKVComVariant() = default;
  CKVComVariant(const com::Variant& v) : com::Variant(v) {}
  virtual ~CKVComVariant() = default;
  /// Converts source (itself when null) into itself with the type and locale.
  com::HRESULT ChangeTypeEx(com::VarType type, com::LocaleId locale, const com::Variant* source = nullptr);
};

}  // namespace kv::ui

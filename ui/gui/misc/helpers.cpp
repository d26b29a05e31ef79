#include "ui/gui/misc/helpers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/resource_texts.h"
#include "platform/base/res/format.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/modal_scope.h"
#include "platform/doc/host.h"
#include "platform/gui/frames.h"
#include "platform/gui/qt_text.h"

namespace kv::ui {

// --- frame store ---------------------------------------------------------------------------

BitmapFrameStore::BitmapFrameStore(std::size_t granularity)
    : granularity_(granularity != 0 ? granularity : static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {}

BitmapFrameStore::~BitmapFrameStore() { Close(); }

void BitmapFrameStore::Unmap() {
  if (mapping_ != nullptr) ::munmap(mapping_, mappedBytes_);
  mapping_ = nullptr;
  mappedBytes_ = 0;
}

bool BitmapFrameStore::Add(const gfx::Bitmap& bitmap) {
  const int bytesPerRow = bitmap.width * 4;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytesPerRow) * bitmap.height;
  if (bits == 0) return false;
  if (count_ == 0 && file_ < 0) {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "ELBXXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp makes the file 0600; unlinking it at once keeps it private to this descriptor.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::unlink(name.data());
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    file_ = fd;
    header_ = {bitmap.width, bitmap.height, bytesPerRow, 1, 32};
    frameBytes_ = (bits + granularity_ - 1) / granularity_ * granularity_;
  } else if (static_cast<std::uint64_t>(header_.bytesPerRow) * header_.height != bits) {
    return false;
  }
  Unmap();  // the next read maps the grown file afresh
  std::vector<unsigned char> buffer(frameBytes_, 0);
  std::memcpy(buffer.data(), bitmap.pixels.data(), bits);
  const off_t at = static_cast<off_t>(count_ * frameBytes_);
  std::size_t written = 0;
  while (written < buffer.size()) {
    const ssize_t n = ::pwrite(file_, buffer.data() + written, buffer.size() - written, at + static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Leave the earlier frames as they were.
      if (::ftruncate(file_, at) != 0) {
      }
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  ++count_;
  return true;
}

std::shared_ptr<gfx::Bitmap> BitmapFrameStore::Get(std::uint64_t index) {
  if (file_ < 0 || index >= count_) return nullptr;
  if (mapping_ == nullptr) {
    mappedBytes_ = static_cast<std::size_t>(count_ * frameBytes_);
    void* m = ::mmap(nullptr, mappedBytes_, PROT_READ, MAP_SHARED, file_, 0);
    if (m == MAP_FAILED) {
      mappedBytes_ = 0;
      return nullptr;
    }
    mapping_ = m;
  }
  auto bitmap = std::make_shared<gfx::Bitmap>(gfx::Bitmap::Filled(header_.width, header_.height, 0));
  std::memcpy(bitmap->pixels.data(), static_cast<const unsigned char*>(mapping_) + index * frameBytes_,
              static_cast<std::size_t>(header_.bytesPerRow) * header_.height);
  return bitmap;
}

void BitmapFrameStore::Close() {
  Unmap();
  if (file_ >= 0) ::close(file_);
  file_ = -1;
}

// --- quantity descriptor -------------------------------------------------------------------

QuantityDescriptor::QuantityDescriptor(int stringId, const int componentIds[5]) : stringId_(stringId == 0 ? 36000 : stringId) {
  for (int k = 0; k < 5; ++k) componentIds_[k] = componentIds != nullptr ? componentIds[k] : 0;
}

namespace {

std::string Trim(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::string QuantityDescriptor::GetName() const {
  if (IsNone()) return {};
  return kv::base::GetLine(kv::base::LoadResString(static_cast<unsigned>(stringId_)), 0);
}

std::string QuantityDescriptor::GetComponentNames(int coordinateSystem, bool polar, int lengthUnit) const {
  if (IsNone()) return {};
  std::string text = kv::base::GetLine(kv::base::LoadResString(static_cast<unsigned>(stringId_)), 1);
  for (int k = 0; k < 5 && componentIds_[k] != 0; ++k) {
    if (k > 0) text += "{-,}";
    text += kv::base::LoadResString(static_cast<unsigned>(componentIds_[k]));
  }
  return Trim(kv::common::ExpandCoordinateMarkersFor(text, coordinateSystem, polar, lengthUnit));
}

std::string QuantityDescriptor::GetUnit(int coordinateSystem, bool polar, int lengthUnit) const {
  if (IsNone()) return {};
  const std::string unit = kv::base::GetLine(kv::base::LoadResString(static_cast<unsigned>(stringId_)), 2);
  return Trim(kv::common::ExpandCoordinateMarkersFor(unit, coordinateSystem, polar, lengthUnit));
}

// --- popup, wait status, ticker ------------------------------------------------------------

PopupMenu::PopupMenu(unsigned menuId, QWidget* owner, std::string name)
    : owner_(owner), menu_(menuId, dynamic_cast<kv::doc::CommandTarget*>(owner), std::move(name)) {}

unsigned PopupMenu::Track(QPoint point, bool clientCoordinates) {
  if (!menu_.Loaded()) return 0;
  const QPoint screen = clientCoordinates && owner_ != nullptr ? owner_->mapToGlobal(point) : point;
  return menu_.Track(screen);
}

void UpdateMenuCommandUI(QMenu& menu, kv::doc::CommandTarget& target) {
  for (QAction* action : menu.actions()) {
    if (action->menu() != nullptr) {
      UpdateMenuCommandUI(*action->menu(), target);
      continue;
    }
    const unsigned id = gui::CommandOf(action);
    if (action->isSeparator() || id == 0) continue;
    gui::ActionCmdUI ui(action, true);
    const bool handled = target.OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr);
    if (handled && ui.EnableWasSet()) continue;
    if (id < kv::doc::kFirstSystemCommand) ui.Enable(target.OnCmdMsg(id, kv::doc::kHandlerQueryCode, nullptr, nullptr));
  }
}

unsigned TrackPopupMenuModal(QMenu& menu, QPoint screenPoint) {
  kv::base::ModalScope scope;
  QAction* chosen = menu.exec(screenPoint);
  return gui::CommandOf(chosen);
}

WaitStatus::WaitStatus() { Start(0, nullptr); }
WaitStatus::WaitStatus(unsigned id) { Start(id, nullptr); }
WaitStatus::WaitStatus(unsigned id, const std::string& text) { Start(id, &text); }

void WaitStatus::Start(unsigned id, const std::string* text) {
  if (kv::doc::Host* host = kv::doc::CurrentHost()) {
    host->BeginWaitCursor();
    cursor_ = true;
  }
  if (id == 0) return;
  gui::MainFrameWindow* main = gui::MainFrameWindow::Current();
  if (main == nullptr) {
    // No status bar to show it in: the cursor ends again, and only once.
    if (cursor_) kv::doc::CurrentHost()->EndWaitCursor();
    cursor_ = false;
    return;
  }
  std::string message = kv::base::LoadResString(id);
  if (text != nullptr) message = kv::base::FormatResString(id, *text);
  main->StatusBar().SetPaneText(0, gui::ToQString(message), true);
  message_ = true;
}

WaitStatus::~WaitStatus() {
  if (message_) {
    if (gui::MainFrameWindow* main = gui::MainFrameWindow::Current()) main->StatusBar().ShowIdleText();
  }
  if (cursor_) {
    if (kv::doc::Host* host = kv::doc::CurrentHost()) host->EndWaitCursor();
  }
}

const std::string& ProgressTicker::Text(int value, int startValue) {
  // The toolkit's status ticker holds the rule; this record keeps the operation's state.
  StatusTicker ticker{title, tickChars, period > 0 ? period : 20, text};
  text = ticker.Tick(value - startValue);
  return text;
}

com::HRESULT CKVComVariant::ChangeTypeEx(com::VarType type, com::LocaleId locale, const com::Variant* source) {
  const com::Variant from = source != nullptr ? *source : static_cast<const com::Variant&>(*this);
  com::Variant out;
  const com::HRESULT hr = com::ChangeType(from, type, &out, locale);
  if (hr >= 0) static_cast<com::Variant&>(*this) = out;
  return hr;
}

}  // namespace kv::ui

// The tool bars' and panes' saved record (the settings' bar state of the main frame): the
// first byte's bit 0 wraps the rest in a record with a right length and check word, so the
// main window's own state reader is reached; otherwise the rest is the record as stored. A
// record that loads as false changes nothing; one that loads is saved again and loads again.

#include <cstddef>
#include <cstdint>

#include <QApplication>

#include "fuzz/gui/bar_frame.h"
#include "fuzz/fuzz_support.h"
#include "platform/gui/frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  if (size == 0) return 0;
  kv::gui::MainFrameWindow& main = kv::fuzz::BarFrame();
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
  const QByteArray record = (data[0] & 1) ? kv::fuzz::WrapBarState(rest) : rest;
  const QByteArray before = main.SaveBarState();
  if (!main.LoadBarState(record)) {
    if (main.SaveBarState() != before) kv::fuzz::Broken("a refused record changed the bars");
    return 0;
  }
  QApplication::processEvents();
  if (!main.LoadBarState(main.SaveBarState())) kv::fuzz::Broken("a saved bar state does not load");
  return 0;
}

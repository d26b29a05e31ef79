#pragma once
// The main frame of the tool-bar state target and its seeds: a frame on the offscreen platform
// with its tool bar, a second tool bar and two docked panes, shown once per process.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kv::gui {
class MainFrameWindow;
}

namespace kv::fuzz {

kv::gui::MainFrameWindow& BarFrame();
/// Rearranges the frame's bars and panes in one of a few ways (0 leaves it as it was made).
void ArrangeBars(int arrangement);
/// A bar-state record around the given main-window state: signature, length and check word.
QByteArray WrapBarState(const QByteArray& state);

/// The target's seeds: the frame's own records of each arrangement, as stored (first byte 0)
/// and their main-window state to be wrapped (first byte 1). Declared again, without Qt, in
/// the seed generator.
void WriteBarStateSeeds(const std::function<void(const std::string& name, const std::uint8_t* data, std::size_t size)>& put);

}  // namespace kv::fuzz

#pragma once
// System colours and the Symbol-face letters: lookups that drawing code makes without knowing
// the GUI. The GUI installs palette-based colours; headless code gets the classic defaults.

#include <functional>
#include <string>
#include <string_view>

#include "platform/gfx/types.h"

namespace kv::gfx {

/// GetSysColor indexes, with the platform's values.
enum SysColorIndex : int {
  COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8,
  COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_3DFACE = 15,
  COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_BTNHIGHLIGHT = 20,
  COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22,
};

/// The colour of a system colour index.
COLORREF GetSysColor(int index);
/// Installs the provider of system colours (null: the defaults); returns the previous one.
using SysColorProvider = std::function<COLORREF(int index)>;
SysColorProvider SetSysColorProvider(SysColorProvider provider);

/// A text drawn in the "Symbol" face as Unicode: the Latin letters become the Greek letters at
/// the same positions of that face ("W" is capital omega, "m" is mu); other characters stay.
std::string SymbolToUnicode(std::string_view text);
/// True for the face names that mean the Symbol face.
bool IsSymbolFace(std::string_view face);

}  // namespace kv::gfx

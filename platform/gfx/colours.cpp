/*
 * Answers system colour queries from a replaceable provider, or from fixed defaults when none is
 * installed, and converts Symbol-face text to UTF-8 Greek. The provider is shared by all threads
 * and is read and swapped under one mutex.
 */
#include "platform/gfx/colours.h"

#include <mutex>
#include <utility>
#include <strings.h>

namespace kv::gfx {
namespace {

std::mutex& ProviderMutex() {
  static std::mutex m;
  return m;
}
SysColorProvider& Provider() {
  static SysColorProvider p;
  return p;
}

// COLOR_3DFACE has the same value as COLOR_BTNFACE and shares its case. An index without a case,
// such as COLOR_BACKGROUND, gives black.
COLORREF DefaultSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    default: return RGB(0, 0, 0);
  }
}

// The Greek letters at the Latin positions of the Symbol face, "A" to "Z" and "a" to "z".
const char32_t kUpper[26] = {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399, 0x3D1, 0x39A, 0x39B, 0x39C,
                             0x39D, 0x39F, 0x3A0, 0x398, 0x3A1, 0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
const char32_t kLower[26] = {0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9, 0x3D5, 0x3BA, 0x3BB, 0x3BC,
                             0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1, 0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6};

// Writes one to three bytes, so c must not exceed 0xFFFF. 0x3A9 takes the middle branch: 0xC0 |
// 0x0E and 0x80 | 0x29 give CE A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

COLORREF GetSysColor(int index) {
  SysColorProvider p;
  {
    std::lock_guard lock(ProviderMutex());
    // Copied under the lock but called outside it: a provider that itself calls GetSysColor or
    // SetSysColorProvider would otherwise deadlock on the non-recursive mutex.
    p = Provider();
  }
  return p ? p(index) : DefaultSysColor(index);
}

SysColorProvider SetSysColorProvider(SysColorProvider provider) {
  std::lock_guard lock(ProviderMutex());
  return std::exchange(Provider(), std::move(provider));
}

std::string SymbolToUnicode(std::string_view text) {
  std::string out;
  // A letter grows to two bytes and other bytes stay single, so twice the input is enough.
  out.reserve(text.size() * 2);
  for (char ch : text) {
    if (ch >= 'A' && ch <= 'Z') AppendUtf8(out, kUpper[ch - 'A']);
    else if (ch >= 'a' && ch <= 'z') AppendUtf8(out, kLower[ch - 'a']);
    else out += ch;
  }
  return out;
}

// The length is tested first because a string_view need not end in a null and strncasecmp may read
// six characters. "SYMBOL" matches, "Symbol2" does not.
bool IsSymbolFace(std::string_view face) { return face.size() == 6 && strncasecmp(face.data(), "Symbol", 6) == 0; }

}  // namespace kv::gfx

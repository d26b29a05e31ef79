/*
 * Draws short texts with inline markup for superscript, subscript, Symbol characters and
 * underlined mnemonics, using two separate engines. The run engine scans the text once and draws
 * as it goes; Render uses it to fill a monochrome bitmap that Draw and DrawDisabled blit later,
 * and Direct uses it straight on the target DC. The tree engine first splits the text into nested
 * StringTree nodes, then Measure gives each visited node its font and rectangle, and Draw puts out
 * the leaves. Its results therefore depend on the order Parse, Measure, Draw.
 */
#include "ui/gui/markup/bitmap_control.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/colours.h"
#include "platform/gui/painter_dc.h"

namespace kv::ui {

namespace {

// The codes that may follow an opening brace: raised, lowered and Symbol face. The mnemonic mark
// '&' is handled apart from them.
constexpr const char* kMarks = "+-g";
constexpr const char* kBaseFace = "Ms Shell Dlg 2";

// The product is formed in double, so it cannot overflow an int, and the quotient is rounded: 96 *
// 8 / 72 = 10.67 gives 11. The divisor must not be zero.
int MulDiv(int a, int b, int c) { return static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }

// The run engine: a position in the text, the current mark, three cursors and the flags.
class RunEngine {
public:
  RunEngine(gfx::DC& dc, std::string_view text, const MarkupFonts& fonts, int normalY, int subY, bool measureOnly)
      : dc_(dc), text_(text), fonts_(fonts), normalY_(normalY), subY_(subY), measureOnly_(measureOnly) {
    // Cursors count from the DC's current position, so callers move there before the engine is
    // built.
    origin_ = dc_.GetCurrentPosition();
  }

  int Run() {
    mark_ = ' ';
    return Runs(0);
  }

private:
  // Modes are 0 plain, 1 raised and 2 lowered; the returned mark makes Runs enter the case that
  // continues that mode.
  static char ModeMark(int mode) { return mode == 1 ? '+' : mode == 2 ? '-' : ' '; }

  // Collects plain text into run_ up to the next mark, steps over the mark and leaves it in mark_.
  // A code counts directly after a brace and nowhere else: in "a+b" the plus is text, in "a{+b}"
  // it is a mark.
  void NextToken() {
    run_.clear();
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      const bool afterBrace = pos_ > 0 && text_[pos_ - 1] == '{';
      // strchr also finds the terminating zero of kMarks, hence the separate test for a zero
      // character.
      if (c == '&' || c == '{' || c == '}' || (afterBrace && std::strchr(kMarks, c) != nullptr && c != '\0')) {
        ++pos_;
        mark_ = c;
        return;
      }
      run_ += c;
      ++pos_;
    }
    // 'E' stands for the end of the text; it cannot be confused with a letter E, which goes into
    // run_.
    mark_ = 'E';
  }

  // Draws a text at a cursor and y in a font; returns its width.
  int Put(const std::string& s, const gfx::Font& font, int cursor, int y) {
    if (s.empty()) return 0;
    const gfx::Font old = dc_.SelectFont(font);
    const int w = dc_.GetTextExtent(s).cx;
    // Vertical alignment is the DC's (titles draw bottom-aligned); runs go left to right.
    if (!measureOnly_) {
      const unsigned align = dc_.SetTextAlign(dc_.GetTextAlign() & gfx::TA_BASELINE);
      dc_.TextOut({origin_.x + cursor, origin_.y + y}, s);
      dc_.SetTextAlign(align);
    }
    dc_.SelectFont(old);
    return w;
  }

  // One character (a UTF-8 sequence) at the position.
  std::string TakeChar() {
    if (pos_ >= text_.size()) return {};
    // Continuation bytes have the form 10xxxxxx and are taken along, so an underlined accented
    // letter is not cut in half.
    std::size_t len = 1;
    while (pos_ + len < text_.size() && (static_cast<unsigned char>(text_[pos_ + len]) & 0xC0) == 0x80) ++len;
    std::string c(text_.substr(pos_, len));
    pos_ += len;
    return c;
  }

  // The right end of whatever reaches furthest; plain text resumes there, and it is also the total
  // width.
  int Widest() const { return std::max({normal_, super_, sub_}); }

  // Handles one brace level and calls itself for nested ones. All levels share position, mark and
  // cursors; just the mode belongs to a level, so a closing brace falls back to the mode the level
  // was opened with.
  int Runs(int mode) {
    const int openMode = mode;
    for (;;) {
      switch (mark_) {
        case '&':
          // The flag waits while the current mode is entered again; that case then draws one
          // underlined character before the rest of its run.
          underlineNext_ = true;
          mark_ = ModeMark(mode);
          break;
        case '+':
        case '-': {
          const bool up = mark_ == '+';
          mode = up ? 1 : 2;
          int& cursor = up ? super_ : sub_;
          if (up) {
            // Each script makes the other start afresh at the end of the plain text, which stacks
            // them. In "x{+2}{-i}y" both 2 and i start right after x, and y follows the wider of
            // the two.
            subRestart_ = true;
            if (superRestart_) cursor = normal_;
          } else {
            superRestart_ = true;
            if (subRestart_) cursor = normal_;
          }
          const int y = up ? 0 : subY_;
          if (underlineNext_) {
            // The character is taken before NextToken looks for marks, so a mark character after
            // '&' is drawn as text: "&&" shows one underlined ampersand.
            cursor += Put(TakeChar(), fonts_.smallUnderlined, cursor, y);
            underlineNext_ = false;
          }
          NextToken();
          cursor += Put(run_, fonts_.small, cursor, y);
          // Further runs of the same script now continue at its own cursor, as in "{+a&b}", where
          // b must follow a.
          if (up) superRestart_ = false;
          else subRestart_ = false;
          break;
        }
        case 'g': {
          NextToken();
          // Symbol text stays in the lane of the surrounding mode, so a Greek letter in a
          // superscript is raised and small as well.
          if (mode == 0) normal_ += Put(run_, fonts_.symbol, normal_, normalY_);
          else if (mode == 1) super_ += Put(run_, fonts_.smallSymbol, super_, 0);
          else sub_ += Put(run_, fonts_.smallSymbol, sub_, subY_);
          break;
        }
        case '{':
          NextToken();  // what stands between the brace and the next mark is dropped
          Runs(mode);
          if (ended_) return Widest();
          break;
        case '}':
          if (pos_ >= text_.size()) {
            mark_ = 'E';
          } else if (text_[pos_] == '&' || text_[pos_] == '{' || text_[pos_] == '}') {
            // A mark directly behind the closing brace is consumed here, since NextToken is not
            // called between the two.
            mark_ = text_[pos_++];
          } else {
            mark_ = ModeMark(openMode);
          }
          return Widest();
        case 'E':
          ended_ = true;
          return Widest();
        default:
          mode = 0;
          superRestart_ = subRestart_ = true;
          // Also ends an empty text, whose width is then 0.
          if (pos_ >= text_.size()) {
            mark_ = 'E';
            break;
          }
          normal_ = Widest();
          if (underlineNext_) {
            normal_ += Put(TakeChar(), fonts_.normalUnderlined, normal_, normalY_);
            underlineNext_ = false;
          }
          NextToken();
          normal_ += Put(run_, fonts_.normal, normal_, normalY_);
          break;
      }
    }
  }

  gfx::DC& dc_;
  std::string_view text_;
  const MarkupFonts& fonts_;
  int normalY_, subY_;
  bool measureOnly_;
  gfx::Point origin_;
  std::size_t pos_ = 0;
  char mark_ = ' ';
  std::string run_;
  // Right ends of the plain, raised and lowered text, relative to origin_.x.
  int normal_ = 0, super_ = 0, sub_ = 0;
  bool superRestart_ = true, subRestart_ = true, underlineNext_ = false, ended_ = false;
};

// A reference font lends its face to the normal fonts, unless that is empty, and its weight,
// italic and strike-out to all six. The small fonts have fixed heights that depend on the
// resolution alone, not on normalHeight.
MarkupFonts ScreenFonts(int dpiY, const gfx::Font* reference, int normalHeight, int symbolHeight) {
  MarkupFonts f;
  const std::string face = reference != nullptr && !reference->face.empty() ? reference->face : kBaseFace;
  f.normal = CBitmapControl::MakeLogFont(face, normalHeight, false, reference);
  f.normalUnderlined = CBitmapControl::MakeLogFont(face, normalHeight, true, reference);
  const int small = dpiY <= 108 ? -9 : -11;
  f.small = CBitmapControl::MakeLogFont("Small Fonts", small, false, reference);
  f.smallUnderlined = CBitmapControl::MakeLogFont("Small Fonts", small, true, reference);
  f.symbol = CBitmapControl::MakeLogFont("Symbol", symbolHeight, false, reference);
  f.smallSymbol = CBitmapControl::MakeLogFont("Symbol", small, false, reference);
  return f;
}

int TmHeight(gfx::DC& dc, const gfx::Font& font) {
  const gfx::Font old = dc.SelectFont(font);
  const int h = dc.GetTextMetrics().tmHeight;
  dc.SelectFont(old);
  return h;
}

}  // namespace

// Returns the width from the current position to the furthest cursor; with measureOnly no text is
// put out, but fonts are still selected and restored.
int DrawMarkupRuns(gfx::DC& dc, std::string_view text, const MarkupFonts& fonts, int normalY, int subY, bool measureOnly) {
  return RunEngine(dc, text, fonts, normalY, subY, measureOnly).Run();
}

char CBitmapControl::IsFormatCode(char c) { return c != '\0' && std::strchr(kMarks, c) != nullptr ? c : 0; }

// The reference contributes weight, italic and strike-out. Its height, face and underline are not
// read here, so callers pass these themselves.
gfx::Font CBitmapControl::MakeLogFont(const std::string& face, int height, bool underline, const gfx::Font* reference) {
  gfx::Font f;
  f.height = height;
  f.width = 0;
  f.escapement = 0;
  f.weight = reference != nullptr ? reference->weight : 400;
  f.italic = reference != nullptr && reference->italic;
  f.strikeOut = reference != nullptr && reference->strikeOut;
  f.underline = underline;
  f.charSet = 0;
  f.face = face;
  return f;
}

// Runs the engine twice: once on a 1 x 1 image to learn the width, then on an image of that size.
// The second image is reduced to bitmap_, which the drawing methods use until the next call.
gfx::Rect CBitmapControl::Render(std::string_view text, gfx::DC* dc, gfx::DC* reference) {
  const int dpi = dc != nullptr ? dc->GetDeviceCaps(gfx::LOGPIXELSY) : 96;
  const gfx::Font* ref = reference != nullptr ? &reference->GetFont() : nullptr;
  // The base size: 8 points, or the reference font's size.
  int normalHeight = -MulDiv(dpi, 8, 72);
  if (ref != nullptr) normalHeight = ref->height;
  QImage scratch = gui::MakeImage(1, 1);
  gui::ImageDC memory(scratch);
  MarkupFonts fonts = ScreenFonts(dpi, ref, normalHeight, normalHeight);
  const int normalTm = TmHeight(memory, fonts.normal);
  fonts.symbol.height = normalTm;  // the normal font's cell height
  const int smallTm = TmHeight(memory, fonts.small);
  // Puts the bottom of the small cell on the bottom edge of the bitmap: with cell heights 13 and
  // 11, subY is 8 and 8 + 11 = 19, the height set below. Plain text at y 3 has 3 pixels free above
  // and below.
  const int subY = normalTm + 6 - smallTm;
  const int normalY = 3;
  memory.MoveTo({0, 0});
  width_ = DrawMarkupRuns(memory, text, fonts, normalY, subY, true);
  height_ = normalTm + 6;
  firstRender_ = false;
  // An image of width 0 would be a null image, so an empty text still gets one column.
  QImage image = gui::MakeImage(std::max(1, width_), height_, Qt::white);
  {
    // The inner block ends the drawing DC before the pixels are read.
    gui::ImageDC draw(image);
    draw.SetBkMode(gfx::TRANSPARENT);
    draw.SetTextColor(gfx::RGB(0, 0, 0));
    draw.MoveTo({0, 0});
    DrawMarkupRuns(draw, text, fonts, normalY, subY, false);
  }
  // Monochrome: a pixel is text when it is darker than half.
  bitmap_ = gfx::Bitmap::Filled(width_, height_, 0xFFFFFFFF);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (qGray(image.pixel(x, y)) < 128) bitmap_.At(x, y) = 0xFF000000;
  // The rectangle has the full size of the bitmap but starts 3 down, the same distance as normalY.
  return {0, 3, width_, height_ + 3};
}

void CBitmapControl::DrawTransparent(gfx::DC& dc, gfx::COLORREF colour, int x, int y) {
  // The platform's mask blits reduce to: text pixels in the colour, the rest left alone.
  const int w = width_ - marginLeft - marginRight, h = height_ - marginTop - marginBottom;
  // Margins cut into the bitmap from each side and may leave nothing to draw.
  if (w <= 0 || h <= 0) return;
  gfx::Bitmap painted = gfx::Bitmap::Filled(w, h, 0);
  // A COLORREF holds red in its low byte while the bitmap wants it above green and blue: RGB(255,
  // 0, 0) becomes 0xFFFF0000.
  const std::uint32_t argb = 0xFF000000u | (gfx::GetRValue(colour) << 16) | (gfx::GetGValue(colour) << 8) | gfx::GetBValue(colour);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (bitmap_.At(i + marginLeft, j + marginTop) == 0xFF000000) painted.At(i, j) = argb;
  dc.BitBlt({x, y}, {w, h}, painted, {0, 0}, gfx::SRCOVER);
}

// The DC's background mode decides: transparent touches just the text pixels, opaque fills the
// whole area inside the margins with the background colour. Any other mode draws nothing.
void CBitmapControl::Draw(gfx::DC& dc, int x, int y) {
  if (width_ <= 0) return;
  if (dc.GetBkMode() == gfx::TRANSPARENT) {
    DrawTransparent(dc, dc.GetTextColor(), x, y);
  } else if (dc.GetBkMode() == gfx::OPAQUE) {
    const int w = width_ - marginLeft - marginRight, h = height_ - marginTop - marginBottom;
    if (w <= 0 || h <= 0) return;
    auto argb = [](gfx::COLORREF c) {
      return 0xFF000000u | (gfx::GetRValue(c) << 16) | (gfx::GetGValue(c) << 8) | gfx::GetBValue(c);
    };
    const std::uint32_t fg = argb(dc.GetTextColor()), bg = argb(dc.GetBkColor());
    gfx::Bitmap copy = gfx::Bitmap::Filled(w, h, bg);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (bitmap_.At(i + marginLeft, j + marginTop) == 0xFF000000) copy.At(i, j) = fg;
    dc.BitBlt({x, y}, {w, h}, copy, {0, 0}, gfx::SRCCOPY);
  }
}

void CBitmapControl::DrawDisabled(gfx::DC& dc, int x, int y) {
  if (dc.GetBkMode() == gfx::TRANSPARENT) {
    DrawTransparent(dc, gfx::GetSysColor(gfx::COLOR_BTNHIGHLIGHT), x + 1, y + 1);
    // The shadow comes second so that it covers the highlight where the two overlap; the highlight
    // stays visible as a one pixel edge at the lower right, which gives the engraved look.
    DrawTransparent(dc, gfx::GetSysColor(gfx::COLOR_BTNSHADOW), x, y);
  } else if (dc.GetBkMode() == gfx::OPAQUE) {
    const gfx::COLORREF old = dc.SetTextColor(gfx::GetSysColor(gfx::COLOR_BTNHIGHLIGHT));
    Draw(dc, x + 1, y + 1);
    dc.SetTextColor(old);
    DrawTransparent(dc, gfx::GetSysColor(gfx::COLOR_BTNSHADOW), x, y);
  }
}

int CBitmapControl::DrawDirect(std::string_view text, gfx::DC& dc, int x, int y, gfx::DC* reference) {
  return Direct(text, dc, x, y, reference, false);
}

int CBitmapControl::MeasureDirect(std::string_view text, gfx::DC& dc, gfx::DC* reference) {
  return Direct(text, dc, 0, 0, reference, true);
}

// Shared by drawing and measuring, so both get their widths from the same fonts. The DC's font and
// current position are put back at the end.
int CBitmapControl::Direct(std::string_view text, gfx::DC& dc, int x, int y, gfx::DC* reference, bool measureOnly) {
  const int dpi = dc.GetDeviceCaps(gfx::LOGPIXELSY);
  const gfx::Font saved = dc.GetFont();
  MarkupFonts fonts;
  if (dc.IsPrinting()) {
    // On a printer the sizes follow the cell height of the font now selected in the DC, and
    // scripts get three quarters of it; the reference DC is not used.
    const int tm = dc.GetTextMetrics().tmHeight;
    fonts.normal = MakeLogFont("Arial", tm, false, nullptr);
    fonts.normalUnderlined = MakeLogFont("Arial", tm, true, nullptr);
    fonts.small = MakeLogFont("Arial", tm * 3 / 4, false, nullptr);
    fonts.smallUnderlined = MakeLogFont("Arial", tm * 3 / 4, true, nullptr);
    fonts.symbol = MakeLogFont("Symbol", tm, false, nullptr);
    fonts.smallSymbol = MakeLogFont("Symbol", tm * 3 / 4, false, nullptr);
  } else {
    const gfx::Font* ref = reference != nullptr ? &reference->GetFont() : nullptr;
    const int h = ref != nullptr ? ref->height : -MulDiv(dpi, 8, 72);
    fonts = ScreenFonts(dpi, ref, h, h);
  }
  const int normalTm = TmHeight(dc, fonts.normal);
  const int smallTm = TmHeight(dc, fonts.small);
  // f is the space above and below the plain text. With cell heights 60 and 45 it is 20, the
  // lowered text starts at 2 * 20 + 60 - 45 = 55 and ends at 100, which is 20 below the plain
  // cell. Small fonts keep the 3 pixels that Render uses.
  const int f = smallTm > 14 ? normalTm / 3 : 3;
  const gfx::Point cp = dc.MoveTo({x, y});
  const int width = DrawMarkupRuns(dc, text, fonts, f, 2 * f + normalTm - smallTm, measureOnly);
  dc.MoveTo(cp);
  dc.SelectFont(saved);
  return width;
}

// --- tree engine ---------------------------------------------------------------------------

CBitmapControl::StringTree::StringTree(std::string t, StringTree* p, char c)
    : text(std::move(t)), parent(p), code(c == 0 && p != nullptr ? p->code : c), font(std::make_shared<gfx::Font>()) {}

// Children are duplicated, the font object is shared. Measure replaces a node's font pointer
// instead of writing through it, so measuring one copy leaves the other's font alone.
CBitmapControl::StringTree::StringTree(const StringTree& other)
    : text(other.text), parent(other.parent), code(other.code), font(other.font), rect(other.rect) {
  for (const auto& child : other.children) children.push_back(std::make_unique<StringTree>(*child));
}

// Looks through the ancestors too, since a nested script inside a Symbol group has a code of its
// own.
char CBitmapControl::StringTree::IsGreek() const {
  for (const StringTree* n = this; n != nullptr; n = n->parent)
    if (n->code == 'g') return 'g';
  return 0;
}

// SplitFirstGroup eats the text from the front until it is empty, so the original is kept and put
// back; Measure and Draw need it for leaves. Mnemonics come last because they split the finished
// leaves.
void CBitmapControl::StringTree::Parse(bool mnemonics) {
  std::erase(text, '@');
  const std::string saved = text;
  while (!text.empty()) SplitFirstGroup();
  text = saved;
  if (mnemonics) ProcessMnemonics();
}

// Takes the half-open range [from, to) and creates no node for an empty one. A code of 0 makes the
// child inherit this node's code.
bool CBitmapControl::StringTree::AddChild(std::size_t from, std::size_t to, char c) {
  if (to <= from) return false;
  children.push_back(std::make_unique<StringTree>(text.substr(from, to - from), this, c));
  return true;
}

// Turns the text before the first group and the group itself into children, and leaves the
// remainder in text for the next round.
void CBitmapControl::StringTree::SplitFirstGroup() {
  const std::size_t open = text.find('{');
  auto restPlain = [&](std::size_t from) {
    // A node without groups gets no child and so remains a leaf that draws its own text.
    if (!children.empty()) AddChild(from, text.size(), 0);
    text.clear();
  };
  if (open == std::string::npos) {
    restPlain(0);
    return;
  }
  std::size_t k = open;
  while (k < text.size() && text[k] == '{') ++k;
  if (k >= text.size()) {
    restPlain(0);
    return;
  }
  char c = 0;
  std::size_t content = k;
  if (IsFormatCode(text[k])) {
    c = text[k];
    content = k + 1;
  }
  // The matching brace: a run of opening braces counts as one level.
  int depth = 1;
  // If no closing brace matches, the group runs to the end of the text.
  std::size_t close = text.size();
  for (std::size_t i = content; i < text.size(); ++i) {
    if (text[i] == '{') {
      // Just the last brace of a run raises the depth. In "{+a{{b}c}d" the brace after b brings
      // the depth from 2 to 1 and the one after c to 0, so the group holds "a{{b}c" and "d"
      // remains.
      if (i + 1 < text.size() && text[i + 1] == '{') continue;
      ++depth;
    } else if (text[i] == '}') {
      if (--depth == 0) {
        close = i;
        break;
      }
    }
  }
  AddChild(0, open, 0);
  // The group is parsed without mnemonics, because the outermost Parse handles those for the whole
  // tree.
  if (AddChild(content, close, c)) children.back()->Parse(false);
  text = close < text.size() ? text.substr(close + 1) : std::string();
}

void CBitmapControl::StringTree::ProcessMnemonics() {
  if (!children.empty()) {
    for (auto& child : children) child->ProcessMnemonics();
    return;
  }
  const std::size_t amp = text.find('&');
  // An ampersand at the very end marks nothing and stays in the text.
  if (amp == std::string::npos || amp + 1 >= text.size()) return;
  const std::string before = text.substr(0, amp);
  std::size_t len = 1;
  while (amp + 1 + len < text.size() && (static_cast<unsigned char>(text[amp + 1 + len]) & 0xC0) == 0x80) ++len;
  const std::string marked = text.substr(amp + 1, len);
  const std::string after = text.substr(amp + 1 + len);
  if (!before.empty()) children.push_back(std::make_unique<StringTree>(before, this, 0));
  children.push_back(std::make_unique<StringTree>(marked, this, '&'));
  if (!after.empty()) {
    children.push_back(std::make_unique<StringTree>(after, this, 0));
    // The rest may hold further marks and is split in the same way: "&File" gives an underlined
    // "F" and a plain "ile".
    children.back()->ProcessMnemonics();
  }
}

int CBitmapControl::StringTree::ScaleHeight(int h) const {
  if (code != '+' && code != '-') return h;
  // Two thirds of the size with the sign kept, since a negative height means character height and
  // a positive one cell height: -11 gives -8, 13 gives 9.
  const int scaled = static_cast<int>((std::abs(h) + 1) * 2.0 / 3.0);
  return h < 0 ? -scaled : scaled;
}

void CBitmapControl::StringTree::UpdateFont(const gfx::Font& parentFont) {
  gfx::Font f = parentFont;
  f.height = ScaleHeight(parentFont.height);
  if (code == '&') f.underline = true;
  if (code == 'g') f.face = "Symbol";
  font = std::make_shared<gfx::Font>(f);
}

// Vertical distance from the parent's top to this node's top. Both fonts must be set already,
// which Measure ensures by going from parent to child.
int CBitmapControl::StringTree::GetOffset(gfx::DC& dc, char scriptCode) const {
  if (parent == nullptr) return 0;
  const gfx::Font old = dc.SelectFont(*parent->font);
  const gfx::TextMetrics P = dc.GetTextMetrics();
  dc.SelectFont(*font);
  const gfx::TextMetrics O = dc.GetTextMetrics();
  dc.SelectFont(old);
  // Text without a script code shares the parent's baseline.
  if (scriptCode == 0) return P.tmAscent - O.tmAscent;
  const int c = (O.tmHeight - O.tmInternalLeading + 2) / 4;
  const int d = c + O.tmInternalLeading - P.tmInternalLeading;
  // Internal leading is taken out, so a raised glyph's top lies c above the parent's. With height
  // 10, leading 2 and ascent 8 in a parent with leading 3 and ascent 11, c is 2 and d is 1: raised
  // gives -1, lowered 1 + 2 + 11 - 8 = 6.
  return scriptCode == '+' ? -d : d + c + P.tmAscent - O.tmAscent;
}

void CBitmapControl::StringTree::Measure(gfx::DC& dc, const gfx::Font& parentFont, gfx::Point origin) {
  if (parent == nullptr) font = std::make_shared<gfx::Font>(parentFont);
  else UpdateFont(parentFont);
  const int y = origin.y + GetOffset(dc, GetScriptCode());
  const int x = origin.x;
  if (children.empty()) {
    const gfx::Font old = dc.SelectFont(*font);
    const gfx::Size size = dc.GetTextExtent(text);
    dc.SelectFont(old);
    rect = {x, y, x + size.cx, y + size.cy};
    return;
  }
  // Each lane's width is the place where the next child of its kind starts. The middle lane covers
  // all children, the outer ones leave out the opposite script. For "x{+2}{-i}y" with widths 6, 4,
  // 3 and 6, both scripts start at 6 and y at 10.
  gfx::Rect lanes[3];  // '+', 0, '-'
  for (auto& lane : lanes) lane = {x, y, x, y};
  auto laneIndex = [](char c) { return c == '+' ? 0 : c == '-' ? 2 : 1; };
  auto unite = [](gfx::Rect& a, const gfx::Rect& b) {
    a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
  };
  for (auto& child : children) {
    if (child->text.empty()) continue;
    gfx::Rect& lane = lanes[laneIndex(child->GetScriptCode())];
    child->Measure(dc, *font, {x + (lane.right - lane.left), y});
    unite(lanes[1], child->rect);
    if (child->GetScriptCode() != '-') unite(lanes[0], child->rect);
    if (child->GetScriptCode() != '+') unite(lanes[2], child->rect);
  }
  // Covers raised and lowered children too, so its top can lie above y.
  rect = lanes[1];
}

void CBitmapControl::StringTree::Draw(gfx::DC& dc) const {
  if (children.empty()) {
    const gfx::Font old = dc.SelectFont(*font);
    gfx::Rect r = rect;
    dc.DrawText(text, r, 0);
    dc.SelectFont(old);
    return;
  }
  for (const auto& child : children) child->Draw(dc);
}

// Expects a tree measured at (0, 0) and returns the shift that brings the wanted edge or centre to
// the point. If DT_VCENTER and DT_BOTTOM are both set, the top is aligned, as with neither.
gfx::Point CBitmapControl::StringTree::GetAlignmentOffset(unsigned flags) const {
  gfx::Point off;
  const int w = rect.Width(), h = rect.Height();
  if (flags & gfx::DT_CENTER) off.x = -(w / 2);
  else if (flags & gfx::DT_RIGHT) off.x = -w;
  const bool vcenter = flags & gfx::DT_VCENTER, bottom = flags & gfx::DT_BOTTOM;
  if (vcenter && !bottom) off.y = -rect.top - h / 2;
  else if (bottom && !vcenter) off.y = -rect.bottom;
  else off.y = -rect.top;
  return off;
}

void CBitmapControl::StringTree::CollectPlain(std::string& out) const {
  if (children.empty()) {
    out += text;
    return;
  }
  for (const auto& child : children) child->CollectPlain(out);
}

// The pointers belong to the tree and are valid as long as its nodes exist.
void CBitmapControl::StringTree::Leaves(std::vector<const StringTree*>& out) const {
  if (children.empty()) {
    out.push_back(this);
    return;
  }
  for (const auto& child : children) child->Leaves(out);
}

gfx::Size CBitmapControl::DrawFormatted(gfx::DC& dc, std::string_view text, gfx::Point point, unsigned flags) {
  StringTree root{std::string(text), nullptr, 0};
  root.Parse(!(flags & gfx::DT_NOPREFIX));
  const gfx::Font base = dc.GetFont();
  root.Measure(dc, base, {0, 0});
  const gfx::Point off = root.GetAlignmentOffset(flags);
  const gfx::Size size{root.rect.Width(), root.rect.Height()};
  // Alignment needs the size, so the tree is measured at the origin first and then again at its
  // final place, which sets the rectangles that Draw uses.
  root.Measure(dc, base, {point.x + off.x, point.y + off.y});
  root.Draw(dc);
  return size;
}

gfx::Size CBitmapControl::MeasureFormatted(gfx::DC& dc, std::string_view text, unsigned flags) {
  StringTree root{std::string(text), nullptr, 0};
  root.Parse(!(flags & gfx::DT_NOPREFIX));
  root.Measure(dc, dc.GetFont(), {0, 0});
  return {root.rect.Width(), root.rect.Height()};
}

// Needs no DC because nothing is measured. "&File{+2}" gives "File2"; with DT_NOPREFIX the
// ampersand stays.
std::string CBitmapControl::GetPlainText(std::string_view text, unsigned flags) {
  StringTree root{std::string(text), nullptr, 0};
  root.Parse(!(flags & gfx::DT_NOPREFIX));
  std::string out;
  root.CollectPlain(out);
  return out;
}

}  // namespace kv::ui

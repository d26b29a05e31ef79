#pragma once
// The brace markup of formatted texts ("(kg/m{+3})", "{ge}{-&x} = ") and its two renderers:
// the bitmap engine (a run layout in six fonts, drawn into a monochrome bitmap or straight into
// a DC) and the tree engine (a tree of runs laid out from the DC's current font).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/dc.h"

namespace kv::ui {

class CBitmapControl {
public:
  CBitmapControl() = default;
  virtual ~CBitmapControl() = default;

  /// The mark letter of a character ('+', '-', 'g') or 0.
  static char IsFormatCode(char c);

  /// Lays the text out into the monochrome bitmap (black text on white); returns the bitmap's
  /// box relative to where plain text of the base font would start: (0, 3, width, height + 3).
  /// dc gives the resolution (null: the screen), reference its font.
  gfx::Rect Render(std::string_view text, gfx::DC* dc = nullptr, gfx::DC* reference = nullptr);
  /// Copies the bitmap to (x, y) as the DC's background mode says (transparent: text pixels in
  /// the text colour; opaque: text colour on the background colour; otherwise nothing).
  void Draw(gfx::DC& dc, int x, int y);
  /// The etched look of disabled text.
  void DrawDisabled(gfx::DC& dc, int x, int y);
  /// The bitmap's text pixels in a colour over what the DC holds.
  void DrawTransparent(gfx::DC& dc, gfx::COLORREF colour, int x, int y);
  /// Lays the text out and draws it into the DC with (x, y) the top-left corner; the DC's font is
  /// restored. Returns the width drawn.
  int DrawDirect(std::string_view text, gfx::DC& dc, int x, int y, gfx::DC* reference = nullptr);
  /// The width DrawDirect would draw the text with, drawing nothing.
  int MeasureDirect(std::string_view text, gfx::DC& dc, gfx::DC* reference = nullptr);
  /// The font of the set: face, height, underline, with weight, italic and strike-out from the
  /// reference font (400, off, off without one).
  static gfx::Font MakeLogFont(const std::string& face, int height, bool underline, const gfx::Font* reference);

  // Tree engine.
  /// Lays the text out from the DC's current font, aligns it to the point by the flags
  /// (DT_CENTER, DT_RIGHT, DT_VCENTER, DT_BOTTOM, DT_NOPREFIX) and draws it; returns its size.
  static gfx::Size DrawFormatted(gfx::DC& dc, std::string_view text, gfx::Point point, unsigned flags);
  static gfx::Size MeasureFormatted(gfx::DC& dc, std::string_view text, unsigned flags);
  /// The text without its marks.
  static std::string GetPlainText(std::string_view text, unsigned flags);

  /// The node of the tree engine.
  class StringTree {
  public:
    StringTree(std::string text, StringTree* parent, char code);
    StringTree(const StringTree& other);
    virtual ~StringTree() = default;

    virtual int GetOffset(gfx::DC& dc, char scriptCode) const;
    virtual int ScaleHeight(int height) const;

    void Parse(bool mnemonics);
    void SplitFirstGroup();
    bool AddChild(std::size_t from, std::size_t to, char code);
    void ProcessMnemonics();
    void UpdateFont(const gfx::Font& parentFont);
    void Measure(gfx::DC& dc, const gfx::Font& parentFont, gfx::Point origin);
    void Draw(gfx::DC& dc) const;
    char GetScriptCode() const { return code == '+' || code == '-' ? code : 0; }
    char IsGreek() const;
    gfx::Point GetAlignmentOffset(unsigned flags) const;
    /// The leaves' texts in order.
    void CollectPlain(std::string& out) const;
    /// The leaves in order (tests and drawing).
    void Leaves(std::vector<const StringTree*>& out) const;

    std::string text;
    StringTree* parent;
    char code;
    std::shared_ptr<gfx::Font> font;
    std::vector<std::unique_ptr<StringTree>> children;
    gfx::Rect rect;
  };

  /// Margins left out of the bitmap by Draw.
  int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
  const gfx::Bitmap& Bitmap() const { return bitmap_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

private:
  int Direct(std::string_view text, gfx::DC& dc, int x, int y, gfx::DC* reference, bool measureOnly);
  gfx::Bitmap bitmap_;
  int width_ = 0;
  int height_ = 0;
  bool firstRender_ = true;
};

/// The six fonts of the bitmap engine.
struct MarkupFonts {
  gfx::Font normal, normalUnderlined, small, smallUnderlined, symbol, smallSymbol;
};

/// Lays out (and, unless measureOnly, draws) a text in the run engine relative to the DC's
/// current position; returns the width. normalY and subY are the runs' offsets.
int DrawMarkupRuns(gfx::DC& dc, std::string_view text, const MarkupFonts& fonts, int normalY, int subY, bool measureOnly);

}  // namespace kv::ui

/*
 * Reads a debug drawing line by line, splitting each line into words and turning it into an entity
 * or a refusal. A bad line doesn't stop the reading, so the result can hold both entities and
 * refusals. An entity is stored only once its whole line has been read without error.
 */
#include "model/sketch/debug_drawing.h"

#include <cctype>
#include <charconv>

namespace kv::visual {

namespace {

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: toupper is undefined for negative values, which a plain char beyond ASCII
  // can have.
  for (std::size_t k = 0; k < a.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(a[k])) != std::toupper(static_cast<unsigned char>(b[k]))) return false;
  return true;
}

bool AnyOf(std::string_view word, std::initializer_list<std::string_view> list) {
  for (std::string_view w : list)
    if (SameWord(word, w)) return true;
  return false;
}

// Reads blank-separated words of one line.
class Words {
public:
  // Only a view is kept, so the text must outlive this object and the words it returns.
  explicit Words(std::string_view line) : line_(line) {}
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= line_.size();
  }
  std::string_view Next() {
    SkipBlanks();
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !IsBlank(line_[pos_])) ++pos_;
    return line_.substr(start, pos_ - start);
  }
  bool Number(double& value) {
    const std::string_view w = Next();
    if (w.empty()) return false;
    auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
    // The whole word must be used up, so "1.5x" is refused. from_chars ignores the locale and
    // takes no leading plus sign, so "+2" is refused too.
    return ec == std::errc() && ptr == w.data() + w.size();
  }
  /// The rest of the line as it stands, with the blank before it.
  std::string_view Rest() const { return line_.substr(pos_); }

private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
  void SkipBlanks() {
    while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
  }
  std::string_view line_;
  std::size_t pos_ = 0;
};

}  // namespace

std::array<double, 3> DebugColour(std::string_view w) {
  if (AnyOf(w, {"BLACK", "B"})) return {0.1, 0.1, 0.1};
  if (AnyOf(w, {"RED", "R"})) return {1.0, 0.1, 0.1};
  if (AnyOf(w, {"GREEN", "G"})) return {0.1, 1.0, 0.1};
  if (AnyOf(w, {"BLUE", "BLU"})) return {0.1, 0.1, 1.0};
  if (AnyOf(w, {"GRAY", "GRA"})) return {0.5, 0.5, 0.5};
  // Other words, numbers included, give this colour instead of an error.
  return {0.1, 1.0, 1.0};
}

DebugDrawing ParseDebugDrawing(std::string_view text) {
  DebugDrawing out;
  int number = 0;
  std::size_t pos = 0;
  // With "<=" an empty text or the end after a final line break still gets one pass, as an empty
  // line that is skipped.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines count too, so a refusal's number matches the line in the text.
    ++number;
    const bool last = end >= text.size();
    pos = end + 1;
    Words words(line);
    if (words.AtEnd()) {
      if (last) break;
      continue;
    }
    const std::string_view key = words.Next();
    DebugEntity e;
    if (AnyOf(key, {"VERTEX", "VERT", "V", "POINT", "P"})) {
      e.segment = false;
    } else if (AnyOf(key, {"SEGMENT", "SEG", "S", "LINE", "L"})) {
      e.segment = true;
      e.size = 1.0;
    } else {
      out.refused.push_back({number, "unknown keyword \"" + std::string(key) + "\""});
      if (last) break;
      continue;
    }
    const int count = e.segment ? 6 : 3;
    bool ok = true;
    for (int k = 0; k < count && ok; ++k) ok = words.Number(e.coords[static_cast<std::size_t>(k)]);
    if (!ok) {
      out.refused.push_back({number, "a coordinate is missing or not a number"});
    } else {
      // Position alone tells colour from size: in "P 0 0 0 8" the 8 is taken as a colour word and
      // the size stays 5. A size needs a colour before it.
      if (!words.AtEnd()) e.color = DebugColour(words.Next());
      if (ok && !words.AtEnd()) ok = words.Number(e.size);
      if (!ok) out.refused.push_back({number, "the size is not a number"});
      else {
        // "P 1 2 3 RED 4 top left" gets the label " top left"; blanks alone after the size leave
        // it empty.
        if (words.Rest().find_first_not_of(" \t") != std::string_view::npos) e.label = std::string(words.Rest());
        out.entities.push_back(std::move(e));
      }
    }
    if (last) break;
  }
  return out;
}

}  // namespace kv::visual

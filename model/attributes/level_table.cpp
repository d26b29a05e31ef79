#include "model/attributes/level_table.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/com/values/bstring.h"

namespace ModelSpace {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// A reader over the text with the failure rule of a stream: after the first value that
// cannot be read every further read fails and leaves its default.
class LevelReader {
public:
  explicit LevelReader(std::u16string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  bool Failed() const { return failed_; }
  std::size_t Left() const { return text_.size() - pos_; }

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }

  std::uint64_t ReadCount() {
    if (failed_) return 0;
    SkipBlanks();
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
      const std::uint64_t d = static_cast<std::uint64_t>(text_[pos_] - u'0');
      if (value > (UINT64_MAX - d) / 10) {  // out of range: the read fails
        failed_ = true;
        return 0;
      }
      value = value * 10 + d;
      ++pos_;
      ++digits;
    }
    if (digits == 0) {
      failed_ = true;
      return 0;
    }
    return value;
  }

  double ReadNumber() {
    if (failed_) return 0;
    SkipBlanks();
    std::string narrow;
    std::size_t p = pos_;
    while (p < text_.size() && narrow.size() < 64) {
      const char16_t c = text_[p];
      if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-' || c == u'e' || c == u'E')) break;
      narrow.push_back(static_cast<char>(c));
      ++p;
    }
    double value = 0;
    const char* first = narrow.data();
    if (!narrow.empty() && narrow[0] == '+') ++first;  // from_chars takes no plus sign
    const auto [end, ec] = std::from_chars(first, narrow.data() + narrow.size(), value);
    if (ec != std::errc() || end == first) {
      failed_ = true;
      return 0;
    }
    pos_ += static_cast<std::size_t>(end - narrow.data());
    return value;
  }

  // A text: its length, one separator, then exactly that many units (fewer at the end).
  std::u16string ReadText() {
    const std::uint64_t length = ReadCount();
    if (failed_) return {};
    if (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    const std::size_t take = length < Left() ? static_cast<std::size_t>(length) : Left();
    std::u16string out(text_.substr(pos_, take));
    pos_ += take;
    return out;
  }

private:
  std::u16string_view text_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

void AppendNumber(std::u16string& out, double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  const char* stop = ec == std::errc() ? end : buffer;
  for (const char* p = buffer; p != stop; ++p) out.push_back(static_cast<char16_t>(*p));
  out.push_back(u'\n');
}

void AppendCount(std::u16string& out, std::uint64_t value) {
  const std::string digits = std::to_string(value);
  for (char c : digits) out.push_back(static_cast<char16_t>(c));
  out.push_back(u'\n');
}

void AppendText(std::u16string& out, const std::string& text) {
  const std::u16string wide = kv::com::Utf8ToUtf16(text);
  AppendCount(out, wide.size());
  out += wide;
  out.push_back(u'\n');
}

}  // namespace

LevelEntry NewLevelEntry(double height) {
  LevelEntry e;
  e.height = height;
  e.significant = 1;
  return e;
}

LevelEntry LevelKey(double height) {
  LevelEntry e;
  e.height = height;
  return e;
}

std::u16string FormatLevelTable(const LevelTable& table) {
  std::u16string out;
  AppendCount(out, table.size());
  for (const LevelEntry& e : table) {
    AppendNumber(out, e.height);
    AppendText(out, e.levelText);
    AppendText(out, e.layerText);
  }
  for (const LevelEntry& e : table) AppendNumber(out, e.spacing);
  out.push_back(u'\0');
  return out;
}

LevelTable ParseLevelTable(std::u16string_view text) {
  LevelTable table;
  if (text.empty()) return table;
  LevelReader in(text);
  const std::uint64_t count = in.ReadCount();
  // Every level takes at least a few units of text; a count beyond the text is refused.
  if (count == 0 || count > in.Left()) return table;
  std::vector<LevelEntry> read(static_cast<std::size_t>(count));
  for (LevelEntry& e : read) {
    e.height = in.ReadNumber();
    in.SkipBlanks();
    e.levelText = kv::com::Utf16ToUtf8(in.ReadText());
    in.SkipBlanks();
    e.layerText = kv::com::Utf16ToUtf8(in.ReadText());
    in.SkipBlanks();
  }
  for (LevelEntry& e : read) e.spacing = in.AtEnd() ? 0.0 : in.ReadNumber();
  for (LevelEntry& e : read) {
    e.significant = 1;
    table.insert(std::move(e));
  }
  return table;
}

LevelTable NormalisedLevelTable(const LevelTable& table) {
  LevelTable out;
  std::string previousLayer;
  for (const LevelEntry& e : table) {
    const bool empty = e.significant == 0 && e.spacing == 0 && e.levelText.empty() && e.layerText == previousLayer;
    if (!empty) out.insert(out.end(), e);
    previousLayer = e.layerText;
  }
  return out;
}

void MergeLevelKeys(LevelTable& table, const LevelTable& collected) {
  for (const LevelEntry& c : collected) {
    if (table.find(c) != table.end()) continue;
    auto it = table.insert(LevelKey(c.height)).first;
    if (it != table.begin()) it->layerText = std::prev(it)->layerText;
  }
  const std::string* previousLayer = nullptr;
  for (const LevelEntry& e : table) {
    const bool carries = e.significant == 1 || e.spacing != 0 || !e.levelText.empty() || !e.layerText.empty() ||
                         (previousLayer && !previousLayer->empty());
    e.significant = carries ? 1 : 0;
    previousLayer = &e.layerText;
  }
}

LevelTable MakeTwoLevelTable(double a, double b) {
  LevelTable table;
  table.insert(NewLevelEntry(a));
  table.insert(NewLevelEntry(b));
  return table;
}

std::u16string HeightsAttributeName() { return u"Heights"; }
std::u16string HeightSpacingsAttributeName() { return u"HeightSpacings"; }

}  // namespace ModelSpace

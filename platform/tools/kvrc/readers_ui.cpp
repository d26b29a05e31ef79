// Readers and checks of the user-interface tables: menus, accelerators, tool bars, images.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "lexer.h"
#include "tables.h"

namespace kvrc {
namespace {

// Blank lines are left out, so the readers below can use line.front() and line[0] without a test.
// Line numbers for messages come from the tokens, not from positions in the result.
std::vector<std::vector<Token>> Lines(const std::vector<Token>& tokens) {
  std::vector<std::vector<Token>> lines;
  std::vector<Token> current;
  for (const Token& token : tokens) {
    if (token.type == Token::Type::EndOfLine || token.type == Token::Type::EndOfFile) {
      if (!current.empty()) lines.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(token);
    }
  }
  return lines;
}

// Ignores the case of the token, not of word, which must be passed in capitals. A quoted "END" is
// a Text token and does not match.
bool Upper(const Token& t, const char* word) {
  if (t.type != Token::Type::Word) return false;
  std::string w = t.text;
  for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return w == word;
}

// A number or the name of an id of this module.
bool IdOf(const Token& t, const ModuleTables& tables, unsigned& out) {
  // A number is taken as it is, without a look at ids.txt; whether it is a known command is left
  // to CheckUiTables. A number above 0xFFFF fails, and out is unchanged on failure.
  if (t.type == Token::Type::Number && t.number <= 0xFFFF) {
    out = static_cast<unsigned>(t.number);
    return true;
  }
  if (t.type == Token::Type::Word) {
    // The first entry with the name wins, whatever its kinds, so a menu's name is accepted where a
    // command is expected until CheckUiTables looks at the number.
    for (const IdEntry& e : tables.ids)
      if (e.name == t.text) {
        out = e.number;
        return true;
      }
  }
  return false;
}

// Looks at the start of the file only: 8 signature bytes, a 4-byte chunk length, "IHDR" at 12,
// then width at 16 and height at 20. That is why 24 bytes are the least accepted. The image data
// is not decoded.
bool ReadPng(const std::string& bytes, int& width, int& height) {
  static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  if (bytes.size() < 24 || bytes.compare(0, 8, std::string(kSignature, 8)) != 0 || bytes.compare(12, 4, "IHDR") != 0) return false;
  auto be = [&](size_t at) {
    // PNG stores numbers with the high byte first: 00 00 01 40 gives 320. The unsigned casts keep
    // a byte such as 0x80 from being sign-extended and spoiling the higher bits.
    return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
  };
  width = static_cast<int>(be(16));
  height = static_cast<int>(be(20));
  return width > 0 && height > 0;
}

}  // namespace

bool IsKeySequence(const std::string& keys) {
  if (keys.empty()) return false;
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i < keys.size(); ++i) {
    // "Ctrl++" names the plus key.
    if (keys[i] == '+' && !part.empty()) {
      parts.push_back(part);
      part.clear();
    } else {
      part += keys[i];
    }
  }
  // A trailing separator, as in "Ctrl+", leaves no key and is refused.
  if (part.empty()) return false;
  parts.push_back(part);
  static const std::set<std::string> modifiers = {"Ctrl", "Shift", "Alt", "Meta"};
  static const std::set<std::string> named = {"Del", "Delete", "Ins", "Insert", "Esc", "Escape", "Tab", "Backspace",
                                              "Return", "Enter", "Space", "Home", "End", "PgUp", "PgDown", "Left",
                                              "Right", "Up", "Down", "Pause", "Print", "+", "-", "=", ",", ".", "/"};
  // Every part but the last must be a modifier, spelled exactly as listed; the last must be a key,
  // so "Ctrl+Shift" fails.
  for (size_t i = 0; i + 1 < parts.size(); ++i)
    if (modifiers.count(parts[i]) == 0) return false;
  const std::string& key = parts.back();
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) return true;
  if (named.count(key)) return true;
  // Accepts F1 to F24. atoi stops at the first non-digit and would read "F1x" as 1, so the digits
  // are checked as well.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    const int n = std::atoi(key.c_str() + 1);
    return n >= 1 && n <= 24 && std::all_of(key.begin() + 1, key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  }
  return false;
}

// Keeps one open menu and the number of open popups in it. Statements are stored as a flat list in
// file order, where Popup and End items mark the nesting. After most errors the reader goes on, to
// find further ones in the same run.
void ReadMenus(const std::string& file, const std::string& content, ModuleTables& tables, Diagnostics& d) {
  MenuEntry* menu = nullptr;
  int depth = 0;
  for (const auto& line : Lines(Tokenize(file, content, d))) {
    const int at = line.front().line;
    if (Upper(line[0], "MENU")) {
      if (menu != nullptr) d.Error(file, at, "MENU inside another menu");
      unsigned id = 0;
      if (line.size() != 2 || !IdOf(line[1], tables, id)) {
        d.Error(file, at, "expected: MENU id");
        menu = nullptr;
        continue;
      }
      tables.menus.push_back({id, {}, {file, at}});
      // The insertion may move the menus, so the pointer is taken afresh each time. Nothing else
      // may add to tables.menus while it is in use.
      menu = &tables.menus.back();
      depth = 0;
      continue;
    }
    if (menu == nullptr) {
      d.Error(file, at, "expected MENU");
      continue;
    }
    if (Upper(line[0], "POPUP")) {
      if (line.size() != 2 || line[1].type != Token::Type::Text) d.Error(file, at, "expected: POPUP \"text\"");
      // Added even after a bad POPUP line, so that depth still counts the level and its END is not
      // taken for the menu's own.
      menu->items.push_back({MenuItemEntry::Popup, 0, line.size() > 1 ? line[1].text : "", {file, at}});
      ++depth;
    } else if (Upper(line[0], "ITEM")) {
      unsigned id = 0;
      if (line.size() != 3 || !IdOf(line[1], tables, id) || line[2].type != Token::Type::Text) {
        d.Error(file, at, "expected: ITEM id \"text\"");
        continue;
      }
      if (depth == 0) d.Error(file, at, "ITEM outside a POPUP");
      menu->items.push_back({MenuItemEntry::Item, id, line[2].text, {file, at}});
    } else if (Upper(line[0], "SEPARATOR")) {
      menu->items.push_back({MenuItemEntry::Separator, 0, "", {file, at}});
    } else if (Upper(line[0], "END")) {
      // At depth 0 the END closes the menu and leaves no item; deeper down it closes a popup and
      // is stored. MENU, POPUP, ITEM, END, END thus gives the items Popup, Item, End.
      if (depth == 0) {
        menu = nullptr;
      } else {
        menu->items.push_back({MenuItemEntry::End, 0, "", {file, at}});
        --depth;
      }
    } else {
      d.Error(file, at, "unknown menu statement '" + line[0].text + "'");
    }
  }
  if (menu != nullptr) d.Error(file, menu->origin.line, "menu " + std::to_string(menu->id) + " has no END");
}

void ReadAccelerators(const std::string& file, const std::string& content, ModuleTables& tables, Diagnostics& d) {
  bool open = false;
  unsigned table = 0;
  for (const auto& line : Lines(Tokenize(file, content, d))) {
    const int at = line.front().line;
    if (Upper(line[0], "ACCELERATORS")) {
      if (line.size() != 2 || !IdOf(line[1], tables, table)) d.Error(file, at, "expected: ACCELERATORS id");
      // Opened even after a bad header, so that the entries below do not each add an "expected
      // ACCELERATORS" error.
      open = true;
    } else if (Upper(line[0], "END")) {
      open = false;
    } else if (!open) {
      d.Error(file, at, "expected ACCELERATORS");
    } else {
      unsigned command = 0;
      if (line.size() != 2 || line[0].type != Token::Type::Text || !IdOf(line[1], tables, command)) {
        d.Error(file, at, "expected: \"keys\" command");
        continue;
      }
      if (!IsKeySequence(line[0].text)) d.Error(file, at, "'" + line[0].text + "' is not a key sequence");
      tables.accelerators.push_back({table, line[0].text, command, {file, at}});
    }
  }
}

void ReadToolBars(const std::string& file, const std::string& content, ModuleTables& tables, Diagnostics& d) {
  ToolBarEntry* bar = nullptr;
  for (const auto& line : Lines(Tokenize(file, content, d))) {
    const int at = line.front().line;
    if (Upper(line[0], "TOOLBAR")) {
      // TOOLBAR id BITMAP id BUTTON w h
      ToolBarEntry entry;
      entry.origin = {file, at};
      // The tests run from left to right, so the size test must come first to make the later
      // indexes valid. The range of 1 to 256 also keeps the button width from being zero when
      // CheckUiTables divides by it.
      if (line.size() != 7 || !IdOf(line[1], tables, entry.id) || !Upper(line[2], "BITMAP") ||
          !IdOf(line[3], tables, entry.bitmap) || !Upper(line[4], "BUTTON") || line[5].type != Token::Type::Number ||
          line[6].type != Token::Type::Number || line[5].number == 0 || line[6].number == 0 || line[5].number > 256 ||
          line[6].number > 256) {
        d.Error(file, at, "expected: TOOLBAR id BITMAP id BUTTON width height");
        bar = nullptr;
        continue;
      }
      entry.buttonWidth = static_cast<int>(line[5].number);
      entry.buttonHeight = static_cast<int>(line[6].number);
      tables.toolBars.push_back(std::move(entry));
      // Points into tables.toolBars and is valid until the next bar is added, when it is set
      // again.
      bar = &tables.toolBars.back();
      continue;
    }
    if (bar == nullptr) {
      d.Error(file, at, "expected TOOLBAR");
      continue;
    }
    if (Upper(line[0], "END")) {
      bar = nullptr;
      continue;
    }
    // One line may hold several entries. SEPARATOR and PLACEHOLDER are tested before names, so an
    // id with such a name can be given only by number.
    for (const Token& t : line) {
      unsigned id = 0;
      if (Upper(t, "SEPARATOR")) {
        bar->buttons.push_back({ToolBarButtonEntry::Separator, 0});
      } else if (Upper(t, "PLACEHOLDER")) {
        // Changes the button before it instead of adding an entry: an id followed by PLACEHOLDER
        // gives one entry that keeps its command. A second PLACEHOLDER in a row is an error, since
        // the last entry is no longer a Button.
        if (bar->buttons.empty() || bar->buttons.back().kind != ToolBarButtonEntry::Button)
          d.Error(file, at, "PLACEHOLDER must follow a button");
        else
          bar->buttons.back().kind = ToolBarButtonEntry::Placeholder;
      } else if (IdOf(t, tables, id)) {
        bar->buttons.push_back({ToolBarButtonEntry::Button, id});
      } else {
        d.Error(file, at, "unknown tool-bar entry '" + t.text + "'");
      }
    }
  }
  if (bar != nullptr) d.Error(file, bar->origin.line, "tool bar " + std::to_string(bar->id) + " has no END");
}

// An image joins the tables only after its options, path and PNG header have passed. One refused
// here is absent later, so a tool bar that uses it gets a second error from CheckUiTables.
void ReadImages(const std::string& file, const std::string& content, const std::string& folder, ModuleTables& tables,
                Diagnostics& d) {
  for (const auto& line : Lines(Tokenize(file, content, d))) {
    const int at = line.front().line;
    ImageEntry image;
    image.origin = {file, at};
    if (Upper(line[0], "BITMAP")) image.kind = ImageEntry::Bitmap;
    else if (Upper(line[0], "CURSOR")) image.kind = ImageEntry::Cursor;
    else if (Upper(line[0], "ICON")) image.kind = ImageEntry::Icon;
    else {
      d.Error(file, at, "expected BITMAP, CURSOR or ICON");
      continue;
    }
    if (line.size() < 3 || !IdOf(line[1], tables, image.id) || line[2].type != Token::Type::Text) {
      d.Error(file, at, "expected: " + line[0].text + " id \"file\" …");
      continue;
    }
    image.file = line[2].text;
    size_t k = 3;
    bool ok = true;
    // Options may come in any order, and k moves past each keyword and its values. With MASK
    // "#800080" after the file name, k goes from 3 to 5 and the loop ends. A keyword without
    // enough values falls through to the unknown option error.
    while (k < line.size() && ok) {
      if (Upper(line[k], "MASK") && k + 1 < line.size()) {
        // "#800080" arrives as a word after the lexer's comment rule? It is quoted or a number.
        const Token& v = line[k + 1];
        std::string text = v.type == Token::Type::Text ? v.text : v.text;
        // The leading '#' is optional. "#800080" becomes "800080", read as hexadecimal 0x800080,
        // or 8388736.
        if (!text.empty() && text[0] == '#') text = text.substr(1);
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 16);
        if (text.size() != 6 || end == nullptr || *end != '\0') {
          d.Error(file, at, "MASK expects \"#RRGGBB\"");
          ok = false;
        }
        image.mask = value;
        k += 2;
      } else if (Upper(line[k], "HOTSPOT") && k + 2 < line.size() && line[k + 1].type == Token::Type::Number &&
                 line[k + 2].type == Token::Type::Number) {
        image.hotX = static_cast<int>(line[k + 1].number);
        image.hotY = static_cast<int>(line[k + 2].number);
        k += 3;
      } else {
        d.Error(file, at, "unknown image option '" + line[k].text + "'");
        ok = false;
      }
    }
    if (!ok) continue;
    // Refuses any name with two dots in a row, even inside a file name such as "a..b.png", and any
    // that starts with a slash.
    if (image.file.find("..") != std::string::npos || (!image.file.empty() && image.file[0] == '/')) {
      d.Error(file, at, "image file " + image.file + " must lie inside the module folder");
      continue;
    }
    const std::filesystem::path path = std::filesystem::path(folder) / image.file;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      d.Error(file, at, "image file " + image.file + " does not exist");
      continue;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    image.bytes = bytes.str();
    // Also refuses an empty file, which is shorter than the header, and fills in the width and
    // height that the strip check needs.
    if (!ReadPng(image.bytes, image.width, image.height)) {
      d.Error(file, at, "image file " + image.file + " is not a PNG file");
      continue;
    }
    tables.images.push_back(std::move(image));
  }
}

// Runs after all readers, since a bar may name an image and a table may name outside commands.
// Reports problems and changes nothing in the tables.
void CheckUiTables(const ModuleTables& tables, Diagnostics& d) {
  // A copy, so that this module's own commands can be added to the outside ones without altering
  // the model.
  std::set<unsigned> commands = tables.outsideCommands;
  for (const IdEntry& e : tables.ids)
    if (e.kinds.count("command")) commands.insert(e.number);
  auto known = [&](unsigned id, const Origin& o, const char* where) {
    if (commands.count(id) == 0)
      d.Error(o.file, o.line, std::string(where) + " names command " + std::to_string(id) + ", which ids.txt does not list as a command");
  };
  std::set<unsigned> menuIds, barIds;
  for (const MenuEntry& m : tables.menus) {
    if (!menuIds.insert(m.id).second) d.Error(m.origin.file, m.origin.line, "menu " + std::to_string(m.id) + " defined twice");
    for (const MenuItemEntry& item : m.items)
      if (item.kind == MenuItemEntry::Item) known(item.id, item.origin, "menu item");
  }
  // The same keys may appear in different tables, but not twice in one. Keys are compared as text,
  // so "Del" and "Delete" count as different.
  std::map<std::pair<unsigned, std::string>, unsigned> keys;
  for (const AcceleratorEntry& a : tables.accelerators) {
    known(a.command, a.origin, "accelerator");
    if (!keys.emplace(std::make_pair(a.table, a.keys), a.command).second)
      d.Error(a.origin.file, a.origin.line, "keys " + a.keys + " given twice in table " + std::to_string(a.table));
  }
  // Keyed by kind and id, so a bitmap and a cursor may share a number. For duplicates the first
  // image stays and is the one tool bars are checked against.
  std::map<std::pair<int, unsigned>, const ImageEntry*> images;
  for (const ImageEntry& image : tables.images)
    if (!images.emplace(std::make_pair(static_cast<int>(image.kind), image.id), &image).second)
      d.Error(image.origin.file, image.origin.line, "image " + std::to_string(image.id) + " defined twice");
  for (const ToolBarEntry& bar : tables.toolBars) {
    if (!barIds.insert(bar.id).second) d.Error(bar.origin.file, bar.origin.line, "tool bar " + std::to_string(bar.id) + " defined twice");
    int buttons = 0;
    for (const ToolBarButtonEntry& b : bar.buttons)
      if (b.kind != ToolBarButtonEntry::Separator) {
        known(b.command, bar.origin, "tool bar");
        ++buttons;
      }
    auto strip = images.find({static_cast<int>(ImageEntry::Bitmap), bar.bitmap});
    if (strip == images.end()) {
      d.Error(bar.origin.file, bar.origin.line, "tool bar " + std::to_string(bar.id) + " names bitmap " + std::to_string(bar.bitmap) + ", which images.txt does not list");
      continue;
    }
    const ImageEntry& image = *strip->second;
    // The strip holds the button images side by side. With 16-pixel buttons, a width of 160 gives
    // 10 images, so an eleventh button is an error, while spare images are accepted. A width of
    // 150 leaves a remainder of 6 and is refused.
    if (image.width % bar.buttonWidth != 0)
      d.Error(image.origin.file, image.origin.line, "strip " + image.file + " is " + std::to_string(image.width) +
                                                        " pixels wide, not a multiple of the button width " + std::to_string(bar.buttonWidth));
    else if (image.width / bar.buttonWidth < buttons)
      d.Error(bar.origin.file, bar.origin.line, "tool bar " + std::to_string(bar.id) + " has more buttons than its strip has images");
  }
}

}  // namespace kvrc

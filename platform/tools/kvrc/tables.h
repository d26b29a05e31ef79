#pragma once
// The model kvrc builds from a module's folder before checking and emitting it. New table
// kinds (menus, accelerators, tool bars, images) add their own vectors and readers here.

#include <set>
#include <string>
#include <vector>

namespace kvrc {

struct Diagnostics {
  std::vector<std::string> errors;
  void Error(const std::string& file, int line, const std::string& message) {
    errors.push_back(file + ":" + std::to_string(line) + ": error: " + message);
  }
};

/// Where something was defined, for messages.
struct Origin {
  std::string file;
  int line = 0;
};

struct IdEntry {
  std::string name;
  unsigned number = 0;
  std::set<std::string> kinds;
  Origin origin;
};

struct StringEntry {
  unsigned number = 0;
  std::string text;
  std::string signature;
  Origin origin;
};

struct MenuItemEntry {
  enum Kind { Popup, Item, Separator, End };
  Kind kind = Item;
  unsigned id = 0;
  std::string text;
  Origin origin;
};

struct MenuEntry {
  unsigned id = 0;
  std::vector<MenuItemEntry> items;  ///< popups open a level that an End closes
  Origin origin;
};

struct AcceleratorEntry {
  unsigned table = 0;
  std::string keys;  ///< Qt's portable key-sequence text
  unsigned command = 0;
  Origin origin;
};

struct ToolBarButtonEntry {
  enum Kind { Button, Separator, Placeholder };
  Kind kind = Button;
  unsigned command = 0;
};

struct ToolBarEntry {
  unsigned id = 0;
  unsigned bitmap = 0;
  int buttonWidth = 16;
  int buttonHeight = 15;
  std::vector<ToolBarButtonEntry> buttons;
  Origin origin;
};

struct ImageEntry {
  enum Kind { Bitmap, Cursor, Icon };
  Kind kind = Bitmap;
  unsigned id = 0;
  std::string file;    ///< relative to the module folder
  std::string bytes;   ///< the file's contents
  long mask = -1;      ///< 0xRRGGBB turned transparent, -1 none
  int hotX = 0, hotY = 0;
  int width = 0, height = 0;  ///< from the PNG header
  Origin origin;
};

struct ModuleTables {
  std::string module;  ///< the module's name as given (may hold '-')
  std::vector<IdEntry> ids;
  std::vector<StringEntry> strings;
  std::vector<MenuEntry> menus;
  std::vector<AcceleratorEntry> accelerators;
  std::vector<ToolBarEntry> toolBars;
  std::vector<ImageEntry> images;
  /// Command numbers of other modules' id tables (the framework's) that this module may use.
  std::set<unsigned> outsideCommands;
};

/// Reads ids.txt: lines "name number kind [kind …]".
void ReadIds(const std::string& file, const std::string& content, ModuleTables& tables, Diagnostics& diagnostics);
/// Reads a strings file: lines "number "text" …" with continuation lines of quoted parts.
void ReadStrings(const std::string& file, const std::string& content, ModuleTables& tables, Diagnostics& diagnostics);
/// Readers of menus.txt, accelerators.txt, toolbars.txt and images.txt; images are read from
/// folder (the module's) into the tables.
void ReadMenus(const std::string& file, const std::string& content, ModuleTables& tables, Diagnostics& diagnostics);
void ReadAccelerators(const std::string& file, const std::string& content, ModuleTables& tables, Diagnostics& diagnostics);
void ReadToolBars(const std::string& file, const std::string& content, ModuleTables& tables, Diagnostics& diagnostics);
void ReadImages(const std::string& file, const std::string& content, const std::string& folder, ModuleTables& tables,
                Diagnostics& diagnostics);
/// The checks of the user-interface tables: commands known, images present, strips whole.
void CheckUiTables(const ModuleTables& tables, Diagnostics& diagnostics);
/// A key sequence in Qt's portable syntax ("Ctrl+Shift+F5", "Del"); false when not.
bool IsKeySequence(const std::string& keys);

/// The checks across files: unique names, numbers unique within their kind and within strings.
void CheckTables(ModuleTables& tables, Diagnostics& diagnostics);

/// The generated C++ source and header.
std::string EmitSource(const ModuleTables& tables, const std::string& headerName);
std::string EmitHeader(const ModuleTables& tables);
/// The C++ namespace of a module name ('-' becomes '_').
std::string NamespaceOf(const std::string& module);

}  // namespace kvrc

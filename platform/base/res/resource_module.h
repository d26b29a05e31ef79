#pragma once
// Resource modules: the compiled text tables of the platform, the program and each plug-in,
// and the lookup of strings by number. Tables are made by the resource compiler (kvrc) from
// the text files under resources/<module>/ and linked into their program or plug-in.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv::base {

/// One entry of a compiled string table.
struct ResString {
  unsigned id;
  std::string_view text;       ///< UTF-8
  std::string_view signature;  ///< the conversions of the text (FormatSignature); empty if none
};

/// One line of a menu: popups open a level that an End closes.
struct ResMenuItem {
  enum Kind : unsigned char { Popup, Item, Separator, End };
  Kind kind;
  unsigned id;             ///< Item: the command
  std::string_view text;   ///< Popup, Item: with '&' mnemonics and a tab before the shortcut text
};
struct ResMenu {
  unsigned id;
  const ResMenuItem* items;
  size_t count;
};
struct ResAccelerator {
  unsigned table;
  std::string_view keys;   ///< Qt's portable key-sequence text
  unsigned command;
};
struct ResToolBarButton {
  enum Kind : unsigned char { Button, Separator, Placeholder };
  Kind kind;
  unsigned command;
};
struct ResToolBar {
  unsigned id;
  unsigned bitmap;         ///< the strip whose images the buttons take in order
  int buttonWidth;
  int buttonHeight;
  const ResToolBarButton* buttons;
  size_t count;
};
struct ResImage {
  enum Kind : unsigned char { Bitmap, Cursor, Icon };
  Kind kind;
  unsigned id;
  std::string_view file;   ///< the name in the table, for messages
  const unsigned char* data;  ///< the PNG file
  size_t size;
  long mask;               ///< 0xRRGGBB made transparent at load; -1 none
  int hotX, hotY;          ///< cursors
};
/// The user-interface tables of a module (the generated source fills them; counts may be 0).
struct ResUiTables {
  const ResMenu* menus = nullptr;
  size_t menuCount = 0;
  const ResAccelerator* accelerators = nullptr;
  size_t acceleratorCount = 0;
  const ResToolBar* toolBars = nullptr;
  size_t toolBarCount = 0;
  const ResImage* images = nullptr;
  size_t imageCount = 0;
};

/// A module's tables. Strings must be sorted by id (the compiler emits them so). The module
/// does not own the arrays (they are static data of the generated source).
class ResourceModule {
public:
  /// fallback: a module searched when an id is missing here (a language variant's base); not owned.
  ResourceModule(std::string name, const ResString* strings, size_t count,
                 const ResourceModule* fallback = nullptr, const ResUiTables* ui = nullptr);

  const std::string& Name() const { return name_; }
  /// The entry of an id here or in the fallback chain; null when none holds it.
  const ResString* FindString(unsigned id) const;
  size_t StringCount() const { return count_; }
  const ResString* Strings() const { return strings_; }
  /// The user-interface tables of this module alone (empty tables when it has none).
  const ResUiTables& Ui() const;
  /// A menu, tool bar or image of an id here or in the fallback chain; null when none.
  const ResMenu* FindMenu(unsigned id) const;
  const ResToolBar* FindToolBar(unsigned id) const;
  const ResImage* FindImage(ResImage::Kind kind, unsigned id) const;

private:
  std::string name_;
  const ResString* strings_;
  size_t count_;
  const ResourceModule* fallback_;
  const ResUiTables* ui_;
};

/// The framework's own table (resources/platform), compiled into this library.
const ResourceModule& PlatformModule();

/// The program's table, searched after the thread's current module; null until set.
/// Generated code offers kv::res::<module>::RegisterAsProgram() to set it.
void SetProgramModule(const ResourceModule* module);
const ResourceModule* ProgramModule();

/// The thread's current module (set by ModuleScope); null outside every scope.
const ResourceModule* CurrentModule();

/// Makes a module the thread's current one for the lifetime of the object (nestable): the
/// module-state switch at the top of a plug-in's or automation object's entry points.
class ModuleScope {
public:
  explicit ModuleScope(const ResourceModule& module);
  ~ModuleScope();
  ModuleScope(const ModuleScope&) = delete;
  ModuleScope& operator=(const ModuleScope&) = delete;

private:
  const ResourceModule* previous_;
};

/// The entry of a string id: current module, then the program's table, then the platform's.
/// Null when none holds it (nothing is traced).
const ResString* FindResString(unsigned id);

/// The menu, tool bar or image of an id: current module, then the program's, then the platform's.
const ResMenu* FindResMenu(unsigned id);
const ResToolBar* FindResToolBar(unsigned id);
const ResImage* FindResImage(ResImage::Kind kind, unsigned id);
/// The accelerators of a table id in the same lookup order (the first module holding any).
std::vector<ResAccelerator> FindResAccelerators(unsigned table);

/// The text of a string id, or an empty text and one trace line when no table holds it.
std::string LoadResString(unsigned id);

/// Line n (0-based) of a text whose lines are separated by '\n'; empty when the text has
/// fewer lines. A '\r' stays in its line. A negative n gives the first line.
std::string GetLine(std::string_view text, int n);

}  // namespace kv::base

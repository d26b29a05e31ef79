// Reading the add-in lists, their order and command ids, the texts of commands, shortcuts, and
// the items and buttons merged into menus and tool bars.

#include <fstream>
#include <map>

#include "addin_fixture.h"

namespace kv::addins::testing {
namespace {

// Keeps the manager's own order, so a single comparison with the result checks both which add-ins
// were loaded and how they were sorted.
std::vector<std::string> Names(const AddinManager& manager) {
  std::vector<std::string> names;
  for (const AddinRecord& a : manager.Addins()) names.push_back(a.DisplayName());
  return names;
}

// Every key has to be written before the first call of Instance(), because the manager reads the
// lists then and keeps what it read.
TEST_F(AddinTest, LoadReadsTheMachineAndUserListsSortedWithTheirCommandIds) {
  if (!MachineWritable()) GTEST_SKIP() << "the machine settings need the superuser";
  // Machine list: a program add-in with a bad command between two good ones, one switched off
  // by the user's override, and entries that are left out.
  SettingsKey zeta = Addin(SettingsScope::Machine, "zeta", 1, "/opt/zeta --run", "zeta tools");
  Command(zeta, "Command0", "&Report\\tCtrl+R").WriteString("StatusLine", "Writes the report");
  // The gap closes on loading: Command2 becomes Commands[1] and takes id 15162. Ids count the
  // commands that were kept, not the numbers in their key names.
  Command(zeta, "Command1", std::nullopt).WriteString("InMenu", "Edit");  // no menu text: skipped
  Command(zeta, "Command2", "Second");
  SettingsKey overridden = Addin(SettingsScope::Machine, "Alpha.Addin", 0, "Alpha.Addin", "Alpha");
  Command(overridden, "Command0", "A");
  // The override is found by the add-in's key name, "Alpha.Addin", and not by its friendly name
  // "Alpha". The machine entry keeps its own LoadBehavior of 1; the user's 0 outweighs it.
  SettingsKey::Create(SettingsScope::User, AddinsKeyPath(kLocalSettingsKey) + "\\Alpha.Addin")->WriteDword("LoadBehavior", 0);
  SettingsKey textBehaviour = Addin(SettingsScope::Machine, "text", 0, "Text.Addin", "", std::nullopt);
  textBehaviour.WriteString("LoadBehavior", "1");  // a text counts as absent: not loaded
  Command(textBehaviour, "Command0", "T");
  // Its only command lacks a menu text, so no command remains and the whole add-in is missing from
  // the expected names.
  SettingsKey noCommands = Addin(SettingsScope::Machine, "empty", 1, "/bin/true");
  Command(noCommands, "Command0", std::nullopt);
  // Without a server there is nothing to start, so the good command does not save this entry.
  Command(Addin(SettingsScope::Machine, "noserver", 1, std::nullopt), "Command0", "X");
  Command(Addin(SettingsScope::Machine, "texttype", std::nullopt, "Y.Addin"), "Command0", "Y").WriteString("Type", "1");
  SettingsKey longName = Addin(SettingsScope::Machine, "long", 0, "Long.Addin", std::string(256, 'n'));
  Command(longName, "Command0", "L");  // a friendly name of 256 bytes is absent: shown by its server
  // User list: an add-in without a friendly name (sorted by its server, after "Alpha" whatever the
  // case), the same key as a machine add-in (listed twice), and an override that a user add-in
  // ignores.
  Command(Addin(SettingsScope::User, "beta", 0, "beta.Addin"), "Command0", "B");
  Command(Addin(SettingsScope::User, "zeta", 1, "/opt/zeta --user", "Zeta tools"), "Command0", "Z");
  SettingsKey::Create(SettingsScope::User, AddinsKeyPath(kLocalSettingsKey) + "\\beta")->WriteDword("LoadBehavior", 0);

  AddinManager& manager = AddinManager::Instance();
  EXPECT_EQ(&AddinManager::Instance(), &manager);  // loaded once
  // The order ignores case: "beta.Addin" stands before "Long.Addin", which a plain byte comparison
  // would reverse. The two "zeta tools" are equal in that order, and the machine's entry comes
  // before the user's.
  EXPECT_EQ(Names(manager),
            (std::vector<std::string>{"Alpha", "beta.Addin", "Long.Addin", "Text.Addin", "zeta tools", "Zeta tools"}));
  const auto& a = manager.Addins();
  EXPECT_FALSE(a[0].Loaded);  // the user's override
  EXPECT_TRUE(a[1].Loaded);   // a user add-in ignores the overrides
  EXPECT_FALSE(a[3].Loaded);
  EXPECT_EQ(a[4].RootKey, SettingsScope::Machine);
  EXPECT_EQ(a[5].RootKey, SettingsScope::User);
  EXPECT_EQ(a[4].KeyName, "zeta");
  // An ASSERT, since the lines below index Commands[1] and must not run on a shorter vector.
  ASSERT_EQ(a[4].Commands.size(), 2u);
  // The record keeps the backslash and the "t" as two characters, as stored. They become a real
  // tab only when the text is put into a menu.
  EXPECT_EQ(a[4].Commands[0].MenuText, "&Report\\tCtrl+R");
  // Command0 stores neither InMenu nor flags, so this and the next two lines check the defaults:
  // the Tools menu, and -1, which has every bit set.
  EXPECT_EQ(a[4].Commands[0].InMenu, "Tools");
  EXPECT_EQ(a[4].Commands[0].ViewFlags, -1);
  EXPECT_EQ(a[4].Commands[0].PopupFlags, -1);
  EXPECT_EQ(a[4].Commands[1].MenuText, "Second");
  // Add-in i, command j: 15000 + 40 i + 2 j.
  EXPECT_EQ(a[0].Commands[0].CommandId, 15000u);
  // Add-in 4, command 0: 15000 + 40 * 4 + 2 * 0 = 15160.
  EXPECT_EQ(a[4].Commands[0].CommandId, 15160u);
  EXPECT_EQ(a[4].Commands[1].CommandId, 15162u);
  EXPECT_EQ(a[5].Commands[0].CommandId, 15200u);
  EXPECT_EQ(manager.FindCommand(15162), &a[4].Commands[1]);
  EXPECT_EQ(manager.FindCommand(15163), &a[4].Commands[1]);  // the context-menu id of the same command
  // 15164 would be command 2 of add-in 4, which has only commands 0 and 1. The two ids below name
  // add-ins 6 and 100, past the last index, 5. A lookup must check both indexes before using them.
  EXPECT_EQ(manager.FindCommand(15164), nullptr);
  EXPECT_EQ(manager.FindCommand(15240), nullptr);
  EXPECT_EQ(manager.FindCommand(19000), nullptr);
}

// An add-in owns 40 ids and a command takes two of them, so 20 commands fit. The surplus ones stay
// in the record with id 0, which means they have none.
TEST_F(AddinTest, CommandsBeyondWhatTheNumberingHoldsGetNoId) {
  SettingsKey big = Addin(SettingsScope::User, "big", 1, "/bin/true");
  // "Command10" sorts before "Command2" as text. Finding C19 at index 19 below shows that the
  // commands are read in the order of their numbers.
  for (int k = 0; k < 22; ++k) Command(big, "Command" + std::to_string(k), "C" + std::to_string(k));
  AddinManager& manager = AddinManager::Instance();
  ASSERT_EQ(manager.Addins().size(), 1u);
  const auto& commands = manager.Addins()[0].Commands;
  ASSERT_EQ(commands.size(), 22u);
  // The last index that fits: 15000 + 2 * 19 = 15038, with 15039 as its context-menu id.
  EXPECT_EQ(commands[19].CommandId, 15038u);
  EXPECT_EQ(commands[20].CommandId, 0u);  // would be the next add-in's first id
  EXPECT_EQ(manager.FindCommand(15038)->MenuText, "C19");
}

// One menu text and what the two tool tip calls make of it: GetToolTip tidies the text, while
// OnToolTipText only cuts it.
struct TextCase {
  std::string menuText, statusLine;
  std::string toolTip;  // GetToolTip; empty: false
  std::string notified;  // OnToolTipText
};

TEST_F(AddinTest, StatusAndToolTipTextsFollowTheMenuText) {
  // GetToolTip drops the "&" and the closing dots and puts what follows the escaped tab in
  // brackets, up to a second tab: "A\tB\tC" gives "A (B)". An empty shortcut adds no brackets.
  // OnToolTipText only cuts at the first tab and at 79 bytes, so the mnemonic and the dots stay.
  const std::vector<TextCase> cases = {
      {"&Export...\\tCtrl+E", "", "Export (Ctrl+E)", "&Export..."},
      {"Plain", "Its prompt", "Plain", "Plain"},
      {"&Both...\\t", "", "Both", "&Both..."},
      {"A\\tB\\tC", "", "A (B)", "A"},
      {"...&", "", "", "...&"},
      {"back\\slash", "", "back\\slash", "back\\slash"},
      {std::string(100, 'w'), "", std::string(100, 'w'), std::string(79, 'w')},
  };
  SettingsKey addin = Addin(SettingsScope::User, "texts", 1, "/bin/true");
  for (std::size_t k = 0; k < cases.size(); ++k)
    Command(addin, "Command" + std::to_string(k), cases[k].menuText).WriteString("StatusLine", cases[k].statusLine);
  AddinManager& manager = AddinManager::Instance();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].menuText);
    // This is the only add-in, so its index is 0 and command k has the id 15000 + 2k: 15000 to
    // 15012 for the seven cases.
    const unsigned id = 15000 + 2 * static_cast<unsigned>(k);
    // A leftover value that the call has to replace. For "...&" nothing is left to show:
    // GetToolTip returns false and still clears the text.
    std::string text = "old";
    EXPECT_EQ(manager.GetToolTip(id, text), !cases[k].toolTip.empty());
    EXPECT_EQ(text, cases[k].toolTip);
    // Asked with the odd id, to show that the context-menu id leads to the same command as the
    // even one.
    ASSERT_TRUE(manager.OnToolTipText(id + 1, text));
    EXPECT_EQ(text, cases[k].notified);
    manager.GetStatusText(id, text);
    EXPECT_EQ(text, cases[k].statusLine.empty() ? " " : cases[k].statusLine);  // a blank keeps the frame's own prompt away
    // The id is passed by reference. Zero on return tells that the message was handled, and the
    // text is the stored status line, left empty where GetStatusText gives a blank.
    unsigned message = id;
    text = "old";
    EXPECT_TRUE(manager.GetMessageString(message, text));
    EXPECT_EQ(message, 0u);
    EXPECT_EQ(text, cases[k].statusLine);
  }
  // Ids that name no add-in command leave the frames their own texts.
  for (unsigned id : {57600u, 15000u + 2 * static_cast<unsigned>(cases.size()), 15040u, 19000u}) {
    // The ids tried are one outside the add-in range, 15014 just past the seven commands, 15040 of
    // an add-in 1 that does not exist, and 19000.
    std::string text = "old";
    manager.GetStatusText(id, text);
    // GetStatusText clears the text even for a foreign id, whereas GetMessageString below must
    // leave both of its arguments untouched when it returns false.
    EXPECT_EQ(text, "");
    EXPECT_FALSE(manager.GetToolTip(id, text));
    EXPECT_FALSE(manager.OnToolTipText(id, text));
    unsigned message = id;
    text = "old";
    EXPECT_FALSE(manager.GetMessageString(message, text));
    EXPECT_EQ(message, id);
    EXPECT_EQ(text, "old");
  }
}

TEST_F(AddinTest, ShortcutsOfLoadedAddinsTranslateWithExactModifiers) {
  // The friendly names start with A, B and C to fix the sorted order, and with it the ids: 15000
  // onwards for this add-in, 15040 for the second.
  SettingsKey first = Addin(SettingsScope::User, "first", 1, "/bin/true", "A first");
  SettingsKey e = Command(first, "Command0", "Export");
  e.WriteDword("UseShortcut", 1);
  e.WriteDword("ShortcutKey", 'E');
  e.WriteDword("ShortcutModifiers", kShortcutCtrl | kShortcutAlt);
  SettingsKey f = Command(first, "Command1", "Shifted");
  f.WriteDword("UseShortcut", 1);
  f.WriteDword("ShortcutKey", 0x70);  // F1
  f.WriteDword("ShortcutModifiers", kShortcutShift);
  // It has a key but no UseShortcut, so it gets no entry in the table. It still occupies command
  // index 2.
  SettingsKey noUse = Command(first, "Command2", "Unused key");
  noUse.WriteDword("ShortcutKey", 'U');
  SettingsKey second = Addin(SettingsScope::User, "second", 1, "/bin/true", "B second");
  SettingsKey same = Command(second, "Command0", "Same key");
  same.WriteDword("UseShortcut", 1);
  same.WriteDword("ShortcutKey", 'E');
  same.WriteDword("ShortcutModifiers", kShortcutCtrl | kShortcutAlt);
  // LoadBehavior 0 keeps this add-in in the list but its shortcut out of the table.
  SettingsKey off = Addin(SettingsScope::User, "off", 1, "/bin/true", "C off", 0);
  SettingsKey offKey = Command(off, "Command0", "Off");
  offKey.WriteDword("UseShortcut", 1);
  offKey.WriteDword("ShortcutKey", 'O');

  AddinManager& manager = AddinManager::Instance();
  using A = AddinAccelerator;
  // Entries follow the order of add-ins and commands, and equal keys are both kept. The search
  // takes the first match, so the sorting decides which add-in wins.
  EXPECT_EQ(manager.Accelerators(),
            (std::vector<A>{{A::kVirtKey | A::kControl | A::kAlt, 'E', 15000},
                            {A::kVirtKey | A::kShift, 0x70, 15002},
                            {A::kVirtKey | A::kControl | A::kAlt, 'E', 15040}}));
  auto press = [&](std::uint16_t key, bool shift, bool control, bool alt) {
    return manager.TranslateAccelerator(KeyPress{key, shift, control, alt});
  };
  EXPECT_EQ(press('E', false, true, true), 15000u);  // the first of two equal keys wins
  EXPECT_EQ(press('E', false, true, false), std::nullopt);
  // One modifier too many fails just as one too few does: Ctrl+Alt+Shift+E is not Ctrl+Alt+E.
  EXPECT_EQ(press('E', true, true, true), std::nullopt);
  EXPECT_EQ(press(0x70, true, false, false), 15002u);
  EXPECT_EQ(press(0x70, false, false, false), std::nullopt);
  EXPECT_EQ(press('U', false, false, false), std::nullopt);
  EXPECT_EQ(press('O', false, false, false), std::nullopt);  // its add-in is not loaded
  // The same key press gave 15000 above. A manager that has loaded nothing has an empty table and
  // must answer with no command.
  AddinManager empty;
  EXPECT_EQ(empty.TranslateAccelerator(KeyPress{'E', false, true, true}), std::nullopt);
}

// ---- menus and tool bars over small fakes

class FakeMenu : public AddinMenu {
public:
  // A separator and a sub-menu both have id 0, so they are told apart by the flag and by the
  // pointer, never by the id.
  struct Item {
    unsigned id = 0;
    std::string text;
    bool separator = false;
    // Shared, so that a copied item list still points to the same sub-menu objects; the main menu
    // bar service in AddinMenus relies on it.
    std::shared_ptr<FakeMenu> sub;
  };
  // The builders return the menu itself, so that a whole menu can be written as one chain of
  // calls.
  FakeMenu& Add(unsigned id, std::string text) {
    items.push_back({id, std::move(text), false, nullptr});
    return *this;
  }
  FakeMenu& Separator() {
    items.push_back({0, {}, true, nullptr});
    return *this;
  }
  FakeMenu& Popup(std::string text, std::shared_ptr<FakeMenu> sub) {
    items.push_back({0, std::move(text), false, std::move(sub)});
    return *this;
  }
  int ItemCount() const override { return static_cast<int>(items.size()); }
  unsigned ItemId(int i) const override { return items[size_t(i)].id; }
  bool IsSeparator(int i) const override { return items[size_t(i)].separator; }
  std::string ItemText(int i) const override { return items[size_t(i)].text; }
  // Null for an item that opens no sub-menu. The menu keeps ownership of what it returns.
  AddinMenu* SubMenu(int i) override { return items[size_t(i)].sub.get(); }
  // Later items move down by one, so code that removes several must go from the end or stay at the
  // same index after a removal.
  void RemoveItem(int i) override { items.erase(items.begin() + i); }
  void AppendSeparator() override { Separator(); }
  void AppendItem(unsigned id, const std::string& text) override { Add(id, text); }
  /// "id:text" per item, "-" for separators, "[text]" for sub-menus.
  std::vector<std::string> Shape() const {
    std::vector<std::string> out;
    for (const Item& item : items)
      out.push_back(item.separator ? "-" : item.sub ? "[" + item.text + "]" : std::to_string(item.id) + ":" + item.text);
    return out;
  }
  std::vector<Item> items;
};

// Five commands that differ in menu name, view flags and popup flags, with a menu bar of File,
// Edit and Tools to merge them into. The menu tests check which command lands where.
class AddinMenus : public AddinTest {
protected:
  // The base comes first: it redirects the settings folders before keys are written, and it resets
  // the host services, which would undo the ones set at the end here.
  void SetUp() override {
    AddinTest::SetUp();
    SettingsKey addin = Addin(SettingsScope::User, "menus", 1, "/bin/true", "Menus");
    SettingsKey all = Command(addin, "Command0", "&Run\\tCtrl+R");  // Tools, every window
    all.WriteDword("ShowInPopup", 1);
    all.WriteDword("PopupFlags", 1);  // context menus named "Problem" only
    // The value 4 is the bit of kind 2, which MenuKind gives for "Model" (1 << 2 = 4). It stores
    // no PopupFlags, so its context menus follow the view flags too.
    SettingsKey model = Command(addin, "Command1", "Model only");
    model.WriteString("InMenu", "&Tools");
    model.WriteDword("ViewFlags", 4);
    model.WriteDword("ShowInPopup", 1);
    SettingsKey every = Command(addin, "Command2", "Everywhere");
    every.WriteString("InMenu", "Edit");
    every.WriteDword("ShowInPopup", 1);
    every.WriteDword("PopupFlags", -1);
    // An empty InMenu is not the same as an absent one: absent means Tools, while empty matches
    // only a menu whose name cannot be found.
    SettingsKey nameless = Command(addin, "Command3", "Nameless");
    nameless.WriteString("InMenu", "");
    // No InMenu, so it belongs to Tools, but its view flags hide it there for the views tested. It
    // shows up only in a context menu.
    SettingsKey results = Command(addin, "Command4", "Results");
    results.WriteDword("ViewFlags", 8);
    results.WriteDword("ShowInPopup", 1);
    Command(Addin(SettingsScope::User, "off", 1, "/bin/true", "Off", 0), "Command0", "Not loaded");

    // The menu ends with a separator on purpose: merging has to remove it and put its own in front
    // of the add-in items.
    tools = std::make_shared<FakeMenu>();
    tools->Add(32700, "&Batch Solve...").Add(1115, "&Add-ins...").Separator();
    edit = std::make_shared<FakeMenu>();
    edit->Add(57634, "&Copy");
    nested = std::make_shared<FakeMenu>();
    nested->Add(40031, "&Model");
    auto file = std::make_shared<FakeMenu>();
    file->Add(57600, "&New").Popup("New &Document", nested);
    bar.Popup("&File", file).Popup("&Edit", edit).Popup("&Tools", tools);
    AddinHostServices services;
    // Reads the member on each call, so a test can change viewKind between two openings. The
    // lambdas hold the fixture's address; TearDown of the base clears the services while the
    // fixture still exists.
    services.currentViewKind = [this] { return viewKind; };
    // The caller owns the bar it receives. Only the top-level items are copied, so the sub-menus
    // in the copy are the very objects the test merges into.
    services.mainMenuBar = [this]() -> std::unique_ptr<AddinMenu> {
      auto copy = std::make_unique<FakeMenu>();
      copy->items = bar.items;
      return copy;
    };
    SetAddinHostServices(std::move(services));
  }
  FakeMenu bar;
  std::shared_ptr<FakeMenu> tools, edit, nested;
  int viewKind = kViewNone;
};

TEST_F(AddinMenus, TopLevelMenusGetTheirItemsOnceWithOneSeparator) {
  AddinManager& manager = AddinManager::Instance();
  // The name comes from the bar's entry whose sub-menu is this very menu. "New Document" hangs
  // below File and is not a top-level entry, so the next line expects an empty name.
  EXPECT_EQ(AddinManager::MenuNameOf(*tools, false), "&Tools");
  EXPECT_EQ(AddinManager::MenuNameOf(*nested, false), "");
  EXPECT_EQ(AddinManager::MenuNameOf(*tools, true), "System");
  // Merging runs on each opening, so it has to take out its former items and separator before it
  // appends. Three openings leave one "&Run", now with a real tab before the shortcut.
  for (int opening = 0; opening < 3; ++opening) manager.MergeMenuCommands(*tools, 2, false);
  // The separator the menu ended with is gone; one stands before the first add-in item.
  EXPECT_EQ(tools->Shape(), (std::vector<std::string>{"32700:&Batch Solve...", "1115:&Add-ins...", "-", "15000:&Run\tCtrl+R"}));
  // A change of view takes effect at the next merge: "Model only" joins now and is gone again once
  // the view is back to none.
  viewKind = kViewModel;
  manager.MergeMenuCommands(*tools, 2, false);
  EXPECT_EQ(tools->Shape(), (std::vector<std::string>{"32700:&Batch Solve...", "1115:&Add-ins...", "-",
                                                      "15000:&Run\tCtrl+R", "15002:Model only"}));
  viewKind = kViewNone;
  manager.MergeMenuCommands(*tools, 2, false);
  EXPECT_EQ(tools->Shape().size(), 4u);
  manager.MergeMenuCommands(*edit, 1, false);
  EXPECT_EQ(edit->Shape(), (std::vector<std::string>{"57634:&Copy", "-", "15004:Everywhere"}));
  // A menu whose name cannot be found (a nested one) takes the commands of an empty menu name.
  manager.MergeMenuCommands(*nested, 0, false);
  EXPECT_EQ(nested->Shape(), (std::vector<std::string>{"40031:&Model", "-", "15006:Nameless"}));
  // No command asks for the menu "System", and with nothing to add, no separator is left behind
  // either.
  FakeMenu system;
  manager.MergeMenuCommands(system, 0, true);
  EXPECT_EQ(system.Shape(), std::vector<std::string>{});
}

TEST_F(AddinMenus, ContextMenusFollowTheirNameAndUseOddIds) {
  AddinManager& manager = AddinManager::Instance();
  // Merges twice into a fresh menu, so each expectation also checks that the second merge replaces
  // the first one's items.
  auto shape = [&](const std::string& name) {
    FakeMenu menu;
    menu.Add(100, "Own");
    manager.MergePopupCommands(menu, name);
    manager.MergePopupCommands(menu, name);
    return menu.Shape();
  };
  // The name gives a kind and the kind a bit. "&Run" has popup flags 1 and appears only here. Its
  // id is 15000 + 1, the odd one of its pair.
  EXPECT_EQ(shape("Problem"), (std::vector<std::string>{"100:Own", "-", "15001:&Run\tCtrl+R", "15005:Everywhere"}));
  EXPECT_EQ(shape("Label"), (std::vector<std::string>{"100:Own", "-", "15005:Everywhere"}));
  EXPECT_EQ(shape("Model"), (std::vector<std::string>{"100:Own", "-", "15003:Model only", "15005:Everywhere"}));
  // "Results" has view flags 8 = 1 << 3, the bit of kind 3, and appears in "Field" alone.
  // "Circuit" is kind 4, whose bit 16 only "Everywhere" has set.
  EXPECT_EQ(shape("Field"), (std::vector<std::string>{"100:Own", "-", "15005:Everywhere", "15009:Results"}));
  EXPECT_EQ(shape("Circuit"), (std::vector<std::string>{"100:Own", "-", "15005:Everywhere"}));
}

// Pure text functions, tested without the fixture as they need no settings or services.
TEST(AddinTexts, MenuNamesSkipMnemonicsAndMustEndTogether) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // An "&" is skipped wherever it stands, even at the end, so "&" equals the empty name. Case
  // counts, and a name that is only the beginning of the other does not match.
  for (const Case& c : std::vector<Case>{{"Tools", "&Tools", true},
                                         {"&Tools", "Too&ls", true},
                                         {"Tools&", "Tools", true},
                                         {"Tools", "tools", false},
                                         {"Tools", "Tool", false},
                                         {"T", "Tools", false},
                                         {"", "", true},
                                         {"", "&", true},
                                         {"", "Tools", false},
                                         {"Problem", "Problem", true}}) {
    // Compared both ways round, because a check for the end of only one of the names would pass in
    // one direction.
    EXPECT_EQ(MenuNamesEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(MenuNamesEqual(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
  // A backslash followed by "t" becomes a tab. There is no escape for the backslash itself: of two
  // before a "t", the first stays and the second makes the tab. A lone one at the end stays too.
  EXPECT_EQ(ExpandTabEscapes("a\\tb\\\\tc\\"), "a\tb\\\tc\\");
  EXPECT_EQ(MenuKind("Model"), 2);
  EXPECT_EQ(MenuKind("Label"), 1);
  EXPECT_EQ(MenuKind("Circuit"), 4);
  // Names are matched with their case: "model" is not "Model" (2) and falls to kind 3.
  EXPECT_EQ(MenuKind("model"), 3);
}

class FakeToolBar : public AddinToolBar {
public:
  // Id 0 marks a separator; its image is then -1 and its text empty.
  struct Button {
    unsigned id;
    int image;
    std::string text;
  };
  int ButtonCount() const override { return static_cast<int>(buttons.size()); }
  unsigned ButtonId(int i) const override { return buttons[size_t(i)].id; }
  bool IsSeparator(int i) const override { return buttons[size_t(i)].id == 0; }
  void RemoveButton(int i) override { buttons.erase(buttons.begin() + i); }
  void AppendSeparator() override { buttons.push_back({0, -1, {}}); }
  void AppendButton(unsigned id, int image, const std::string& text) override { buttons.push_back({id, image, text}); }
  void RecalcSize() override { ++recalcs; }
  std::vector<std::string> Shape() const {
    std::vector<std::string> out;
    for (const Button& b : buttons) out.push_back(b.id == 0 ? "-" : std::to_string(b.id) + "@" + std::to_string(b.image));
    return out;
  }
  std::vector<Button> buttons;
  int recalcs = 0;
};

TEST_F(AddinTest, ToolBarsGetTheButtonsOfTheirViewKind) {
  SettingsKey addin = Addin(SettingsScope::User, "bar", 1, "/bin/true", "Bar");
  // Writes all the values that decide about a button. Command k gets the id 15000 + 2k, so the
  // expected ids tell which command made which button.
  auto button = [&](int k, std::uint32_t viewFlags, std::uint32_t icon, std::uint32_t problemFlags) {
    SettingsKey c = Command(addin, "Command" + std::to_string(k), "B" + std::to_string(k));
    c.WriteDword("ShowInToolbar", 1);
    c.WriteDword("ViewFlags", viewFlags);
    c.WriteDword("ToolbarIconIndex", icon);
    c.WriteDword("ProblemFlags", problemFlags);
  };
  button(0, 0xFFFFFFFF, 3, 0xFFFFFFFF);  // main tool bar
  button(1, 4, 5, 2);                    // model frame's
  button(2, 2, 7, 2);                    // not a single kind of its own: main tool bar
  button(3, 0xFFFFFFFF, 1, 1);           // bit 1 of the problem flags clear: none
  Command(addin, "Command4", "No button");
  int appended = 0;
  AddinHostServices services;
  // Returns the index of the first add-in image in the strip. A button's image is this plus its
  // ToolbarIconIndex: 40 + 3 = 43 for B0.
  services.appendAddinImages = [&] {
    ++appended;
    return 40;
  };
  SetAddinHostServices(std::move(services));
  AddinManager& manager = AddinManager::Instance();

  FakeToolBar main;
  // The last two buttons are leftovers with ids from the add-in range. They must go, while the
  // program's own buttons and the separator between them stay.
  main.buttons = {{57600, 0, {}}, {0, -1, {}}, {57601, 1, {}}, {15040, 9, "old"}, {15002, 9, "old"}};
  manager.UpdateToolbar(main, kMainToolBar);
  // The second update must not add a second group or separator to what the first one made.
  manager.UpdateToolbar(main, kMainToolBar);
  EXPECT_EQ(main.Shape(), (std::vector<std::string>{"57600@0", "-", "57601@1", "-", "15000@43", "15004@47"}));
  EXPECT_EQ(main.buttons[4].text, "B0");
  EXPECT_EQ(main.recalcs, 2);
  FakeToolBar model;
  // An empty tool bar gets its button without a separator in front, as there is nothing to
  // separate it from.
  manager.UpdateToolbar(model, kModelToolBar);
  EXPECT_EQ(model.Shape(), (std::vector<std::string>{"15002@45"}));
  FakeToolBar other;
  // B0 has every view bit set and still does not go to a tool bar of another number.
  manager.UpdateToolbar(other, 1333);
  EXPECT_TRUE(other.buttons.empty());
  EXPECT_EQ(appended, 1);  // the image strip is appended once
}

TEST_F(AddinTest, LoadedStatesGoToTheListOfTheAddinElseToTheUsersOverride) {
  AddinRecord record;
  record.Server = "X.Addin";
  record.FriendlyName = "X";
  record.KeyName = "X.Addin";
  AddinCommand command;
  command.MenuText = "Run";
  record.Commands.push_back(command);
  const std::string overridePath = AddinsKeyPath(kLocalSettingsKey) + "\\X.Addin";
  // Opens read-only, so that looking does not create the key. A missing key and a missing value
  // both give nullopt.
  auto overrideValue = [&]() -> std::optional<std::uint32_t> {
    auto key = SettingsKey::Open(SettingsScope::User, overridePath, kv::base::Access::ReadOnly);
    return key ? key->ReadDword("LoadBehavior") : std::nullopt;
  };
  // A machine list that cannot be written (its folder is a file, whoever we are).
  std::ofstream(folder / "blocked") << "";
  setenv("XDG_CONFIG_DIRS", (folder / "blocked").c_str(), 1);
  record.RootKey = SettingsScope::Machine;
  record.Loaded = false;
  // With the fallback flag, the state of a machine add-in that cannot be written goes to the
  // user's override: the save succeeds, 0 is stored and no prompt appears.
  EXPECT_TRUE(record.Save(kWriteLoaded | kWriteLocalFallback));
  EXPECT_EQ(overrideValue(), 0u);
  EXPECT_TRUE(Asked().empty());
  EXPECT_FALSE(record.Save(kWriteLoaded));  // without the fallback the failure is reported
  EXPECT_EQ(Asked(), std::vector<std::string>{"The add-in settings could not be written."});
  // A record not yet saved goes to the user's list when the machine's cannot take it.
  AddinRecord fresh = record;
  // No RootKey means that the record belongs to no list yet. Save chooses one and notes it in the
  // record, so later saves go to the same place.
  fresh.RootKey.reset();
  fresh.KeyName = "Fresh";
  EXPECT_TRUE(fresh.Save(kWriteLoaded | kWriteIdentity | kWriteCommands));
  EXPECT_EQ(fresh.RootKey, SettingsScope::User);

  setenv("XDG_CONFIG_DIRS", (folder / "machine").c_str(), 1);
  if (!MachineWritable()) GTEST_SKIP() << "the machine settings need the superuser";
  record.Loaded = true;
  // The machine list has no key for this add-in yet, so the identity and the commands are written
  // as well; an entry without server or commands would be left out on loading.
  EXPECT_TRUE(record.Save(kWriteLoaded | kWriteIdentity | kWriteCommands | kWriteLocalFallback));
  EXPECT_EQ(overrideValue(), std::nullopt);  // the machine list holds the state now
  AddinManager& manager = AddinManager::Instance();
  ASSERT_EQ(Names(manager), (std::vector<std::string>{"X", "X"}));
  EXPECT_EQ(manager.Addins()[0].RootKey, SettingsScope::Machine);
  EXPECT_TRUE(manager.Addins()[0].Loaded);
  EXPECT_EQ(manager.Addins()[1].KeyName, "Fresh");
  // Without a description the commands are listed instead. Once one is set, as below, it takes
  // their place and the server line stays.
  EXPECT_EQ(manager.Addins()[1].Describe(), "Run (in the menu Tools)\r\nServer: X.Addin");
  manager.Addins()[1].Description = "Does X.";
  EXPECT_EQ(manager.Addins()[1].Describe(), "Does X.\r\nServer: X.Addin");
}

// The menu text is tidied as for a tool tip: no "&", no closing dots, the shortcut in brackets and
// no brackets for an empty one.
TEST_F(AddinTest, CommandsReadAsTheUserSeesThemInTheDescription) {
  struct Case {
    const char* menuText;  ///< as stored
    const char* shown;     ///< the command's line in the description
  };
  const Case cases[] = {
      {"Run", "Run (in the menu Tools)"},
      {"&Export...\\tCtrl+E", "Export (Ctrl+E) (in the menu Tools)"},
      {"Sa&ve all", "Save all (in the menu Tools)"},
      {"&Close\\t", "Close (in the menu Tools)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menuText);
    AddinRecord record;
    record.Server = "X.Addin";
    AddinCommand command;
    command.MenuText = c.menuText;
    command.InMenu = "Tools";
    record.Commands.push_back(command);
    EXPECT_EQ(record.Describe(), std::string(c.shown) + "\r\nServer: X.Addin");
  }
}

}  // namespace
}  // namespace kv::addins::testing

/*
 * Turns the text of one interface file into the File model and then checks that model, in two
 * passes. Parse runs a recursive-descent Parser straight over the characters, with no token list,
 * and fills library, interfaces and coclasses; it stops at the first block that fails. Check then
 * walks the model in declaration order, tests slots, names, uuids, parameters and defaults, goes
 * on after an error, and writes the dispatch ids into the members. Both append messages to the
 * caller's vector and succeed only if it is empty at the end, so messages left from earlier work
 * count as failure too.
 */
#include "platform/tools/kvidl/parser.h"

#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace kvidl {
namespace {

// Check compares names and uuids in this form to ignore case. The inner cast is needed because
// tolower is undefined for the negative values a plain char can hold.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Highest slot number an interface may use (slots and dispatch ids are 16-bit on the wire).
constexpr int kMaxSlot = 4095;

// Accepts the bare 8-4-4-4-12 form without braces: 32 hexadecimal digits in either case plus four
// dashes make 36 characters.
bool IsGuidText(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// Keeps references to the caller's text, file, error list and importer, so an instance must not
// outlive them. The reading position is pos_ and its line is line_; whatever moves pos_ over a
// newline must raise line_ too, which only Skip does. The loops that read raw characters therefore
// stop or fail at a newline.
class Parser {
public:
  Parser(const std::string& text, File& file, std::vector<std::string>& errors, const Importer& importer)
      : text_(text), file_(file), errors_(errors), importer_(importer) {}

  void Run() {
    try {
      RunBlocks();
    } catch (const Stop&) {
    }
  }

private:
  struct Stop {};

  void RunBlocks() {
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;  // byte-order mark
    while (true) {
      Skip();
      if (AtEnd()) break;
      const int line = line_;
      const std::string word = Word();
      if (word == "library") ParseLibrary();
      else if (word == "import") ParseImport(line);
      else if (word == "namespace") ParseNamespace(line);
      else if (word == "interface") ParseInterface(line);
      else if (word == "coclass") ParseCoclass(line);
      else {
        Error(line, "expected library, interface or coclass, found '" + word + "'");
        return;
      }
      // After a failed block pos_ stands somewhere inside it, and going on would produce follow-up
      // errors, so reading ends here.
      if (failed_) return;
    }
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  void Error(int line, const std::string& message) {
    errors_.push_back(file_.path + ":" + std::to_string(line) + ": error: " + message);
    failed_ = true;
  }
  [[noreturn]] void Fail(const std::string& message) {
    Error(line_, message);
    throw Stop{};
  }
  void Skip() {
    while (!AtEnd()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (!AtEnd() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }
  bool Peek(char c) {
    Skip();
    return !AtEnd() && text_[pos_] == c;
  }
  bool Accept(char c) {
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }
  void Expect(char c) {
    if (!Accept(c)) Fail(std::string("expected '") + c + "'");
  }
  // Looks ahead without consuming. The line is restored together with the position because TryWord
  // may have skipped newlines, which would otherwise be counted twice.
  std::string PeekWord() {
    const std::size_t save = pos_;
    const int saveLine = line_;
    std::string w = TryWord();
    pos_ = save;
    line_ = saveLine;
    return w;
  }
  std::string TryWord() {
    Skip();
    std::string w;
    while (!AtEnd() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
      w += text_[pos_++];
    return w;
  }
  std::string Word() {
    std::string w = TryWord();
    if (w.empty()) Fail("expected a name");
    return w;
  }
  void Keyword(const char* k) {
    if (Word() != k) Fail(std::string("expected '") + k + "'");
  }
  int Number() {
    Skip();
    std::string digits;
    while (!AtEnd() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) digits += text_[pos_++];
    // At most nine digits keeps the value at 999999999 or below, which fits a 32-bit int, so stoi
    // cannot throw for its range. A sign is not read here; the dispid attribute handles its own.
    if (digits.empty() || digits.size() > 9) Fail("expected a number");
    return std::stoi(digits);
  }
  std::string Uuid() {
    Keyword("uuid");
    Expect('(');
    Skip();
    std::string raw;
    while (!AtEnd() && text_[pos_] != ')' && text_[pos_] != '\n') raw += text_[pos_++];
    Expect(')');
    while (!raw.empty() && std::isspace(static_cast<unsigned char>(raw.back()))) raw.pop_back();
    if (!IsGuidText(raw)) Fail("'" + raw + "' is not a GUID");
    return raw;
  }
  std::string QuotedString() {
    Skip();
    if (AtEnd() || text_[pos_] != '"') Fail("expected a quoted text");
    ++pos_;
    std::string out;
    while (true) {
      if (AtEnd() || text_[pos_] == '\n') Fail("unterminated text");
      const char c = text_[pos_++];
      if (c == '"') break;
      if (c == '\\') {
        if (AtEnd()) Fail("unterminated text");
        const char e = text_[pos_++];
        if (e != '"' && e != '\\') Fail("unknown escape in text");
        out += e;
      } else {
        out += c;
      }
    }
    return out;
  }

  void ParseImport(int line) {
    try {
      const std::string path = QuotedString();
      Expect(';');
      if (!importer_) Fail("imports are not available here");
      if (!importer_(path, line, file_, errors_)) failed_ = true;
    } catch (const Stop&) {
    }
  }

  void ParseNamespace(int line) {
    try {
      if (!file_.cppNamespace.empty()) Fail("a second namespace line");
      std::string ns = Word();
      while (Accept(':')) {
        Expect(':');
        ns += "::" + Word();
      }
      Expect(';');
      file_.cppNamespace = ns;
    } catch (const Stop&) {
    }
    (void)line;
  }

  void ParseLibrary() {
    try {
      if (file_.library.present) Fail("a second library block");
      file_.library.present = true;
      file_.library.name = Word();
      file_.library.uuid = Uuid();
      Keyword("version");
      Expect('(');
      file_.library.major = Number();
      Expect('.');
      file_.library.minor = Number();
      Expect(')');
    } catch (const Stop&) {
    }
  }

  // Builds the interface in a local and moves it into file_ only after the closing brace, so a
  // block with an error leaves no half-read interface behind. The order in file_.interfaces
  // follows the text, which Check relies on to find a base declared earlier.
  void ParseInterface(int line) {
    try {
      Interface itf;
      itf.line = line;
      itf.name = Word();
      Expect(':');
      itf.base = Word();
      itf.uuid = Uuid();
      Keyword("slots");
      Expect('(');
      itf.firstSlot = Number();
      Expect(',');
      itf.lastSlot = Number();
      Expect(')');
      while (!Peek('{')) {
        const std::string attr = Word();
        if (attr == "errorinfo") {
          itf.errorInfo = true;
        } else if (attr == "dispids") {
          Expect('(');
          Keyword("explicit");
          Expect(')');
          itf.explicitDispids = true;
        } else {
          Fail("unknown interface attribute '" + attr + "'");
        }
      }
      Expect('{');
      while (!Accept('}')) {
        if (AtEnd()) Fail("missing '}'");
        // For a member in slot 7 PeekWord returns "7", since digits count as word characters, and
        // leaves it unread for ParseMember. A leading "reserved" can therefore not be confused
        // with a member.
        if (PeekWord() == "reserved") {
          Word();
          const int a = Number();
          Expect('.');
          Expect('.');
          const int b = Number();
          Expect(';');
          if (b < a) Fail("reserved range ends before it starts");
          itf.reserved.emplace_back(a, b);
          continue;
        }
        itf.members.push_back(ParseMember());
      }
      file_.interfaces.push_back(std::move(itf));
    } catch (const Stop&) {
    }
  }

  Member ParseMember() {
    Member m;
    m.line = line_;
    m.slot = Number();
    m.line = line_;
    const std::string kind = Word();
    if (kind == "method") m.kind = Kind::Method;
    else if (kind == "get") m.kind = Kind::Get;
    else if (kind == "put") m.kind = Kind::Put;
    else if (kind == "putref") m.kind = Kind::PutRef;
    else Fail("unknown member kind '" + kind + "'");
    m.name = Word();
    Expect('(');
    if (!Accept(')')) {
      do m.params.push_back(ParseParam());
      while (Accept(','));
      Expect(')');
    }
    while (!Accept(';')) {
      const std::string attr = Word();
      if (attr == "default") m.isDefault = true;
      else if (attr == "newenum") m.isNewEnum = true;
      else if (attr == "dispid") {
        Expect('(');
        Skip();
        bool negative = Accept('-');
        const int n = Number();
        m.dispid = negative ? -n : n;
        Expect(')');
      } else Fail("unknown member attribute '" + attr + "'");
    }
    return m;
  }

  // Returns the type and writes the details into p: the element type of an array and the interface
  // name of an object. For SAFEARRAY it calls itself once with inner set, so SAFEARRAY(IUnknown*)
  // yields Array with element Object and objectName IUnknown.
  Type ParseType(Param& p, bool inner) {
    const std::string t = Word();
    if (t == "short") return Type::Short;
    if (t == "long") return Type::Long;
    if (t == "hyper") return Type::Hyper;
    if (t == "float") return Type::Float;
    if (t == "double") return Type::Double;
    if (t == "VARIANT_BOOL") return Type::Bool;
    if (t == "BSTR") return Type::String;
    if (t == "VARIANT") return Type::Variant;
    if (t == "SAFEARRAY") {
      if (inner) Fail("an array of arrays");
      Expect('(');
      Param dummy;
      const Type element = ParseType(dummy, true);
      Expect(')');
      if (element == Type::Object) {
        if (dummy.objectName != "IUnknown" && dummy.objectName != "IDispatch")
          Fail("array elements must be IUnknown* or IDispatch*");
        p.objectName = dummy.objectName;
      }
      p.element = element;
      return Type::Array;
    }
    // Must come before the '*' test, or "HRESULT*" would be taken for an object. Any other word
    // followed by '*' counts as an interface; whether it exists is decided in Check, when later
    // declarations are known too.
    if (t == "HRESULT") Fail("HRESULT is a return type only");
    if (!Accept('*')) Fail("unknown type '" + t + "'");
    p.objectName = t;
    return Type::Object;
  }

  Param ParseParam() {
    Param p;
    p.line = line_;
    const std::string d = Word();
    if (d == "in") {
      // The comma expression consumes the second word only after the look-ahead has matched it:
      // "in out" becomes InOut, while in "in long x" the word long stays unread for ParseType.
      p.direction = PeekWord() == "out" ? (Word(), Direction::InOut) : Direction::In;
    } else if (d == "out") {
      p.direction = PeekWord() == "retval" ? (Word(), Direction::Retval) : Direction::Out;
    } else {
      Fail("expected in, out or 'out retval'");
    }
    while (true) {
      const std::string w = PeekWord();
      if (w == "optional") {
        Word();
        p.optional = true;
      } else if (w == "size_is") {
        Word();
        Expect('(');
        p.sizeIs = Word();
        Expect(')');
      } else {
        break;
      }
    }
    p.type = ParseType(p, false);
    p.name = Word();
    if (Accept('=')) {
      Skip();
      if (Peek('"')) {
        // QuotedString drops the quotes, so they are put back: Check recognises a text default by
        // its first character. An empty text is thus stored as two quotes and differs from having
        // no default.
        p.defaultLiteral = "\"" + QuotedString() + "\"";
      } else {
        std::string lit;
        while (!AtEnd() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' ||
                            text_[pos_] == '-' || text_[pos_] == '+'))
          lit += text_[pos_++];
        // Check reads the first character of the literal, so an empty one must not get through.
        // Whether the characters form a number is tested there, not here.
        if (lit.empty()) Fail("expected a default value");
        p.defaultLiteral = lit;
      }
    }
    return p;
  }

  void ParseCoclass(int line) {
    try {
      Coclass c;
      c.line = line;
      c.name = Word();
      c.uuid = Uuid();
      while (!Peek('{')) {
        const std::string attr = Word();
        if (attr == "progid") {
          Expect('(');
          c.progId = QuotedString();
          Expect(')');
        } else if (attr == "description") {
          Expect('(');
          c.description = QuotedString();
          Expect(')');
        } else if (attr == "programmable") {
          c.programmable = true;
        } else {
          Fail("unknown coclass attribute '" + attr + "'");
        }
      }
      Expect('{');
      while (!Accept('}')) {
        if (AtEnd()) Fail("missing '}'");
        std::string w = Word();
        const bool isDefault = w == "default";
        if (isDefault) w = Word();
        if (w != "interface") Fail("expected 'interface'");
        const std::string name = Word();
        Expect(';');
        if (isDefault) {
          if (!c.defaultInterface.empty()) Fail("two default interfaces");
          c.defaultInterface = name;
        }
        c.interfaces.push_back(name);
      }
      // Without a mark the first interface listed becomes the default; a coclass with an empty
      // body keeps an empty defaultInterface.
      if (c.defaultInterface.empty() && !c.interfaces.empty()) c.defaultInterface = c.interfaces.front();
      file_.coclasses.push_back(std::move(c));
    } catch (const Stop&) {
    }
  }

  const std::string& text_;
  File& file_;
  std::vector<std::string>& errors_;
  const Importer& importer_;
  std::size_t pos_ = 0;
  int line_ = 1;
  bool failed_ = false;
};

// A decimal number as C writes it: sign, digits with an optional point, optional exponent.
// Integers must fit in 64 bits; hexadecimal, "inf" and "nan" are refused.
bool IsNumberLiteral(const std::string& s) {
  // Digits on both sides of the point are counted together, so "5.", ".5" and "-0.5" pass while
  // "." and "-" fail.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  bool real = false;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) ++digits;
  if (i < s.size() && s[i] == '.') {
    real = true;
    for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    real = true;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) ++expDigits;
    if (expDigits == 0) return false;
  }
  // Anything left over, such as the x of 0x10 or the suffix of 5L, makes it no number. The
  // conversions that follow only test the range: 9223372036854775807 passes, and
  // 9223372036854775808 makes stoll throw.
  if (i != s.size()) return false;
  try {
    if (real) {
      const double d = std::stod(s);
      return std::isfinite(d);
    }
    (void)std::stoll(s, nullptr, 10);
  } catch (const std::exception&) {
    return false;  // out of range
  }
  return true;
}

// A name the generated C++ can use: an identifier that is no keyword and no generated member.
bool IsUsableName(const std::string& name) {
  static const std::set<std::string> kReserved = {
      "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
      "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval",
      "constexpr", "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype",
      "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern",
      "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new",
      "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected", "public",
      "register", "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
      "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true",
      "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile",
      "wchar_t", "while", "xor", "xor_eq",
      // members every generated interface has
      "iid", "BaseInterface", "kName", "Info"};
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
  return !kReserved.count(name);
}

}  // namespace

bool Parse(const std::string& text, File& file, std::vector<std::string>& errors, const Importer& importer) {
  Parser parser(text, file, errors, importer);
  parser.Run();
  return errors.empty();
}

// Run this once for a file, after Parse: it fills in dispid, and a second run would take those ids
// for explicit ones and report them in interfaces without dispids(explicit). The interfaces vector
// must not grow meanwhile, because declared holds pointers into it.
bool Check(File& file, std::vector<std::string>& errors) {
  const auto error = [&](int line, const std::string& message) {
    errors.push_back(file.path + ":" + std::to_string(line) + ": error: " + message);
  };
  const auto checkName = [&](int line, const std::string& what, const std::string& name) {
    if (!IsUsableName(name)) error(line, what + " name '" + name + "' cannot be used (a digit first, a C++ keyword or a generated member)");
  };
  if (file.library.present) checkName(1, "library", file.library.name);
  for (const Coclass& c : file.coclasses) checkName(c.line, "coclass", c.name);
  std::map<std::string, const Interface*> declared;  // lower-case name
  std::set<std::string> uuids;
  for (Interface& itf : file.interfaces) {
    // Imported interfaces are not checked and get no dispatch ids here; they only make their
    // names, slots and uuids known to the interfaces after them. If a name is imported twice, the
    // first entry stays.
    if (itf.imported) {
      if (!declared.count(Lower(itf.name))) declared[Lower(itf.name)] = &itf;
      uuids.insert(Lower(itf.uuid));
      continue;
    }
    checkName(itf.line, "interface", itf.name);
    for (const Member& m : itf.members) {
      checkName(m.line, "member", m.name);
      if (m.kind == Kind::Method && m.name == itf.name)
        error(m.line, itf.name + ": a method cannot have the name of its interface");
      for (const Param& p : m.params) checkName(p.line, "parameter", p.name);
    }
    const bool duplicate = declared.count(Lower(itf.name)) || itf.name == "IUnknown" || itf.name == "IDispatch";
    if (duplicate) error(itf.line, "interface " + itf.name + " declared twice");
    if (!uuids.insert(Lower(itf.uuid)).second) error(itf.line, "uuid of " + itf.name + " used twice");
    // IUnknown has three functions in slots 0 to 2 and IDispatch adds four in 3 to 6, hence 3 and
    // 7. On another base the numbers go on: if it ends at slot 11, this interface starts at 12.
    // Zero means the base is unknown, which is reported already, and turns off the start test.
    int expectedFirst = 0;
    if (itf.base == "IUnknown") expectedFirst = 3;
    else if (itf.base == "IDispatch") expectedFirst = 7;
    else if (auto it = declared.find(Lower(itf.base)); it != declared.end()) expectedFirst = it->second->lastSlot + 1;
    else error(itf.line, "base " + itf.base + " of " + itf.name + " is not declared before it");
    if (expectedFirst && itf.firstSlot != expectedFirst)
      error(itf.line, itf.name + ": own slots must start at " + std::to_string(expectedFirst));
    // Ending one below the start is allowed and means no own slots: slots(7, 6) on IDispatch is an
    // empty interface, and one derived from it starts at 7 again.
    if (itf.lastSlot < itf.firstSlot - 1) error(itf.line, itf.name + ": slot range ends before it starts");
    // Leaving here keeps the slot loops below short; without it a range up to 999999999 would be
    // walked slot by slot.
    if (itf.lastSlot > kMaxSlot) {
      error(itf.line, itf.name + ": slots beyond " + std::to_string(kMaxSlot));
      continue;
    }

    // Slot coverage: every slot once, by a member or a reserved range.
    std::map<int, int> owner;  // slot -> line
    const auto claim = [&](int slot, int line) {
      if (slot < itf.firstSlot || slot > itf.lastSlot) {
        error(line, itf.name + ": slot " + std::to_string(slot) + " outside slots(" + std::to_string(itf.firstSlot) +
                        ", " + std::to_string(itf.lastSlot) + ")");
        return;
      }
      if (!owner.emplace(slot, line).second) error(line, itf.name + ": slot " + std::to_string(slot) + " used twice");
    };
    for (const Member& m : itf.members) claim(m.slot, m.line);
    for (const auto& [a, b] : itf.reserved) {
      // The range is tested as a whole before the loop, which gives one message instead of one for
      // each slot and bounds the loop by the interface's own slots.
      if (a < itf.firstSlot || b > itf.lastSlot) {
        error(itf.line, itf.name + ": reserved " + std::to_string(a) + ".." + std::to_string(b) + " outside slots(" +
                            std::to_string(itf.firstSlot) + ", " + std::to_string(itf.lastSlot) + ")");
        continue;
      }
      for (int s = a; s <= b; ++s) claim(s, itf.line);
    }
    for (int s = itf.firstSlot; s <= itf.lastSlot; ++s)
      if (!owner.count(s)) error(itf.line, itf.name + ": slot " + std::to_string(s) + " is neither a member nor reserved");

    // Names: one spelling per property; a name of two different members is refused, ignoring case.
    std::map<std::string, std::vector<const Member*>> byName;
    for (const Member& m : itf.members) byName[Lower(m.name)].push_back(&m);
    // A set of names, so a get and a put of one property that are both marked default count once;
    // newEnums counts members instead.
    std::set<std::string> defaults;
    int newEnums = 0;
    for (const auto& [lower, list] : byName) {
      std::set<Kind> kinds;
      for (const Member* m : list) {
        if (m->name != list.front()->name)
          error(m->line, itf.name + ": member name " + m->name + " differs from " + list.front()->name + " only in case");
        // A get, a put and a putref may share a name, one of each. A method shares its name with
        // nothing, whichever of the two comes first in the list.
        if (!kinds.insert(m->kind).second || (m->kind == Kind::Method && list.size() > 1) ||
            (m->kind != Kind::Method && kinds.count(Kind::Method)))
          error(m->line, itf.name + ": duplicate member name " + m->name);
        if (m->isDefault) defaults.insert(lower);
        if (m->isNewEnum) ++newEnums;
      }
    }
    // Names of the declared bases count too.
    // Bounded: a chain of declared bases is never longer than the interfaces of the file.
    std::size_t depth = 0;
    // Walks up the declared bases and ends at a name that is not declared. itf itself enters
    // declared only at the end of its round, so the walk sees the interfaces before it. Since the
    // condition has tested the name, operator[] below finds an existing entry and adds none.
    for (std::string b = itf.base; declared.count(Lower(b)) && depth++ <= file.interfaces.size();) {
      const Interface* base = declared[Lower(b)];
      for (const Member& m : itf.members)
        for (const Member& bm : base->members)
          if (Lower(m.name) == Lower(bm.name)) error(m.line, itf.name + ": member " + m.name + " hides " + base->name + "." + bm.name);
      b = base->base;
    }
    if (defaults.size() > 1) error(itf.line, itf.name + ": more than one default member");
    if (newEnums > 1) error(itf.line, itf.name + ": more than one newenum member");

    // Dispatch ids.
    std::map<int, std::string> ids;  // id -> lower name
    for (Member& m : itf.members) {
      if (itf.explicitDispids && !m.dispid) error(m.line, itf.name + "." + m.name + ": dispid(n) required by dispids(explicit)");
      if (!itf.explicitDispids && m.dispid) error(m.line, itf.name + "." + m.name + ": dispid(n) needs dispids(explicit)");
    }
    for (const auto& [lower, list] : byName) {
      int id = 0;
      if (itf.explicitDispids) {
        id = list.front()->dispid.value_or(0);
        for (const Member* m : list)
          if (m->dispid.value_or(0) != id) error(m->line, itf.name + ": get and put of " + m->name + " must share one dispid");
      } else {
        const Member* getter = nullptr;
        for (const Member* m : list)
          if (m->kind == Kind::Get || m->kind == Kind::Method) getter = m;
        // Without explicit ids the slot of the getter or method serves as id: get Name in slot 9
        // and put Name in slot 10 both get 9. With putters only, the lowest slot is used, so put
        // in 12 and putref in 11 give 11.
        id = getter ? getter->slot : list.front()->slot;
        for (const Member* m : list)
          if (!getter && m->slot < id) id = m->slot;
        // byName holds const pointers, but they point into the non-const file, so writing through
        // them is defined. This is the one place where Check changes the model.
        for (const Member* m : list) const_cast<Member*>(m)->dispid = id;
      }
      if (auto [it, fresh] = ids.emplace(id, lower); !fresh)
        error(list.front()->line, itf.name + ": dispid " + std::to_string(id) + " used by two members");
    }

    // Parameters.
    for (const Member& m : itf.members) {
      std::set<std::string> names;
      for (std::size_t i = 0; i < m.params.size(); ++i) {
        const Param& p = m.params[i];
        if (!names.insert(Lower(p.name)).second) error(p.line, m.name + ": parameter " + p.name + " twice");
        if (p.direction == Direction::Retval && i + 1 != m.params.size())
          error(p.line, m.name + ": 'out retval' must be the last parameter");
        if (p.type == Type::Object && p.objectName != "IUnknown" && p.objectName != "IDispatch") {
          bool known = false;
          // Searches the whole file with exact spelling, so a parameter may name an interface
          // declared further down or the one it belongs to; a base must come earlier.
          for (const Interface& other : file.interfaces) known = known || other.name == p.objectName;
          if (!known) error(p.line, m.name + ": unknown interface " + p.objectName);
        }
        if (p.optional && p.direction != Direction::In) error(p.line, m.name + ": only in-parameters may be optional");
        // A VARIANT can itself express a missing argument; the other types need a value to pass.
        if (p.optional && !p.defaultLiteral && p.type != Type::Variant)
          error(p.line, m.name + ": optional " + p.name + " without a default must be a VARIANT");
        if (p.defaultLiteral && !p.optional) error(p.line, m.name + ": a default needs 'optional'");
        if (p.defaultLiteral) {
          const std::string& lit = *p.defaultLiteral;
          const bool text = lit.front() == '"';
          const bool boolean = lit == "true" || lit == "false";
          const bool number = IsNumberLiteral(lit);
          // The form of the literal decides: a text suits BSTR and VARIANT, true and false suit
          // VARIANT_BOOL and VARIANT, and a number suits what is not a BSTR, array or object. So
          // "5" in quotes is refused for a long, and a bare word such as abc is refused everywhere
          // because it has none of the three forms.
          const bool fits = text ? (p.type == Type::String || p.type == Type::Variant)
                            : boolean ? (p.type == Type::Bool || p.type == Type::Variant)
                            : number && p.type != Type::String && p.type != Type::Array && p.type != Type::Object;
          if (!fits) error(p.line, m.name + ": default " + lit + " does not suit " + p.name);
        }
        if (p.direction == Direction::InOut && (p.type == Type::Array || p.type == Type::Object))
          error(p.line, m.name + ": in-out arrays and objects are not supported");
        if (!p.sizeIs.empty() && (p.direction != Direction::Out || p.type != Type::Variant))
          error(p.line, m.name + ": size_is applies to an out VARIANT array");
      }
      // Index parameters, if there are any, come before the result of a getter and before the new
      // value of a putter, so in both cases the last parameter is the one tested.
      if (m.kind == Kind::Get && (m.params.empty() || m.params.back().direction != Direction::Retval))
        error(m.line, itf.name + ".get " + m.name + ": a getter ends with an 'out retval' parameter");
      if ((m.kind == Kind::Put || m.kind == Kind::PutRef) &&
          (m.params.empty() || m.params.back().direction != Direction::In))
        error(m.line, itf.name + ".put " + m.name + ": a putter ends with an in-parameter");
    }
    // A second declaration keeps the first one as the meaning of the name.
    if (!duplicate) declared[Lower(itf.name)] = &itf;
  }
  // Runs after the interface loop, so a coclass may be written before the interfaces it lists. Its
  // uuid goes into the same set and must differ from those of the interfaces, imported ones
  // included.
  for (const Coclass& c : file.coclasses) {
    if (!uuids.insert(Lower(c.uuid)).second) error(c.line, "uuid of coclass " + c.name + " used twice");
    for (const std::string& i : c.interfaces)
      if (!declared.count(Lower(i)) && i != "IDispatch" && i != "IUnknown")
        error(c.line, "coclass " + c.name + ": unknown interface " + i);
  }
  return errors.empty();
}

}  // namespace kvidl

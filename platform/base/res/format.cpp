/*
 * Turns a format text and a list of typed arguments into a string. The text is first parsed into
 * pieces, and Formatter appends them in order: printf conversions take arguments through a running
 * index, while positional inserts address theirs directly and leave that index alone. The
 * argument's kind is checked before a printf spec, rebuilt from the parsed fields, reaches
 * snprintf, because snprintf itself trusts the spec. ArgsMatchSignature stands apart: it compares
 * arguments with a recorded signature and formats nothing.
 */
#include "platform/base/res/format.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "platform/base/res/format_spec.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"

namespace kv::base {
namespace {

// printf under the C locale whatever the process locale is (Qt sets the user's).
class CLocaleScope {
public:
  // The locale object is created once, on first use, and shared by later scopes. uselocale
  // switches the calling thread only, so other threads keep their locale. If newlocale fails,
  // previous_ stays null and the destructor has nothing to restore.
  CLocaleScope() {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale) previous_ = uselocale(cLocale);
  }
  ~CLocaleScope() {
    if (previous_) uselocale(previous_);
  }
  // A copy would restore the previous locale a second time, possibly in the middle of another
  // scope.
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

// V must be the exact type the spec's conversion and length modifier name, since the value goes
// through C varargs. snprintf returns the full length without the terminator, so the first call
// both formats short results and measures long ones: 127 characters fit the buffer, 128 take the
// second pass.
template <typename V>
void AppendPrintf(std::string& out, const std::string& spec, V value) {
  char small[128];
  const int needed = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (needed < 0) return;
  if (static_cast<size_t>(needed) < sizeof small) {
    out.append(small, static_cast<size_t>(needed));
    return;
  }
  // One byte more than needed for the terminator, which is then left out of the append.
  std::string big(static_cast<size_t>(needed) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  out.append(big.data(), static_cast<size_t>(needed));
}

// Keeps the low bytes of a sign-extended value: -1 with 4 bytes becomes 0xFFFFFFFF. Eight bytes
// must return early, because shifting a 64-bit value by 64 is undefined.
std::uint64_t MaskToBytes(std::uint64_t value, unsigned bytes) {
  return bytes >= 8 ? value : value & ((std::uint64_t{1} << (8 * bytes)) - 1);
}

// Formats one text per object, as next_ is not reset between runs. It keeps only a view of where
// and a reference to args, so both must outlive it.
class Formatter {
public:
  Formatter(std::string_view where, const FormatArgs& args) : where_(where), args_(args) {}

  std::string Run(std::string_view text) {
    const ParsedFormat parsed = ParseFormat(text);
    // A parse error does not stop the output: the broken conversion is already a literal piece,
    // and the rest is formatted as usual.
    if (!parsed.error.empty()) Trace("format text: " + parsed.error);
    // Must span the whole loop, so that floating-point numbers get a '.' as decimal point in each
    // piece.
    CLocaleScope cLocale;
    std::string out;
    for (const FormatPiece& piece : parsed.pieces) {
      switch (piece.type) {
        case FormatPiece::Type::Literal: out.append(piece.literal); break;
        case FormatPiece::Type::Percent: out.push_back('%'); break;
        case FormatPiece::Type::Positional: AppendPositional(out, piece.position); break;
        case FormatPiece::Type::Printf: AppendConversion(out, piece); break;
      }
    }
    return out;
  }

private:
  void Trace(const std::string& what) { TraceLine(std::string(where_) + ": " + what); }

  // Hands out the next printf argument, or null after a trace line. The index advances even when
  // the argument is missing, so later messages keep counting: with one argument given, the second
  // and third %d report arguments 2 and 3.
  const FormatArg* Next(const FormatPiece& piece) {
    if (next_ >= args_.size()) {
      Trace(std::string("no argument for %") + piece.conversion + " (argument " +
            std::to_string(next_ + 1) + ", " + std::to_string(args_.size()) + " given)");
      ++next_;
      return nullptr;
    }
    return &args_[next_++];
  }

  void AppendPositional(std::string& out, int position) {
    if (position < 1 || static_cast<size_t>(position) > args_.size()) {
      Trace("no argument for %" + std::to_string(position) + " (" + std::to_string(args_.size()) + " given)");
      out.push_back('?');
      return;
    }
    // Positions count from 1, so %1 reads args_[0]; the same insert may occur repeatedly.
    const FormatArg& arg = args_[static_cast<size_t>(position - 1)];
    switch (arg.GetKind()) {
      case FormatArg::Kind::String: out += arg.Text(); break;
      case FormatArg::Kind::Character: out.push_back(arg.Character()); break;
      case FormatArg::Kind::Signed: out += std::to_string(arg.Signed()); break;
      case FormatArg::Kind::Unsigned: out += std::to_string(arg.Unsigned()); break;
      // %g gives six significant digits: 1234567.0 prints as 1.23457e+06.
      case FormatArg::Kind::Floating: AppendPrintf(out, "%g", arg.Floating()); break;
    }
  }

  // Reads a * field; false (after tracing) when its argument is missing or not an integer.
  bool StarValue(const FormatPiece& piece, int& value) {
    const FormatArg* arg = Next(piece);
    if (!arg) return false;
    if (!arg->IsInteger()) {
      Trace(std::string("* of %") + piece.conversion + " given " + arg->KindName());
      return false;
    }
    // Unsigned values are cut to 2^30 before the cast, since one above the signed range would turn
    // negative and be taken for left alignment. The clamp below then limits both kinds, so 5000
    // becomes 1024.
    const long long v = arg->GetKind() == FormatArg::Kind::Signed
                            ? static_cast<long long>(arg->Signed())
                            : static_cast<long long>(arg->Unsigned() > 1u << 30 ? 1u << 30 : arg->Unsigned());
    value = static_cast<int>(v < -kMaxFormatField ? -kMaxFormatField : v > kMaxFormatField ? kMaxFormatField : v);
    return true;
  }

  // Takes arguments in C's order: width, precision, then the value. "%*.*f" with 8, 2 and 3.14159
  // builds "%8.2f" and prints 3.14 after four spaces.
  void AppendConversion(std::string& out, const FormatPiece& piece) {
    std::string flags = piece.flags;
    int width = piece.width;
    int precision = piece.precision;
    bool ok = true;
    if (piece.widthFromArgument) {
      ok = StarValue(piece, width) && ok;
      // As in C, a negative width from an argument means left alignment: -6 becomes the '-' flag
      // and width 6. A failed StarValue leaves width at -1 and passes here too, but ok is then
      // false and no spec is built.
      if (width < 0) {
        flags.push_back('-');
        width = -width;
      }
    }
    if (piece.precisionFromArgument) {
      // StarValue stands left of && so that it runs, and consumes its argument, even when the
      // width has already failed.
      ok = StarValue(piece, precision) && ok;
      if (precision < 0) precision = -1;
    }
    // Fetched before ok is tested, so a bad * field still uses up its value and the following
    // conversions stay aligned with their arguments.
    const FormatArg* arg = Next(piece);
    if (!ok || !arg) {
      out.push_back('?');
      return;
    }
    const ArgKind wanted = KindOfConversion(piece.conversion);
    // Integers and characters stand in for each other, but there is no conversion to or from
    // floating point or strings: %f given the integer 3 prints "?".
    const bool fits = (wanted == ArgKind::Integer && (arg->IsInteger() || arg->GetKind() == FormatArg::Kind::Character)) ||
                      (wanted == ArgKind::Character && (arg->IsInteger() || arg->GetKind() == FormatArg::Kind::Character)) ||
                      (wanted == ArgKind::Floating && arg->GetKind() == FormatArg::Kind::Floating) ||
                      (wanted == ArgKind::String && arg->GetKind() == FormatArg::Kind::String);
    if (!fits) {
      // Next has already advanced next_, so it now equals the 1-based number of this argument.
      Trace(std::string("%") + piece.conversion + " given " + arg->KindName() + " (argument " +
            std::to_string(next_) + ")");
      out.push_back('?');
      return;
    }
    // The parser drops length modifiers, and the code below adds the one that matches the type
    // passed. "%-5ld" becomes "%-5" here and "%-5lld" for a signed argument.
    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    switch (wanted) {
      // %s ends at the first NUL inside the text, whereas a positional insert copies the whole
      // string.
      case ArgKind::String: AppendPrintf(out, spec + "s", arg->Text().c_str()); break;
      case ArgKind::Floating: AppendPrintf(out, spec + piece.conversion, arg->Floating()); break;
      case ArgKind::Character: {
        // Narrowing keeps the low byte, so the integer 321 prints as 'A' (65). It is passed as
        // int, the type %c expects from varargs.
        unsigned char c = 0;
        if (arg->GetKind() == FormatArg::Kind::Character) {
          c = static_cast<unsigned char>(arg->Character());
        } else if (arg->GetKind() == FormatArg::Kind::Signed) {
          c = static_cast<unsigned char>(arg->Signed());
        } else {
          c = static_cast<unsigned char>(arg->Unsigned());
        }
        AppendPrintf(out, spec + "c", static_cast<int>(c));
        break;
      }
      case ArgKind::Integer: AppendInteger(out, spec, piece.conversion, *arg); break;
    }
  }

  // Widens each argument to 64 bits, so the single modifier "ll" serves integers of every size.
  static void AppendInteger(std::string& out, const std::string& spec, char conversion, const FormatArg& arg) {
    const bool signedConversion = conversion == 'd' || conversion == 'i';
    if (arg.GetKind() == FormatArg::Kind::Character) {
      AppendPrintf(out, spec + "ll" + conversion, static_cast<long long>(arg.Character()));
    } else if (signedConversion) {
      // An unsigned value keeps its value rather than being reinterpreted as negative.
      if (arg.GetKind() == FormatArg::Kind::Signed) {
        AppendPrintf(out, spec + "lld", static_cast<long long>(arg.Signed()));
      } else {
        AppendPrintf(out, spec + "llu", static_cast<unsigned long long>(arg.Unsigned()));
      }
    } else {
      // Negative values print as the two's complement of their own type's width, as in C.
      const std::uint64_t value = arg.GetKind() == FormatArg::Kind::Signed
                                      ? MaskToBytes(static_cast<std::uint64_t>(arg.Signed()), arg.Bytes())
                                      : arg.Unsigned();
      // The mask matters here: an int of -1 prints as ffffffff with %x, not as sixteen f's.
      AppendPrintf(out, spec + "ll" + conversion, static_cast<unsigned long long>(value));
    }
  }

  std::string_view where_;
  const FormatArgs& args_;
  // Index of the next printf argument, advanced only by Next and shared by * fields and values.
  size_t next_ = 0;
};

}  // namespace

// The wording completes "given ..." in the trace lines. Both signednesses read the same because
// either fits an integer conversion.
const char* FormatArg::KindName() const {
  switch (kind_) {
    case Kind::Signed:
    case Kind::Unsigned: return "an integer";
    case Kind::Floating: return "a floating-point number";
    case Kind::String: return "a string";
    case Kind::Character: return "a character";
  }
  return "?";
}

std::string FormatResStringArgs(unsigned id, const FormatArgs& args) {
  const ResString* entry = FindResString(id);
  if (!entry) {
    TraceLine("resource string " + std::to_string(id) + " is missing");
    return {};
  }
  // Needs to be a named local: Formatter stores a view of it and uses it throughout Run.
  const std::string where = "resource string " + std::to_string(id);
  return Formatter(where, args).Run(entry->text);
}

std::string FormatLiteralArgs(FormatLiteral format, const FormatArgs& args) {
  return Formatter("format literal", args).Run(format.Text());
}

// Splits a signature such as "is%3" into the kinds "is" and the highest position 3. That one needs
// exactly three arguments: an integer or character, a string, and a third of whatever kind, since
// positional inserts accept all kinds.
bool ArgsMatchSignature(std::string_view signature, const FormatArgs& args) {
  size_t positional = 0;
  const size_t mark = signature.find('%');
  std::string_view kinds = signature.substr(0, mark);
  if (mark != std::string_view::npos) {
    positional = static_cast<size_t>(std::atoi(std::string(signature.substr(mark + 1)).c_str()));
  }
  // The larger count, not the sum, because both forms draw on the same argument list.
  const size_t expected = kinds.size() > positional ? kinds.size() : positional;
  if (args.size() != expected) return false;
  for (size_t i = 0; i < kinds.size(); ++i) {
    const FormatArg& arg = args[i];
    // Must stay in step with the fits test in AppendConversion, or a signature could pass
    // arguments that then print as "?".
    const bool integerLike = arg.IsInteger() || arg.GetKind() == FormatArg::Kind::Character;
    switch (kinds[i]) {
      case 'i':
      case 'c':
        if (!integerLike) return false;
        break;
      case 'f':
        if (arg.GetKind() != FormatArg::Kind::Floating) return false;
        break;
      case 's':
        if (arg.GetKind() != FormatArg::Kind::String) return false;
        break;
      default: return false;
    }
  }
  return true;
}

}  // namespace kv::base

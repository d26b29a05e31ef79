#include "platform/base/res/format_spec.h"

#include <cctype>
#include <cstring>

namespace kv::base {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsConversion(char c) { return c != 0 && std::strchr("diuoxXcsfFeEgGaA", c) != nullptr; }

// Reads a run of digits at text[i]; false when the value exceeds the field limit.
bool ReadNumber(std::string_view text, size_t& i, int& value) {
  value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    value = value * 10 + (text[i] - '0');
    if (value > kMaxFormatField) return false;
    ++i;
  }
  return true;
}

// Parses a printf conversion starting after '%' at text[start]; on success sets piece and the
// index behind it. why is set when the text is recognisably a broken conversion.
bool ParsePrintf(std::string_view text, size_t start, FormatPiece& piece, size_t& end,
                 std::string& why) {
  size_t i = start;
  piece = FormatPiece{};
  piece.type = FormatPiece::Type::Printf;
  while (i < text.size() && std::strchr("-+ #0", text[i]) != nullptr && text[i] != 0) {
    piece.flags.push_back(text[i]);
    ++i;
  }
  if (i < text.size() && text[i] == '*') {
    piece.widthFromArgument = true;
    ++i;
  } else if (i < text.size() && IsDigit(text[i])) {
    if (!ReadNumber(text, i, piece.width)) {
      why = "field width too large";
      return false;
    }
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (i < text.size() && text[i] == '*') {
      piece.precisionFromArgument = true;
      ++i;
    } else if (!ReadNumber(text, i, piece.precision)) {
      why = "precision too large";
      return false;
    }
  }
  // Length modifiers carry no meaning here: every argument knows its own type.
  if (text.substr(i, 3) == "I64" || text.substr(i, 3) == "I32") {
    i += 3;
  } else if (text.substr(i, 2) == "hh" || text.substr(i, 2) == "ll") {
    i += 2;
  } else if (i < text.size() && std::strchr("hlLzjtqI", text[i]) != nullptr && text[i] != 0) {
    ++i;
  }
  // A '%' that no letter follows is a plain percent sign ("THD, %"); a letter that is not
  // a conversion is a mistake ("%y", "%n").
  if (i >= text.size() || !std::isalpha(static_cast<unsigned char>(text[i]))) return false;
  if (!IsConversion(text[i])) {
    why = std::string("unknown conversion letter '") + text[i] + "'";
    return false;
  }
  piece.conversion = text[i];
  end = i + 1;
  return true;
}

}  // namespace

ArgKind KindOfConversion(char conversion) {
  switch (conversion) {
    case 's': return ArgKind::String;
    case 'c': return ArgKind::Character;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
      return ArgKind::Floating;
    default: return ArgKind::Integer;
  }
}

ParsedFormat ParseFormat(std::string_view text) {
  ParsedFormat result;
  size_t literalStart = 0;
  size_t i = 0;
  auto flushLiteral = [&](size_t upTo) {
    if (upTo > literalStart) {
      FormatPiece piece;
      piece.literal = text.substr(literalStart, upTo - literalStart);
      result.pieces.push_back(piece);
    }
  };
  while (i < text.size()) {
    if (text[i] != '%') {
      ++i;
      continue;
    }
    flushLiteral(i);
    const size_t percent = i;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      FormatPiece piece;
      piece.type = FormatPiece::Type::Percent;
      result.pieces.push_back(piece);
      i += 2;
      literalStart = i;
      continue;
    }
    FormatPiece piece;
    size_t end = 0;
    std::string why;
    if (ParsePrintf(text, i + 1, piece, end, why)) {
      result.pieces.push_back(piece);
      i = end;
      literalStart = i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
        (i + 2 >= text.size() || !IsDigit(text[i + 2]))) {
      FormatPiece positional;
      positional.type = FormatPiece::Type::Positional;
      positional.position = text[i + 1] - '0';
      result.pieces.push_back(positional);
      i += 2;
      literalStart = i;
      continue;
    }
    if (!why.empty() && result.error.empty()) {
      result.error = "bad conversion at offset " + std::to_string(percent) + ": " + why;
    }
    // Kept as literal text so the rest still parses.
    literalStart = percent;
    ++i;
  }
  flushLiteral(text.size());
  return result;
}

std::string FormatSignature(const ParsedFormat& parsed) {
  std::string signature;
  int highestPosition = 0;
  for (const FormatPiece& piece : parsed.pieces) {
    if (piece.type == FormatPiece::Type::Printf) {
      if (piece.widthFromArgument) signature.push_back(static_cast<char>(ArgKind::Integer));
      if (piece.precisionFromArgument) signature.push_back(static_cast<char>(ArgKind::Integer));
      signature.push_back(static_cast<char>(KindOfConversion(piece.conversion)));
    } else if (piece.type == FormatPiece::Type::Positional) {
      if (piece.position > highestPosition) highestPosition = piece.position;
    }
  }
  if (highestPosition > 0) signature += "%" + std::to_string(highestPosition);
  return signature;
}

}  // namespace kv::base

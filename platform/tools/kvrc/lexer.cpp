/*
 * Splits the text of a table into words, numbers, quoted texts and line ends for a reader that
 * works line by line. One loop picks the kind of token from its first character and moves a shared
 * index over it. After an error the rest of the line is dropped but its newline is kept, so line
 * numbers stay right, the EndOfLine token still appears and later lines are read as well. Tokens
 * found earlier on a faulty line stay in the result, so the caller must consult the diagnostics.
 */
#include "lexer.h"

#include <cctype>

#include "tables.h"

namespace kvrc {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Point and dash belong to words, so a name like a-b.c is one token. A leading dash makes a Word
// too: -5 is not a Number, because that branch needs a digit first.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-'; }

}  // namespace

std::vector<Token> Tokenize(const std::string& file, const std::string& content, Diagnostics& diagnostics) {
  std::vector<Token> tokens;
  int line = 1;
  // A byte-order mark some editors write is not part of the table.
  size_t i = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const size_t n = content.size();
  auto skipToLineEnd = [&] {
    while (i < n && content[i] != '\n') ++i;
  };
  while (i < n) {
    const char c = content[i];
    if (c == '\n') {
      tokens.push_back({Token::Type::EndOfLine, {}, 0, line});
      ++line;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      skipToLineEnd();
    } else if (c == '"') {
      Token token{Token::Type::Text, {}, 0, line};
      ++i;
      bool closed = false;
      bool bad = false;
      while (i < n && content[i] != '\n') {
        const char d = content[i];
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        if (d != '\\') {
          token.text.push_back(d);
          ++i;
          continue;
        }
        // Tested before the escape is read, so that the newline is not swallowed as the escaped
        // character and still ends the line in the main loop.
        if (i + 1 >= n || content[i + 1] == '\n') {
          diagnostics.Error(file, line, "a backslash ends the line inside a text");
          bad = true;
          ++i;
          break;
        }
        const char e = content[i + 1];
        i += 2;
        switch (e) {
          case 'n': token.text.push_back('\n'); break;
          case 't': token.text.push_back('\t'); break;
          case 'r': token.text.push_back('\r'); break;
          case '\\': token.text.push_back('\\'); break;
          case '"': token.text.push_back('"'); break;
          case '\'': token.text.push_back('\''); break;
          case 'x': {
            // Exactly two digits are taken: \x41 gives 4 * 16 + 1 = 65, and in \x412 the 2 is an
            // ordinary character. At the end of the content -1 stands for the missing digit.
            const int high = i < n ? HexValue(content[i]) : -1;
            const int low = i + 1 < n ? HexValue(content[i + 1]) : -1;
            if (high < 0 || low < 0) {
              diagnostics.Error(file, line, "\\x needs two hexadecimal digits");
              bad = true;
            } else if (high == 0 && low == 0) {
              diagnostics.Error(file, line, "\\x00: a text cannot hold a zero byte");
              bad = true;
            } else {
              token.text.push_back(static_cast<char>(high * 16 + low));
              i += 2;
            }
            break;
          }
          default:
            diagnostics.Error(file, line, std::string("unknown escape \\") + e);
            bad = true;
        }
        if (bad) break;
      }
      if (!bad && !closed) {
        diagnostics.Error(file, line, "text not closed by '\"' before the end of the line");
        bad = true;
      }
      if (bad) {
        skipToLineEnd();
        continue;
      }
      tokens.push_back(std::move(token));
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      Token token{Token::Type::Number, {}, 0, line};
      // The whole run of word characters is taken first, so 12ab is one bad number and not 12
      // followed by a word. A bare 0x is too short to count as hexadecimal and fails at the x.
      const size_t start = i;
      while (i < n && IsWordChar(content[i])) ++i;
      token.text = content.substr(start, i - start);
      bool ok = !token.text.empty();
      const bool hex = token.text.size() > 2 && token.text[0] == '0' && (token.text[1] == 'x' || token.text[1] == 'X');
      for (size_t k = hex ? 2 : 0; ok && k < token.text.size(); ++k) {
        const int digit = hex ? HexValue(token.text[k]) : (std::isdigit(static_cast<unsigned char>(token.text[k])) ? token.text[k] - '0' : -1);
        if (digit < 0) {
          ok = false;
          break;
        }
        token.number = token.number * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        // Tested after each digit, which ends the loop before the value can grow past 36 bits.
        // 4294967295 passes and 4294967296 is refused.
        if (token.number > 0xFFFFFFFFull) ok = false;
      }
      if (!ok) {
        diagnostics.Error(file, line, "bad number '" + token.text + "'");
        skipToLineEnd();
        continue;
      }
      tokens.push_back(std::move(token));
    } else if (IsWordChar(c)) {
      Token token{Token::Type::Word, {}, 0, line};
      const size_t start = i;
      while (i < n && IsWordChar(content[i])) ++i;
      token.text = content.substr(start, i - start);
      tokens.push_back(std::move(token));
    } else {
      diagnostics.Error(file, line, std::string("unexpected character '") + c + "'");
      skipToLineEnd();
    }
  }
  // Added even if the content already ends with a newline, so the last line is closed in either
  // case and EndOfFile always follows an EndOfLine.
  tokens.push_back({Token::Type::EndOfLine, {}, 0, line});
  tokens.push_back({Token::Type::EndOfFile, {}, 0, line});
  return tokens;
}

}  // namespace kvrc

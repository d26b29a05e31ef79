#pragma once
// Tokens of kvrc's text tables. Every table file is a sequence of lines; '#' outside quotes
// starts a comment. Tokens: numbers (decimal or 0x hex), words (names, keywords such as the
// kinds of ids.txt or the statements the menu, accelerator and tool-bar tables will use), and
// quoted texts with C escapes (\n \t \r \\ \" \' \xHH), decoded.

#include <cstdint>
#include <string>
#include <vector>

namespace kvrc {

struct Diagnostics;

struct Token {
  enum class Type { Number, Word, Text, EndOfLine, EndOfFile };
  Type type = Type::EndOfFile;
  std::string text;      ///< Word: the word; Text: the decoded bytes
  std::uint64_t number = 0;
  int line = 0;
};

/// Splits a whole file into tokens; errors go to diagnostics with the file and line. A bad
/// token ends its line.
std::vector<Token> Tokenize(const std::string& file, const std::string& content, Diagnostics& diagnostics);

}  // namespace kvrc

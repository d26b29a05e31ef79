/*
 * Turns the token lines of ids.txt and the strings files into entries of ModuleTables, then checks
 * them as a whole. ReadIds and ReadStrings judge one file at a time and append to the tables,
 * reporting a bad line and going on with the next. CheckTables runs after the files are read,
 * because duplicates can span files, and it leaves the strings sorted by number. Problems go to
 * Diagnostics rather than to a return value, so the caller must look there before using the
 * tables.
 */
#include <algorithm>
#include <cctype>
#include <map>

#include "lexer.h"
#include "platform/base/res/format_spec.h"
#include "platform/base/io/utf8.h"
#include "tables.h"

namespace kvrc {
namespace {

constexpr unsigned kLargestNumber = 0xFFFF;

const std::set<std::string>& KnownKinds() {
  static const std::set<std::string> kinds = {"command", "string", "prompt", "dialog", "control", "menu",
                                              "toolbar", "accelerators", "icon", "bitmap", "cursor"};
  return kinds;
}

// The cast to unsigned char matters: isdigit and isalnum are undefined for negative char values,
// which bytes above 0x7F can be.
bool IsIdentifier(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The tokens of one line each, empty lines dropped but counted.
std::vector<std::vector<Token>> Lines(const std::vector<Token>& tokens) {
  // A blank line stays in the result as an empty vector, since ReadStrings ends an entry there.
  // Callers must test for empty before using front().
  std::vector<std::vector<Token>> lines;
  std::vector<Token> current;
  for (const Token& token : tokens) {
    if (token.type == Token::Type::EndOfLine || token.type == Token::Type::EndOfFile) {
      lines.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(token);
    }
  }
  return lines;
}

std::string Describe(const Origin& origin) { return origin.file + ":" + std::to_string(origin.line); }

}  // namespace

void ReadIds(const std::string& file, const std::string& content, ModuleTables& tables, Diagnostics& diagnostics) {
  for (const auto& line : Lines(Tokenize(file, content, diagnostics))) {
    if (line.empty()) continue;
    const int at = line.front().line;
    if (line.size() < 3 || line[0].type != Token::Type::Word || line[1].type != Token::Type::Number) {
      diagnostics.Error(file, at, "expected: name number kind [kind ...]");
      continue;
    }
    IdEntry entry;
    entry.name = line[0].text;
    entry.origin = {file, at};
    if (!IsIdentifier(entry.name)) {
      diagnostics.Error(file, at, "'" + entry.name + "' is not a valid name");
      continue;
    }
    // Tested on the 64-bit value, before the cast below could cut it down: 65536 is refused
    // instead of turning into 0.
    if (line[1].number > kLargestNumber) {
      diagnostics.Error(file, at, "number " + line[1].text + " is larger than 65535");
      continue;
    }
    entry.number = static_cast<unsigned>(line[1].number);
    bool ok = true;
    // The loop goes on after a bad kind so that each one on the line is reported; the entry is
    // kept only if none was.
    for (size_t k = 2; k < line.size(); ++k) {
      if (line[k].type != Token::Type::Word || KnownKinds().count(line[k].text) == 0) {
        diagnostics.Error(file, at, "unknown kind '" + line[k].text + "'");
        ok = false;
      } else if (!entry.kinds.insert(line[k].text).second) {
        diagnostics.Error(file, at, "kind '" + line[k].text + "' given twice");
        ok = false;
      }
    }
    if (ok) tables.ids.push_back(std::move(entry));
  }
}

void ReadStrings(const std::string& file, const std::string& content, ModuleTables& tables, Diagnostics& diagnostics) {
  StringEntry* open = nullptr;  // the entry continuation lines add to
  std::vector<StringEntry> read;
  // Closes the current entry; does nothing if none is open. The checks wait until here because
  // they need the joined text: "\xC3" "\xA9" is valid UTF-8 only once both parts are together. A
  // faulty entry is still kept, and the recorded error marks the failure.
  auto finish = [&] {
    if (!open) return;
    const size_t bad = kv::base::FindInvalidUtf8(open->text);
    if (bad != std::string::npos) {
      diagnostics.Error(open->origin.file, open->origin.line,
                        "text of " + std::to_string(open->number) + " is not valid UTF-8 (byte " +
                            std::to_string(bad) + ")");
    }
    const kv::base::ParsedFormat parsed = kv::base::ParseFormat(open->text);
    if (!parsed.error.empty()) {
      diagnostics.Error(open->origin.file, open->origin.line,
                        "text of " + std::to_string(open->number) + ": " + parsed.error +
                            " (write %% for a percent sign)");
    }
    open->signature = kv::base::FormatSignature(parsed);
    open = nullptr;
  };
  for (const auto& line : Lines(Tokenize(file, content, diagnostics))) {
    if (line.empty()) {
      finish();
      continue;
    }
    const int at = line.front().line;
    size_t first = 0;
    if (line[0].type == Token::Type::Number) {
      finish();
      if (line[0].number > kLargestNumber) {
        diagnostics.Error(file, at, "string number " + line[0].text + " is larger than 65535");
        continue;
      }
      if (line.size() < 2) {
        diagnostics.Error(file, at, "string " + line[0].text + " has no text");
        continue;
      }
      read.push_back({static_cast<unsigned>(line[0].number), {}, {}, {file, at}});
      // The insertion may move the vector's elements. That is harmless only because finish() has
      // already cleared the pointer to the earlier entry.
      open = &read.back();
      first = 1;
    } else if (line[0].type == Token::Type::Text) {
      if (!open) {
        diagnostics.Error(file, at, "a text line without a string number before it");
        continue;
      }
    } else {
      finish();
      diagnostics.Error(file, at, "expected: number \"text\"");
      continue;
    }
    for (size_t k = first; k < line.size(); ++k) {
      if (line[k].type != Token::Type::Text) {
        diagnostics.Error(file, at, "expected a quoted text, found '" + line[k].text + "'");
        // Drops the rest of this line but leaves the entry open, so following text lines still
        // attach to it.
        break;
      }
      open->text += line[k].text;
    }
  }
  finish();
  for (auto& entry : read) tables.strings.push_back(std::move(entry));
}

void CheckTables(ModuleTables& tables, Diagnostics& diagnostics) {
  std::map<std::string, const IdEntry*> names;
  // Keyed by kind and number together: 128 may be both a menu and an icon, but not two menus. An
  // entry with several kinds claims its number in each. emplace keeps the first entry, which the
  // message then names.
  std::map<std::pair<std::string, unsigned>, const IdEntry*> numbers;
  for (const IdEntry& entry : tables.ids) {
    auto [name, fresh] = names.emplace(entry.name, &entry);
    if (!fresh) {
      diagnostics.Error(entry.origin.file, entry.origin.line,
                        "name " + entry.name + " already defined at " + Describe(name->second->origin));
    }
    for (const std::string& kind : entry.kinds) {
      auto [number, freshNumber] = numbers.emplace(std::make_pair(kind, entry.number), &entry);
      if (!freshNumber) {
        diagnostics.Error(entry.origin.file, entry.origin.line,
                          kind + " number " + std::to_string(entry.number) + " already used by " +
                              number->second->name + " at " + Describe(number->second->origin));
      }
    }
  }
  // Being stable, the sort leaves equal numbers in reading order, so the later definition is the
  // one reported. Equal numbers end up side by side, and comparing neighbours is enough.
  std::stable_sort(tables.strings.begin(), tables.strings.end(),
                   [](const StringEntry& a, const StringEntry& b) { return a.number < b.number; });
  for (size_t k = 1; k < tables.strings.size(); ++k) {
    const StringEntry& previous = tables.strings[k - 1];
    const StringEntry& entry = tables.strings[k];
    if (entry.number == previous.number) {
      diagnostics.Error(entry.origin.file, entry.origin.line,
                        "string " + std::to_string(entry.number) + " already defined at " + Describe(previous.origin));
    }
  }
}

}  // namespace kvrc

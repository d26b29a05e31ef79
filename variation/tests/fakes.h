#pragma once
// Test doubles of the model's seams: a label whose data object is a table of members, a
// recording tree and an in-memory archive.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/base/io/archive.h"
#include "platform/base/io/file.h"
#include "variation/model/seams.h"
#include "variation/model/list_sink.h"
#include "variation/model/tree_sink.h"

namespace tvl_test {

using namespace tvl;

/// A data object whose members are entries of maps; an absent member raises as the automation does.
class FakeContent : public LabelContent {
public:
  std::set<std::string> interfaces;
  std::map<std::string, double> numbers;       // "PermittivityX" (relative), "PermittivityX!" (absolute)
  std::map<std::string, bool> flags;
  std::map<std::string, LinFunc> lins;
  std::set<std::string> texts;                 // members that hold text

  bool Answers(std::string_view iface) const override { return interfaces.count(std::string(iface)) > 0; }
  double Get(std::string_view member, bool flag) override { return At(numbers, Key(member, flag)); }
  void Put(std::string_view member, double value, bool flag) override {
    At(numbers, Key(member, flag));
    numbers[Key(member, flag)] = value;
    if (member.starts_with("Permittivity")) {  // the relative and absolute forms are one value
      const std::string other = Key(member, !flag);
      if (numbers.count(other)) numbers[other] = flag ? value / 8.85418781762039e-12 : value * 8.85418781762039e-12;
    }
  }
  bool GetBool(std::string_view member) override { return At(flags, std::string(member)); }
  void PutBool(std::string_view member, bool value) override { flags[std::string(member)] = value; }
  LinFunc GetLin(std::string_view member) override { return At(lins, std::string(member)); }
  void PutLin(std::string_view member, const LinFunc& value) override { lins[std::string(member)] = value; }
  bool IsText(std::string_view member) override { return texts.count(std::string(member)) > 0; }

private:
  static std::string Key(std::string_view member, bool flag) { return std::string(member) + (flag ? "!" : ""); }
  template <typename M>
  static typename M::mapped_type At(const M& map, const std::string& key) {
    const auto found = map.find(key);
    if (found == map.end()) throw ComError(kEFail, "no member " + key);
    return found->second;
  }
};

/// A label holding a fake data object; GetContent hands out a copy, PutContent stores one back.
class FakeLabel : public LabelObject {
public:
  std::string name = "A";
  FakeContent data;
  int puts = 0;
  std::string Name() override { return name; }
  std::unique_ptr<LabelContent> GetContent() override { return std::make_unique<FakeContent>(data); }
  void PutContent(LabelContent& content) override {
    data = static_cast<FakeContent&>(content);
    ++puts;
  }
};

struct RecordedItem {
  TreeSink::Item parent;
  std::string text;
  int image;
  std::int64_t data;
  bool expanded = false;
};

class RecordingTree : public TreeSink {
public:
  std::vector<RecordedItem> items;  // item i has the handle i + 1
  Item Insert(Item parent, const std::string& text, int image, int, std::int64_t data) override {
    items.push_back({parent, text, image, data});
    return static_cast<Item>(items.size());
  }
  void Expand(Item item) override { items.at(static_cast<std::size_t>(item - 1)).expanded = true; }
  void SetText(Item item, const std::string& text) override { items.at(static_cast<std::size_t>(item - 1)).text = text; }
  const RecordedItem& At(Item item) const { return items.at(static_cast<std::size_t>(item - 1)); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const RecordedItem& i : items) texts.push_back(i.text);
    return texts;
  }
};

/// A list control that keeps its cells and column widths.
class RecordingList : public ListSink {
public:
  explicit RecordingList(std::vector<int> widths) : widths(std::move(widths)) {}
  int AppendRow(const std::string& text, int image) override {
    rows.push_back(std::vector<std::string>(widths.size()));
    rows.back()[0] = text;
    images.push_back(image);
    return static_cast<int>(rows.size()) - 1;
  }
  void SetCell(int row, int column, const std::string& text) override {
    rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = text;
  }
  int ColumnCount() const override { return static_cast<int>(widths.size()); }
  int ColumnWidth(int column) const override { return widths.at(static_cast<std::size_t>(column)); }
  void SetColumnWidth(int column, int pixels) override { widths.at(static_cast<std::size_t>(column)) = pixels; }
  void InsertColumn(int index, const std::string& title, bool right, int width, const std::string& tip) override {
    if (static_cast<std::size_t>(index) > columns.size()) columns.resize(static_cast<std::size_t>(index));
    columns.insert(columns.begin() + index, {title, right, width, tip});
  }
  void EnsureVisible(int row) override { shown = row; }
  struct Column {
    std::string title;
    bool right;
    int width;
    std::string tooltip;
    bool operator==(const Column&) const = default;
  };
  std::vector<Column> columns;
  std::vector<int> widths;
  std::vector<std::vector<std::string>> rows;
  std::vector<int> images;
  int shown = -1;
};

/// Writes with a storing archive, then reads the bytes back with a loading one.
template <typename Write, typename Read>
void RoundTrip(Write write, Read read) {
  kv::base::MemFile out;
  {
    kv::base::Archive ar(out, kv::base::Archive::store);
    write(ar);
  }
  out.SeekToBegin();
  kv::base::Archive in(out, kv::base::Archive::load);
  read(in);
}

}  // namespace tvl_test

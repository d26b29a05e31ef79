/*
 * Reads a data file into shared label lists and hands out label objects that look their record up
 * by name at each access. GetContent copies an electrostatic record into an EsContent, Get and Put
 * work on that copy, and PutContent writes it back and marks the lists modified, so an edit
 * reaches the file after PutContent and then Save. The lists are held by shared_ptr, so a label
 * object stays usable after the DataFileLabels that made it is gone.
 */
#include "variation/model/data_file_labels.h"

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "core/numerics/physical_constants.h"
#include "data/library/data_labels.h"
#include "data/records/label_records.h"
#include "platform/com/values/variant.h"

namespace tvl {

namespace {

using kv::com::Variant;
using kv::physics::kEpsilon0;

// Types count up from vertex 1 to block 3 while the lists run the other way: block 0, edge 1,
// vertex 2.
int ListOfType(int type) { return type == 3 ? 0 : type == 2 ? 1 : 2; }

// Whatever comes back as something other than a VT_R8 variant counts as text; Number refuses those
// same values with a ComError.
bool HoldsText(const DataItemSingleRW<float>& item) {
  Variant v;
  item.GetVariant(&v);
  return v.Type() != kv::com::VT_R8;
}
double Number(const DataItemSingleRW<float>& item) {
  Variant v;
  item.GetVariant(&v);
  if (v.Type() != kv::com::VT_R8) throw ComError(kEFail, "The value is not a number.");
  return v.R8();
}
void SetNumber(DataItemSingleRW<float>& item, double value) { item.PutVariantUnchecked(Variant::FromR8(value)); }

[[noreturn]] void NoMember(std::string_view member) {
  throw ComError(kENotImpl, "The label data has no member " + std::string(member) + ".");
}

/// The data object of an electrostatic label: a copy of its record.
class EsContent : public LabelContent {
public:
  // The type picks which of the three records is loaded; the other two stay as constructed and are
  // not consulted, because the accessors test type_ before touching a record.
  EsContent(int type, const LabelData& label) : type_(type) {
    if (type == 3) block.LoadFromLabel(label);
    else if (type == 2) edge.LoadFromLabel(label);
    else vertex.LoadFromLabel(label);
  }
  bool Answers(std::string_view iface) const override {
    if (type_ == 3) return iface == "LabelBlock" || iface == "LabelBlockES";
    if (type_ == 2) return iface == "LabelEdge" || iface == "LabelEdgeES";
    return iface == "LabelVertex" || iface == "LabelVertexES";
  }
  double Get(std::string_view member, bool absolute) override {
    if (type_ == 3) {
      // The record keeps the permittivity in absolute units, so a stored 2 * kEpsilon0 reads as 2
      // when absolute is false.
      const double scale = absolute ? 1 : 1 / kEpsilon0;
      if (member == "PermittivityX") return block.permittivity.x * scale;
      if (member == "PermittivityY") return block.permittivity.y * scale;
      if (member == "ChargeDensity") return Number(block.chargeDensity);
    } else if (type_ == 2) {
      if (member == "SurfaceLoad") return Number(edge.surfaceCharge);
      if (member == "ConditionType") return edge.condition;
    } else {
      if (member == "Potential") return Number(vertex.potential);
      if (member == "PointLoad") return Number(vertex.pointCharge);
      if (member == "ConditionType") return vertex.condition;
    }
    NoMember(member);
  }
  void Put(std::string_view member, double value, bool absolute) override {
    if (type_ == 3) {
      const float stored = static_cast<float>(absolute ? value : value * kEpsilon0);
      if (member == "PermittivityX") return void(block.permittivity.x = stored);
      if (member == "PermittivityY") return void(block.permittivity.y = stored);
      if (member == "ChargeDensity") return SetNumber(block.chargeDensity, value);
    } else if (type_ == 2) {
      // ConditionType can be read but has no branch here, so putting it ends in NoMember for edges
      // and vertices alike.
      if (member == "SurfaceLoad") return SetNumber(edge.surfaceCharge, value);
    } else {
      if (member == "Potential") return SetNumber(vertex.potential, value);
      if (member == "PointLoad") return SetNumber(vertex.pointCharge, value);
    }
    NoMember(member);
  }
  bool GetBool(std::string_view member) override {
    if (type_ == 3 && member == "Nonlinear") return false;
    if (type_ == 3 && member == "Anisotropic") return IsAnisotropic(block.permittivity, false);
    NoMember(member);
  }
  void PutBool(std::string_view member, bool) override { NoMember(member); }
  LinFunc GetLin(std::string_view member) override {
    if (type_ != 2 || member != "Potential") NoMember(member);
    float c = 0, a = 0, b = 0;
    edge.potential.GetLinear(c, a, b);
    return {c, a, b};
  }
  void PutLin(std::string_view member, const LinFunc& f) override {
    if (type_ != 2 || member != "Potential") NoMember(member);
    edge.potential.SetLinear(static_cast<float>(f.c0), static_cast<float>(f.c1), static_cast<float>(f.c2));
  }
  // The names asked for here differ from those of Get: an edge answers to SurfaceLoadText and a
  // vertex to PointLoadText, while a block uses ChargeDensity in both.
  bool IsText(std::string_view member) override {
    if (type_ == 3 && member == "ChargeDensity") return HoldsText(block.chargeDensity);
    if (type_ == 2 && member == "SurfaceLoadText") return HoldsText(edge.surfaceCharge);
    if (type_ == 1 && member == "PointLoadText") return HoldsText(vertex.pointCharge);
    NoMember(member);
  }
  void StoreTo(LabelData& label) {
    if (type_ == 3) block.StoreToLabel(label);
    else if (type_ == 2) edge.StoreToLabel(label);
    else vertex.StoreToLabel(label);
  }

  BlockDataES block;
  EdgeDataES edge;
  VertexDataES vertex;

private:
  int type_;
};

class DataFileLabel : public LabelObject {
public:
  DataFileLabel(std::shared_ptr<DataLabels> labels, int kind, int type, std::string name)
      : labels_(std::move(labels)), kind_(kind), type_(type), name_(std::move(name)) {}
  std::string Name() override { return name_; }
  std::unique_ptr<LabelContent> GetContent() override {
    if (kind_ != 0) throw ComError(kENotImpl, "The data of this kind of analysis cannot be changed yet.");
    return std::make_unique<EsContent>(type_, Record());
  }
  void PutContent(LabelContent& content) override {
    // The cast is unchecked, so content must be an EsContent, and one of this label's type, since
    // StoreTo chooses the record by the content's own type.
    static_cast<EsContent&>(content).StoreTo(Record());
    labels_->SetModified(true);
  }

private:
  // The record is looked up on each call and not kept from Find, so a label removed in between
  // gives a ComError and not a stale pointer.
  LabelData& Record() {
    LabelData* label = labels_->FindLabel(name_.c_str(), ListOfType(type_));
    if (!label) throw ComError(kEFail, "The label " + name_ + " was removed.");
    return *label;
  }
  std::shared_ptr<DataLabels> labels_;
  int kind_, type_;
  std::string name_;
};

}  // namespace

void WaitForClockToPass(std::uint32_t stamp) {
  // A stamp of the far future (a damaged file) is not waited for.
  const auto now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  // With the clock at 100 a stamp of 103 returns at once, while a stamp of 102 holds the caller
  // until the clock reads 103.
  if (static_cast<std::int64_t>(stamp) > now() + 2) return;
  while (now() <= static_cast<std::int64_t>(stamp)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

DataFileLabels::DataFileLabels(int kind, const std::filesystem::path& path) : kind_(kind) {
  // Problem kinds 3 and 7 open their data under kinds 2 and 1, other kinds under their own number;
  // kind_ keeps the problem's number for the test in GetContent.
  const int dataKind = kind == 3 ? 2 : kind == 7 ? 1 : kind;
  labels_ = DataLabels::Open(dataKind, path.c_str(), nullptr);
  if (!labels_) throw ComError(kEFail, "Cannot read the data file " + path.string() + ".");
}

DataFileLabels::~DataFileLabels() = default;

std::unique_ptr<LabelObject> DataFileLabels::Find(int type, const std::string& name) {
  // The range is checked first because ListOfType sends any number other than 2 and 3 to the
  // vertex list, where a type of 9 could find a vertex.
  if (type < 1 || type > 3 || !labels_->FindLabel(name.c_str(), ListOfType(type))) return nullptr;
  return std::make_unique<DataFileLabel>(labels_, kind_, type, name);
}

bool DataFileLabels::Modified() const { return labels_->IsModified(); }

bool DataFileLabels::Save() {
  if (!labels_->IsModified()) return true;
  // A change stamp is at least a second after the stamp the file was read with, so a file saved
  // within the second it was copied would carry a stamp ahead of the clock, and the main
  // program would take results written in that second for older than the data. The save waits
  // for the clock to pass the read stamp instead.
  WaitForClockToPass(static_cast<std::uint32_t>(labels_->SavedStamp()));
  labels_->SetModified(true);
  return labels_->SaveIfModified();
}

}  // namespace tvl

// The data file (label libraries) and the label items in it: any bytes are refused with the
// file exceptions or read; every label read is then loaded by each kind's block, edge and
// vertex records, its items by the item readers, and it travels through the clipboard payload.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/curves/curve_table.h"
#include "data/items/compound_ro.h"
#include "data/library/data_labels.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "fuzz/fuzz_support.h"
#include "platform/base/io/file_exception.h"

namespace {

// A loader may refuse a damaged label with its own error; only a crash is a finding.
template <class F>
void Try(F f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

void LoadRecords(const LabelData& label) {
  Try([&] { BlockDataES r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
  Try([&] { BlockDataMS r; r.LoadFromLabel(label); BlockDataMS c = r; (void)r.Differs(c); LabelData o; r.StoreToLabel(o); });
  Try([&] { BlockDataHE r; r.LoadFromLabel(label); r.UpdateEffectiveCurve(0); (void)r.Equals(r); LabelData o; r.StoreToLabel(o); });
  Try([&] { BlockDataHT r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
  Try([&] { BlockDataSA r; r.LoadFromLabel(label, false); LabelData o; r.StoreToLabel(o, false); });
  Try([&] { BlockDataSA r; r.LoadFromLabel(label, true); LabelData o; r.StoreToLabel(o, true); });
  Try([&] { BlockDataCF r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
  Try([&] { BlockDataTV r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
  Try([&] { EdgeDataES r; r.LoadFromLabel(label); LabelData o(2, "v"); r.StoreToLabel(o); });
  Try([&] { EdgeDataHT r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
  Try([&] { EdgeDataHE r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
  Try([&] { EdgeDataSA r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
  Try([&] { VertexDataSA r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
  Try([&] { VertexDataHE r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
  // The stored records the solvers and post-processing decode labels through, per kind.
  for (int code = KindCode(ProblemKind::Electrostatics); code <= KindCode(ProblemKind::TransientElectric); ++code) {
    const ProblemKind kind = KindFromCode(code);
    Try([&] { StoredBlockLabel r; ReadStoredBlockLabel(r, label, kind); });
    Try([&] { StoredEdgeLabel r; ReadStoredEdgeLabel(r, label, kind); });
    Try([&] { StoredVertexLabel r; ReadStoredVertexLabel(r, label, kind); });
  }
  Try([&] { StoredStressBlockLabel r; ReadStoredStressBlockLabel(r, label); });
  Try([&] { StoredStressEdgeLabel r; ReadStoredStressEdgeLabel(r, label); });
  Try([&] { StoredStressVertexLabel r; ReadStoredStressVertexLabel(r, label); });
  for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
    Try([&] { DataItemSingleRO<float> i; i.LoadFromItem(c); float v, s; i.GetCurveValueAndSlope(&v, &s, 1.0, true); (void)i.GetValue(0, 0, 0, 1); });
    Try([&] { DataItemTemperatureRO<float> i; i.LoadFromItem(c); (void)i.GetValue(kUnset, kUnset, kUnset, kUnset); });
    Try([&] { DataItemLinearTemperatureRO<float> i; i.LoadFromItem(c); });
    Try([&] { DataEdgeRadRO i; i.LoadFromItem(c); });
    Try([&] { DataEdgeThirdRO i; i.LoadFromItem(c); });
    Try([&] { DataAreaSourceTrigRO i; i.LoadSource(c, true); });
    Try([&] { DataLinearTrigRO i; i.LoadFromItem(c); });
    Try([&] { DataItemPolarRO i; i.LoadFromItem(c); (void)i.Cartesian(); });
    Try([&] {
      CurveTable t;
      ReadCurveSegments(c, t);
      if (!t.empty()) {
        float v[2] = {1, 2};
        (void)InvertCurveAtMagnitude(t, v);
        (void)IntegrateCurveToMagnitude(t, v);
      }
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  if (size < 1) return 0;
  // The first byte chooses the kind of analysis the library is opened for.
  const int kind = data[0] % 10;
  kv::fuzz::InputFile input(data + 1, size - 1, "/fuzz/input.dat");
  auto library = DataLabels::Open(kind, nullptr, "fuzz input");
  try {
    library->Read(input.File());
  } catch (const kv::base::FileException&) {
    return 0;
  } catch (const kv::base::ArchiveException&) {
    return 0;
  }
  for (int list = 0; list < 4; ++list) {
    for (const LabelData& label : library->GetList(list).Labels()) {
      LoadRecords(label);
      (void)label.HasNonlinearItem(kind);
    }
  }
  // Every label that was read travels through the clipboard and is pasted back.
  for (int list = 0; list < 3; ++list) {
    std::vector<std::string> names;
    for (const LabelData& label : library->GetList(list).Labels()) names.push_back(label.name);
    for (const std::string& name : names) {
      const auto payload = library->CopyLabelPayload(name.c_str(), list);
      if (!payload.empty()) Try([&] { library->PasteLabel(payload); });
    }
  }
  // And the library is written and read again.
  kv::base::MemFile saved;
  try {
    library->Write(saved);
  } catch (const kv::base::FileException&) {
    return 0;  // more than the file can hold is refused
  }
  saved.SeekToBegin();
  auto again = DataLabels::Open(kind, nullptr, "fuzz saved");
  try {
    again->Read(saved);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    kv::fuzz::Broken("the reader refuses a data file the writer made of what it read");
  }
  return 0;
}

// Corrupt label items and data files: every reader must survive them (run under the
// sanitizers to catch reads past the end).
#include <gtest/gtest.h>
#include <random>
#include "data/records/label_records.h"
#include "data/records/label_data.h"
#include "data/items/compound_ro.h"
#include "core/formula/formula.h"
#include "data/library/data_labels.h"
#include "platform/base/io/file.h"

namespace {
// Errors raised on bad input are the expected outcome; only a crash fails.
template <class F>
void Try(F f) {
  // The second handler takes exceptions not derived from std::exception, so a reader may throw
  // either sort without ending the loop.
  try {
    f();
  } catch (const std::exception&) {
  } catch (...) {
  }
}
}  // namespace

// Builds 5000 labels from random items and passes each to the record loaders and then, item by
// item, to the item readers. Codes and payloads are drawn independently, so a reader regularly
// meets an item of the wrong kind or length.
TEST(CorruptInput, RecordsAndItemsLoadFromRandomItems) {
  // The fixed seed makes the sequence repeat, so a failing iteration can be reached again.
  std::mt19937 rng(7);
  for (int iter = 0; iter < 5000; ++iter) {
    LabelData label(0, "x");
    int n = rng() % 5;
    for (int i = 0; i < n; ++i) {
      std::vector<std::uint8_t> p(rng() % 60);
      // About a quarter of the bytes are forced to zero, so terminators and small counts turn up
      // far more often than the 1 in 256 of plain random bytes.
      for (auto& b : p) b = rng() % 4 == 0 ? 0 : rng();
      static const int codes[] = {0,1,5,20,21,30,31,32,40,41,50,51,60,61,65,66,70,71,80,90,91,100,101,110,111,120,121,122,130,131,140,150,151,152,153,160,161,162,170,171,200,201,210,211,220,221,222,223,230,231,232,240,241,242,243};
      // The code fills the low bits and a random value from 0 to 15 the top four. The listed codes
      // stay below 4096, so the two cannot overlap.
      std::uint16_t tag = codes[rng() % (sizeof codes / sizeof codes[0])] | ((rng() % 16) << 12);
      label.AddItem(p.data(), tag, p.size());
    }
    // Cuts the packed items at a random shorter length, which can fall inside an item's header or
    // payload. The empty check comes first because the modulo would otherwise divide by zero.
    if (rng() % 3 == 0 && !label.items.empty()) label.items.resize(rng() % label.items.size());
    // Storing after loading also runs the writers on whatever the bad items left in the record.
    // Each record has its own Try, so a throw from one does not keep the next from running.
    Try([&] { BlockDataES r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
    Try([&] { BlockDataMS r; r.LoadFromLabel(label); BlockDataMS c = r; (void)r.Differs(c); LabelData o; r.StoreToLabel(o); });
    Try([&] { BlockDataHE r; r.LoadFromLabel(label); r.UpdateEffectiveCurve(0); (void)r.Equals(r); LabelData o; r.StoreToLabel(o); });
    Try([&] { BlockDataHT r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
    // The flag alternates between iterations, but loading and storing within one iteration get the
    // same value.
    Try([&] { BlockDataSA r; r.LoadFromLabel(label, iter % 2); LabelData o; r.StoreToLabel(o, iter % 2); });
    Try([&] { BlockDataCF r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
    Try([&] { BlockDataTV r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
    Try([&] { EdgeDataES r; r.LoadFromLabel(label); LabelData o(2, "v"); r.StoreToLabel(o); });
    Try([&] { EdgeDataHT r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
    Try([&] { EdgeDataHE r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
    Try([&] { EdgeDataSA r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
    Try([&] { VertexDataSA r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
    Try([&] { VertexDataHE r; r.LoadFromLabel(label); LabelData o; r.StoreToLabel(o); });
    // The walk must also end on a label whose items were cut short. Each reader gets the item
    // whatever its code is.
    for (LabelItemCursor c(label); c.HasItem(); c.Next()) {
      Try([&] { DataItemSingleRO<float> i; i.LoadFromItem(c); float v, s; i.GetCurveValueAndSlope(&v, &s, 1.0, true); (void)i.GetValue(0, 0, 0, 1); });
      Try([&] { DataItemTemperatureRO<float> i; i.LoadFromItem(c); (void)i.GetValue(kUnset, kUnset, kUnset, kUnset); });
      Try([&] { DataItemLinearTemperatureRO<float> i; i.LoadFromItem(c); });
      Try([&] { DataEdgeRadRO i; i.LoadFromItem(c); });
      Try([&] { DataEdgeThirdRO i; i.LoadFromItem(c); });
      Try([&] { DataAreaSourceTrigRO i; i.LoadSource(c, true); });
      Try([&] { DataLinearTrigRO i; i.LoadFromItem(c); });
      Try([&] { DataItemPolarRO i; i.LoadFromItem(c); (void)i.Cartesian(); });
      Try([&] { CurveTable t; ReadCurveSegments(c, t); if (!t.empty()) { float v[2] = {1, 2}; (void)InvertCurveAtMagnitude(t, v); (void)IntegrateCurveToMagnitude(t, v); } });
    }
  }
}
// Writes one good file image, then reads 5000 damaged copies of it. Labels L0 to L4 go to lists 0,
// 1, 2, 0 and 1, so list 3 stays empty in the source.
TEST(CorruptInput, DataFilesAndClipboardPayloadsWithDamagedBytes) {
  auto src = DataLabels::Open(1, nullptr, "fuzzsrc");
  for (int i = 0; i < 5; ++i) {
    LabelData& r = src->GetList(i % 3).Add(("L" + std::to_string(i)).c_str());
    r.AddItem("\x01\x02\x03\x04\x05\x06\x07\x08", static_cast<std::uint16_t>(i), 8);
  }
  kv::base::MemFile mf(4096);
  src->Write(mf);
  std::vector<std::uint8_t> good = mf.Detach();
  std::mt19937 rng(3);
  for (int iter = 0; iter < 5000; ++iter) {
    auto bytes = good;
    int flips = 1 + rng() % 6;
    // One to six positions are overwritten; a position may repeat or receive its old value, so a
    // copy can come out less damaged than the count suggests.
    for (int k = 0; k < flips; ++k) bytes[rng() % bytes.size()] = rng();
    // In about a quarter of the runs the file is also cut, possibly down to no bytes.
    if (rng() % 4 == 0) bytes.resize(rng() % bytes.size());
    Try([&] {
      auto lib = DataLabels::Open(1, nullptr, ("f" + std::to_string(iter)).c_str());
      kv::base::MemFile in(bytes.data(), bytes.size());
      // If Read throws, the rest of this body is skipped, so the walk below runs on libraries
      // whose damaged bytes were still accepted.
      lib->Read(in);
      for (int l = 0; l < 4; ++l)
        for (const LabelData& r : lib->GetList(l).Labels()) {
          auto p = lib->CopyLabelPayload(r.name, l);
          if (!p.empty()) { p[rng() % p.size()] = rng(); lib->PasteLabel(p); }
          (void)r.HasNonlinearItem(1);
        }
    });
  }
}

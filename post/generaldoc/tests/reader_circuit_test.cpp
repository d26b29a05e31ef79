// The results-file reader on files written byte by byte (signature versions, short headers,
// layer lists, 5-digit layer matching) and the circuit results (layer part, texts, time
// table, curves and the automation's voltage sign).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "platform/base/io/file_exception.h"
#include "post/generaldoc/circuit_results.h"
#include "post/generaldoc/general_document.h"
#include "post/generaldoc/results_reader.h"
#include "solvers/common/testing/solver_fixture.h"
#include "kit/format/rounding.h"

namespace {

using namespace kv::post;
using solver_testing::TempFolder;

/// Writes signature, header (layer count, layer size) and the given body.
void WriteFile(const std::filesystem::path& path, const char* version, std::uint16_t layers, std::int32_t size,
               const std::vector<float>& body, std::size_t headerBytes = kResultsHeaderBytes) {
  std::vector<std::uint8_t> bytes(6 + kResultsHeaderBytes, 0);
  std::memcpy(bytes.data(), "ER", 2);
  std::memcpy(bytes.data() + 2, version, 4);
  std::memcpy(bytes.data() + 6 + 6, &layers, 2);
  std::memcpy(bytes.data() + 6 + 16, &size, 4);
  bytes.resize(6 + headerBytes);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(4 * body.size()));
}

TEST(ResultsReader, SignatureAndHeader) {
  TempFolder folder("reader");
  const auto path = folder / "p.res";
  struct Case { const char* version; std::size_t header; bool opens; };
  for (const Case& c : {Case{" 310", 38, true}, Case{" 300", 38, true}, Case{" 311", 38, false}, Case{" 310", 20, false}}) {
    WriteFile(path, c.version, 0, 0, {});
    if (c.header != 38) WriteFile(path, c.version, 0, 0, {}, c.header);
    ResultsReader r(path.string(), false);
    if (c.opens) {
      EXPECT_NO_THROW(r.Open()) << c.version;
    } else if (c.header != 38) {
      EXPECT_THROW(r.Open(), kv::base::FileException);
    } else {
      EXPECT_THROW(r.Open(), kv::base::ArchiveException) << c.version;
    }
  }
  ResultsReader missing((folder / "none.res").string(), true);
  try {
    missing.Open();
    ADD_FAILURE();
  } catch (const kv::base::FileException& e) {
    EXPECT_EQ(e.cause, kv::base::FileException::endOfFile);
    EXPECT_NE(e.fileName.find("none.res"), std::string::npos);
  }
}

TEST(ResultsReader, LayerListsAndSelection) {
  TempFolder folder("reader-layers");
  const auto path = folder / "p.res";
  // Static: no list, the header's count of zeros, first position 0.
  WriteFile(path, " 310", 1, 0, {1, 2});
  ResultsReader s(path.string(), false);
  s.Open();
  EXPECT_TRUE(s.Layers().empty());
  EXPECT_EQ(s.GetLayerTimes(), std::vector<float>{0.0f});
  std::int64_t first = -1;
  EXPECT_EQ(s.GetLayerCount(&first), 1);
  EXPECT_EQ(first, 0);
  EXPECT_FALSE(s.CloseIfStatic(false));
  // Transient without layers or without a record size: one layer at time 0 after the header.
  for (auto [layers, size] : {std::pair{0, 8}, std::pair{2, 0}}) {
    WriteFile(path, " 310", static_cast<std::uint16_t>(layers), size, {1, 2});
    ResultsReader r(path.string(), true);
    r.Open();
    ASSERT_EQ(r.Layers().size(), 1u);
    EXPECT_EQ(r.Layers()[0].time, 0.0f);
    EXPECT_EQ(r.Layers()[0].position, 44);
  }
  // Three layers of 8 bytes.
  WriteFile(path, " 310", 3, 8, {0.1f, 1.0f, 2.5f, 0, 0, 0, 0, 0, 0});
  ResultsReader r(path.string(), true);
  r.Open();
  ASSERT_EQ(r.Layers().size(), 3u);
  EXPECT_EQ(r.Layers()[2].position, 44 + 12 + 16);
  EXPECT_EQ(r.FindLayer(0.10000004), 0);
  EXPECT_EQ(r.FindLayer(1.00002), 1);
  EXPECT_EQ(r.FindLayer(1.0001), -1);
  EXPECT_EQ(r.NearestLayer(1.75), 1);  // a tie keeps the earlier layer
  EXPECT_EQ(r.SelectNearestIndex(0.55), 0);
  EXPECT_EQ(r.SelectNearestIndex(0.56), 1);
  EXPECT_EQ(r.SelectNearestIndex(-4), 0);
  EXPECT_EQ(r.SelectNearestIndex(9), 2);
  EXPECT_TRUE(r.CloseIfStatic(false));
  // A file too short for its layer times.
  WriteFile(path, " 310", 3, 8, {0.1f});
  ResultsReader shortTimes(path.string(), true);
  EXPECT_THROW(shortTimes.Open(), kv::base::FileException);
}

TEST(ResultsReader, EqualToDigitsComparesMagnitudes) {
  EXPECT_TRUE(EqualToDigits(-1.0, -1.000001, 5));
  EXPECT_FALSE(EqualToDigits(-1.0, -2.0, 5));
  EXPECT_FALSE(EqualToDigits(-1.0, 1.0, 5));
  EXPECT_TRUE(EqualToDigits(0.0, 0.0, 5));
}

CircuitSection Section(const std::vector<std::pair<float, float>>& values) {
  CircuitSection s;
  s.count = static_cast<std::int32_t>(values.size());
  for (auto [u, i] : values) {
    const float pair[2] = {u, i};
    const auto* b = reinterpret_cast<const std::uint8_t*>(pair);
    s.values.insert(s.values.end(), b, b + 8);
  }
  return s;
}

TEST(CircuitResults, LayerPartTextsTableAndCurves) {
  std::vector<CircuitElement> elements = {{0, "W", "", 0, 1}, {1, "R1", "10", 1, 2}, {2, "L1", "0.5", 2, 3},
                                          {5, "I1", "2", 3, 0}, {6, "Coil", "", 3, 0}};
  CircuitResults c(elements);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  c.ReadLayerPart(Section({{0, 0}, {20, 2}, {nan, 2}, {-5, 0}, {1, 2}}), "p.res");
  EXPECT_EQ(c.Result(1).u1, 20.0f);
  EXPECT_EQ(c.Result(2).u1, 0.0f);  // not finite reads as 0
  EXPECT_EQ(c.Result(1).u0, 0.0f);
  EXPECT_THROW(c.ReadLayerPart(Section({{0, 0}}), "p.res"), kv::base::ArchiveException);
  EXPECT_TRUE(c.IsLumpedElement(2));
  EXPECT_FALSE(c.IsLumpedElement(3));

  EXPECT_EQ(c.StringSet(1, 0).at(0).text, "Resistance R = 10 Ohm");
  EXPECT_EQ(c.StringSet(2, 0).at(0).text, "Inductance L = 0.5 H");
  EXPECT_EQ(c.StringSet(0, 0).at(0).text, "Resistance R = 0 Ohm");  // a wire's value is 0
  EXPECT_TRUE(c.StringSet(3, 0).empty());
  EXPECT_EQ(c.StringSet(1, 5).at(0).text, "Impedance Z = 10 Ohm");
  EXPECT_EQ(c.StringSet(3, 5).at(0).text, "Impedance Z = 0 Ohm");  // zero current
  EXPECT_EQ(c.StringSet(1, 2).at(0).valueId, -3);
  EXPECT_TRUE(c.StringSet(1, 6).empty());

  // The automation's kind 2 is the negated voltage of the kind-2 line.
  EXPECT_EQ(CircuitValueOfKind(c.Result(1), 2), -20.0);
  EXPECT_EQ(c.Snapshot(1).ValueOfKind(2), 20.0f);
  EXPECT_EQ(CircuitValueOfKind(c.Result(1), 1), 2.0);
  EXPECT_EQ(CircuitValueOfKind(c.Result(1), 7), 0.0);

  int reads = 0;
  auto readLayer = [&](int l) {
    ++reads;
    const float f = static_cast<float>(l + 1);
    return std::pair<double, CircuitSection>{0.1 * (l + 1), Section({{0, 0}, {10 * f, f}, {1, f}, {0, f}, {2, f}})};
  };
  const auto& table = c.GetTimeTable(readLayer, 3, 1, "p.res");
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(reads, 4);  // every layer, then the current one again
  EXPECT_EQ(table[0].elements.count(0), 0u);  // no snapshot of a wire
  EXPECT_EQ(table[2].elements.at(1).u1, 30.0f);
  EXPECT_EQ(table[2].elements.at(1).value, 10.0f);  // the value column from the value item
  EXPECT_EQ(c.Result(1).u1, 20.0f);                  // the current layer's values again
  c.GetTimeTable(readLayer, 3, 1, "p.res");
  EXPECT_EQ(reads, 4);  // built once

  c.Select(1, 1);
  c.Select(2, 1);
  c.Select(0, 1);  // a wire offers nothing
  const auto& curves = c.RebuildTimeCurves();
  EXPECT_EQ(curves.size(), 6u);  // R1: i, u, R; L1: i, u, L
  EXPECT_EQ(curves.at({1, 3}).points.at(2).second, 10.0f);
  EXPECT_EQ(curves.at({2, 4}).colour, 1);
  EXPECT_EQ(curves.count({1, 4}), 0u);

  // More than 14 selected devices: the colours repeat.
  std::vector<CircuitElement> many(16, CircuitElement{1, "R", "1", 0, 0});
  CircuitResults m(many);
  std::vector<std::pair<float, float>> v(16, {1, 1});
  m.GetTimeTable([&](int) { return std::pair<double, CircuitSection>{0, Section(v)}; }, 1, 0, "p.res");
  for (std::size_t i = 0; i < 16; ++i) m.Select(i, 1);
  EXPECT_EQ(m.RebuildTimeCurves().at({14, 1}).colour, 0);
}

}  // namespace

// The model mesh as the results documents read it, against the model document's own reader:
// both refuse the same numbers outside the model's range.
#include "results/results_mesh.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "model/document/model_doc.h"
#include "model/file/model_file_records.h"
#include "model/file/model_file.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/services/prompt.h"
#include "results/results_layout.h"
#include "results/testing/model_builder.h"

namespace {

using namespace kv::post;
using kv::base::ArchiveException;
using kv::base::FileException;
using kv::base::MemFile;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// NaN compares false with every number, so a check written as "greater than the limit" lets it
// pass; the NaN cases below cover that, the infinities the ordinary comparisons.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/// A meshed unit square saved by the model's own writer, as bytes.
Bytes MeshedSquare() {
  // The process id keeps test processes running at the same time off each other's file. Calls
  // within one process reuse the name, which works because the file is removed before each return.
  const fs::path path = fs::temp_directory_path() / ("kv-results-mesh-" + std::to_string(::getpid()) + ".mod");
  post_test::ModelBuilder model;
  model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
  model.LabelAreaAt({0.5, 0.5}, "M");
  model.Mesh();
  model.Save(path);
  std::ifstream in(path, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(in), {}};
  fs::remove(path);
  return bytes;
}

// Writing leaves the position at the end, so the file is rewound for the reader. The path is only
// a label for the file in memory; the range test expects it back in the exception's fileName.
std::unique_ptr<MemFile> Open(const Bytes& bytes) {
  auto file = std::make_unique<MemFile>();
  file->Write(bytes.data(), bytes.size());
  file->SeekToBegin();
  file->SetFilePath("/models/far.mod");
  return file;
}

/// Where the records of the file lie.
struct Offsets {
  // Byte offsets from the start of the file, each at the first record of its kind. blockBody is
  // where the first meshed block's links begin, and wide selects the record sizes.
  std::size_t edges = 0, nodes = 0, edgeInner = 0, blockBody = 0;
  bool wide = false;
};

// Finds the offsets by adding up section sizes in file order: header, skipped bytes, edges, nodes,
// areas, inner nodes of edges, block meshes. The counts come from the mesh, so it must have been
// loaded from these same bytes.
Offsets OffsetsOf(const Bytes& bytes, const ResultsMesh& mesh) {
  auto file = Open(bytes);
  ModelSpace::ModelFileHeader header;
  ModelSpace::ModelFileHeader::Read(header, *file);
  Offsets o;
  o.wide = header.wide;
  // Reading the header leaves the position just behind it; skipBytes more lie between there and
  // the first edge record.
  o.edges = static_cast<std::size_t>(file->GetPosition()) + header.skipBytes;
  o.nodes = o.edges + mesh.edges.size() * ModelSpace::ModelFileEdge::RecordBytes(o.wide);
  o.edgeInner = o.nodes + mesh.vertices.size() * ModelSpace::ModelFileNode::RecordBytes(o.wide) +
                mesh.blocks.size() * ModelSpace::ModelFileArea::RecordBytes(o.wide);
  std::size_t inner = 0;
  for (const MeshEdge& e : mesh.edges) inner += static_cast<std::size_t>(e.InnerNodes());
  // An inner node of an edge takes 8 bytes, two floats: 12 such nodes put the block meshes 96
  // bytes behind edgeInner.
  o.blockBody = o.edgeInner + 8 * inner;
  return o;
}

TEST(ResultsMeshRange, NumbersTheModelDocumentRefusesRefuseTheResultsMeshToo) {
  kv::base::ScopedScriptedPrompts prompts;
  const Bytes good = MeshedSquare();
  const ResultsMesh mesh = ResultsMesh::Load(*Open(good));
  const Offsets o = OffsetsOf(good, mesh);
  // The first meshed block's first inner node, behind the blocks before it and its links.
  std::size_t blockInner = o.blockBody;
  // Unmeshed blocks take no bytes here. A meshed block without inner nodes is passed over by its
  // links at 4 bytes each, so one with 6 links moves the offset by 24. At the first block that has
  // inner nodes only its links are added, which leaves the offset on that block's first node.
  for (const MeshBlock& b : mesh.blocks) {
    if (!b.meshed) continue;
    if (b.innerCount > 0) {
      blockInner += 4 * static_cast<std::size_t>(b.linkCount);
      break;
    }
    blockInner += 4 * static_cast<std::size_t>(b.linkCount) + 10 * static_cast<std::size_t>(b.innerCount);
  }
  ASSERT_GT(o.blockBody, o.edgeInner);  // the square's edges have inner nodes
  const std::size_t node = ModelSpace::ModelFileNode::RecordBytes(o.wide);
  const std::size_t edge = ModelSpace::ModelFileEdge::RecordBytes(o.wide);
  // One float to overwrite: at is its byte offset in the whole file. In a node record x is at 2
  // and y at 6. The rows reach as far as the fourth node and the third edge, which the square's
  // four corners and sides provide. A block's inner node starts with x, so 4 bytes further is its
  // y.
  struct Case {
    const char* what;
    std::size_t at;
    float value;
  } cases[] = {
      {"node x infinite", o.nodes + 2, kInf},
      {"node y far beyond the range", o.nodes + node + 6, -5.6e20f},
      {"node x just beyond the range", o.nodes + 2 * node + 2, 1.001e9f},
      {"node spacing NaN", o.nodes + 3 * node + (o.wide ? 14 : 12), kNaN},
      {"edge radius NaN", o.edges + 2, kNaN},
      {"edge centre infinite", o.edges + edge + 6, -kInf},
      {"edge centre beyond the arc range", o.edges + 2 * edge + 10, 1e30f},
      {"edge inner node infinite", o.edgeInner, kInf},
      {"block inner node far beyond the range", blockInner + 4, 3e30f},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that exactly one number is wrong at a time. The offsets need
    // not be aligned for a float, hence memcpy.
    Bytes b = good;
    std::memcpy(b.data() + c.at, &c.value, 4);
    try {
      ResultsMesh::Load(*Open(b));
      ADD_FAILURE() << c.what << ": the results mesh accepted it";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.cause, ArchiveException::badIndex) << c.what;
      EXPECT_EQ(e.fileName, "/models/far.mod") << c.what;
    }
    ModelSpace::CModelDocImpl doc;
    // doc is a local object, destroyed at the end of each pass, so nothing else may delete it.
    doc.autoDelete = false;
    auto file = Open(b);
    ModelSpace::ModelOwnFormatReader reader(doc, *file);
    // The two readers are held to different standards: the results mesh must throw badIndex with
    // the file's name, while here either exception type counts, whatever its cause.
    bool refused = false;
    try {
      reader.Read();
    } catch (const ArchiveException&) {
      refused = true;
    } catch (const FileException&) {
      refused = true;
    }
    // The model document refuses the file, or (a block's mesh node) loads it without the
    // meshes it cannot trust.
    EXPECT_TRUE(refused || !reader.MeshError().empty()) << c.what << ": the model document accepted it";
  }
}

// A model file of megabytes is read from disk in parallel parts: every block's links and
// inner nodes are the bytes at their own places in the file, up to the last one.
TEST(ResultsMeshParts, EveryBlockMeshOfALargeFileIsTheBytesAtItsPlace) {
  const fs::path path = fs::temp_directory_path() / ("kv-large-mesh-" + std::to_string(::getpid()) + ".mod");
  post_test::ModelBuilder model;
  // A spacing of 0.004 on a side of length 1 means about 250 steps along it, which is what brings
  // the file over the size asserted below.
  model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.004f);
  model.Edge({0.5f, 0}, {0.5f, 1}, 0.004f);
  model.LabelAreaAt({0.25, 0.5}, "L");
  model.LabelAreaAt({0.75, 0.5}, "R");
  model.Mesh();
  model.Save(path);
  Bytes bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Loaded by path and not through Open, because the reading from disk is under test. The bytes
  // read separately above give the expected values, so both reads must come before the file is
  // removed.
  const ResultsMesh mesh = ResultsMesh::Load(path.string());
  fs::remove(path);
  const Offsets o = OffsetsOf(bytes, mesh);
  ASSERT_GT(bytes.size() - o.edges, std::size_t{1} << 20);  // more than one part, the last one short
  std::size_t at = o.blockBody, meshed = 0;
  for (const MeshBlock& b : mesh.blocks) {
    if (!b.meshed) continue;
    ++meshed;
    // A link is two 16-bit halves, and linkNext holds them one after another. With 3 links there
    // are 6 halves in 12 bytes, and the block's inner nodes start at at + 12.
    for (std::size_t k = 0; k < 2 * static_cast<std::size_t>(b.linkCount); ++k) {
      std::int16_t h;
      std::memcpy(&h, bytes.data() + at + 2 * k, 2);
      ASSERT_EQ(b.linkNext[k], h) << "link half " << k;
    }
    at += 4 * static_cast<std::size_t>(b.linkCount);
    // An inner node's record is 10 bytes, of which the first 8 are x and y; the other 2 are
    // stepped over without being compared. In memory the pairs are packed, so node k is at 2k and
    // 2k + 1.
    for (std::size_t k = 0; k < static_cast<std::size_t>(b.innerCount); ++k, at += 10) {
      float xy[2];
      std::memcpy(xy, bytes.data() + at, 8);
      ASSERT_EQ(b.inner[2 * k], xy[0]) << "inner node " << k;
      ASSERT_EQ(b.inner[2 * k + 1], xy[1]) << "inner node " << k;
    }
  }
  EXPECT_GT(meshed, 2u);  // the two areas are meshed in many blocks
  ASSERT_EQ(mesh.labels.size(), 2u);  // the label table behind the meshes
  EXPECT_EQ(mesh.labels[0].name, "L");
  EXPECT_EQ(mesh.labels[1].name, "R");
}

// Keeping and taking work on state outside the test, so the order of the calls matters: a take
// empties it whether or not it matches, and each new check has to keep a mesh first.
TEST(KeptResultsMesh, HandedOverOnceForTheSameUnchangedFileOnly) {
  const fs::path path = fs::temp_directory_path() / ("kv-kept-mesh-" + std::to_string(::getpid()) + ".mod");
  const Bytes bytes = MeshedSquare();
  auto write = [&] {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write();
  // The stamp is taken before the load. If the file changed in between, the kept stamp would no
  // longer match the file, and the mesh would not be handed over as current.
  auto keep = [&] {
    const ModelFileStamp stamp = StampModelFile(path.string());
    EXPECT_TRUE(stamp.known);
    auto mesh = std::make_shared<const ResultsMesh>(ResultsMesh::Load(path.string()));
    KeepResultsMesh(path.string(), stamp, mesh);
    return mesh;
  };
  const auto kept = keep();
  EXPECT_EQ(TakeResultsMesh(path.string() + "x"), nullptr);  // another path: dropped
  EXPECT_EQ(TakeResultsMesh(path.string()), nullptr);
  const auto again = keep();
  // Compares pointers: the very object that was kept must come back, not an equal mesh loaded
  // again.
  EXPECT_EQ(TakeResultsMesh(path.string()), again);
  EXPECT_EQ(TakeResultsMesh(path.string()), nullptr);  // once

  // The file written again (same bytes, a later time): read anew.
  keep();
  const ModelFileStamp before = StampModelFile(path.string());
  // A file time may be too coarse to show a rewrite made at once, so the file is written again
  // until its stamp differs, for at most 200 rounds of 5 ms, about one second of waiting. The
  // assertion after the loop stops the test if the stamp never moved, as the null result would
  // then prove nothing.
  for (int i = 0; i < 200 && StampModelFile(path.string()) == before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    write();
  }
  ASSERT_FALSE(StampModelFile(path.string()) == before);
  EXPECT_EQ(TakeResultsMesh(path.string()), nullptr);
  EXPECT_FALSE(StampModelFile((path.string() + "-missing")).known);
  fs::remove(path);
}

TEST(KeptResultsLayout, HandedOverOnceForItsOwnMeshProblemAndLabelFactsOnly) {
  auto file = Open(MeshedSquare());
  const auto mesh = std::make_shared<const ResultsMesh>(ResultsMesh::Load(*file));
  file->SeekToBegin();
  // Same bytes but a separate object, to show that a layout belongs to one mesh object and not to
  // equal contents. The rewind is needed because the first load moved the position.
  const auto other = std::make_shared<const ResultsMesh>(ResultsMesh::Load(*file));
  ASSERT_FALSE(mesh->labels.empty());
  ResultsProblem problem;
  problem.kind = KindCode(ProblemKind::Electrostatics);
  std::vector<BlockLabelFacts> facts(mesh->labels.size());
  facts[0].material = true;
  ResultsProblem axisymmetric = problem, magnetic = problem;
  axisymmetric.axisymmetric = true;
  magnetic.kind = KindCode(ProblemKind::Magnetostatics);
  std::vector<BlockLabelFacts> conducting = facts, trimmed = facts, none;
  conducting[0].conducting = true;
  while (!trimmed.empty() && trimmed.back() == BlockLabelFacts{}) trimmed.pop_back();  // the missing ones are {}

  // What a layout is asked for with, and whether the kept one must be handed over. The references
  // point at the locals above, which outlive the table.
  struct Case {
    const char* what;
    const ResultsMesh* mesh;
    const ResultsProblem& problem;
    const std::vector<BlockLabelFacts>& facts;
    bool handed;
  };
  const Case cases[] = {
      {"the same", mesh.get(), problem, facts, true},
      {"the facts of the labels in use only", mesh.get(), problem, trimmed, true},
      {"another mesh of the same file", other.get(), problem, facts, false},
      {"axisymmetric", mesh.get(), axisymmetric, facts, false},
      {"another kind", mesh.get(), magnetic, facts, false},
      {"a conducting label", mesh.get(), problem, conducting, false},
      {"no label in use", mesh.get(), problem, none, false},
  };
  // Each pass keeps a new layout, since the take before has emptied the place. The second take
  // asks with the matching arguments, so null there shows that a mismatch dropped the layout as
  // well.
  for (const Case& c : cases) {
    auto layout = std::make_shared<const ResultsLayout>(*mesh, problem, facts);
    KeepResultsLayout(layout, mesh);
    const auto taken = TakeResultsLayout(*c.mesh, c.problem, c.facts);
    EXPECT_EQ(taken, c.handed ? layout : nullptr) << c.what;
    EXPECT_EQ(TakeResultsLayout(*mesh, problem, facts), nullptr) << c.what << ": handed over or dropped once";
  }
  // A layout is kept only with the mesh it reads; keeping null drops the one kept.
  KeepResultsLayout(std::make_shared<const ResultsLayout>(*mesh, problem, facts), other);
  EXPECT_EQ(TakeResultsLayout(*mesh, problem, facts), nullptr);
  EXPECT_EQ(TakeResultsLayout(*other, problem, facts), nullptr);
  // A valid pair is kept first, so that the null call has something to drop.
  KeepResultsLayout(std::make_shared<const ResultsLayout>(*mesh, problem, facts), mesh);
  KeepResultsLayout(nullptr, nullptr);
  EXPECT_EQ(TakeResultsLayout(*mesh, problem, facts), nullptr);
}

}  // namespace
